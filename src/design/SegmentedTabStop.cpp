#include "design/SegmentedTabStop.h"

#include "platform/AccessibleRole.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

void SegmentedTabStop::keep(QButtonGroup* group)
{
    if (!group || group->findChild<SegmentedTabStop*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new SegmentedTabStop(group);
}

SegmentedTabStop::SegmentedTabStop(QButtonGroup* group) : QObject(group), m_group(group)
{
    connect(group, &QButtonGroup::buttonToggled, this, [this] { placeStop(); });
    watch();
    placeStop();
}

void SegmentedTabStop::watch()
{
    for (QAbstractButton* button : m_group->buttons()) {
        button->installEventFilter(this);
        m_policies.insert(button, button->focusPolicy());
        AccessibleRole::showAs(button, QAccessible::RadioButton);
    }
}

QList<QAbstractButton*> SegmentedTabStop::reachable() const
{
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : m_group->buttons()) {
        if (!button->isHidden() && button->isEnabled())
            buttons << button;
    }
    return buttons;
}

void SegmentedTabStop::placeStop()
{
    const QList<QAbstractButton*> buttons = reachable();
    QAbstractButton* stop = buttons.isEmpty() ? nullptr : buttons.first();
    for (QAbstractButton* button : buttons) {
        if (button->isChecked()) {
            stop = button;
            break;
        }
    }
    // The others keep what else they took the focus by (a click); the arrows reach them still.
    for (QAbstractButton* button : m_group->buttons()) {
        const Qt::FocusPolicy own = m_policies.value(button, button->focusPolicy());
        if (!(own & Qt::TabFocus))
            continue;
        const auto wanted = Qt::FocusPolicy(button == stop ? int(own) : (own & ~Qt::TabFocus));
        if (wanted != button->focusPolicy())
            button->setFocusPolicy(wanted);
    }
}

bool SegmentedTabStop::moveFrom(QAbstractButton* from, const QKeyEvent& key)
{
    const QList<QAbstractButton*> buttons = reachable();
    const qsizetype at = buttons.indexOf(from);
    if (at < 0)
        return false;
    const bool reversed = from->layoutDirection() == Qt::RightToLeft;
    int step = 0;
    switch (key.key()) {
    case Qt::Key_Left: step = reversed ? 1 : -1; break;
    case Qt::Key_Right: step = reversed ? -1 : 1; break;
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Down: step = 1; break;
    default: return false;
    }
    const qsizetype to = at + step;
    // At either end the key is kept: the focus stays in the group, as a radio group's does.
    if (to < 0 || to >= buttons.size())
        return true;
    QAbstractButton* next = buttons.at(to);
    // Chosen before it takes the focus, as Qt's radio buttons are: a screen reader told of the
    // focus reads the segment's state then, and would hear it not chosen.
    if (from->isChecked() && next->isCheckable())
        next->click();
    next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

bool SegmentedTabStop::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button->group() != m_group)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && moveFrom(button, *key))
            return true;
        break;
    }
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::EnabledChange:
        placeStop();
        break;
    case QEvent::FocusOut:
        // A focused button of a group takes the Tab stop in Qt; it goes back to the chosen one.
        placeStop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
