#pragma once

#include "results/ResultsSidebarContext.h"

#include <QPointer>
#include <QWidget>

class BackendEndpoint;
class QHBoxLayout;
class ResultsSession;
class ResultsView;
class SidebarColumnView;

// The Results workspace of the main window: the catalog column (`ResultsSidebarContext`) and
// the main column (`ResultsView`) over one Results session. The two never call each other;
// they meet only in the session. The catalog stands beside the main column until the window
// gives it the sidebar's Results column.
class ResultsWorkspaceView : public QWidget
{
    Q_OBJECT
public:
    ResultsWorkspaceView(ResultsSession* session, BackendEndpoint* backend, QWidget* parent = nullptr);

    ResultsSession* session() const;

    // Opens a project's conversation for the catalog ("Open conversation"); the completion runs
    // when the window has finished, on success and failure alike.
    void setOnOpenConversation(ResultsSidebarContext::OpenConversation open);
    // Moves the catalog into the window's sidebar, which then owns it.
    void placeSidebarIn(SidebarColumnView* sidebarColumn);

    ResultsSidebarContext* sidebar() const { return m_sidebar; }
    ResultsView* mainColumn() const { return m_main; }

private:
    void restyle();

    QPointer<ResultsSession> m_session;
    QHBoxLayout* m_row = nullptr;
    QPointer<ResultsSidebarContext> m_sidebar;
    QWidget* m_divider = nullptr;
    ResultsView* m_main = nullptr;
};
