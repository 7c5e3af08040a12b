#include "design/WindowCloseDelegate.h"

#include <QEvent>

WindowCloseDelegate::WindowCloseDelegate(std::function<void()> onClose, std::function<void()> onFrameChange,
                                         QObject* parent)
    : QObject(parent)
    , m_onClose(std::move(onClose))
    , m_onFrameChange(std::move(onFrameChange))
{
}

bool WindowCloseDelegate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (!m_closed && m_onFrameChange)
            m_onFrameChange();
        break;
    case QEvent::Close:
        if (!m_closed) {
            m_closed = true;
            if (m_onFrameChange)
                m_onFrameChange();
            if (m_onClose)
                m_onClose();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
