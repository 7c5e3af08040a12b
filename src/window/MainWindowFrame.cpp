// The window's visible shell: the columns handed to the layout host, the chat inspector and its
// stored pane, the remembered widths, the main column with its banners, and the inline status.
#include "window/MainWindowFrame.h"

#include "activity/ActivityItem.h"
#include "activity/ActivityViewModel.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "app/TrustSeverity.h"
#include "chat/approvals/KavoConsentPendingKey.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "design/ScreenRoom.h"
#include "knowledge/KnowledgeSidePane.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/UserDefaults.h"
#include "window/ApprovalPromptPresenter.h"
#include "window/BackendStatusView.h"
#include "window/ContentViewTabRules.h"
#include "window/ConversationListModel.h"
#include "window/ConversationNavigator.h"
#include "window/ConversationSidebar.h"
#include "window/ConversationTabRows.h"
#include "window/ConversationTabs.h"
#include "window/ImageViewerPresenter.h"
#include "window/InlineApprovalCard.h"
#include "window/InlineStatusLine.h"
#include "window/InspectorSlide.h"
#include "window/MainChatInfluence.h"
#include "window/MainColumnKeys.h"
#include "window/MainToolbar.h"
#include "window/MainWindowLayoutHost.h"
#include "window/MainWindowSplitRepresentable.h"
#include "window/MainWorkspaceColumn.h"
#include "window/PostReadyStartup.h"
#include "window/RightPaneHost.h"
#include "window/RootView.h"
#include "window/WorkspaceInspectorPanes.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLayout>
#include <QLayoutItem>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSize>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace {

const QString kFrameActivityDefaultMigrationKey = QStringLiteral("kavo_right_pane_activity_default_v1");
const QString kFrameSpuriousNoneMigrationKey = QStringLiteral("kavo_right_pane_split_spurious_none_recover_v2");
const QString kFrameWorkspaceModeKey = QStringLiteral("kavo_main_workspace_mode_v1");
const QString kFrameMotionPreferenceKey = QStringLiteral("kavo_motion_preference");
// The window's content is never smaller, and wider where the columns need it.
constexpr int kFrameMinimumContentWidth = 960;
constexpr int kFrameMinimumContentHeight = 600;

// How narrow a view may be made without cutting what it shows: its own minimum width, or its
// layout's where that needs more (a document reader's), or the width an inspector pane shows in
// without scrolling sideways.
qreal mainWindowFrameNarrowestWidth(const QWidget* view)
{
    if (!view)
        return 0;
    const auto* host = qobject_cast<const RightPaneHost*>(view);
    return std::max({0, view->minimumWidth(), view->minimumSizeHint().width(), host ? host->widthWithoutScrolling() : 0});
}

// Runs the action each time the view is shown, or only the first time.
class MainWindowFrameAppearWatcher : public QObject
{
public:
    enum class Repeat { once, everyShow };

    MainWindowFrameAppearWatcher(QWidget* view, std::function<void()> onAppear, QObject* parent,
                                 Repeat repeat = Repeat::once)
        : QObject(parent)
        , m_onAppear(std::move(onAppear))
        , m_repeat(repeat)
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !m_onAppear)
            return false;
        if (m_repeat == Repeat::everyShow) {
            m_onAppear();
            return false;
        }
        watched->removeEventFilter(this);
        std::function<void()> appear = std::move(m_onAppear);
        m_onAppear = nullptr;
        appear();
        return false;
    }

private:
    std::function<void()> m_onAppear;
    Repeat m_repeat;
};

// Runs the action when one of the views laid itself out anew (what it needs may have changed).
class MainWindowFrameLayoutRequestWatcher : public QObject
{
public:
    MainWindowFrameLayoutRequestWatcher(const QList<QWidget*>& views, std::function<void()> onRequest, QObject* parent)
        : QObject(parent)
        , m_onRequest(std::move(onRequest))
    {
        for (QWidget* view : views)
            view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            m_onRequest();
        return false;
    }

private:
    std::function<void()> m_onRequest;
};

