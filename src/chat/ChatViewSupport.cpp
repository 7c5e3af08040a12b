#include "chat/ChatViewSupport.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace ChatViewSupport {

namespace {

// The composer's text view class, matched by name (in any namespace) so that this area does not
// depend on the composer's.
bool isComposerTextView(const QWidget* widget)
{
    static const QByteArray name("DropTextView");
    static const QByteArray qualified("::DropTextView");
    for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass()) {
        const QByteArray className(meta->className());
        if (className == name || className.endsWith(qualified))
            return true;
    }
    return false;
}

} // namespace

bool composerHoldsFocus(const QWidget* focus)
{
    for (const QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (isComposerTextView(widget))
            return true;
        if (widget->isWindow())
            break;
    }
    return false;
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
