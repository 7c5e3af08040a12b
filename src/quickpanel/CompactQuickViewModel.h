#pragma once

#include "activity/CaptureProject.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "platform/AppClock.h"
#include "platform/OwnedTask.h"
#include "quickpanel/QuickCaptureCommandParser.h"
#include "quickpanel/QuickPanelMessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class AppState;
class VoiceInputManager;
class BackendEndpoint;
class CompactPanelFocusTrigger;
class QuickPanelAudioRecorder;

// The state and work of the quick panel's conversation: the quick thread's messages, the
// composer's text and pending files, the status lines, and the tasks that talk to the backend
// (event stream, thread rotation, folder filing, mesh send). The panel's widgets only show this
// and forward actions; everything runs on the GUI thread, and every task belongs to this object.
class CompactQuickViewModel : public QObject
{
    Q_OBJECT
public:
    // Intervals that tests shorten.
    struct Timing
    {
        std::chrono::milliseconds rotationPeriod{60000};
        std::chrono::milliseconds streamRetry{1000};
        std::chrono::milliseconds streamRefusedRetry{1500};
        std::chrono::milliseconds noticeLifetime{2500};
        std::chrono::milliseconds filingRetryStep{250};
    };

    static inline const QString threadIDKey = QStringLiteral("kavo_quick_thread_id");
    static inline const QString lastContactKey = QStringLiteral("kavo_quick_last_contact_epoch");
    static inline const QString folderIDKey = QStringLiteral("kavo_quick_folder_id");
    static inline const QString fallbackThreadID = QStringLiteral("__quick__");
    static inline const QString quickFolderName = QStringLiteral("Quick Panel");
    static constexpr double quickIdleSeconds = 1800;

    CompactQuickViewModel(BackendEndpoint* backend, AppState* appState, CompactPanelFocusTrigger* focusTrigger,
                          QObject* parent = nullptr);
    ~CompactQuickViewModel() override;

    void setTiming(const Timing& timing) { m_timing = timing; }
    // Seconds since 1970; tests move time forward.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
    // The clock a capture notice's lifetime runs on; tests step their own.
    void setTimerClock(AppClock& clock) { m_timerClock = &clock; }
    double now() const { return m_clock(); }
    // The voice-note recorder (a fake in tests); owned by this object.
    void setAudioRecorder(std::unique_ptr<QuickPanelAudioRecorder> recorder);
    QuickPanelAudioRecorder* audioRecorder() const { return m_audioRecorder.get(); }

