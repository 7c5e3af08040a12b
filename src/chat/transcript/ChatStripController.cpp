#include "chat/transcript/ChatStripController.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/KavoNotifications.h"
#include "chat/engine/AttachmentKbNudgeTarget.h"
#include "chat/engine/ChatCouncilActions.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

namespace {


QString trimmedText(const QString& text)
{
    return text.trimmed();
}

} // namespace

ChatStripController::ChatStripController(ChatViewModel* viewModel, BackendEndpoint* backend, AppState* appState, QObject* parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_backend(backend)
    , m_appState(appState)
{
}

ChatViewModel* ChatStripController::viewModel() const
{
    return m_viewModel;
}

BackendEndpoint* ChatStripController::backend() const
{
    return m_backend;
}

AppState* ChatStripController::appState() const
{
    return m_appState;
}

bool ChatStripController::isBackendReady() const
{
    return m_backend && endpointState(m_backend).isReady();
}

void ChatStripController::setThreadID(const QString& threadID)
{
    if (m_threadID == threadID)
        return;
    m_threadID = threadID;
    resetStudyState();
    // A voice failure told in one conversation is not another's to show.
    dismissVoiceFailure();
    emit threadIDChanged();
}

void ChatStripController::setSendInFlight(bool value)
{
    if (m_sendInFlight == value)
        return;
    m_sendInFlight = value;
    emit sendInFlightChanged();
}

void ChatStripController::setVoiceError(const QString& value)
{
    if (m_voiceError == value)
        return;
    m_voiceError = value;
    emit voiceErrorChanged();
    emit connectionInputsChanged();
}

void ChatStripController::setVoiceSession(VoiceSessionState state, const QString& statusDetail, bool isSessionActive,
                                          const QString& partialTranscript)
{
    m_sessionState = state;
    m_statusDetail = statusDetail;
    m_isSessionActive = isSessionActive;
    m_partialTranscript = partialTranscript;
    emit connectionInputsChanged();
}

void ChatStripController::dismissVoiceFailure()
{
    setVoiceError(QString());
    const bool failed = m_sessionState == VoiceSessionState::error || m_sessionState == VoiceSessionState::degraded;
    if (failed && !m_isSessionActive && settleVoiceSession)
        settleVoiceSession();
}

bool ChatStripController::postTurnKbNudgeEnabled()
{
    const QVariant stored = UserDefaults::standard().value(QStringLiteral("kavo_post_turn_kb_nudge_enabled"));
    return stored.typeId() != QMetaType::Bool || stored.toBool();
}

ConnectionStripInputs ChatStripController::connectionStripInputs() const
{
    ConnectionStripInputs inputs;
    if (m_viewModel)
        inputs = ConnectionStripInputs::fromViewModel(*m_viewModel);
    inputs.voiceError = m_voiceError;
    inputs.sessionState = m_sessionState;
    inputs.statusDetail = m_statusDetail;
    inputs.isSessionActive = m_isSessionActive;
    inputs.partialTranscript = m_partialTranscript;
    return inputs;
}

std::optional<ConnectionStripContent> ChatStripController::connectionStripContent() const
{
    return ::connectionStripContent(connectionStripInputs());
}

// ---- Texts ---------------------------------------------------------------------------------

QString ChatStripController::councilRunningText() const
{
    if (!m_viewModel)
        return {};
    if (m_viewModel->threadActivity()->councilAwaitingSynthesis())
        return QStringLiteral("Council finishing \u2014 compiling the final answer.");
    const QString seat = trimmedText(m_viewModel->threadActivity()->councilSeatInProgress());
    if (seat.isEmpty())
        return QStringLiteral("Council deliberation in progress \u2014 Athena \u2192 Themis \u2192 Prometheus.");
    return QStringLiteral("Council running \u2014 ") + ChatCouncilActions::councilSeatLabel(seat) + QStringLiteral(" in progress.");
}

QString ChatStripController::councilFailedLabel() const
{
    const QString summary = m_viewModel ? trimmedText(m_viewModel->threadActivity()->councilFailureSummary()) : QString();
    if (summary.isEmpty())
        return QStringLiteral("Council could not complete.");
    return QStringLiteral("Council could not complete. ") + summary;
}

QString ChatStripController::councilBoardBatchID() const
{
    if (!m_viewModel)
        return {};
    const QString failureBatch = trimmedText(m_viewModel->threadActivity()->councilFailureBatchID());
    if (m_viewModel->threadActivity()->councilFailed() && !failureBatch.isEmpty())
        return failureBatch;
    return trimmedText(m_viewModel->threadActivity()->councilBatchID());
}

QString ChatStripController::kanbanStripText(int open, int blocked)
{
    if (blocked < 1)
        return QStringLiteral("Kanban board running \u2014 Kavo is coordinating workers (%1 open).").arg(open);
    return QStringLiteral("Kanban board \u2014 %1 blocked, %2 open. Open the board to inspect.").arg(blocked).arg(open);
}

QString ChatStripController::kanbanStripLabel(int open, int blocked)
{
    if (blocked < 1)
        return QStringLiteral("Kanban board running. Kavo is coordinating %1 open tasks.").arg(open);
    return QStringLiteral("Kanban board running. %1 blocked tasks and %2 open tasks.").arg(blocked).arg(open);
}

QString ChatStripController::kanbanStripText() const
{
    return m_viewModel ? kanbanStripText(m_viewModel->threadActivity()->coordinatorOpenTasks(), m_viewModel->threadActivity()->coordinatorBlockedTasks()) : QString();
}

QString ChatStripController::kanbanStripLabel() const
{
    return m_viewModel ? kanbanStripLabel(m_viewModel->threadActivity()->coordinatorOpenTasks(), m_viewModel->threadActivity()->coordinatorBlockedTasks()) : QString();
}

bool ChatStripController::hasUserMessage() const
{
    if (!m_viewModel)
        return false;
    for (const ChatMessage& message : m_viewModel->messages()) {
        if (message.isUser())
            return true;
    }
    return false;
}

QString ChatStripController::interruptedHint() const
{
    if (!isBackendReady())
        return QStringLiteral("Waiting for assistant\u2026");
    if (hasUserMessage())
        return QStringLiteral("You can try again.");
    return QStringLiteral("You can dismiss this notice.");
}

bool ChatStripController::isRetryEnabled() const
{
    return m_viewModel && m_viewModel->canRetryInterruptedReply(isBackendReady()) && !m_sendInFlight
        && m_viewModel->sendButtonState() != QLatin1String("stop");
}

QString ChatStripController::localModelStalledText(const QString& reason)
{
    if (reason.isEmpty())
        return QStringLiteral("The local AI model didn't start. It may still be warming up.");
    return QStringLiteral("The local AI model didn't start. ") + reason;
}

// ---- Council and turn actions ----------------------------------------------------------------

void ChatStripController::setCouncilActionInFlight(bool value)
{
    if (m_councilActionInFlight == value)
        return;
    m_councilActionInFlight = value;
    emit councilActionInFlightChanged();
}

void ChatStripController::approveCouncilOffer()
{
    startCouncilAction(CouncilStep::approve);
}

void ChatStripController::skipCouncilOffer()
{
    startCouncilAction(CouncilStep::skip);
}

void ChatStripController::stopCouncil()
{
    startCouncilAction(CouncilStep::stop);
}

void ChatStripController::startCouncilAction(CouncilStep step)
{
    if (!m_viewModel)
        return;
    if (!baseURLOf(m_backend)) {
        m_viewModel->setSendError(backendUnavailableText());
        return;
    }
    const QString thread = trimmedText(m_threadID);
    const QString offer = trimmedText(m_viewModel->threadActivity()->councilPendingOfferID());
    if (thread.isEmpty() || (step != CouncilStep::stop && offer.isEmpty()))
        return;
    setCouncilActionInFlight(true);
    m_councilTask.start([this, step, thread, offer](CancelToken token) { return runCouncilAction(token, step, thread, offer); });
}

QCoro::Task<> ChatStripController::runCouncilAction(CancelToken token, CouncilStep step, QString threadID, QString offerID)
{
    const QUrl base = baseURLOf(m_backend).value_or(QUrl());
    QString accessToken;
    if (m_backend)
        accessToken = endpointAuthToken(m_backend);
    ChatCouncilActions::CouncilActionResult result;
    if (step == CouncilStep::approve) {
        QCoro::Task<ChatCouncilActions::CouncilActionResult> request =
            ChatCouncilActions::approveCouncilOffer(token, base, accessToken, threadID, offerID);
        result = co_await token.task(std::move(request));
    } else if (step == CouncilStep::skip) {
        QCoro::Task<ChatCouncilActions::CouncilActionResult> request =
            ChatCouncilActions::dismissCouncilOffer(token, base, accessToken, threadID, offerID);
        result = co_await token.task(std::move(request));
    } else {
        QCoro::Task<ChatCouncilActions::CouncilActionResult> request = ChatCouncilActions::stopCouncil(token, base, accessToken, threadID);
        result = co_await token.task(std::move(request));
    }
    if (!m_viewModel) {
        setCouncilActionInFlight(false);
        co_return;
    }
    if (result.success) {
        m_viewModel->setSendError(std::nullopt);
        QCoro::Task<> refresh = m_viewModel->refreshThreadState(token);
        co_await token.task(std::move(refresh));
        setCouncilActionInFlight(false);
        co_return;
    }
    QString fallback = QStringLiteral("Could not stop council.");
    if (step == CouncilStep::approve)
        fallback = QStringLiteral("Could not approve council.");
    else if (step == CouncilStep::skip)
        fallback = QStringLiteral("Could not skip council.");
    const QString message = result.message.value_or(fallback);
    m_viewModel->setSendError(message);
    setCouncilActionInFlight(false);
}

void ChatStripController::openKanbanBoard(const QString& batchID)
{
    const QString thread = trimmedText(m_threadID);
    if (thread.isEmpty() || !m_appState || !m_appState->commands()->onOpenKanbanForConversation)
        return;
    m_appState->commands()->onOpenKanbanForConversation(thread, batchID);
}

void ChatStripController::retryInterruptedReply()
{
    if (m_viewModel)
        m_viewModel->retryInterruptedReply();
}

void ChatStripController::dismissInterruptedReply()
{
    // Removes the thread's interrupted offer and tail, then recomputes the strip's visibility.
    if (m_viewModel)
        m_viewModel->dismissInterruptedReply();
}

void ChatStripController::reconnect()
{
    if (!m_viewModel || !m_backend)
        return;
    const QString thread = m_viewModel->currentThreadID().isEmpty() ? trimmedText(m_threadID) : m_viewModel->currentThreadID();
    if (thread.isEmpty())
        return;
    m_viewModel->connect(m_backend, thread);
}

// ---- Knowledge nudge and study toast -----------------------------------------------------------

void ChatStripController::setStudyKnowledgeToast(const std::optional<StudyAttachmentCompletion>& value)
{
    if (m_studyKnowledgeToast == value)
        return;
    m_studyKnowledgeToast = value;
    emit studyKnowledgeToastChanged();
}

void ChatStripController::setStudyAttachmentTarget(const std::optional<StudyAttachmentTarget>& value)
{
    if (m_studyAttachmentTarget == value)
        return;
    m_studyAttachmentTarget = value;
    emit studyAttachmentTargetChanged();
}

void ChatStripController::beginStudyFromNudge(const StudyAttachmentTarget& target)
{
    if (m_viewModel)
        m_viewModel->knowledgeNudge()->setAttachmentKbIngestNudge(std::nullopt);
    setStudyAttachmentTarget(target);
}

void ChatStripController::closeKnowledgeNudge()
{
    if (m_viewModel)
        m_viewModel->knowledgeNudge()->dismissAttachmentKbNudge();
}

void ChatStripController::handleStudyCompletion(const StudyAttachmentCompletion& completion, const StudyAttachmentTarget& target)
{
    UserDefaults::standard().setValue(kbNudgeDismissalKey(target.threadID, target.attachmentId), true);
    if (m_viewModel)
        m_viewModel->knowledgeNudge()->setAttachmentKbIngestNudge(std::nullopt);
    setStudyAttachmentTarget(std::nullopt);
    setStudyKnowledgeToast(completion);
}

void ChatStripController::openStudiedCorpus(const StudyAttachmentCompletion& completion)
{
    openKnowledgeLibrary(completion.slug, completion.label);
    setStudyKnowledgeToast(std::nullopt);
}

void ChatStripController::dismissStudyToast()
{
    setStudyKnowledgeToast(std::nullopt);
}

void ChatStripController::resetStudyState()
{
    setStudyKnowledgeToast(std::nullopt);
    setStudyAttachmentTarget(std::nullopt);
    // Withdraws the offer and any evaluation still pending for the old conversation.
    if (m_viewModel)
        m_viewModel->knowledgeNudge()->clearAttachmentKbNudge();
}

QVariantMap ChatStripController::knowledgeLibraryRequest(const std::optional<QString>& slug, const QString& label)
{
    QVariantMap request{{QStringLiteral("corpus_label"), label}};
    if (slug && !slug->isEmpty())
        request.insert(QStringLiteral("slug"), *slug);
    return request;
}

void ChatStripController::openKnowledgeLibrary(const std::optional<QString>& slug, const QString& label)
{
    const QVariantMap request = knowledgeLibraryRequest(slug, label);
    if (m_appState && m_appState->commands()->onOpenKnowledgeLibrary) {
        m_appState->commands()->onOpenKnowledgeLibrary(request);
        return;
    }
    Notifications::post(QStringLiteral("kavo.openKnowledgeLibrary"), request);
}

// ---- Local model ---------------------------------------------------------------------------------

void ChatStripController::retryLocalModelStartup()
{
    if (!m_appState || !m_appState->commands()->onRetryMLXStartup)
        return;
    AppCommands::AsyncAction action = m_appState->commands()->onRetryMLXStartup;
    m_retryStartupTask.start([action](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> run = action();
        co_await token.task(std::move(run));
    });
}

void ChatStripController::openLLMSettings()
{
    // The settings window is opened first: a notification alone reaches only a window already open.
    openSettingsPane(KavoNotification::openLLMSettings);
}
