#include "setup/SetupScrollKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

void SetupScrollKeys::attach(QScrollArea* scroll)
{
    if (!scroll || scroll->findChild<SetupScrollKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new SetupScrollKeys(scroll);
}

SetupScrollKeys::SetupScrollKeys(QScrollArea* scroll)
    : QObject(scroll), m_scroll(scroll)
{
    // Never a Tab stop: a container is none, and the keys scroll it from the screen's controls.
    // Clicks on the texts leave the focus where it was (on the default button).
    scroll->setFocusPolicy(Qt::NoFocus);
    // A key the focused control leaves unhandled travels up to the screen.
    if (QWidget* screen = scroll->parentWidget())
        screen->installEventFilter(this);
}

bool SetupScrollKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_scroll->parentWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && scrollByKey(key)) {
            key->accept();
            return true;
        }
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