    // ---- State ----
    const QList<QuickPanelMessage>& messages() const { return m_messages; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // Keeps the unsent text in the composer drafts under the quick thread, so a quit loses none
    // of it; text kept of an earlier run comes back into the empty field. Sending or emptying
    // the field drops it.
    void keepUnsentText();
    const QString& connectionStatus() const { return m_connectionStatus; }
    void setConnectionStatus(const QString& status);
    const QString& activityStatus() const { return m_activityStatus; }
    const QString& captureNotice() const { return m_captureNotice; }
    // Moves with each capture's notice, the same text again too.
    quint64 captureNoticeGeneration() const { return m_captureNoticeGeneration; }
    bool agentRunActive() const { return m_agentRunActive; }
    bool ignoreChunksUntilNextMessage() const { return m_ignoreChunks; }
    bool isSending() const { return m_isSending; }
    bool isCapturing() const { return m_isCapturing; }
    bool awaitingSendComposerClear() const { return m_awaitingSendComposerClear; }
    const QList<QUrl>& attachmentURLs() const { return m_attachmentURLs; }
    const QList<CaptureProject>& captureProjects() const { return m_captureProjects; }
    const QString& selectedCaptureProjectID() const { return m_selectedCaptureProjectID; }
    void setSelectedCaptureProjectID(const QString& id);
    const QString& lastCaptureID() const { return m_lastCaptureID; }
    quint64 autoScrollTick() const { return m_autoScrollTick; }
    quint64 composerFocusGeneration() const { return m_composerFocusGeneration; }
    const QString& lastOrganizedQuickThreadID() const { return m_lastOrganizedQuickThreadID; }
    bool isRecordingAudio() const { return m_isRecordingAudio; }
    // The panel's dictation (its own manager, driven by the dictation button).
    VoiceInputManager* voiceManager() const { return m_voiceManager; }
    const QString& recordingElapsedText() const { return m_recordingElapsedText; }

    // ---- Derived ----
    QString storedQuickThreadID() const;
    QString currentQuickThreadID() const;
    bool hasBackendURL() const;
    bool canSend() const;
    bool canCapture() const;
    bool showsTranscript() const;
    QString activityStatusDisplay() const;
    QString connectionStatusDisplay() const;
    bool showToolBubblesInChat() const;
    QList<QuickPanelMessage> visibleQuickMessages() const;
    // The Markdown of the replies and errors after the user's last message, in order.
    QStringList repliesSinceLastUserMessage() const;

    // ---- Lifecycle ----
    void appear();
    void disappear();
    void panelShown();
    void panelWillOrderOut();
    void backendConnectionChanged();
    void installDictation();
    bool isOnScreen() const { return m_onScreen; }

    // ---- Composer and attachments ----
    void requestComposerFocus();
    void consumePendingPrompt();
    void appendAttachments(const QList<QUrl>& urls);
    void removeAttachment(const QUrl& url);
    // Files the panel wrote itself (pastes, voice notes): only these are deleted with their tile.
    void adoptOwnedFile(const QUrl& url);
    void handleDroppedURLs(const QList<QUrl>& urls);

    // ---- Actions (each starts its own task; guarded by isSending / isCapturing) ----
    void send();
    void capture();
    QCoro::Task<> sendQuickMessage(CancelToken token);
    QCoro::Task<bool> handleSlashCommand(CancelToken token, QString text);
    QCoro::Task<> loadQuickHistory(CancelToken token);
    QCoro::Task<> loadCaptureProjects(CancelToken token);
    QCoro::Task<> quickCapture(CancelToken token, std::optional<QString> overrideText);
    QCoro::Task<> saveNoteToVault(CancelToken token, QString note);
    QCoro::Task<> postQuickPanelRecents(CancelToken token);

    // ---- Composer protocol ----
    void beginPendingSend(const QString& text, const QList<QUrl>& attachments);
    void clearComposerAfterConfirmedSend();
    void restoreComposerAfterFailedSend();
    // A send the backend refused: its text back in the field, and why.
    void refuseQuickSend(const BackendReply& reply);
    void clearComposerIfSendConfirmed();

    // ---- Stream ----
    void handleQuickStreamEvent(const QString& payload);
    void startQuickStream();
    void restartQuickStream();
    bool isStreamRunning() const { return m_streamTask.isRunning(); }

    // ---- Thread ----
    void ensureQuickThread();
    void startNewQuickThread();
    void touchQuickLastContact();
    void organizeQuickThreadIfNeeded();
    QCoro::Task<> organizeQuickThread(CancelToken token, QString threadID);
    QCoro::Task<std::optional<QString>> resolveQuickFolderID(CancelToken token);
    void startQuickThreadRotation();
    // One check of the rotation loop (also run by the loop every period).
    void rotateIfIdle();
    bool isQuickThreadIdle() const;

    // ---- Dictation and voice notes ----
    void toggleDictation();
    void toggleVoiceNote();
    void stopRecordingAndDictation();
    void refreshRecordingElapsed();

signals:
    // Anything shown changed.
    void stateChanged();
    // The composer's text changed, also when this object wrote it (before stateChanged): the field
    // shows it at once, so that a key typed next builds on it.
    void textChanged();
    void autoScrollRequested();
    void composerFocusRequested();
    // The panel should close (Escape, close button).
    void dismissRequested();
    void meshSendEnded();
    void quickFolderResolved();

private:
    class QuickMeshSendEndSignal
    {
    public:
        explicit QuickMeshSendEndSignal(CompactQuickViewModel* model) : m_model(model) {}
        ~QuickMeshSendEndSignal();
        QuickMeshSendEndSignal(const QuickMeshSendEndSignal&) = delete;
        QuickMeshSendEndSignal& operator=(const QuickMeshSendEndSignal&) = delete;

    private:
        QPointer<CompactQuickViewModel> m_model;
    };

    void touch();
    void syncKeptText();
    void bumpAutoScroll();
    void resetRunState();
    // A send asked for while another was under way goes now, when the field still holds text.
    void sendWhatWaits();
    std::optional<BackendConnection> currentConnection() const;
    QString streamKey() const;
    QCoro::Task<BackendReply> callBackend(CancelToken token, BackendRequest request);
    // A task of its own that later actions do not cancel (the view's flags guard against doubles).
    void startActionTask(std::function<QCoro::Task<>(CancelToken)> body);

    // Sending
    QCoro::Task<> sendQuickMultipartMessage(CancelToken token, QString text, QList<QUrl> files, BackendConnection connection);
    void acceptSend();
    void showHelpReply();

    // A reply the backend went away under
    void keepCutOffReply();
    QCoro::Task<> handOverCutOffReply(CancelToken token, BackendConnection connection);
    // A history read that does not hold the cut-off reply yet (the disk is full, say) still shows it.
    void showCutOffReplyNotStoredYet(QList<QuickPanelMessage>& loaded) const;

    // Stream
    QCoro::Task<> runQuickStreamLoop(CancelToken token);
    QCoro::Task<bool> readQuickStreamOnce(CancelToken token);
    void applyMessageAdd(const QJsonObject& event);
    void applyChunk(const QJsonObject& event);
    void applyMessageUpdate(const QJsonObject& event);
    void applyToolStart(const QJsonObject& event);
    void applyToolResult(const QJsonObject& event);
    void applyStatus(const QJsonObject& event);
    void applySendButton(const QJsonObject& event);
    void applyDisplayWindow(const QJsonObject& event);
    void applyWebUnlockStatus(const QJsonObject& event);
    void appendAgentChunk(const QString& text);
    void removeBlankAgentMessages();
    std::optional<qsizetype> lastAgentTextIndex() const;
    std::optional<qsizetype> lastStreamingAgentTextIndex() const;
    std::optional<qsizetype> lastToolRowIndex(const QString& callID) const;
    std::optional<qsizetype> lastPendingToolRowIndex() const;

    // Thread
    QCoro::Task<> runRotationLoop(CancelToken token);
    QCoro::Task<std::optional<QString>> fetchOrCreateQuickFolderID(CancelToken token);

    // Capture
    QCoro::Task<> runCapture(CancelToken token, QString body, bool isNote, QuickCaptureCommandParser::Result parsed,
                             QString composerSnapshot, QList<QUrl> files);
    void clearCapturedComposer(const QString& composerSnapshot, const QList<QUrl>& files);

    // Mesh
    QCoro::Task<> performMeshSend(CancelToken token, QString text, QList<QUrl> attachments, BackendConnection connection);
    void cancelOutboundMeshTransfer(const BackendConnection& connection, const QString& sessionID, const QString& transferID);

    BackendEndpointRef m_backend;
    QPointer<AppState> m_appState;
    QPointer<CompactPanelFocusTrigger> m_focusTrigger;
    QNetworkAccessManager* m_apiSession = nullptr;
    Timing m_timing;
    std::function<double()> m_clock;
    AppClock* m_timerClock = &AppClock::system();
    // Each notice's end checks it is still the one shown.
    quint64 m_captureNoticeGeneration = 0;
    std::unique_ptr<QuickPanelAudioRecorder> m_audioRecorder;

    QList<QuickPanelMessage> m_messages;
    QString m_text;
    // The text textChanged last told of.
    QString m_toldText;
    bool m_keepsUnsentText = false;
    // The quick thread the text was last kept under.
    QString m_keptTextThread;
    QString m_connectionStatus;
    QString m_activityStatus;
    QString m_captureNotice;
    bool m_agentRunActive = false;
    bool m_ignoreChunks = false;
    // What the panel showed of a reply the backend went away under (a backend killed outright
    // keeps none of it), until the backend is back to store it.
    struct CutOffReply
    {
        QString threadID;
        QString question;
        QJsonArray parts;
        QList<QuickPanelMessage> shown;
    };
    std::optional<CutOffReply> m_cutOffReply;
    bool m_isSending = false;
    // Return was pressed while a command or send was under way, and the text of that one.
    bool m_sendWhenDone = false;
    QString m_textGoingOut;
    // The "/new" under way: the field's text before what is typed for the new thread.
    QString m_newThreadCommand;
    QString m_pendingSendTextSnapshot;
    QList<QUrl> m_pendingSendAttachmentURLs;
    bool m_awaitingSendComposerClear = false;
    int m_quickSendExpectedUserMessageCount = 0;
    bool m_isCapturing = false;
    QString m_lastCaptureID;
    QList<CaptureProject> m_captureProjects;
    QString m_selectedCaptureProjectID;
    QString m_lastOrganizedQuickThreadID;
    quint64 m_autoScrollTick = 0;
    quint64 m_composerFocusGeneration = 0;
    QList<QUrl> m_attachmentURLs;
    QList<QUrl> m_ownedFiles;
    bool m_onScreen = false;
    QString m_streamKey;
    QString m_observedThreadID;

    bool m_isRecordingAudio = false;
    VoiceInputManager* m_voiceManager = nullptr;
    // The field's text when dictation started: only the dictated part is replaced.
    QString m_textBeforeDictation;
    std::optional<double> m_recordingStartedAt;
    QString m_recordingElapsedText;

    bool m_folderResolveRunning = false;
    std::optional<QString> m_folderResolveResult;
    bool m_organizationRunning = false;
    // The backend refused a send because the panel's conversation was erased.
    bool m_quickThreadErased = false;
    bool m_meshSendRunning = false;

    // Tasks: the action pool first, so the named tasks are cancelled before it goes.
    std::list<std::unique_ptr<OwnedTask>> m_actionTasks;
    OwnedTask m_meshSendTask;
    OwnedTask m_quickOrganizationTask;
    OwnedTask m_quickFolderResolveTask;
    OwnedTask m_rotationTask;
    OwnedTask m_streamTask;
};
