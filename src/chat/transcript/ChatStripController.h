#pragma once

#include "app/BackendEndpointRef.h"
#include "chat/composer/StudyAttachmentCompletion.h"
#include "chat/engine/StudyAttachmentTarget.h"
#include "chat/transcript/ConnectionStripContent.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class AppState;
class BackendEndpoint;
class ChatViewModel;

// The chat view's state and actions behind its strips, banners and cards: the council and
// interrupted-reply buttons, the connection line, the knowledge nudge and study toast, and the
// local-model banner. Widgets show its state and call its actions; its tasks end with it.
class ChatStripController : public QObject
{
    Q_OBJECT
public:
    ChatStripController(ChatViewModel* viewModel, BackendEndpoint* backend, AppState* appState, QObject* parent = nullptr);

    ChatViewModel* viewModel() const;
    BackendEndpoint* backend() const;
    AppState* appState() const;
    bool isBackendReady() const;

    // View state.
    const QString& threadID() const { return m_threadID; }
    // A new conversation also resets the study state.
    void setThreadID(const QString& threadID);
    bool councilActionInFlight() const { return m_councilActionInFlight; }
    bool sendInFlight() const { return m_sendInFlight; }
    void setSendInFlight(bool value);
    const QString& voiceError() const { return m_voiceError; }
    void setVoiceError(const QString& value);
    // The hands-free session's published state, forwarded by whoever runs the session.
    void setVoiceSession(VoiceSessionState state, const QString& statusDetail, bool isSessionActive,
                         const QString& partialTranscript);
    // Lets a voice failure go: the view's voice error clears and a failed hands-free session
    // returns to idle through `settleVoiceSession`, set by whoever runs the session. A running
    // session is left alone.
    void dismissVoiceFailure();
    std::function<void()> settleVoiceSession;
    const std::optional<StudyAttachmentCompletion>& studyKnowledgeToast() const { return m_studyKnowledgeToast; }
    const std::optional<StudyAttachmentTarget>& studyAttachmentTarget() const { return m_studyAttachmentTarget; }
    // "kavo_post_turn_kb_nudge_enabled", on unless stored as false.
    static bool postTurnKbNudgeEnabled();

    // The connection line as it is now.
    std::optional<ConnectionStripContent> connectionStripContent() const;
    ConnectionStripInputs connectionStripInputs() const;

    // Texts of the turn strips.
    QString councilRunningText() const;
    QString councilFailedLabel() const;
    QString councilBoardBatchID() const;
    QString kanbanStripText() const;
    QString kanbanStripLabel() const;
    QString interruptedHint() const;
    bool hasUserMessage() const;
    bool isRetryEnabled() const;
    static QString kanbanStripText(int open, int blocked);
    static QString kanbanStripLabel(int open, int blocked);
    // The local-model stalled banner's message for a stall reason.
    static QString localModelStalledText(const QString& reason);

    // Council and turn actions.
    void approveCouncilOffer();
    void skipCouncilOffer();
    void stopCouncil();
    bool isCouncilActionRunning() const { return m_councilTask.isRunning(); }
    void openKanbanBoard(const QString& batchID);
    void retryInterruptedReply();
    void dismissInterruptedReply();
    // Reattaches the conversation's stream after it gave up.
    void reconnect();

    // Knowledge nudge and study toast.
    void beginStudyFromNudge(const StudyAttachmentTarget& target);
    void closeKnowledgeNudge();
    void handleStudyCompletion(const StudyAttachmentCompletion& completion, const StudyAttachmentTarget& target);
    void openStudiedCorpus(const StudyAttachmentCompletion& completion);
    void dismissStudyToast();
    // The study sheet closed without filing the attachment.
    void closeStudySheet() { setStudyAttachmentTarget(std::nullopt); }
    void resetStudyState();
    void openKnowledgeLibrary(const std::optional<QString>& slug, const QString& label);
    static QVariantMap knowledgeLibraryRequest(const std::optional<QString>& slug, const QString& label);

    // Local model and settings.
    void retryLocalModelStartup();
    static void openLLMSettings();

signals:
    void councilActionInFlightChanged();
    void sendInFlightChanged();
    void voiceErrorChanged();
    void threadIDChanged();
    // Any input of the connection line that the view model does not publish changed.
    void connectionInputsChanged();
    void studyKnowledgeToastChanged();
    // The study sheet is to be presented for this target (nothing: closed).
    void studyAttachmentTargetChanged();

private:
    enum class CouncilStep { approve, skip, stop };
    QCoro::Task<> runCouncilAction(CancelToken token, CouncilStep step, QString threadID, QString offerID);
    void startCouncilAction(CouncilStep step);
    void setCouncilActionInFlight(bool value);
    void setStudyKnowledgeToast(const std::optional<StudyAttachmentCompletion>& value);
    void setStudyAttachmentTarget(const std::optional<StudyAttachmentTarget>& value);

    QPointer<ChatViewModel> m_viewModel;
    BackendEndpointRef m_backend;
    QPointer<AppState> m_appState;
    QString m_threadID;
    bool m_councilActionInFlight = false;
    bool m_sendInFlight = false;
    QString m_voiceError;
    VoiceSessionState m_sessionState = VoiceSessionState::idle;
    QString m_statusDetail;
    bool m_isSessionActive = false;
    QString m_partialTranscript;
    std::optional<StudyAttachmentCompletion> m_studyKnowledgeToast;
    std::optional<StudyAttachmentTarget> m_studyAttachmentTarget;
    OwnedTask m_retryStartupTask;
    OwnedTask m_councilTask;
};
