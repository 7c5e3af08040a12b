// The window's visible shell: the columns handed to the layout host, the chat inspector and its
// stored pane, the remembered widths, the main column with its banners, and the inline status.
#include "window/ContentView.h"

#include "window/BackendStatusView.h"
#include "window/ConversationSidebar.h"
#include "window/ConversationTabRows.h"
#include "window/InlineStatusLine.h"
#include "window/InspectorSlide.h"
#include "window/MainChatInfluence.h"
#include "window/PostReadyStartup.h"
#include "window/InlineApprovalCard.h"
#include "window/ApprovalPromptPresenter.h"

#include "activity/ActivityViewModel.h"
#include "activity/TerminalState.h"
#include "app/PythonBackend.h"
#include "chat/approvals/KavoConsentPendingKey.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/ModernCanvasLayout.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"
#include "settings/PluginDashboardViewModel.h"
#include "window/ContentViewLog.h"
#include "window/MainToolbar.h"
#include "window/MainWindowLayoutHost.h"
#include "window/MainWindowSplitRepresentable.h"
#include "window/MainWorkspaceColumn.h"
#include "window/RightPaneHost.h"
#include "window/RootView.h"
#include "window/WindowLifecycle.h"
#include "window/WorkspaceInspectorPanes.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kLayoutActivityDefaultMigrationKey = QStringLiteral("kavo_right_pane_activity_default_v1");
const QString kLayoutSpuriousNoneMigrationKey = QStringLiteral("kavo_right_pane_split_spurious_none_recover_v2");
const QString kLayoutWorkspaceModeKey = QStringLiteral("kavo_main_workspace_mode_v1");
const QString kLayoutMotionPreferenceKey = QStringLiteral("kavo_motion_preference");
// The window's content is never smaller, and wider where the columns need it.
constexpr int kLayoutMinimumContentWidth = 960;
constexpr int kLayoutMinimumContentHeight = 600;

// Runs the layout's appear action the first time the view is shown.
class ContentViewLayoutAppearWatcher : public QObject
{
public:
    ContentViewLayoutAppearWatcher(ContentView* view, std::function<void()> onAppear)
        : QObject(view)
        , m_onAppear(std::move(onAppear))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_onAppear) {
            watched->removeEventFilter(this);
            std::function<void()> appear = std::move(m_onAppear);
            m_onAppear = nullptr;
            appear();
        }
        return false;
    }

private:
    std::function<void()> m_onAppear;
};

// A slot the layouts place once; its content is swapped in place.
QWidget* contentViewLayoutSlot(const char* name)
{
    auto* slot = new QWidget;
    slot->setObjectName(QLatin1String(name));
    auto* stack = new QVBoxLayout(slot);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    return slot;
}

void contentViewLayoutSetSlotContent(QWidget* slot, QWidget* content)
{
    auto* stack = static_cast<QVBoxLayout*>(slot->layout());
    while (QLayoutItem* item = stack->takeAt(0)) {
        if (QWidget* old = item->widget(); old && old != content)
            old->deleteLater();
        delete item;
    }
    if (content) {
        stack->addWidget(content);
        content->show();
    }
    slot->updateGeometry();
}

} // namespace

// MARK: stored values

RightPane ContentView::initialRightPane()
{
    static const RightPane initial = migrateStoredRightPane(UserDefaults::standard());
    return initial;
}

RightPane ContentView::migrateStoredRightPane(UserDefaults& defaults)
{
    const QString classicKey = RightPaneStorage::classicKey;
    const std::optional<QString> stored =
        defaults.contains(classicKey) ? std::optional<QString>(defaults.stringValue(classicKey)) : std::nullopt;
    auto activityDefault = [&defaults, &classicKey] {
        defaults.setValue(classicKey, QStringLiteral("activity"));
        clearMainSplitAutosaveFrames();
        return RightPane::activity;
    };
    if (!defaults.boolValue(kLayoutActivityDefaultMigrationKey)) {
        defaults.setValue(kLayoutActivityDefaultMigrationKey, true);
        if (!stored || *stored == QLatin1String("none") || *stored == QLatin1String("taskPlan"))
            return activityDefault();
    }
    if (!defaults.boolValue(kLayoutSpuriousNoneMigrationKey)) {
        defaults.setValue(kLayoutSpuriousNoneMigrationKey, true);
        if (defaults.contains(classicKey) && defaults.stringValue(classicKey) == QLatin1String("none"))
            return activityDefault();
    }
    const bool modern = defaults.stringValue(KavoLayoutStorage::key, QStringLiteral("classic")) == QLatin1String("modern");
    return RightPaneStorage::loadStored(modern, defaults);
}

