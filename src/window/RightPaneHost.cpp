#include "window/RightPaneHost.h"

#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "activity/TerminalState.h"
#include "activity/TerminalView.h"
#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "chat/approvals/ShellApprovalReviewStrip.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "design/KavoSurfaceModifier.h"
#include "design/PaperSurfaceRole.h"
#include "design/ThemeLookup.h"
#include "memory/MemoryInspectorView.h"
#include "memory/MemoryInspectorViewModel.h"
#include "mesh/MeshActivityView.h"
#include "settings/PluginDashboardView.h"
#include "settings/PluginDashboardViewModel.h"
#include "window/InspectorPaneScroll.h"
#include "window/LiveViewPanel.h"
#include "window/SessionStatusCardView.h"

#include <QEvent>
#include <QSizePolicy>
#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>


void InspectorPanelSurface::apply(QWidget* content) const
{
    if (!content)
        return;
    if (!enabled) {
        KavoSurfaceModifier::remove(content);
        return;
    }
    KavoSurfaceModifier* surface = KavoSurfaceModifier::find(content);
    if (!surface)
        surface = KavoSurfaceModifier::apply(content, PaperSurfaceRole::panel, Qt::transparent, false);
    surface->setTheme(ThemeLookup::currentTheme());
}

RightPaneActivityColumn::RightPaneActivityColumn(AttentionStripView* attention, ShellApprovalReviewStrip* review,
                                                 SessionStatusCardView* card, ActivityFeedView* feed, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QVBoxLayout(this))
    , m_attention(attention)
    , m_review(review)
    , m_card(card)
    , m_feed(feed)
{
    setObjectName(QStringLiteral("RightPaneActivityColumn"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The strips keep their natural height (stretch 0); only the feed grows.
    m_stack->addWidget(m_attention, 0);
    m_stack->addWidget(m_review, 0);
    m_stack->addWidget(m_card, 0);
    m_feed->setMaximumHeight(QWIDGETSIZE_MAX);
    m_feed->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_stack->addWidget(m_feed, 1);
    applyLayout(KavoLayoutEnvironment::layout(this));
    // The surface follows the theme while it is on.
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyLayout(KavoLayoutEnvironment::layout(this)); });
}

void RightPaneActivityColumn::applyLayout(KavoLayout layout)
{
    const bool modern = layout == KavoLayout::Modern;
    m_stack->setSpacing(modern ? RightPaneHost::modernSpacing : RightPaneHost::classicSpacing);
    const int padding = modern ? RightPaneHost::modernPadding : RightPaneHost::classicPadding;
    m_stack->setContentsMargins(padding, padding, padding, padding);
    InspectorPanelSurface{!modern}.apply(this);
}

bool RightPaneActivityColumn::event(QEvent* event)
{
    if (event->type() == KavoLayoutEnvironment::changeEventType() || event->type() == QEvent::ParentChange)
        applyLayout(KavoLayoutEnvironment::layout(this));
    return QWidget::event(event);
}

RightPaneHost::RightPaneHost(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_frame(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("RightPaneHost"));
    m_frame->setContentsMargins(0, 0, 0, 0);
    m_frame->setSpacing(0);
    m_scroll = new InspectorPaneScroll(this);
    m_frame->addWidget(m_scroll, 1);
    rebuild();
}

int RightPaneHost::widthWithoutScrolling() const
{
    const QMargins host = contentsMargins();
    const QMargins frame = m_frame->contentsMargins();
    return m_scroll->widthWithoutScrolling() + host.left() + host.right() + frame.left() + frame.right();
}

void RightPaneHost::setRightPane(RightPane pane)
{
    m_fields.rightPane = pane;
    rebuild();
}

bool RightPaneHost::followThreadInPlace(const QString& threadID)
{
    auto* live = qobject_cast<LiveViewPanel*>(m_pane);
    if (!live)
        return false;
    m_fields.currentTabThreadID = threadID;
    live->setThreadID(threadID);
    return true;
}

