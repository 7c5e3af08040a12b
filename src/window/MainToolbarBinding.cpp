// What the toolbar and the top control row get from the window.
#include "window/MainToolbarBinding.h"

#include "activity/ActivityViewModel.h"
#include "activity/InspectorBadgeCount.h"
#include "app/AppState.h"
#include "design/KavoLayout.h"
#include "design/ThemeLookup.h"
#include "design/TopControlButtons.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/InboxActions.h"
#include "window/InspectorSlide.h"
#include "window/MainToolbar.h"
#include "window/RootView.h"
#include "window/WorkspaceInspectorPanes.h"

#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

MainToolbarBinding::MainToolbarBinding(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    MainToolbar::Inputs toolbarInputs;
    toolbarInputs.subagentTracker = RootView::environmentSubagentTracker(m_context.view);
    m_toolbar = new MainToolbar(toolbarInputs, m_context.view);

    connect(m_context.activity, &ActivityViewModel::inboxItemsChanged, this, &MainToolbarBinding::scheduleRefresh);
    connect(m_context.knowledgeLibrary, &KnowledgeLibraryViewModel::selectionChanged, this, &MainToolbarBinding::refresh);
    connect(m_context.vaultSession, &VaultWorkspaceSession::selectedNoteIDChanged, this, &MainToolbarBinding::refresh);
    connect(m_context.inbox, &InboxActions::showInboxPopoverChanged, this, &MainToolbarBinding::syncInboxPopover);
    // The row's tinted icons and badges carry the theme's colours: a new theme rebuilds them.
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { scheduleRefresh(); });
}

MainToolbar* MainToolbarBinding::mainToolbar() const
{
    return m_toolbar;
}

// MARK: badge and controls

InspectorBadge MainToolbarBinding::activityBadge() const
{
    if (!m_context.modernLayout())
        return {};
    switch (m_context.workspaceMode()) {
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
        if (m_context.rightPane() != RightPane::none)
            return {};
    }
    ActivityViewModel* activity = m_context.activity;
    return InspectorBadges::fromActivity(activity->recentItems(), activity->seenItemIDs(), m_context.inspectorSlide->closedAt());
}

void MainToolbarBinding::refresh()
{
    if (!m_toolbar)
        return;
    TopControlButtons::Inputs controls;
    const QPointer<AppState> hub = m_context.appState;
    controls.kanbanPresented = hub && hub->kanbanPresented();
    controls.onToggleKanban = [hub] {
        if (hub)
            hub->toggleKanban();
    };
    controls.onToggleMissionControl = [hub] {
        if (hub)
            hub->toggleMissionControl();
    };
    controls.rightPane = m_context.rightPane();
    controls.activityBadge = activityBadge();
    controls.theme = ThemeLookup::currentTheme();
    controls.reduceMotion = ReduceMotion::isEnabled();
    controls.rawMotionPref =
        UserDefaults::standard().stringValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("standard"));
    controls.inboxCount = int(m_context.activity->inboxItems().size());
    controls.onTogglePane = [this](RightPane pane) { m_context.togglePane(pane); };
    controls.makeInboxView = [this] { return m_context.inbox->makeInboxView(); };
    MainToolbar::Inputs inputs = m_toolbar->inputs();
    inputs.layout = m_context.modernLayout() ? KavoLayout::Modern : KavoLayout::Classic;
    inputs.controls = controls;
    inputs.knowledgePane.reset();
    inputs.resultsPane.reset();
    inputs.vaultPane.reset();
    const MainWorkspaceMode mode = m_context.workspaceMode();
    if (mode == MainWorkspaceMode::Knowledge) {
        KnowledgeLibraryViewModel* library = m_context.knowledgeLibrary;
        KnowledgeTopPaneActions actions;
        actions.selected = m_context.knowledgeRightPane();
        actions.visible = WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Knowledge);
        actions.onToggle = [](KnowledgeRightPane pane) { WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Knowledge, WorkspaceRightPanes::storedValue(pane)); };
        actions.graphAvailable = library->selectedSlug().has_value();
        actions.onOpenGraph = [library] { library->setPendingGraphExplorerPresentation(true); };
        inputs.knowledgePane = actions;
    } else if (mode == MainWorkspaceMode::Results) {
        ResultsTopPaneActions actions;
        actions.selected = m_context.resultsRightPane();
        actions.visible = WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Results);
        actions.onToggle = [](ResultsRightPane pane) { WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Results, WorkspaceRightPanes::storedValue(pane)); };
        inputs.resultsPane = actions;
    } else if (mode == MainWorkspaceMode::Vault) {
        VaultTopPaneActions actions;
        actions.selected = m_context.vaultRightPane();
        actions.visible = WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault);
        actions.onToggle = [](VaultRightPane pane) { WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Vault, WorkspaceRightPanes::storedValue(pane)); };
        actions.graphAvailable = m_context.vaultSession->selectedNoteID().has_value();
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
            QWidget* slot = m_context.topControlsSlot;
            m_topControls = new TopControlButtons(controls, slot);
            m_topControls->setObjectName(QStringLiteral("canvasTopControls"));
            slot->layout()->addWidget(m_topControls);
            m_topControls->show(); // so the canvas sizes its slot at once
        }
    } else if (m_topControls) {
        delete m_topControls;
        m_topControls = nullptr;
    }
    bindInboxPopover(currentTopControls());
}

TopControlButtons* MainToolbarBinding::currentTopControls() const
{
    if (m_context.modernLayout())
        return m_topControls;
    return m_toolbar ? m_toolbar->topControls() : nullptr;
}

void MainToolbarBinding::bindInboxPopover(TopControlButtons* controls)
{
    if (!controls || controls->property("inboxPopoverBound").toBool())
        return;
    controls->setProperty("inboxPopoverBound", true);
    // The row's popover and the window's flag follow each other, whichever changes first.
    // The inbox goes before the rows it feeds, whose popovers close as they go.
    connect(controls, &TopControlButtons::inboxPopoverShownChanged, this,
            [this, controls, inbox = QPointer<InboxActions>(m_context.inbox)](bool shown) {
                if (inbox && controls == currentTopControls())
                    inbox->setShowInboxPopover(shown);
            });
    if (m_context.inbox->showInboxPopover())
        controls->setInboxPopoverShown(true);
}

void MainToolbarBinding::syncInboxPopover()
{
    if (TopControlButtons* controls = currentTopControls())
        controls->setInboxPopoverShown(m_context.inbox->showInboxPopover());
}

void MainToolbarBinding::openVaultGraph()
{
    VaultWorkspaceSession* session = m_context.vaultSession;
    const std::optional<QString> noteID = session->selectedNoteID();
    if (noteID)
        session->setPendingPresentVaultGraphNoteID(noteID);
}

void MainToolbarBinding::scheduleRefresh()
{
    // The activity model also changes while the window hides (its services stop); rebuilding
    // the row's buttons then would change children Qt is walking, so it waits one turn.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void MainToolbarBinding::placeInWindow()
{
    // Like a toolbar sharing the title bar: the window's top row carries it, no band of its own.
    auto* mainWindow = qobject_cast<QMainWindow*>(m_context.view->window());
    if (!mainWindow || !m_toolbar || m_toolbar->isInMenuBar())
        return;
    m_toolbar->placeInMenuBar(mainWindow->menuBar());
    if (!m_toolbar->isInMenuBar())
        return;
    // The menu bar owns it now, but it serves this view only.
    QPointer<MainToolbar> toolbar = m_toolbar;
    connect(m_context.view, &QObject::destroyed, toolbar, [toolbar] { delete toolbar.data(); });
}
