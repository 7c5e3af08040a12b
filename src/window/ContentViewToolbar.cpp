// What the toolbar and the top control row get from the window.
#include "window/ContentView.h"

#include "window/InboxActions.h"

#include "activity/ActivityViewModel.h"
#include "activity/InspectorBadgeCount.h"
#include "app/AppState.h"
#include "design/ThemeController.h"
#include "design/TopControlButtons.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/WorkspaceRightPanes.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/InspectorSlide.h"
#include "window/MainToolbar.h"
#include "window/MainWorkspaces.h"
#include "window/WorkspaceInspectorPanes.h"

#include <QTimer>
#include <QVBoxLayout>

// MARK: badge and controls

InspectorBadge ContentView::activityBadge() const
{
    if (!isLayoutModern())
        return {};
    switch (m_workspaces->mode()) {
    case MainWorkspaceMode::Knowledge:
        if (WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Knowledge) && WorkspaceInspectorPanes::kind(MainWorkspaceMode::Knowledge) == QLatin1String("activity"))
            return {};
        break;
    case MainWorkspaceMode::Results:
        if (WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Results) && WorkspaceInspectorPanes::kind(MainWorkspaceMode::Results) == QLatin1String("activity"))
            return {};
        break;
    case MainWorkspaceMode::Vault:
        if (WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault) && WorkspaceInspectorPanes::kind(MainWorkspaceMode::Vault) == QLatin1String("activity"))
            return {};
        break;
    default:
        if (m_rightPane != RightPane::none)
            return {};
    }
    return InspectorBadges::fromActivity(m_activity->recentItems(), m_activity->seenItemIDs(), m_inspectorSlide->closedAt());
}

void ContentView::refreshToolbar()
{
    if (!m_toolbar)
        return;
    TopControlButtons::Inputs controls;
    controls.appState = m_appState;
    controls.rightPane = m_rightPane;
    controls.activityBadge = activityBadge();
    controls.theme = ThemeController::currentTheme();
    controls.reduceMotion = ReduceMotion::isEnabled();
    controls.rawMotionPref =
        UserDefaults::standard().stringValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("standard"));
    controls.inboxCount = int(m_activity->inboxItems().size());
    controls.onTogglePane = [this](RightPane pane) { togglePane(pane); };
    controls.makeInboxView = [this] { return m_inbox->makeInboxView(); };
    MainToolbar::Inputs inputs = m_toolbar->inputs();
    inputs.layout = isLayoutModern() ? KavoLayout::Modern : KavoLayout::Classic;
    inputs.controls = controls;
    inputs.knowledgePane.reset();
    inputs.resultsPane.reset();
    inputs.vaultPane.reset();
    const MainWorkspaceMode mode = m_workspaces->mode();
    if (mode == MainWorkspaceMode::Knowledge) {
        KnowledgeTopPaneActions actions;
        actions.selected = m_workspaces->knowledgeRightPaneSelection();
        actions.visible = WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Knowledge);
        actions.onToggle = [this](KnowledgeRightPane pane) { WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Knowledge, WorkspaceRightPanes::storedValue(pane)); };
        actions.graphAvailable = m_workspaces->knowledgeLibraryViewModel()->selectedSlug().has_value();
        actions.onOpenGraph = [this] { m_workspaces->knowledgeLibraryViewModel()->setPendingGraphExplorerPresentation(true); };
        inputs.knowledgePane = actions;
    } else if (mode == MainWorkspaceMode::Results) {
        ResultsTopPaneActions actions;
        actions.selected = m_workspaces->resultsRightPaneSelection();
        actions.visible = WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Results);
        actions.onToggle = [this](ResultsRightPane pane) { WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Results, WorkspaceRightPanes::storedValue(pane)); };
        inputs.resultsPane = actions;
    } else if (mode == MainWorkspaceMode::Vault) {
        VaultTopPaneActions actions;
        actions.selected = m_workspaces->vaultRightPaneSelection();
        actions.visible = WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault);
        actions.onToggle = [this](VaultRightPane pane) { WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Vault, WorkspaceRightPanes::storedValue(pane)); };
        actions.graphAvailable = m_workspaces->vaultWorkspaceSession()->selectedNoteID().has_value();
        actions.onOpenGraph = [this] { openVaultGraph(); };
        inputs.vaultPane = actions;
    }
    m_toolbar->setInputs(inputs);
    controls = MainToolbar::topControlInputs(inputs);

    // The modern canvas carries the row itself, drawn bare.
    if (inputs.layout == KavoLayout::Modern) {
        controls.chrome = TopControlChrome::bareCanvas;
        if (m_topControls) {
            m_topControls->setInputs(controls);
        } else {
            m_topControls = new TopControlButtons(controls, m_topControlsSlot);
            m_topControls->setObjectName(QStringLiteral("canvasTopControls"));
            m_topControlsSlot->layout()->addWidget(m_topControls);
            m_topControls->show(); // so the canvas sizes its slot at once
        }
    } else if (m_topControls) {
        delete m_topControls;
        m_topControls = nullptr;
    }
    bindInboxPopover(currentTopControls());
}

TopControlButtons* ContentView::currentTopControls() const
{
    if (isLayoutModern())
        return m_topControls;
    return m_toolbar ? m_toolbar->topControls() : nullptr;
}

void ContentView::bindInboxPopover(TopControlButtons* controls)
{
    if (!controls || controls->property("inboxPopoverBound").toBool())
        return;
    controls->setProperty("inboxPopoverBound", true);
    // The row's popover and the window's flag follow each other, whichever changes first.
    // The inbox goes before the rows it feeds, whose popovers close as they go.
    connect(controls, &TopControlButtons::inboxPopoverShownChanged, this,
            [this, controls, inbox = QPointer<InboxActions>(m_inbox)](bool shown) {
                if (inbox && controls == currentTopControls())
                    inbox->setShowInboxPopover(shown);
            });
    if (m_inbox->showInboxPopover())
        controls->setInboxPopoverShown(true);
}

void ContentView::syncInboxPopover()
{
    if (TopControlButtons* controls = currentTopControls())
        controls->setInboxPopoverShown(m_inbox->showInboxPopover());
}

void ContentView::openVaultGraph()
{
    const std::optional<QString> noteID = m_workspaces->vaultWorkspaceSession()->selectedNoteID();
    if (noteID)
        m_workspaces->vaultWorkspaceSession()->setPendingPresentVaultGraphNoteID(noteID);
}

void ContentView::installToolbarObservers()
{
    connect(m_activity, &ActivityViewModel::inboxItemsChanged, this, &ContentView::scheduleToolbarRefresh);
    connect(m_workspaces->knowledgeLibraryViewModel(), &KnowledgeLibraryViewModel::selectionChanged, this, &ContentView::refreshToolbar);
    connect(m_workspaces->vaultWorkspaceSession(), &VaultWorkspaceSession::selectedNoteIDChanged, this, &ContentView::refreshToolbar);
}

void ContentView::scheduleToolbarRefresh()
{
    // The activity model also changes while the window hides (its services stop); rebuilding
    // the row's buttons then would change children Qt is walking, so it waits one turn.
    if (m_toolbarRefreshQueued)
        return;
    m_toolbarRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_toolbarRefreshQueued = false;
        refreshToolbar();
    });
}