bool ContentView::isLayoutModern() const
{
    return UserDefaults::standard().stringValue(KavoLayoutStorage::key, QStringLiteral("classic")) == QLatin1String("modern");
}

bool ContentView::isBackendReadyWithBaseURL() const
{
    return m_backend && m_backend->state().isReady() && m_backend->baseURL().has_value();
}

// MARK: building

void ContentView::buildWindowLayout()
{
    m_rightPane = initialRightPane();
    m_inspectorSlide = new InspectorSlide([this] { refreshWindowLayout(); }, this);
    m_inspectorSlide->place(m_rightPane != RightPane::none);
    m_paneWidths.load();

    m_auxiliarySlot = contentViewLayoutSlot("auxiliaryColumn");
    m_peekSlot = contentViewLayoutSlot("auxiliaryPeekColumn");
    m_consentSlot = contentViewLayoutSlot("consentColumn");
    m_topControlsSlot = contentViewLayoutSlot("topControlsColumn");
    // Escape in the inspector column answers a prompt or closes the pane.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_auxiliarySlot);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ContentView::handleEscape);

    // The chat workspace: the tab strip (row or column) and the chat of the selected tab.
    m_chatWorkspace = new QWidget;
    m_chatWorkspace->setObjectName(QStringLiteral("chatWorkspace"));
    auto* chatStack = new QBoxLayout(QBoxLayout::TopToBottom, m_chatWorkspace);
    chatStack->setContentsMargins(0, 0, 0, 0);
    chatStack->setSpacing(0);
    chatStack->addWidget(m_chatView, 1);

    m_mainColumn = new MainWorkspaceColumn;
    buildTabRows();

    MainToolbar::Inputs toolbarInputs;
    toolbarInputs.subagentTracker = RootView::environmentSubagentTracker(this);
    m_toolbar = new MainToolbar(toolbarInputs, this);

    MainWindowColumns columns;
    columns.modeRail = m_sidebar->modeRail();
    columns.sidebar = m_sidebar->column();
    columns.main = m_mainColumn;
    columns.auxiliary = m_auxiliarySlot;
    columns.branchTabs = m_tabRows->branchTabsCapsule();
    columns.topControls = m_topControlsSlot;
    columns.auxiliaryPeek = m_peekSlot;
    columns.consent = m_consentSlot;
    MainWindowLayoutCallbacks callbacks;
    callbacks.onRightPaneCollapsed = [this] { collapseRightPane(); };
    QPointer<ContentView> self(this);
    callbacks.onRightPaneWidthChanged = [self](qreal width) {
        QTimer::singleShot(0, self, [self, width] {
            if (self)
                self->m_paneWidths.saveInspectorWidth(self->workspaceMode(), width);
        });
    };
    callbacks.onFirstColumnWidthChanged = [self](qreal width) {
        QTimer::singleShot(0, self, [self, width] {
            if (self)
                self->m_paneWidths.saveSidebarColumnWidth(width);
        });
    };
    m_sidebar->column()->setMinimumWidth(0);
    m_sidebar->column()->setMaximumWidth(QWIDGETSIZE_MAX);
    m_layoutHost = new MainWindowLayoutHost(columns, mainWindowLayoutState(), callbacks, this);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(m_toolbar);
    frame->addWidget(m_layoutHost, 1);
    setMinimumSize(kLayoutMinimumContentWidth, kLayoutMinimumContentHeight);

    // Everything the layout reads is observed here, whoever writes it.
    for (const QString& key : {KavoLayoutStorage::key, kLayoutWorkspaceModeKey, QString::fromLatin1(verticalTabStripKey),
                               QString::fromLatin1(MainChatInfluence::showTurnInspectorKey), kLayoutMotionPreferenceKey,
                               QStringLiteral("kavo_knowledge_right_pane_v1"), QStringLiteral("kavo_results_right_pane_v1"),
                               QStringLiteral("kavo_vault_right_pane_v1"), QStringLiteral("kavo_knowledge_right_pane_visible_v1"),
                               QStringLiteral("kavo_results_right_pane_visible_v1"),
                               QStringLiteral("kavo_vault_right_pane_visible_v1"),
                               QStringLiteral("kavo_knowledge_navigator_collapsed_v1")}) {
        UserDefaults::standard().observe(key, this, [this] { refreshWindowLayout(); });
    }
    UserDefaults::standard().observe(KavoLayoutStorage::key, this, [this] {
        // The other layout shows the pane stored for it.
        const RightPane stored = RightPaneStorage::loadStored(isLayoutModern(), UserDefaults::standard());
        m_rightPane = stored;
        m_inspectorSlide->place(stored != RightPane::none);
        emit rightPaneChanged();
        refreshWindowLayout();
    });
    connect(m_backend, &PythonBackend::stateChanged, this, &ContentView::refreshWindowLayout);
    connect(m_backend, &PythonBackend::baseURLChanged, this, &ContentView::refreshWindowLayout);
    connect(m_shellPoller, &ShellConfirmPoller::stateChanged, this, &ContentView::refreshWindowLayout);
    connect(m_tabs, &ConversationTabs::tabsChanged, this, &ContentView::refreshWindowLayout);
    connect(m_list, &ConversationListModel::conversationsChanged, this, &ContentView::refreshTabStrips);
    const auto followMentions = [this] {
        m_mentions.follow(m_activity->recentItems(), m_activity->activeItems(), m_tabs->threadIDs(),
                          currentTabThreadID());
    };
    connect(m_activity, &ActivityViewModel::recentItemsChanged, this, [this, followMentions] {
        followMentions();
        scheduleToolbarRefresh();
    });
    connect(m_activity, &ActivityViewModel::activeItemsChanged, this, followMentions);
    installToolbarObservers();
    connect(m_lifecycle->approvalPrompts(), &ApprovalPromptPresenter::shownPromptChanged, this, [this] {
        refreshConsentColumn();
        m_layoutHost->setState(mainWindowLayoutState());
    });
    connect(m_tabs, &ConversationTabs::tabsChanged, this, [this] {
        // Selecting a mentioned thread's tab clears its mark.
        const QString current = currentTabThreadID();
        if (!current.isEmpty())
            m_mentions.clear(current);
    });
    m_influence->install();
    UserDefaults::standard().observe(QString::fromLatin1(MainChatInfluence::showTurnInspectorKey), this, [this] {
        // Switched off while the memory pane shows: the activity pane takes its place.
        if (!MainChatInfluence::showsTurnInspector() && m_rightPane == RightPane::memory)
            setRightPane(RightPane::activity);
        m_influence->refreshCaptions();
    });
    new ContentViewLayoutAppearWatcher(this, [this] { handleLayoutAppear(); });
    refreshWindowLayout();
}

