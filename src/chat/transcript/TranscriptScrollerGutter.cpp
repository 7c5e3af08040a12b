#include "chat/transcript/TranscriptScrollerGutter.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

TranscriptScrollerGutter::TranscriptScrollerGutter(QAbstractScrollArea* scrollArea, QWidget* content)
    : QObject(scrollArea), m_scrollArea(scrollArea), m_content(content)
{
    scrollArea->installEventFilter(this);
    refresh();
}

bool TranscriptScrollerGutter::isOverlayStyle() const
{
    if (!m_scrollArea)
        return true;
    QStyleOptionSlider option;
    option.initFrom(m_scrollArea->verticalScrollBar());
    return m_scrollArea->style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, m_scrollArea->verticalScrollBar());
}

bool TranscriptScrollerGutter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrollArea && event->type() == QEvent::StyleChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

void TranscriptScrollerGutter::refresh()
{
    if (!m_scrollArea || !m_content)
        return;
    m_margin = isOverlayStyle() ? 0 : m_scrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                                          m_scrollArea->verticalScrollBar());
    QMargins margins = m_content->contentsMargins();
    if (m_content->layoutDirection() == Qt::RightToLeft)
        margins.setLeft(m_margin);
    else
        margins.setRight(m_margin);
    m_content->setContentsMargins(margins);
}