// A slot the layouts place once; its content is swapped in place.
QWidget* mainWindowFrameSlot(const char* name)
{
    auto* slot = new QWidget;
    slot->setObjectName(QLatin1String(name));
    auto* stack = new QVBoxLayout(slot);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    return slot;
}

void mainWindowFrameSetSlotContent(QWidget* slot, QWidget* content)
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

QWidget* mainWindowFrameSlotContent(const QWidget* slot)
{
    const QLayoutItem* item = slot && slot->layout() ? slot->layout()->itemAt(0) : nullptr;
    return item ? item->widget() : nullptr;
}

} // namespace

MainWindowFrame::MainWindowFrame(QWidget* view)
    : QObject(view)
    , m_view(view)
{
    m_statusLine = new InlineStatusLine(this);
    connect(m_statusLine, &InlineStatusLine::changed, this, &MainWindowFrame::refreshWorkspaceContent);
}

// MARK: stored values

RightPane MainWindowFrame::initialRightPane()
{
    static const RightPane initial = migrateStoredRightPane(UserDefaults::standard());
    return initial;
}

RightPane MainWindowFrame::migrateStoredRightPane(UserDefaults& defaults)
{
    const QString classicKey = RightPaneStorage::classicKey;
    const std::optional<QString> stored =
        defaults.contains(classicKey) ? std::optional<QString>(defaults.stringValue(classicKey)) : std::nullopt;
    auto activityDefault = [&defaults, &classicKey] {
        defaults.setValue(classicKey, QStringLiteral("activity"));
        clearMainSplitAutosaveFrames();
        return RightPane::activity;
    };
    if (!defaults.boolValue(kFrameActivityDefaultMigrationKey)) {
        defaults.setValue(kFrameActivityDefaultMigrationKey, true);
        if (!stored || *stored == QLatin1String("none") || *stored == QLatin1String("taskPlan"))
            return activityDefault();
    }
    if (!defaults.boolValue(kFrameSpuriousNoneMigrationKey)) {
        defaults.setValue(kFrameSpuriousNoneMigrationKey, true);
        if (defaults.contains(classicKey) && defaults.stringValue(classicKey) == QLatin1String("none"))
            return activityDefault();
    }
    const bool modern = defaults.stringValue(KavoLayoutStorage::key, QStringLiteral("classic")) == QLatin1String("modern");
    return RightPaneStorage::loadStored(modern, defaults);
}

void MainWindowFrame::clearMainSplitAutosaveFrames()
{
    MainWindowSplitRepresentable::clearStoredSubviewFrames(QLatin1String(mainSplitAutosaveName));
}

bool MainWindowFrame::isLayoutModern() const
{
    return UserDefaults::standard().stringValue(KavoLayoutStorage::key, QStringLiteral("classic")) == QLatin1String("modern");
}

bool MainWindowFrame::isBackendReadyWithBaseURL() const
{
    PythonBackend* backend = m_context.backend;
    return backend && backend->state().isReady() && backend->baseURL().has_value();
}

QString MainWindowFrame::currentTabThreadID() const
{
    return m_context.tabs->currentThreadID();
}

// MARK: building