// MARK: the inspector

void ContentView::setRightPane(RightPane pane)
{
    const RightPane old = m_rightPane;
    m_rightPane = pane;
    RightPaneStorage::saveStored(pane, isLayoutModern(), UserDefaults::standard());
    m_inspectorSlide->follow(old, pane, isLayoutModern());
    emit rightPaneChanged();
    refreshWindowLayout();
}

void ContentView::togglePane(RightPane pane)
{
    const MainWorkspaceMode mode = workspaceMode();
    if (pane == RightPane::activity) {
        const QString activity = QStringLiteral("activity");
        switch (mode) {
        case MainWorkspaceMode::Knowledge:
            WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Knowledge, activity);
            return;
        case MainWorkspaceMode::Results:
            WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Results, activity);
            return;
        case MainWorkspaceMode::Vault:
            WorkspaceInspectorPanes::toggle(MainWorkspaceMode::Vault, activity);
            return;
        default:
            break;
        }
    }
    RightPane target = pane;
    if (m_rightPane == RightPane::none && pane != RightPane::none)
        m_paneWidths.reloadChatInspectorWidth();
    else if (m_rightPane == pane) {
        target = RightPane::none;
    }
    setRightPane(target);
}

void ContentView::handleEscape()
{
    if (m_shellPoller->pendingShellConfirm()) {
        m_shellPoller->respond(QStringLiteral("deny"));
        return;
    }
    if (m_shellPoller->showBrowserCookieDialog()) {
        if (m_shellPoller->pendingRequestID())
            m_shellPoller->respond(QStringLiteral("cancel"));
        else
            m_shellPoller->setShowBrowserCookieDialog(false);
        return;
    }
    const MainWorkspaceMode mode = workspaceMode();
    if ((mode == MainWorkspaceMode::Knowledge && WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Knowledge))
        || (mode == MainWorkspaceMode::Results && WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Results))
        || (mode == MainWorkspaceMode::Vault && WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault))) {
        WorkspaceInspectorPanes::setVisible(mode, false);
        return;
    }
    if (m_rightPane != RightPane::none)
        setRightPane(RightPane::none);
}

