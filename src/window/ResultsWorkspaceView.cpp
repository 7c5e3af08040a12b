#include "window/ResultsWorkspaceView.h"

#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "results/ResultsSession.h"
#include "results/ResultsView.h"
#include "window/sidebar/SidebarColumnView.h"

#include <QFrame>
#include <QHBoxLayout>

ResultsWorkspaceView::ResultsWorkspaceView(ResultsSession* session, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("resultsWorkspaceView"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_sidebar = new ResultsSidebarContext(session, backend, this);
    m_sidebar->setMaximumWidth(320);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("resultsWorkspaceDivider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    m_divider = divider;
    m_main = new ResultsView(session, backend, this);
    m_main->setObjectName(QStringLiteral("resultsMainColumn"));
    m_row->addWidget(m_sidebar);
    m_row->addWidget(m_divider);
    m_row->addWidget(m_main, 1);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
}

ResultsSession* ResultsWorkspaceView::session() const
{
    return m_session;
}

void ResultsWorkspaceView::setOnOpenConversation(ResultsSidebarContext::OpenConversation open)
{
    if (m_sidebar)
        m_sidebar->setOnOpenConversation(std::move(open));
}

void ResultsWorkspaceView::placeSidebarIn(SidebarColumnView* sidebarColumn)
{
    if (!sidebarColumn || !m_sidebar || sidebarColumn->column(SidebarColumnView::Column::results) == m_sidebar)
        return;
    m_row->removeWidget(m_sidebar);
    m_row->removeWidget(m_divider);
    m_divider->hide();
    // The window's sidebar sets the width there.
    m_sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
    sidebarColumn->setColumn(SidebarColumnView::Column::results, m_sidebar);
}

void ResultsWorkspaceView::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setAutoFillBackground(true);
    setPaletteColor(this, QPalette::Window, theme.surface.canvas);
    setPaletteColor(m_divider, QPalette::WindowText, theme.surface.separator);
}
