#include "chat/transcript/ChatViewSupport.h"

#include "chat/composer/DropTextView.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace ChatViewSupport {

bool composerHoldsFocus(const QWidget* focus)
{
    return DropTextView::isInsideComposer(focus);
}

bool composerHasKeyFocus()
{
    const QWidget* window = QApplication::activeWindow();
    if (!window)
        return false;
    const QWidget* focus = window->focusWidget();
    if (!focus)
        return false;
    return composerHoldsFocus(focus);
}

bool keysHeldOutside(const QWidget* chat)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && chat && !chat->isAncestorOf(focus) && !composerHoldsFocus(focus);
}

QString vaultCaptureFailureMessage(const QByteArray& body, const QString& fallback)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fallback;
    const QJsonValue value = document.object().value(QLatin1String("error"));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return fallback;
    return QStringLiteral("Could not save note to Vault: ") + value.toString();
}

} // namespace ChatViewSupport