void ContentView::collapseRightPane()
{
    const MainWorkspaceMode mode = workspaceMode();
    if (mode == MainWorkspaceMode::Knowledge || mode == MainWorkspaceMode::Results || mode == MainWorkspaceMode::Vault) {
        WorkspaceInspectorPanes::setVisible(mode, false);
        return;
    }
    if (m_rightPane != RightPane::none)
        setRightPane(RightPane::none);
}

void ContentView::migrateLegacyPatternInboxPane()
{
    const QString stored = UserDefaults::standard().stringValue(RightPaneStorage::key(isLayoutModern()));
    if (stored != QLatin1String("patternInbox") && stored != QLatin1String("scratchpad"))
        return;
    setWorkspaceMode(MainWorkspaceMode::Vault);
    setRightPane(RightPane::none);
    clearMainSplitAutosaveFrames();
}

// MARK: widths

void ContentView::balanceChatAndInspector()
{
    if (workspaceMode() != MainWorkspaceMode::Chat) {
        m_statusLine->show(tr("Split Screen is available from Chat mode."), TrustSeverity::info);
        return;
    }
    qreal windowWidth = 1100;
    if (QWidget* key = QApplication::activeWindow())
        windowWidth = key->width();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        windowWidth = screen->availableGeometry().width();
    m_paneWidths.balanceChatInspector(windowWidth);
    if (m_rightPane == RightPane::none)
        setRightPane(RightPane::activity);
    else
        refreshWindowLayout();
}

bool ContentView::inspectorResizable() const
{
    switch (workspaceMode()) {
    case MainWorkspaceMode::Vault:
        return WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault);
    case MainWorkspaceMode::Results:
        return WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Results);
    case MainWorkspaceMode::Knowledge:
        return WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Knowledge);
    default:
        return false;
    }
}

bool ContentView::hasWorkspaceInspector() const
{
    const MainWorkspaceMode mode = workspaceMode();
    return mode == MainWorkspaceMode::Vault || mode == MainWorkspaceMode::Results || mode == MainWorkspaceMode::Knowledge;
}

// MARK: the layout's values

bool ContentView::rightPaneVisible() const
{
    switch (workspaceMode()) {
    case MainWorkspaceMode::Vault:
        return WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Vault);
    case MainWorkspaceMode::Results:
        return WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Results);
    case MainWorkspaceMode::Knowledge:
        return WorkspaceInspectorPanes::isVisible(MainWorkspaceMode::Knowledge);
    default:
        return m_inspectorSlide->slidIn();
    }
}

bool ContentView::peekAvailable() const
{
    if (!isLayoutModern() || !isBackendReadyWithBaseURL())
        return false;
    return hasWorkspaceInspector() ? !rightPaneVisible() : m_rightPane == RightPane::none;
}

std::optional<PendingShellConfirm> ContentView::inlineShellConfirm() const
{
    const ApprovalPromptPresenter* prompts = m_lifecycle ? m_lifecycle->approvalPrompts() : nullptr;
    return prompts ? prompts->inlineApprovalConfirm() : std::nullopt;
}

