#include "chat/approvals/TypingHandedBack.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

void TypingHandedBack::watch(QWidget* stop, QWidget* field)
{
    if (!stop || !field)
        return;
    for (TypingHandedBack* old : stop->findChildren<TypingHandedBack*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    new TypingHandedBack(stop, field);
}

TypingHandedBack::TypingHandedBack(QWidget* stop, QWidget* field)
    : QObject(stop)
    , m_field(field)
{
    stop->installEventFilter(this);
}

bool TypingHandedBack::isWritableField(const QWidget* widget)
{
    if (!widget || !widget->isEnabled() || !widget->isVisible())
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

bool TypingHandedBack::typesText(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool TypingHandedBack::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!typesText(*key) || !isWritableField(m_field))
        return QObject::eventFilter(watched, event);
    QKeyEvent handed(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
    QCoreApplication::sendEvent(m_field.data(), &handed);
    return true;
}
