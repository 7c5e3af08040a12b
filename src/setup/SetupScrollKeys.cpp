#include "setup/SetupScrollKeys.h"

#include "design/KeyboardFocusRing.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

void SetupScrollKeys::attach(QScrollArea* scroll)
{
    if (!scroll || scroll->findChild<SetupScrollKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new SetupScrollKeys(scroll);
}

SetupScrollKeys::SetupScrollKeys(QScrollArea* scroll)
    : QObject(scroll), m_scroll(scroll)
{
    // Clicks on the texts leave the focus where it was (on the default button).
    scroll->setFocusPolicy(Qt::NoFocus);
    KeyboardFocusRing::attach(scroll, 8);
    // A key the focused control leaves unhandled travels up to the screen.
    if (QWidget* screen = scroll->parentWidget())
        screen->installEventFilter(this);
    scroll->installEventFilter(this);
    // The body may be set later; it goes into the viewport.
    scroll->viewport()->installEventFilter(this);
    if (scroll->widget())
        scroll->widget()->installEventFilter(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SetupScrollKeys::updateTabStop);
}

bool SetupScrollKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == m_scroll->parentWidget()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
                && (returnKey ? QApplication::focusWidget() == m_scroll && pressDefaultButton() : scrollByKey(key))) {
                key->accept();
                return true;
            }
        }
        break;
    case QEvent::LayoutRequest:
        // The body's controls were shown, hidden or replaced.
        if (watched == m_scroll->widget())
            updateTabStop();
        break;
    case QEvent::ChildAdded:
        if (watched == m_scroll->viewport())
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        break;
    case QEvent::Show:
        if (watched == m_scroll)
            updateTabStop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool SetupScrollKeys::scrollByKey(const QKeyEvent* key)
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (!m_scroll->isVisible() || bar->minimum() == bar->maximum())
        return false;
    switch (key->key()) {
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return true;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return true;
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return true;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); return true;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); return true;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); return true;
    default: return false;
    }
}

bool SetupScrollKeys::pressDefaultButton()
{
    QWidget* screen = m_scroll->parentWidget();
    for (QPushButton* button : screen->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

void SetupScrollKeys::updateTabStop()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const bool stop = bar->minimum() < bar->maximum() && !bodyHoldsTabStop();
    m_scroll->setFocusPolicy(stop ? Qt::TabFocus : Qt::NoFocus);
}

bool SetupScrollKeys::bodyHoldsTabStop() const
{
    QWidget* body = m_scroll->widget();
    if (!body)
        return false;
    const QList<QWidget*> controls = body->findChildren<QWidget*>();
    return std::any_of(controls.begin(), controls.end(), [body](const QWidget* control) {
        return (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && control->isVisibleTo(body) && control->isEnabled();
    });
}
