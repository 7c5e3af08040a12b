#include "chat/transcript/TurnStatusStrips.h"

#include "app/BackendEndpointCalls.h"
#include "chat/approvals/CouncilOfferCard.h"
#include "chat/approvals/OfferCardFrame.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "chat/transcript/ConnectionStripRow.h"
#include "chat/transcript/LocalModelStalledBanner.h"
#include "chat/transcript/StatusStripFrame.h"
#include "chat/transcript/StudyKnowledgeToast.h"
#include "design/ElidedLabel.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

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

QToolButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(StatusStripFrame::captionFont(parent->font(), true));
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
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const QFont caption = StatusStripFrame::captionFont(font());
    const QFont captionBold = StatusStripFrame::captionFont(font(), true);
    const QFont caption2 = StatusStripFrame::caption2Font(font());

    // Council running.
    m_councilRunning = new StatusStripFrame(12, 6, 8, this);
    m_councilRunning->setObjectName(QStringLiteral("CouncilRunningStrip"));
    m_councilRunningSymbol = new QLabel(m_councilRunning);
    m_councilRunningText = stripTextLabel(m_councilRunning, caption, 2);
    m_stop = OfferCardFrame::smallButton(QStringLiteral("Stop"), false, m_councilRunning);
    m_councilRunningBoard = linkButton(QStringLiteral("Open board"), m_councilRunning);
    arrangeStrip(m_councilRunning, m_councilRunningSymbol, m_councilRunningText, {m_stop, m_councilRunningBoard});
    stack->addWidget(m_councilRunning);

    // Council failed.
    m_councilFailed = new StatusStripFrame(12, 6, 8, this);
    m_councilFailed->setObjectName(QStringLiteral("CouncilFailedStrip"));
    m_councilFailedSymbol = new QLabel(m_councilFailed);
    m_councilFailedTitle = stripTextLabel(m_councilFailed, captionBold, 1);
    m_councilFailedTitle->setText(QStringLiteral("Council could not complete"));
    m_councilFailedSummary = stripTextLabel(m_councilFailed, caption2, 2);
    QVBoxLayout* failedColumn = textColumn();
    failedColumn->addWidget(m_councilFailedTitle);
    failedColumn->addWidget(m_councilFailedSummary);
    m_councilFailedBoard = linkButton(QStringLiteral("Open board"), m_councilFailed);
    arrangeStrip(m_councilFailed, m_councilFailedSymbol, failedColumn, {m_councilFailedBoard});
    stack->addWidget(m_councilFailed);

    m_offerCard = new CouncilOfferCard(controller, this);
    stack->addWidget(m_offerCard);

    // Kanban.
    m_kanban = new StatusStripFrame(12, 6, 8, this);
    m_kanban->setObjectName(QStringLiteral("KanbanStrip"));
    m_kanbanSymbol = new QLabel(m_kanban);
    m_kanbanText = stripTextLabel(m_kanban, caption, 2);
    m_kanbanBoard = linkButton(QStringLiteral("Open board"), m_kanban);
    m_kanbanBoard->setToolTip(QStringLiteral("Open the Kanban board filtered to this conversation"));
    arrangeStrip(m_kanban, m_kanbanSymbol, m_kanbanText, {m_kanbanBoard});
    stack->addWidget(m_kanban);

    m_stalledBanner = new LocalModelStalledBanner(controller, this);
    stack->addWidget(m_stalledBanner);

    m_connection = new ConnectionStripRow(this);
    stack->addWidget(m_connection);

    // Interrupted reply.
    m_interrupted = new StatusStripFrame(12, 8, 8, this);
    m_interrupted->setObjectName(QStringLiteral("InterruptedStrip"));
    m_interruptedSymbol = new QLabel(m_interrupted);
    m_interruptedTitle = stripTextLabel(m_interrupted, captionBold, 1);
    m_interruptedTitle->setText(QStringLiteral("This reply was interrupted."));
    m_interruptedHint = stripTextLabel(m_interrupted, caption2, 2);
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
    stack->addWidget(m_interrupted);

    m_toast = new StudyKnowledgeToast(controller, this);
    stack->addWidget(m_toast);

    // Buttons forward to the controller.
    connect(m_stop, &QPushButton::clicked, controller, &ChatStripController::stopCouncil);
    const auto openCouncilBoard = [this] {
        if (m_controller)
            m_controller->openKanbanBoard(m_controller->councilBoardBatchID());
    };
    connect(m_councilRunningBoard, &QToolButton::clicked, this, openCouncilBoard);
    connect(m_councilFailedBoard, &QToolButton::clicked, this, openCouncilBoard);
    connect(m_kanbanBoard, &QToolButton::clicked, this, [this] {
        if (m_controller && m_viewModel)
            m_controller->openKanbanBoard(m_viewModel->threadActivity()->coordinatorBatchID());
    });
    connect(m_retry, &QPushButton::clicked, controller, &ChatStripController::retryInterruptedReply);
    connect(m_dismiss, &QPushButton::clicked, controller, &ChatStripController::dismissInterruptedReply);
    connect(m_connection, &ConnectionStripRow::reconnectRequested, controller, &ChatStripController::reconnect);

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
            &ChatViewModel::duplexPartialTranscriptChanged,
        };
        for (auto signal : signals_)
            connect(model, signal, this, &TurnStatusStrips::refresh);
    }
    connect(controller, &ChatStripController::councilActionInFlightChanged, this, &TurnStatusStrips::refresh);
    connect(controller, &ChatStripController::sendInFlightChanged, this, &TurnStatusStrips::refresh);
    connect(controller, &ChatStripController::connectionInputsChanged, this, &TurnStatusStrips::refresh);
    if (BackendEndpoint* backend = controller->backend())
        observeEndpointConnection(backend, this, [this] { refresh(); });

    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    refresh();
}

