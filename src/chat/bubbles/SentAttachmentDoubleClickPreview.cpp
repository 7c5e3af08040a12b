#include "chat/bubbles/SentAttachmentDoubleClickPreview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

SentAttachmentDoubleClickPreview::SentAttachmentDoubleClickPreview(QWidget* content, bool isEnabled,
                                                                   std::function<void()> action)
    : QObject(content), m_isEnabled(isEnabled), m_action(std::move(action))
{
    if (m_isEnabled && content)
        content->installEventFilter(this);
}

bool SentAttachmentDoubleClickPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (m_action)
            m_action();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
