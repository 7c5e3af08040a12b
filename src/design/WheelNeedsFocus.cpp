#include "design/WheelNeedsFocus.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

void WheelNeedsFocus::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(application)
        || application->findChild<WheelNeedsFocus*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new WheelNeedsFocus(application));
    // Controls made before this ran are polished already.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (stepsValue(widget))
            keepWheelFromGivingFocus(widget);
    }
}

bool WheelNeedsFocus::stepsValue(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

void WheelNeedsFocus::keepWheelFromGivingFocus(QWidget* widget)
{
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel && event->type() != QEvent::Polish)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!stepsValue(widget))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Polish) {
        keepWheelFromGivingFocus(widget);
        return QObject::eventFilter(watched, event);
    }
    const QWidget* focused = QApplication::focusWidget();
    if (widget->hasFocus() || (focused && widget->isAncestorOf(focused)))
        return QObject::eventFilter(watched, event);
    // Left unhandled, the wheel goes on to the control's parent: a scroll area scrolls.
    event->ignore();
    return true;
}
