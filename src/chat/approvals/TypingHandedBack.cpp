#include "chat/approvals/TypingHandedBack.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

void TypingHandedBack::watch(QWidget* stop, QWidget* field)
{
    watchFor(stop, field, Kind::question);
}

void TypingHandedBack::watchForHiddenField(QWidget* stop, QWidget* field)
{
    watchFor(stop, field, Kind::hiddenField);
}

void TypingHandedBack::watchFor(QWidget* stop, QWidget* field, Kind kind)
{
    if (!stop)
        return;
    for (TypingHandedBack* old : stop->findChildren<TypingHandedBack*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    if (field)
        new TypingHandedBack(stop, [field = QPointer<QWidget>(field)]() -> QWidget* { return field; }, kind);
}

void TypingHandedBack::watchCharacters(QWidget* stop, std::function<QWidget*()> fieldOf)
{
    if (!stop || !fieldOf)
        return;
    for (TypingHandedBack* old : stop->findChildren<TypingHandedBack*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    new TypingHandedBack(stop, std::move(fieldOf), Kind::characters);
}

TypingHandedBack::TypingHandedBack(QWidget* stop, std::function<QWidget*()> fieldOf, Kind kind)
    : QObject(stop)
    , m_fieldOf(std::move(fieldOf))
    , m_kind(kind)
{
    stop->installEventFilter(this);
}

bool TypingHandedBack::isWritableField(const QWidget* widget)
{
    return widget && widget->isVisible() && isEditableField(widget);
}

bool TypingHandedBack::isEditableField(const QWidget* widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

bool TypingHandedBack::holdsText(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return !line->text().isEmpty();
    if (const auto* text = qobject_cast<const QTextEdit*>(field))
        return !text->document()->isEmpty();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field))
        return !plain->document()->isEmpty();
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

bool TypingHandedBack::typesCharacter(const QKeyEvent& event)
{
    return typesText(event) && event.key() != Qt::Key_Space && event.key() != Qt::Key_Backspace
           && event.key() != Qt::Key_Delete && event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter;
}

bool TypingHandedBack::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        m_questionActedOn = true;
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    QWidget* field = m_fieldOf();
    if (m_kind == Kind::hiddenField ? !isEditableField(field) : !isWritableField(field))
        return QObject::eventFilter(watched, event);
    // Return and Space go on only a message being typed as the question came: otherwise they are
    // pressed in the question, not typed into an empty field behind it where nobody sees them. A
    // stop standing in for the field's part of the window answers nothing: all its typing goes on.
    const bool onlyWithinTyping = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    if (m_kind == Kind::question && onlyWithinTyping && (m_questionActedOn || !holdsText(field)))
        return QObject::eventFilter(watched, event);
    if (m_kind == Kind::characters) {
        // The field takes the focus with the first character, and every key after it.
        if (!press || !typesCharacter(*key))
            return QObject::eventFilter(watched, event);
        field->setFocus(Qt::OtherFocusReason);
    } else if (!typesText(*key)) {
        // A modifier alone (Shift before a capital) is still typing.
        const int pressed = key->key();
        const bool modifierAlone = pressed == Qt::Key_Shift || pressed == Qt::Key_Control || pressed == Qt::Key_Alt
                                   || pressed == Qt::Key_Meta || pressed == Qt::Key_AltGr || pressed == Qt::Key_CapsLock;
        if (press && !modifierAlone)
            m_questionActedOn = true;
        return QObject::eventFilter(watched, event);
    }
    QKeyEvent handed(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
    QCoreApplication::sendEvent(field, &handed);
    return true;
}