RightPaneActivityColumn* RightPaneHost::activityColumn() const
{
    return qobject_cast<RightPaneActivityColumn*>(m_pane);
}

void RightPaneHost::handleAttentionAction(AttentionStripView::AttentionKind kind) const
{
    std::function<void()> action;
    switch (kind) {
    case AttentionStripView::AttentionKind::shell:
        action = m_fields.onShellActivate;
        break;
    case AttentionStripView::AttentionKind::backend:
        action = m_fields.onBackendStart;
        break;
    case AttentionStripView::AttentionKind::errors:
        action = m_fields.onFocusActivity;
        break;
    }
    if (action)
        action();
}

bool RightPaneHost::isAgentBusy(const ChatViewModel* chat)
{
    return chat && (chat->sendButtonState() == QStringLiteral("stop") || chat->isThinking());
}

void RightPaneHost::rebuild()
{
    // A new pane starts with fresh view state.
    m_pane = buildPane();
    if (QWidget* previous = m_scroll->replacePane(m_pane)) {
        previous->hide();
        previous->deleteLater();
    }
}

QWidget* RightPaneHost::buildPane()
{
    switch (m_fields.rightPane) {
    case RightPane::none:
        break;
    case RightPane::terminal:
        return new TerminalView(m_fields.terminalState, this);
    case RightPane::liveView: {
        // The token is read now; the host does not follow the backend.
        const QString token = m_fields.backend ? m_fields.backend->authToken() : QString();
        return new LiveViewPanel(m_fields.url, token, m_fields.currentTabThreadID, m_fields.imageViewerContent,
                                 m_fields.subagentTracker, this);
    }
    case RightPane::pluginDashboard:
        return new PluginDashboardView(m_fields.pluginDashboardViewModel, m_fields.backend, this);
    case RightPane::activity:
        return buildActivityColumn();
    case RightPane::mesh: {
        auto* mesh = new MeshActivityView(this);
        mesh->setBackend(m_fields.backend);
        return mesh;
    }
    case RightPane::memory:
        return buildMemoryPane();
    }
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("RightPaneEmpty"));
    return empty;
}

RightPaneActivityColumn* RightPaneHost::buildActivityColumn()
{
    auto* attention = new AttentionStripView(
        m_fields.activityViewModel, m_fields.shellPoller, m_fields.backend,
        [this](AttentionStripView::AttentionKind kind) { handleAttentionAction(kind); });
    auto* review = new ShellApprovalReviewStrip(m_fields.shellPoller);
    auto* card = new SessionStatusCardView(m_fields.activityViewModel, endpointOf(m_fields.backend),
                                           m_fields.currentTabThreadID);
    auto* feed = new ActivityFeedView(m_fields.activityViewModel, m_fields.currentTabThreadID,
                                      m_fields.onNavigateFromActivity, m_fields.onOpenKanbanForThread,
                                      m_fields.onCopyDiagnostics);
    feed->setSubagentTracker(m_fields.subagentTracker);
    feed->setBackend(endpointOf(m_fields.backend));
    return new RightPaneActivityColumn(attention, review, card, feed, this);
}

QWidget* RightPaneHost::buildMemoryPane()
{
    const QString chatThreadID = m_fields.chatViewModel ? m_fields.chatViewModel->currentThreadID() : QString();
    auto* memory = new MemoryInspectorView(m_fields.memoryInspectorViewModel, m_fields.currentTabThreadID, chatThreadID,
                                           isAgentBusy(m_fields.chatViewModel), this);
    memory->setAppState(m_fields.appState);
    if (ChatViewModel* chat = m_fields.chatViewModel) {
        // The busy flag follows the chat while this pane is shown.
        const auto follow = [memory, chat] {
            memory->setAgentBusy(isAgentBusy(chat));
            memory->setChatThreadID(chat->currentThreadID());
        };
        connect(chat, &ChatViewModel::sendButtonStateChanged, memory, follow);
        connect(chat, &ChatViewModel::isThinkingChanged, memory, follow);
    }
    return memory;
}
