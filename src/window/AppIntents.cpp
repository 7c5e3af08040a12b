#include "window/AppIntents.h"

#include "platform/Notifications.h"
#include "text/GraphemeText.h"

#include <QVariantMap>

void AskKavoIntent::perform() const
{
    const QString trimmed = prompt.value_or(QString()).trimmed();
    QVariantMap userInfo;
    if (!trimmed.isEmpty())
        userInfo.insert(QStringLiteral("prompt"), trimmed);
    Notifications::post(KavoIntentNotification::openQuickPanelWithPrompt, userInfo);
}

void QuickCaptureIntent::perform() const
{
    QVariantMap userInfo{{QStringLiteral("body"), GraphemeText::left(note, maxNoteCharacters)}};
    Notifications::post(KavoIntentNotification::quickCaptureFromIntent, userInfo);
}

void OpenProactiveInboxIntent::perform() const
{
    Notifications::post(KavoIntentNotification::openActivityPane);
}
