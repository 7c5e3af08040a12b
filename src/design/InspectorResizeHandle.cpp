#include "design/InspectorResizeHandle.h"

#include <QMouseEvent>

InspectorResizeHandle::InspectorResizeHandle(std::function<void()> onBegan, std::function<void(qreal)> onDragged,
    std::function<void()> onEnded, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::SizeHorCursor);
    setCallbacks(std::move(onBegan), std::move(onDragged), std::move(onEnded));
}

void InspectorResizeHandle::setCallbacks(std::function<void()> onBegan, std::function<void(qreal)> onDragged,
    std::function<void()> onEnded)
{
    m_onBegan = onBegan ? std::move(onBegan) : [] {};
    m_onDragged = onDragged ? std::move(onDragged) : [](qreal) {};
    m_onEnded = onEnded ? std::move(onEnded) : [] {};
}

qreal InspectorResizeHandle::windowX(const QMouseEvent* event) const
{
    return event->position().x() + mapTo(window(), QPoint(0, 0)).x();
}

void InspectorResizeHandle::mousePressEvent(QMouseEvent* event)
{
    // Window coordinates, so moving the handle itself while dragging does not feed back.
    m_dragStartX = windowX(event);
    m_onBegan();
    event->accept();
}

void InspectorResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragStartX)
        return;
    m_onDragged(windowX(event) - *m_dragStartX);
    event->accept();
}

void InspectorResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    // Copies first: the callback may replace the callbacks.
    const auto onEnded = m_onEnded;
    onEnded();
    m_dragStartX.reset();
    event->accept();
}