MainWindowLayoutState ContentView::mainWindowLayoutState() const
{
    MainWindowLayoutState state;
    const MainWorkspaceMode mode = workspaceMode();
    state.rightPaneVisible = rightPaneVisible();
    state.sidebarCollapsed = mode == MainWorkspaceMode::Knowledge
                             && UserDefaults::standard().boolValue(QStringLiteral("kavo_knowledge_navigator_collapsed_v1"));
    state.peekAvailable = peekAvailable();
    state.showsBranchTabs = m_tabRows->showsBranchTabs();
    state.consentPending = inlineShellConfirm().has_value();
    state.preferredRightPaneWidth = m_paneWidths.inspectorWidth(mode);
    state.inspectorResizable = inspectorResizable();
    if (hasWorkspaceInspector())
        state.inspectorWidthRange = MainWindowLayoutState::WidthRange{400, 760};
    state.preferredFirstColumnWidth = m_paneWidths.sidebarColumnWidth();
    state.firstColumnMinWidth = WindowPaneWidths::firstColumnMinWidth(mode);
    // A workspace wider at its narrowest than the column's own minimum widens the window instead of being cut.
    if (const QWidget* content = m_mainColumn ? m_mainColumn->content() : nullptr)
        state.mainColumnMinWidth = content->minimumSizeHint().width();
    state.autosaveBaseName = QLatin1String(mainSplitAutosaveName);
    state.suppressAuxiliaryCollapseCallbacks = m_suppressSplitAuxiliaryCollapseCallbacks;
    return state;
}

void ContentView::refreshWindowLayout()
{
    if (!m_layoutHost)
        return;
    const MainWorkspaceMode mode = workspaceMode();
    m_sidebar->modeRail()->setWorkspaceMode(mode);
    m_sidebar->column()->setWorkspaceMode(mode);
    refreshAuxiliaryColumn();
    refreshPeekColumn();
    refreshConsentColumn();
    refreshTabStrips();
    refreshWorkspaceContent();
    refreshToolbar();
    refreshWindowTitle();
    m_layoutHost->setState(mainWindowLayoutState());
    // The window stays wide enough for the columns to lie side by side.
    setMinimumSize(std::max(kLayoutMinimumContentWidth, m_layoutHost->minimumColumnsWidth()), kLayoutMinimumContentHeight);
    emit windowLayoutChanged();
}

void ContentView::refreshAuxiliaryColumn()
{
    const MainWorkspaceMode mode = workspaceMode();
    const bool ready = isBackendReadyWithBaseURL();
    const QString thread = currentTabThreadID();
    if (mode == MainWorkspaceMode::Knowledge || mode == MainWorkspaceMode::Results || mode == MainWorkspaceMode::Vault) {
        const QString key = MainWorkspaceModes::rawValue(mode) + QLatin1Char('/') + WorkspaceInspectorPanes::kind(mode)
                            + (ready ? QStringLiteral("/ready/") + thread : QStringLiteral("/off"));
        if (key == m_auxiliaryContentKey)
            return;
        m_auxiliaryContentKey = key;
        m_inspectorHost.clear();
        contentViewLayoutSetSlotContent(m_auxiliarySlot, makeWorkspaceRightPaneHost(mode));
        return;
    }
    // A closing inspector keeps its content while it slides out.
    const RightPane pane = m_rightPane != RightPane::none ? m_rightPane : m_inspectorSlide->closingPane();
    if (pane == RightPane::none || !ready) {
        if (m_auxiliaryContentKey == QLatin1String("empty"))
            return;
        m_auxiliaryContentKey = QStringLiteral("empty");
        m_inspectorHost.clear();
        auto* clear = new QWidget;
        clear->setObjectName(QStringLiteral("emptyAuxiliaryColumn"));
        contentViewLayoutSetSlotContent(m_auxiliarySlot, clear);
        return;
    }
    // The host follows the pane in place; a new tab gets a host of its own, except the live view,
    // whose loaded page is asked to show the new tab's thread.
    const QString key = QStringLiteral("chat/") + thread;
    if (m_inspectorHost && key == m_auxiliaryContentKey) {
        if (m_inspectorHost->rightPane() != pane)
            m_inspectorHost->setRightPane(pane);
        return;
    }
    if (m_inspectorHost && m_auxiliaryContentKey.startsWith(QLatin1String("chat/")) && pane == RightPane::liveView
        && m_inspectorHost->rightPane() == pane && m_inspectorHost->followThreadInPlace(thread)) {
        m_auxiliaryContentKey = key;
        return;
    }
    m_auxiliaryContentKey = key;
    m_inspectorHost = makeRightPaneHost(pane);
    contentViewLayoutSetSlotContent(m_auxiliarySlot, m_inspectorHost);
}

