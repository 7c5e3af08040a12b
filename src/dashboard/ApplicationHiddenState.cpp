#include "dashboard/ApplicationHiddenState.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>

ApplicationHiddenState::ApplicationHiddenState(QObject* parent)
    : QObject(parent)
    , m_hidden(noMainWindowOnScreen())
{
    qApp->installEventFilter(this);
}

bool ApplicationHiddenState::isMainWindow(const QWidget* widget)
{
    return widget && widget->isWindow() && !widget->parentWidget() && widget->windowType() == Qt::Window;
}

bool ApplicationHiddenState::noMainWindowOnScreen()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::none_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return isMainWindow(window) && window->isVisible() && !window->isMinimized();
    });
}

bool ApplicationHiddenState::isHidden()
{
    // A window change of this turn counts at once.
    if (m_updateScheduled)
        update();
    return m_hidden;
}

void ApplicationHiddenState::unhideWithoutActivating()
{
    if (isHidden()) {
        m_hidden = false;
        QMetaObject::invokeMethod(this, &ApplicationHiddenState::didUnhide, Qt::QueuedConnection);
    }
}

bool ApplicationHiddenState::hide()
{
    m_updateScheduled = false;
    m_hidden = noMainWindowOnScreen();
    return m_hidden;
}

bool ApplicationHiddenState::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched->isWidgetType() && isMainWindow(static_cast<QWidget*>(watched)))
            scheduleUpdate();
        break;
    default:
        break;
    }
    return false;
}

void ApplicationHiddenState::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    // After the event: a window is visible once its show event has gone through.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_updateScheduled)
                update();
        },
        Qt::QueuedConnection);
}

void ApplicationHiddenState::update()
{
    m_updateScheduled = false;
    const bool hidden = noMainWindowOnScreen();
    const bool unhid = m_hidden && !hidden;
    m_hidden = hidden;
    if (unhid)
        emit didUnhide();
}
