#pragma once

#include "app/MainWorkspaceMode.h"
#include "design/InspectorBadge.h"
#include "design/RightPane.h"
#include "knowledge/WorkspaceRightPanes.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ActivityViewModel;
class AppState;
class InboxActions;
class InspectorSlide;
class KnowledgeLibraryViewModel;
class MainToolbar;
class QWidget;
class TopControlButtons;
class VaultWorkspaceSession;

// Feeds the main window's toolbar and the modern canvas's top control row from the window's
// state: the pane toggles, the activity badge, the inbox popover and the workspace pane actions.
class MainToolbarBinding : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        // The toolbar's parent; its window's menu bar may take the toolbar in.
        QWidget* view = nullptr;
        // The canvas's slot for the top control row of the modern layout.
        QWidget* topControlsSlot = nullptr;
        AppState* appState = nullptr;
        ActivityViewModel* activity = nullptr;
        InboxActions* inbox = nullptr;
        KnowledgeLibraryViewModel* knowledgeLibrary = nullptr;
        VaultWorkspaceSession* vaultSession = nullptr;
        const InspectorSlide* inspectorSlide = nullptr;
        std::function<bool()> modernLayout;
        std::function<MainWorkspaceMode()> workspaceMode;
        std::function<RightPane()> rightPane;
        std::function<void(RightPane)> togglePane;
        std::function<KnowledgeRightPane()> knowledgeRightPane;
        std::function<ResultsRightPane()> resultsRightPane;
        std::function<VaultRightPane()> vaultRightPane;
    };

    MainToolbarBinding(Context context, QObject* parent = nullptr);

    MainToolbar* mainToolbar() const;
    TopControlButtons* topControlButtons() const { return m_topControls; }
    // The row shown now: the canvas's in the modern layout, the toolbar's in the classic one.
    TopControlButtons* currentTopControls() const;
    InspectorBadge activityBadge() const;
    // Asks the vault workspace to present the selected note's graph; nothing without a note.
    void openVaultGraph();

    void refresh();
    // The next turn's refresh, once however often asked.
    void scheduleRefresh();
    void syncInboxPopover();
    // In a main window with a menu bar, moves the toolbar into the bar's trailing corner.
    void placeInWindow();

private:
    void bindInboxPopover(TopControlButtons* controls);

    const Context m_context;
    QPointer<MainToolbar> m_toolbar; // may stand in the window's menu bar, which owns it then
    TopControlButtons* m_topControls = nullptr;
    bool m_refreshQueued = false;
};