void ContentView::refreshPeekColumn()
{
    if (!isBackendReadyWithBaseURL()) {
        m_peekHost.clear();
        contentViewLayoutSetSlotContent(m_peekSlot, nullptr);
        return;
    }
    if (m_peekHost && m_peekHostThreadID == currentTabThreadID())
        return;
    m_peekHostThreadID = currentTabThreadID();
    m_peekHost = makeRightPaneHost(RightPane::activity);
    contentViewLayoutSetSlotContent(m_peekSlot, m_peekHost);
}

void ContentView::refreshConsentColumn()
{
    // The approval presenter owns the inline card and its answers; the column only hosts it.
    ApprovalPromptPresenter* prompts = m_lifecycle ? m_lifecycle->approvalPrompts() : nullptr;
    InlineApprovalCard* card = prompts ? prompts->inlineCard() : nullptr;
    if (card && card->parentWidget() != m_consentSlot)
        m_consentSlot->layout()->addWidget(card); // the card shows and hides itself
    // While the card waits, the views of the main column (the chat input bar) step back.
    KavoConsentPendingKey::set(m_mainColumn, inlineShellConfirm().has_value());
}

void ContentView::refreshWorkspaceContent()
{
    if (!m_backend)
        return;
    const PythonBackend::State state = m_backend->state();
    QWidget* content = nullptr;
    if (state.isIdle() || state.isStarting()) {
        m_lifecycle->backendStatusView()->showStarting();
        content = m_lifecycle->backendStatusView();
    } else if (state.isFailed()) {
        m_lifecycle->backendStatusView()->showFailure(state.failureMessage(), m_backend->lastStderr());
        content = m_lifecycle->backendStatusView();
    } else if (!m_backend->baseURL()) {
        content = m_mainColumn->findChild<QWidget*>(QStringLiteral("emptyWorkspace"), Qt::FindDirectChildrenOnly);
        if (!content) {
            content = new QWidget;
            content->setObjectName(QStringLiteral("emptyWorkspace"));
        }
    } else {
        const MainWorkspaceMode mode = workspaceMode();
        content = mode == MainWorkspaceMode::Chat ? m_chatWorkspace : workspaceView(mode);
    }
    m_mainColumn->setContent(content);
    m_mainColumn->setBannerTopInset(m_tabRows->showsHorizontalTabStrip() ? MainWorkspaceColumn::bannerInsetUnderTabStrip : 0);
    m_mainColumn->setWindowLayout(isLayoutModern() ? KavoLayout::Modern : KavoLayout::Classic);
    QPointer<ContentView> self(this);
    m_mainColumn->setInlineStatus(m_statusLine->status(), [self] {
        if (self)
            self->m_statusLine->dismiss();
    });
}

MainToolbar* ContentView::mainToolbar() const
{
    return m_toolbar;
}

void ContentView::placeToolbarInWindow()
{
    // Like a toolbar sharing the title bar: the window's top row carries it, no band of its own.
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    if (!mainWindow || !m_toolbar || m_toolbar->isInMenuBar())
        return;
    m_toolbar->placeInMenuBar(mainWindow->menuBar());
    if (!m_toolbar->isInMenuBar())
        return;
    // The menu bar owns it now, but it serves this view only.
    QPointer<MainToolbar> toolbar = m_toolbar;
    connect(this, &QObject::destroyed, toolbar, [toolbar] { delete toolbar.data(); });
}

void ContentView::handleLayoutAppear()
{
    placeToolbarInWindow();
    migrateLegacyPatternInboxPane();
    m_suppressSplitAuxiliaryCollapseCallbacks = true;
    refreshWindowLayout();
    QTimer::singleShot(splitCollapseSuppression, this, [this] {
        m_suppressSplitAuxiliaryCollapseCallbacks = false;
        refreshWindowLayout();
    });
}

void ContentView::refreshWindowTitle()
{
    // The model name follows "Kavo" in the title, as a subtitle would.
    QWidget* top = window();
    if (!top || top == this)
        return;
    const QString modelName = m_startup->activeModelDisplayName();
    top->setWindowTitle(modelName.isEmpty() ? QStringLiteral("Kavo") : QStringLiteral("Kavo — ") + modelName);
}