void TurnStatusStrips::refresh()
{
    if (!m_controller || !m_viewModel)
        return;
    const ChatViewModel& model = *m_viewModel;
    const QString boardBatch = m_controller->councilBoardBatchID();

    m_councilRunningText->setText(m_controller->councilRunningText());
    m_councilRunning->setAccessibleName(m_controller->councilRunningText());
    m_stop->setEnabled(!m_controller->councilActionInFlight());
    m_councilRunningBoard->setVisible(!boardBatch.isEmpty());
    m_councilRunning->present(model.threadActivity()->councilActive());

    m_councilFailedSummary->setText(model.threadActivity()->councilFailureSummary());
    m_councilFailedSummary->setVisible(!model.threadActivity()->councilFailureSummary().isEmpty());
    m_councilFailed->setAccessibleName(m_controller->councilFailedLabel());
    m_councilFailedBoard->setVisible(!boardBatch.isEmpty());
    m_councilFailed->present(model.threadActivity()->councilFailed() && !model.threadActivity()->councilActive());

    const bool kanbanShown = model.threadActivity()->coordinatorMode() && (model.threadActivity()->coordinatorOpenTasks() >= 1 || model.threadActivity()->coordinatorBlockedTasks() >= 1);
    m_kanbanText->setText(m_controller->kanbanStripText());
    m_kanban->setAccessibleName(m_controller->kanbanStripLabel());
    m_kanban->present(kanbanShown);

    m_connection->setContent(m_controller->connectionStripContent());

    const bool userMessage = m_controller->hasUserMessage();
    m_interruptedHint->setText(m_controller->interruptedHint());
    m_retry->setVisible(userMessage);
    m_retry->setEnabled(m_controller->isRetryEnabled());
    if (userMessage)
        m_interrupted->setAccessibleName(QStringLiteral("This reply was interrupted. You can try again."));
    else
        m_interrupted->setAccessibleName(QStringLiteral("This reply was interrupted."));
    m_interrupted->present(model.interruptedStripVisible());

    restyle();
}

void TurnStatusStrips::restyle()
{
    const QFont symbolFont = StatusStripFrame::captionFont(font(), true);
    const QColor info = m_theme.status.info;
    const QColor warn = m_theme.status.warn;
    m_councilRunning->setFill(info, 0.18);
    StatusStripFrame::setSymbol(m_councilRunningSymbol, QStringLiteral("info.circle.fill"), info, symbolFont);
    m_councilFailed->setFill(warn, 0.18);
    StatusStripFrame::setSymbol(m_councilFailedSymbol, QStringLiteral("exclamationmark.triangle.fill"), warn, symbolFont);
    const bool blocked = m_viewModel && m_viewModel->threadActivity()->coordinatorBlockedTasks() >= 1;
    const TrustSeverity kanbanSeverity = blocked ? TrustSeverity::warn : TrustSeverity::info;
    const QColor kanbanTone = StatusStripFrame::tone(m_theme, kanbanSeverity);
    m_kanban->setFill(kanbanTone, 0.18);
    StatusStripFrame::setSymbol(m_kanbanSymbol, StatusStripFrame::symbolName(kanbanSeverity), kanbanTone, symbolFont);
    m_interrupted->setFill(warn, 0.15);
    StatusStripFrame::setSymbol(m_interruptedSymbol, QStringLiteral("exclamationmark.triangle.fill"), warn, symbolFont);

    for (QLabel* label : {m_councilRunningText, m_councilFailedTitle, m_kanbanText, m_interruptedTitle})
        setTextColor(label, m_theme.ink.primary);
    for (QLabel* label : {m_councilFailedSummary, m_interruptedHint})
        setTextColor(label, m_theme.ink.secondary);
    for (QToolButton* link : {m_councilRunningBoard, m_councilFailedBoard, m_kanbanBoard})
        setTextColor(link, m_theme.accent.base);
}