void MainWindowFrame::build(Context context)
{
    m_context = std::move(context);
    m_imageViewer = new ImageViewerPresenter(m_context.endpoint, this);

    m_rightPane = initialRightPane();
    m_inspectorSlide = new InspectorSlide([this] { refreshWindowLayout(); }, this);
    m_inspectorSlide->place(m_rightPane != RightPane::none);
    m_paneWidths.load();

    m_auxiliarySlot = mainWindowFrameSlot("auxiliaryColumn");
    m_peekSlot = mainWindowFrameSlot("auxiliaryPeekColumn");
    // The peek's activity pane is built when the panel first slides out, not while it waits hidden.
    new MainWindowFrameAppearWatcher(m_peekSlot, [this] { refreshPeekColumn(); }, this,
                                     MainWindowFrameAppearWatcher::Repeat::everyShow);
    m_consentSlot = mainWindowFrameSlot("consentColumn");
    QWidget* topControlsSlot = mainWindowFrameSlot("topControlsColumn");
    // Escape in the inspector column answers a prompt or closes the pane.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_auxiliarySlot);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &MainWindowFrame::handleEscape);

    // The chat workspace: the tab strip (row or column) and the chat of the selected tab.
    m_chatWorkspace = new QWidget;
    m_chatWorkspace->setObjectName(QStringLiteral("chatWorkspace"));
    auto* chatStack = new QBoxLayout(QBoxLayout::TopToBottom, m_chatWorkspace);
    chatStack->setContentsMargins(0, 0, 0, 0);
    chatStack->setSpacing(0);
    chatStack->addWidget(m_context.chatView, 1);

    m_mainColumn = new MainWorkspaceColumn;
    m_mainColumnKeys = new MainColumnKeys(m_mainColumn);
    buildTabRows();

    MainToolbarBinding::Context toolbar = m_context.toolbar;
    toolbar.view = m_view;
    toolbar.topControlsSlot = topControlsSlot;
    toolbar.inspectorSlide = m_inspectorSlide;
    toolbar.modernLayout = [this] { return isLayoutModern(); };
    toolbar.workspaceMode = m_context.workspaceMode;
    toolbar.rightPane = [this] { return m_rightPane; };
    toolbar.togglePane = [this](RightPane pane) { togglePane(pane); };
    m_toolbar = new MainToolbarBinding(std::move(toolbar), this);

    MainWindowColumns columns;
    columns.modeRail = m_context.sidebar->modeRail();
    columns.sidebar = m_context.sidebar->column();
    columns.main = m_mainColumn;
    columns.auxiliary = m_auxiliarySlot;
    columns.branchTabs = m_tabRows->branchTabsCapsule();
    columns.topControls = topControlsSlot;
    columns.auxiliaryPeek = m_peekSlot;
    columns.consent = m_consentSlot;
    MainWindowLayoutCallbacks callbacks;
    QPointer<MainWindowFrame> self(this);
    callbacks.onRightPaneCollapsed = [self] {
        if (self)
            self->collapseRightPane();
    };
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
    m_context.sidebar->column()->setMinimumWidth(0);
    m_context.sidebar->column()->setMaximumWidth(QWIDGETSIZE_MAX);
    m_layoutHost = new MainWindowLayoutHost(columns, mainWindowLayoutState(), callbacks, m_view);

    auto* frame = new QVBoxLayout(m_view);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(m_toolbar->mainToolbar());
    frame->addWidget(m_layoutHost, 1);
    m_minimumSize = new ScreenFittedMinimum(m_view, QSize(kFrameMinimumContentWidth, kFrameMinimumContentHeight));

    observeLayoutInputs();
    new MainWindowFrameAppearWatcher(m_view, [this] { handleLayoutAppear(); }, this);
    new MainWindowFrameLayoutRequestWatcher({m_mainColumn, m_context.sidebar->column(), m_auxiliarySlot},
                                            [this] { followShownViewsNeeds(); }, this);
    refreshWindowLayout();
}

