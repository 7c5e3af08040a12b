#include "window/AppIntents.h"

#include "platform/NotificationCenter.h"
#include "text/GraphemeText.h"

#include <QVariantMap>

void AskKavoIntent::perform() const
{
    const QString trimmed = prompt.value_or(QString()).trimmed();
    QVariantMap userInfo;
    if (!trimmed.isEmpty())
        userInfo.insert(QStringLiteral("prompt"), trimmed);
    NotificationCenter::defaultCenter().post(KavoIntentNotification::openQuickPanelWithPrompt, userInfo);
}

void QuickCaptureIntent::perform() const
{
    QVariantMap userInfo{{QStringLiteral("body"), GraphemeText::left(note, maxNoteCharacters)}};
    NotificationCenter::defaultCenter().post(KavoIntentNotification::quickCaptureFromIntent, userInfo);
}

void OpenProactiveInboxIntent::perform() const
{
    NotificationCenter::defaultCenter().post(KavoIntentNotification::openActivityPane);
}
