#include "dashboard/DashboardPanelScroll.h"

#include <QEvent>

#include <algorithm>

DashboardPanelScroll::DashboardPanelScroll(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("DashboardPanelScroll"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // Clear without a style sheet, which would polish every widget of the dashboard, slowly.
    viewport()->setAutoFillBackground(false);
}

void DashboardPanelScroll::setContentHeight(int height)
{
    m_contentHeight = height;
    fitContent();
}

bool DashboardPanelScroll::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        fitContent();
    return QScrollArea::viewportEvent(event);
}

void DashboardPanelScroll::fitContent()
{
    if (QWidget* content = widget())
        content->resize(viewport()->width(), std::max(viewport()->height(), m_contentHeight));
}