void MainWindowFrame::observeLayoutInputs()
{
    // Everything the layout reads is observed here, whoever writes it.
    for (const QString& key : {KavoLayoutStorage::key, kFrameWorkspaceModeKey, QString::fromLatin1(verticalTabStripKey),
                               QString::fromLatin1(MainChatInfluence::showTurnInspectorKey), kFrameMotionPreferenceKey,
                               QStringLiteral("kavo_knowledge_right_pane_v1"), QStringLiteral("kavo_results_right_pane_v1"),
                               QStringLiteral("kavo_vault_right_pane_v1"), KnowledgeSidePane::visibleKey,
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
    connect(m_context.backend, &PythonBackend::stateChanged, this, &MainWindowFrame::refreshWindowLayout);
    connect(m_context.backend, &PythonBackend::baseURLChanged, this, &MainWindowFrame::refreshWindowLayout);
    connect(m_context.shellPoller, &ShellConfirmPoller::stateChanged, this, &MainWindowFrame::refreshWindowLayout);
    connect(m_context.tabs, &ConversationTabs::tabsChanged, this, &MainWindowFrame::refreshWindowLayout);
    connect(m_context.list, &ConversationListModel::conversationsChanged, this, &MainWindowFrame::refreshTabStrips);
    ActivityViewModel* activity = m_context.activity;
    const auto followMentions = [this, activity] {
        m_mentions.follow(activity->recentItems(), activity->activeItems(), m_context.tabs->threadIDs(),
                          currentTabThreadID());
    };
    connect(activity, &ActivityViewModel::recentItemsChanged, this, [this, followMentions] {
        followMentions();
        m_toolbar->scheduleRefresh();
    });
    connect(activity, &ActivityViewModel::activeItemsChanged, this, followMentions);
    connect(m_context.approvalPrompts, &ApprovalPromptPresenter::shownPromptChanged, this, [this] {
        refreshConsentColumn();
        m_layoutHost->setState(mainWindowLayoutState());
    });
    connect(m_context.tabs, &ConversationTabs::tabsChanged, this, [this] {
        // Selecting a mentioned thread's tab clears its mark.
        const QString current = currentTabThreadID();
        if (!current.isEmpty())
            m_mentions.clear(current);
    });
    m_context.influence->install();
    UserDefaults::standard().observe(QString::fromLatin1(MainChatInfluence::showTurnInspectorKey), this, [this] {
        // Switched off while the memory pane shows: the activity pane takes its place.
        if (!MainChatInfluence::showsTurnInspector() && m_rightPane == RightPane::memory)
            setRightPane(RightPane::activity);
        m_context.influence->refreshCaptions();
    });
    connect(m_context.startup, &PostReadyStartup::activeModelDisplayNameChanged, this, &MainWindowFrame::refreshWindowTitle);
}

void MainWindowFrame::buildTabRows()
{
    ConversationTabRows::Context rows;
    rows.tabs = m_context.tabs;
    rows.list = m_context.list;
    rows.branches = m_context.branches;
    rows.commands = m_context.tabCommands;
    rows.conditions = [this] {
        TabStripConditions conditions;
        conditions.backendReady = isBackendReadyWithBaseURL();
        conditions.chatWorkspace = workspaceMode() == MainWorkspaceMode::Chat;
        conditions.verticalTabStrip = UserDefaults::standard().boolValue(QLatin1String(verticalTabStripKey));
        conditions.modernLayout = isLayoutModern();
        return conditions;
    };
    rows.newConversation = m_context.newConversation;
    m_tabRows = new ConversationTabRows(std::move(rows), this);
}

// MARK: the inspector

void MainWindowFrame::setRightPane(RightPane pane)
{
    const RightPane old = m_rightPane;
    m_rightPane = pane;
    RightPaneStorage::saveStored(pane, isLayoutModern(), UserDefaults::standard());
    m_inspectorSlide->follow(old, pane, isLayoutModern());
    emit rightPaneChanged();
    refreshWindowLayout();
}

void MainWindowFrame::togglePane(RightPane pane)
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

void MainWindowFrame::handleEscape()
{
    ShellConfirmPoller* poller = m_context.shellPoller;
    if (poller->pendingShellConfirm()) {
        poller->respond(QStringLiteral("deny"));
        return;
    }
    if (poller->showBrowserCookieDialog()) {
        if (poller->pendingRequestID())
            poller->respond(QStringLiteral("cancel"));
        else
            poller->setShowBrowserCookieDialog(false);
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

void MainWindowFrame::collapseRightPane()
{
    const MainWorkspaceMode mode = workspaceMode();
    if (mode == MainWorkspaceMode::Knowledge || mode == MainWorkspaceMode::Results || mode == MainWorkspaceMode::Vault) {
        WorkspaceInspectorPanes::setVisible(mode, false);
        return;
    }
    if (m_rightPane != RightPane::none)
        setRightPane(RightPane::none);
}

void MainWindowFrame::migrateLegacyPatternInboxPane()
{
    const QString stored = UserDefaults::standard().stringValue(RightPaneStorage::key(isLayoutModern()));
    if (stored != QLatin1String("patternInbox") && stored != QLatin1String("scratchpad"))
        return;
    m_context.setWorkspaceMode(MainWorkspaceMode::Vault);
    setRightPane(RightPane::none);
    clearMainSplitAutosaveFrames();
}

// MARK: widths

void MainWindowFrame::balanceChatAndInspector()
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

bool MainWindowFrame::inspectorResizable() const
{
    return hasWorkspaceInspector() && WorkspaceInspectorPanes::isVisible(workspaceMode());
}

bool MainWindowFrame::hasWorkspaceInspector() const
{
    const MainWorkspaceMode mode = workspaceMode();
    return mode == MainWorkspaceMode::Vault || mode == MainWorkspaceMode::Results || mode == MainWorkspaceMode::Knowledge;
}

// MARK: the layout's values

bool MainWindowFrame::rightPaneVisible() const
{
    if (hasWorkspaceInspector())
        return WorkspaceInspectorPanes::isVisible(workspaceMode());
    return m_inspectorSlide->slidIn();
}

bool MainWindowFrame::peekAvailable() const
{
    if (!isLayoutModern() || !isBackendReadyWithBaseURL())
        return false;
    return hasWorkspaceInspector() ? !rightPaneVisible() : m_rightPane == RightPane::none;
}

std::optional<PendingShellConfirm> MainWindowFrame::inlineShellConfirm() const
{
    return m_context.approvalPrompts ? m_context.approvalPrompts->inlineApprovalConfirm() : std::nullopt;
}

MainWindowLayoutState MainWindowFrame::mainWindowLayoutState() const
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
    fillShownViewsNeeds(state);
    state.autosaveBaseName = QLatin1String(mainSplitAutosaveName);
    state.suppressAuxiliaryCollapseCallbacks = m_suppressSplitAuxiliaryCollapseCallbacks;
    return state;
}

void MainWindowFrame::fillShownViewsNeeds(MainWindowLayoutState& state) const
{
    // What the views shown need: the side panels give way to the main column down to theirs.
    state.mainColumnMinWidth = mainWindowFrameNarrowestWidth(m_mainColumn ? m_mainColumn->content() : nullptr);
    state.sidebarMinWidth = mainWindowFrameNarrowestWidth(m_context.sidebar->column());
    // The slot's content, asked itself: a pane swapped in it now reaches the slot's own layout
    // only once that has run again.
    state.auxiliaryMinWidth = mainWindowFrameNarrowestWidth(mainWindowFrameSlotContent(m_auxiliarySlot));
}

// MARK: refreshing

void MainWindowFrame::followShownViewsNeeds()
{
    // A view shown may need more or less room than when the layout was last given its state (the
    // empty conversation's composer, a navigator that came in): the side panels follow at once.
    if (!m_layoutHost)
        return;
    MainWindowLayoutState state = m_layoutHost->state();
    fillShownViewsNeeds(state);
    if (state != m_layoutHost->state())
        m_layoutHost->setState(state);
}

void MainWindowFrame::refreshWindowLayout()
{
    if (!m_layoutHost)
        return;
    // The columns swapped here pass the focus along as they go: a screen reader hears only
    // where it lands.
    AccessibleFocusHold::untilSettled();
    const MainWorkspaceMode mode = workspaceMode();
    m_context.sidebar->modeRail()->setWorkspaceMode(mode);
    m_context.sidebar->column()->setWorkspaceMode(mode);
    refreshAuxiliaryColumn();
    refreshPeekColumn();
    refreshConsentColumn();
    refreshTabStrips();
    refreshWorkspaceContent();
    m_toolbar->refresh();
    refreshWindowTitle();
    const MainWindowLayoutState state = mainWindowLayoutState();
    // A pane going while it holds the keys (Escape in it) hands them to the main column.
    if (!state.rightPaneVisible)
        m_mainColumnKeys->takeBackFrom(m_auxiliarySlot);
    m_layoutHost->setState(state);
    // The window stays wide enough for the columns to lie side by side, where the screen has room.
    m_minimumSize->setWanted(QSize(std::max(kFrameMinimumContentWidth, m_layoutHost->minimumColumnsWidth()), kFrameMinimumContentHeight));
    emit windowLayoutChanged();
}

void MainWindowFrame::refreshAuxiliaryColumn()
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
        mainWindowFrameSetSlotContent(m_auxiliarySlot, makeWorkspaceRightPaneHost(mode));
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
        mainWindowFrameSetSlotContent(m_auxiliarySlot, clear);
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
    mainWindowFrameSetSlotContent(m_auxiliarySlot, m_inspectorHost);
}

void MainWindowFrame::refreshPeekColumn()
{
    if (!isBackendReadyWithBaseURL()) {
        m_peekHost.clear();
        mainWindowFrameSetSlotContent(m_peekSlot, nullptr);
        return;
    }
    if (m_peekHost && m_peekHostThreadID == currentTabThreadID())
        return;
    // Hidden, a pane for another tab is dropped; the next show builds the current tab's.
    if (!m_peekSlot->isVisible()) {
        if (m_peekHost) {
            m_peekHost.clear();
            mainWindowFrameSetSlotContent(m_peekSlot, nullptr);
        }
        return;
    }
    m_peekHostThreadID = currentTabThreadID();
    m_peekHost = makeRightPaneHost(RightPane::activity);
    mainWindowFrameSetSlotContent(m_peekSlot, m_peekHost);
}

void MainWindowFrame::refreshConsentColumn()
{
    // The approval presenter owns the inline card and its answers; the column only hosts it.
    InlineApprovalCard* card = m_context.approvalPrompts ? m_context.approvalPrompts->inlineCard() : nullptr;
    if (card && card->parentWidget() != m_consentSlot)
        m_consentSlot->layout()->addWidget(card); // the card shows and hides itself
    // While the card waits, the views of the main column (the chat input bar) step back.
    KavoConsentPendingKey::set(m_mainColumn, inlineShellConfirm().has_value());
}

void MainWindowFrame::refreshTabStrips()
{
    if (!m_chatWorkspace)
        return;
    m_tabRows->refreshStrip(m_chatWorkspace, isLayoutModern());
    // With no tab open the chat's place stays empty.
    m_context.chatView->setVisible(!currentTabThreadID().isEmpty());
    m_tabRows->refreshBranchTabs();
}

void MainWindowFrame::refreshWorkspaceContent()
{
    PythonBackend* backend = m_context.backend;
    if (!m_mainColumn || !backend)
        return;
    const PythonBackend::State state = backend->state();
    BackendStatusView* statusView = m_context.backendStatusView;
    QWidget* content = nullptr;
    if (state.isIdle() || state.isStarting()) {
        statusView->showStarting();
        content = statusView;
    } else if (state.isFailed()) {
        statusView->showFailure(state.failureMessage(), backend->lastStderr());
        content = statusView;
    } else if (!backend->baseURL()) {
        content = m_mainColumn->findChild<QWidget*>(QStringLiteral("emptyWorkspace"), Qt::FindDirectChildrenOnly);
        if (!content) {
            content = new QWidget;
            content->setObjectName(QStringLiteral("emptyWorkspace"));
        }
    } else {
        const MainWorkspaceMode mode = workspaceMode();
        content = mode == MainWorkspaceMode::Chat ? m_chatWorkspace : m_context.workspaceView(mode);
    }
    // The status view learns where the keys were in a workspace as it goes, for what is typed
    // while it stands in: a backend that dies drops its base URL before its state, so the
    // workspace gives way to the empty placeholder first and to the status view after it.
    if (QWidget* leaving = m_mainColumn->content();
        leaving && leaving != content && leaving != statusView && leaving->objectName() != QLatin1String("emptyWorkspace")) {
        QWidget* focus = m_mainColumn->window()->focusWidget();
        statusView->keepTypingFor(leaving->isAncestorOf(focus) ? focus : nullptr);
    }
    QWidget* keys = m_mainColumn->window()->focusWidget();
    const bool keysOnStatusView = m_mainColumn->content() == statusView && keys && statusView->isAncestorOf(keys);
    m_mainColumn->setContent(content);
    if (content == statusView)
        statusView->takeKeysIfLost();
    else if (keysOnStatusView)
        statusView->handKeysBackTo(content, content == m_chatWorkspace ? m_context.chatView->inputBar()->textView()->textView() : nullptr);
    m_mainColumn->setBannerTopInset(m_tabRows->showsHorizontalTabStrip() ? MainWorkspaceColumn::bannerInsetUnderTabStrip : 0);
    m_mainColumn->setWindowLayout(isLayoutModern() ? KavoLayout::Modern : KavoLayout::Classic);
    QPointer<MainWindowFrame> self(this);
    m_mainColumn->setInlineStatus(m_statusLine->status(), [self] {
        if (self)
            self->m_statusLine->dismiss();
    });
}

void MainWindowFrame::handleLayoutAppear()
{
    m_toolbar->placeInWindow();
    migrateLegacyPatternInboxPane();
    m_suppressSplitAuxiliaryCollapseCallbacks = true;
    refreshWindowLayout();
    QTimer::singleShot(splitCollapseSuppression, this, [this] {
        m_suppressSplitAuxiliaryCollapseCallbacks = false;
        refreshWindowLayout();
    });
}

void MainWindowFrame::refreshWindowTitle()
{
    // The model name follows "Kavo" in the title, as a subtitle would.
    QWidget* top = m_view->window();
    if (!top || top == m_view)
        return;
    const QString modelName = m_context.startup->activeModelDisplayName();
    top->setWindowTitle(modelName.isEmpty() ? QStringLiteral("Kavo") : QStringLiteral("Kavo — ") + modelName);
}

// MARK: hosts

RightPaneHost* MainWindowFrame::inspectorHost() const
{
    return m_inspectorHost;
}

RightPaneHost* MainWindowFrame::makeRightPaneHost(RightPane pane)
{
    PythonBackend* backend = m_context.backend;
    RightPaneHost::Fields fields;
    fields.rightPane = pane == RightPane::none ? m_rightPane : pane;
    fields.url = backend && backend->baseURL() ? *backend->baseURL() : QUrl();
    fields.backend = backend;
    fields.currentTabThreadID = currentTabThreadID();
    fields.imageViewerContent = m_imageViewer->binding();
    fields.terminalState = m_context.terminalState;
    fields.pluginDashboardViewModel = m_context.pluginDashboard;
    fields.activityViewModel = m_context.activity;
    fields.memoryInspectorViewModel = m_context.memoryInspector;
    fields.chatViewModel = m_context.chat;
    fields.shellPoller = m_context.shellPoller;
    fields.subagentTracker = RootView::environmentSubagentTracker(m_view);
    fields.appState = m_context.appState;
    QPointer<MainWindowFrame> self(this);
    fields.onNavigateFromActivity = [self](const ActivityItem& item) {
        if (self)
            self->navigateFromActivity(item);
    };
    fields.onOpenKanbanForThread = [self](const QString& threadID) {
        AppState* appState = self ? self->m_context.appState : nullptr;
        if (appState && appState->commands()->onOpenKanbanForConversation)
            appState->commands()->onOpenKanbanForConversation(threadID, std::nullopt);
    };
    fields.onShellActivate = [self] {
        if (self && self->m_view->window()) {
            self->m_view->window()->raise();
            self->m_view->window()->activateWindow();
        }
    };
    fields.onBackendStart = [self] {
        if (self && self->m_context.backend)
            self->m_context.backend->start();
    };
    fields.onFocusActivity = [self] {
        if (self)
            self->setRightPane(RightPane::activity);
    };
    auto* host = new RightPaneHost(fields);
    host->setObjectName(QStringLiteral("rightPaneHost"));
    return host;
}

QWidget* MainWindowFrame::makeWorkspaceRightPaneHost(MainWorkspaceMode mode)
{
    if (!isBackendReadyWithBaseURL()) {
        auto* clear = new QWidget;
        clear->setObjectName(QStringLiteral("emptyAuxiliaryColumn"));
        return clear;
    }
    return m_context.workspaceRightPane(mode);
}

void MainWindowFrame::navigateFromActivity(const ActivityItem& item)
{
    const QString threadID = item.threadID.trimmed();
    if (threadID.isEmpty())
        return;
    m_context.navigator->startOpenConversation(threadID, m_context.parentThreadID(item));
}

// MARK: navigation

void MainWindowFrame::showNavigationAlert(const QString& title, const QString& message)
{
    if (navigationAlertPresenter) {
        navigationAlertPresenter(title, message);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok, m_view);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}
