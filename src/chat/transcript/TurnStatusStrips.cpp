#include "chat/transcript/TurnStatusStrips.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/FailedWrites.h"
#include "chat/approvals/CouncilOfferCard.h"
#include "chat/approvals/OfferCardFrame.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/ConnectionStripRow.h"
#include "chat/transcript/LocalModelStalledBanner.h"
#include "chat/transcript/StatusStripFrame.h"
#include "chat/transcript/StudyKnowledgeToast.h"
#include "design/AccessibleNameFallback.h"
#include "design/CanvasInspectorCover.h"
#include "design/ElidedLabel.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleAnnouncement.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <type_traits>

namespace {

QLabel* stripTextLabel(QWidget* parent, const QFont& font, int maxLines)
{
    // One line ends in an ellipsis: wrapped into one line's height it would be cut at both edges.
    QLabel* label = maxLines == 1 ? new ElidedLabel(QString(), parent) : new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(maxLines > 1);
    label->setFont(font);
    label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

QToolButton* linkButton(const QString& text, const QFont& font, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    return button;
}

// A strip's texts: a title over a second line, 2 points apart.
QVBoxLayout* textColumn()
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    return column;
}

// A strip's row: its symbol, the text taking the free width, then its buttons.
template<typename Body>
void arrangeStrip(StatusStripFrame* strip, QLabel* symbol, Body* body, std::initializer_list<QWidget*> buttons)
{
    QHBoxLayout* row = strip->row();
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    if constexpr (std::is_base_of_v<QLayout, Body>)
        row->addLayout(body, 1);
    else
        row->addWidget(body, 1, Qt::AlignVCenter);
    row->addSpacing(4);
    for (QWidget* button : buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
}

} // namespace

TurnStatusStrips::TurnStatusStrips(ChatStripController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_viewModel(controller->viewModel())
    , m_theme(ThemeLookup::currentTheme())
{
    setObjectName(QStringLiteral("TurnStatusStrips"));
    // Not capped at the size hint, which counts every wrapped text as one line.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    // Each strip is built the first time it is to show: most chats never show most of them. Their
    // type is the chat's as it was made.
    m_caption = StatusStripFrame::captionFont(font());
    m_captionBold = StatusStripFrame::captionFont(font(), true);
    m_caption2 = StatusStripFrame::caption2Font(font());

    // Every published input redraws the stack.
    if (ChatViewModel* model = m_viewModel) {
        const auto signals_ = {
            &ChatViewModel::councilActiveChanged, &ChatViewModel::councilAwaitingSynthesisChanged,
            &ChatViewModel::councilSeatInProgressChanged, &ChatViewModel::councilFailedChanged,
            &ChatViewModel::councilFailureSummaryChanged, &ChatViewModel::councilFailureBatchIDChanged,
            &ChatViewModel::councilBatchIDChanged, &ChatViewModel::coordinatorModeChanged,
            &ChatViewModel::coordinatorOpenTasksChanged, &ChatViewModel::coordinatorBlockedTasksChanged,
            &ChatViewModel::interruptedStripVisibleChanged, &ChatViewModel::messagesChanged,
            &ChatViewModel::sendButtonStateChanged, &ChatViewModel::sendErrorChanged,
            &ChatViewModel::connectionStateChanged, &ChatViewModel::duplexStateChanged,
            &ChatViewModel::duplexPartialTranscriptChanged, &ChatViewModel::councilPendingOfferIDChanged,
        };
        for (auto signal : signals_)
            connect(model, signal, this, &TurnStatusStrips::refresh);
    }
    connect(controller, &ChatStripController::councilActionInFlightChanged, this, &TurnStatusStrips::refresh);
    connect(controller, &ChatStripController::sendInFlightChanged, this, &TurnStatusStrips::refresh);
    connect(controller, &ChatStripController::connectionInputsChanged, this, &TurnStatusStrips::refresh);
    connect(controller, &ChatStripController::studyKnowledgeToastChanged, this, &TurnStatusStrips::refresh);
    if (AppState* appState = controller->appState())
        connect(appState, &AppState::mlxServerStalledChanged, this, &TurnStatusStrips::refresh);
    if (BackendEndpoint* backend = controller->backend())
        observeEndpointConnection(backend, this, [this] { refresh(); });
    connect(&FailedWrites::shared(), &FailedWrites::changed, this, &TurnStatusStrips::refresh);

    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    refresh();
}

bool TurnStatusStrips::event(QEvent* event)
{
    // A strip that shows first can need more room than the margin leaves: measured again then.
    if (event->type() == CanvasInspectorCover::changeEventType() || event->type() == QEvent::Resize
        || event->type() == QEvent::LayoutRequest)
        keepClearOfInspector();
    return QWidget::event(event);
}

void TurnStatusStrips::keepClearOfInspector()
{
    // A pane floating over the column's right part would cover the strips' buttons; each strip
    // keeps its own minimum width even so.
    const QMargins margins = m_stack->contentsMargins();
    const int least = m_stack->minimumSize().width() - margins.left() - margins.right();
    const int right = std::clamp(CanvasInspectorCover::coveredRight(this), 0, std::max(0, width() - least));
    if (margins.right() != right)
        m_stack->setContentsMargins(margins.left(), margins.top(), right, margins.bottom());
}

void TurnStatusStrips::place(QWidget* strip, Slot slot)
{
    // Above it are the strips of the earlier slots that were built.
    const auto index = std::count_if(m_slots.cbegin(), m_slots.cbegin() + int(slot), [](const QWidget* built) { return built; });
    m_slots[std::size_t(slot)] = strip;
    m_stack->insertWidget(int(index), strip);
}

void TurnStatusStrips::ensureCouncilRunningStrip()
{
    if (m_councilRunning)
        return;
    m_councilRunning = new StatusStripFrame(12, 6, 8, this);
    m_councilRunning->setObjectName(QStringLiteral("CouncilRunningStrip"));
    m_councilRunningSymbol = new QLabel(m_councilRunning);
    m_councilRunningText = stripTextLabel(m_councilRunning, m_caption, 2);
    m_stop = OfferCardFrame::smallButton(QStringLiteral("Stop"), false, m_councilRunning);
    m_councilRunningBoard = linkButton(QStringLiteral("Open board"), m_captionBold, m_councilRunning);
    arrangeStrip(m_councilRunning, m_councilRunningSymbol, m_councilRunningText, {m_stop, m_councilRunningBoard});
    place(m_councilRunning, Slot::councilRunning);
    connect(m_stop, &QPushButton::clicked, m_controller, &ChatStripController::stopCouncil);
    connect(m_councilRunningBoard, &QToolButton::clicked, this, &TurnStatusStrips::openCouncilBoard);
}

void TurnStatusStrips::ensureCouncilFailedStrip()
{
    if (m_councilFailed)
        return;
    m_councilFailed = new StatusStripFrame(12, 6, 8, this);
    m_councilFailed->setObjectName(QStringLiteral("CouncilFailedStrip"));
    m_councilFailedSymbol = new QLabel(m_councilFailed);
    m_councilFailedTitle = stripTextLabel(m_councilFailed, m_captionBold, 1);
    m_councilFailedTitle->setText(QStringLiteral("Council could not complete"));
    m_councilFailedSummary = stripTextLabel(m_councilFailed, m_caption2, 2);
    QVBoxLayout* failedColumn = textColumn();
    failedColumn->addWidget(m_councilFailedTitle);
    failedColumn->addWidget(m_councilFailedSummary);
    m_councilFailedBoard = linkButton(QStringLiteral("Open board"), m_captionBold, m_councilFailed);
    arrangeStrip(m_councilFailed, m_councilFailedSymbol, failedColumn, {m_councilFailedBoard});
    place(m_councilFailed, Slot::councilFailed);
    connect(m_councilFailedBoard, &QToolButton::clicked, this, &TurnStatusStrips::openCouncilBoard);
}

void TurnStatusStrips::ensureOfferCard()
{
    if (m_offerCard)
        return;
    m_offerCard = new CouncilOfferCard(m_controller, this);
    place(m_offerCard, Slot::offerCard);
}

void TurnStatusStrips::ensureKanbanStrip()
{
    if (m_kanban)
        return;
    m_kanban = new StatusStripFrame(12, 6, 8, this);
    m_kanban->setObjectName(QStringLiteral("KanbanStrip"));
    m_kanbanSymbol = new QLabel(m_kanban);
    m_kanbanText = stripTextLabel(m_kanban, m_caption, 2);
    m_kanbanBoard = linkButton(QStringLiteral("Open board"), m_captionBold, m_kanban);
    m_kanbanBoard->setToolTip(QStringLiteral("Open the Kanban board filtered to this conversation"));
    arrangeStrip(m_kanban, m_kanbanSymbol, m_kanbanText, {m_kanbanBoard});
    place(m_kanban, Slot::kanban);
    connect(m_kanbanBoard, &QToolButton::clicked, this, [this] {
        if (m_controller && m_viewModel)
            m_controller->openKanbanBoard(m_viewModel->threadActivity()->coordinatorBatchID());
    });
}

void TurnStatusStrips::ensureLocalModelBanner()
{
    if (m_stalledBanner)
        return;
    m_stalledBanner = new LocalModelStalledBanner(m_controller, this);
    place(m_stalledBanner, Slot::localModel);
}

void TurnStatusStrips::ensureConnectionRow()
{
    if (m_connection)
        return;
    m_connection = new ConnectionStripRow(this);
    place(m_connection, Slot::connection);
    connect(m_connection, &ConnectionStripRow::reconnectRequested, m_controller, &ChatStripController::reconnect);
    connect(m_connection, &ConnectionStripRow::dismissRequested, m_controller, &ChatStripController::dismissVoiceFailure);
}

void TurnStatusStrips::ensureInterruptedStrip()
{
    if (m_interrupted)
        return;
    m_interrupted = new StatusStripFrame(12, 8, 8, this);
    m_interrupted->setObjectName(QStringLiteral("InterruptedStrip"));
    m_interruptedSymbol = new QLabel(m_interrupted);
    m_interruptedTitle = stripTextLabel(m_interrupted, m_captionBold, 1);
    m_interruptedTitle->setText(QStringLiteral("This reply was interrupted."));
    m_interruptedHint = stripTextLabel(m_interrupted, m_caption2, 2);
    QVBoxLayout* interruptedColumn = textColumn();
    interruptedColumn->addWidget(m_interruptedTitle);
    interruptedColumn->addWidget(m_interruptedHint);
    m_retry = OfferCardFrame::smallButton(QStringLiteral("Retry"), true, m_interrupted);
    m_retry->setAccessibleName(QStringLiteral("Retry interrupted reply"));
    m_dismiss = OfferCardFrame::smallButton(QStringLiteral("Dismiss"), false, m_interrupted);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss interrupted reply notice"));
    // The only way on from an interrupted reply: reachable from the keyboard, unlike an offer's buttons.
    for (QPushButton* button : {m_retry, m_dismiss})
        button->setFocusPolicy(Qt::TabFocus);
    arrangeStrip(m_interrupted, m_interruptedSymbol, interruptedColumn, {m_retry, m_dismiss});
    place(m_interrupted, Slot::interrupted);
    connect(m_retry, &QPushButton::clicked, m_controller, &ChatStripController::retryInterruptedReply);
    connect(m_dismiss, &QPushButton::clicked, m_controller, &ChatStripController::dismissInterruptedReply);
}

void TurnStatusStrips::ensureUnsavedStrip()
{
    if (m_unsaved)
        return;
    m_unsaved = new StatusStripFrame(12, 6, 8, this);
    m_unsaved->setObjectName(QStringLiteral("UnsavedStrip"));
    m_unsavedSymbol = new QLabel(m_unsaved);
    m_unsavedTitle = stripTextLabel(m_unsaved, m_captionBold, 2);
    m_unsavedHint = stripTextLabel(m_unsaved, m_caption2, 1);
    m_unsavedHint->setText(FailedWrites::hint());
    QVBoxLayout* unsavedColumn = textColumn();
    unsavedColumn->addWidget(m_unsavedTitle);
    unsavedColumn->addWidget(m_unsavedHint);
    arrangeStrip(m_unsaved, m_unsavedSymbol, unsavedColumn, {});
    place(m_unsaved, Slot::unsaved);
}

void TurnStatusStrips::ensureStudyToast()
{
    if (m_toast)
        return;
    m_toast = new StudyKnowledgeToast(m_controller, this);
    place(m_toast, Slot::studyToast);
}

void TurnStatusStrips::openCouncilBoard()
{
    if (m_controller)
        m_controller->openKanbanBoard(m_controller->councilBoardBatchID());
}

void TurnStatusStrips::refresh()
{
    if (!m_controller || !m_viewModel)
        return;
    const ChatViewModel& model = *m_viewModel;
    const ChatThreadActivity& activity = *model.threadActivity();
    const QString boardBatch = m_controller->councilBoardBatchID();

    const bool councilRunning = activity.councilActive();
    if (councilRunning)
        ensureCouncilRunningStrip();
    if (m_councilRunning) {
        m_councilRunningText->setText(m_controller->councilRunningText());
        setAccessibleNameOnChange(m_councilRunning, m_controller->councilRunningText());
        m_stop->setEnabled(!m_controller->councilActionInFlight());
        m_councilRunningBoard->setVisible(!boardBatch.isEmpty());
        m_councilRunning->present(councilRunning);
    }

    const bool councilFailed = activity.councilFailed() && !activity.councilActive();
    if (councilFailed)
        ensureCouncilFailedStrip();
    if (m_councilFailed) {
        m_councilFailedSummary->setText(activity.councilFailureSummary());
        m_councilFailedSummary->setVisible(!activity.councilFailureSummary().isEmpty());
        setAccessibleNameOnChange(m_councilFailed, m_controller->councilFailedLabel());
        m_councilFailedBoard->setVisible(!boardBatch.isEmpty());
        m_councilFailed->present(councilFailed);
    }

    // The card, the banner and the toast follow their own inputs once built.
    if (CouncilOfferCard::isShownFor(model))
        ensureOfferCard();

    const bool kanbanShown = activity.coordinatorMode() && (activity.coordinatorOpenTasks() >= 1 || activity.coordinatorBlockedTasks() >= 1);
    if (kanbanShown)
        ensureKanbanStrip();
    if (m_kanban) {
        m_kanbanText->setText(m_controller->kanbanStripText());
        setAccessibleNameOnChange(m_kanban, m_controller->kanbanStripLabel());
        m_kanban->present(kanbanShown);
    }

    if (m_controller->appState() && m_controller->appState()->mlxServerStalled())
        ensureLocalModelBanner();

    const std::optional<ConnectionStripContent> connection = m_controller->connectionStripContent();
    if (connection)
        ensureConnectionRow();
    if (m_connection)
        m_connection->setContent(connection);

    const bool interrupted = model.interruptedStripVisible();
    if (interrupted)
        ensureInterruptedStrip();
    if (m_interrupted) {
        const bool userMessage = m_controller->hasUserMessage();
        m_interruptedHint->setText(m_controller->interruptedHint());
        m_retry->setVisible(userMessage);
        m_retry->setEnabled(m_controller->isRetryEnabled());
        if (userMessage)
            setAccessibleNameOnChange(m_interrupted, QStringLiteral("This reply was interrupted. You can try again."));
        else
            setAccessibleNameOnChange(m_interrupted, QStringLiteral("This reply was interrupted."));
        m_interrupted->present(interrupted);
        // It comes without the focus: it is heard as it comes, unless the cut was told already
        // (with the turn's end, or when it happened in an earlier session).
        if (interrupted && !m_interruptedHeard && !model.interruptedReplyTold()) {
            if (!m_interruptedAnnouncement)
                m_interruptedAnnouncement = new AccessibleAnnouncement(this);
            m_interruptedAnnouncement->announce(m_interrupted->accessibleName());
        }
    }
    m_interruptedHeard = interrupted;

    // Shown in every conversation while a write fails, and gone once the writes go through.
    const QString unsaved = FailedWrites::shared().title();
    if (!unsaved.isEmpty())
        ensureUnsavedStrip();
    if (m_unsaved) {
        m_unsavedTitle->setText(unsaved);
        const QString label = unsaved.isEmpty() ? QString() : unsaved + u' ' + FailedWrites::hint();
        // Named only when it changes: Qt tells a reader of every naming, and this runs at each change of the chat.
        setAccessibleNameOnChange(m_unsaved, label);
        m_unsaved->present(!unsaved.isEmpty());
        // It comes without the focus: heard as it comes, and again only when what it names changes.
        if (!label.isEmpty() && label != m_unsavedHeard) {
            if (!m_unsavedAnnouncement)
                m_unsavedAnnouncement = new AccessibleAnnouncement(this);
            m_unsavedAnnouncement->announce(label);
        }
        m_unsavedHeard = label;
    }

    if (m_controller->studyKnowledgeToast())
        ensureStudyToast();

    restyle();
}

void TurnStatusStrips::restyle()
{
    const QFont symbolFont = StatusStripFrame::captionFont(font(), true);
    const QColor info = m_theme.status.info;
    const QColor warn = m_theme.status.warn;
    if (m_councilRunning) {
        m_councilRunning->setFill(info, 0.18);
        StatusStripFrame::setSymbol(m_councilRunningSymbol, QStringLiteral("info.circle.fill"), info, symbolFont);
        setTextColor(m_councilRunningText, m_theme.ink.primary);
        setTextColor(m_councilRunningBoard, m_theme.accent.base);
    }
    if (m_councilFailed) {
        m_councilFailed->setFill(warn, 0.18);
        StatusStripFrame::setSymbol(m_councilFailedSymbol, QStringLiteral("exclamationmark.triangle.fill"), warn, symbolFont);
        setTextColor(m_councilFailedTitle, m_theme.ink.primary);
        setTextColor(m_councilFailedSummary, m_theme.ink.secondary);
        setTextColor(m_councilFailedBoard, m_theme.accent.base);
    }
    if (m_kanban) {
        const bool blocked = m_viewModel && m_viewModel->threadActivity()->coordinatorBlockedTasks() >= 1;
        const TrustSeverity kanbanSeverity = blocked ? TrustSeverity::warn : TrustSeverity::info;
        const QColor kanbanTone = StatusStripFrame::tone(m_theme, kanbanSeverity);
        m_kanban->setFill(kanbanTone, 0.18);
        StatusStripFrame::setSymbol(m_kanbanSymbol, StatusStripFrame::symbolName(kanbanSeverity), kanbanTone, symbolFont);
        setTextColor(m_kanbanText, m_theme.ink.primary);
        setTextColor(m_kanbanBoard, m_theme.accent.base);
    }
    if (m_unsaved) {
        m_unsaved->setFill(warn, 0.18);
        StatusStripFrame::setSymbol(m_unsavedSymbol, QStringLiteral("exclamationmark.triangle.fill"), warn, symbolFont);
        setTextColor(m_unsavedTitle, m_theme.ink.primary);
        setTextColor(m_unsavedHint, m_theme.ink.secondary);
    }
    if (m_interrupted) {
        m_interrupted->setFill(warn, 0.15);
        StatusStripFrame::setSymbol(m_interruptedSymbol, QStringLiteral("exclamationmark.triangle.fill"), warn, symbolFont);
        setTextColor(m_interruptedTitle, m_theme.ink.primary);
        setTextColor(m_interruptedHint, m_theme.ink.secondary);
    }
}
