#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "voice/TTSManager.h"
#include "voice/VoiceSessionControlling.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <QVector>

#include <list>
#include <memory>
#include <optional>

class BackendEndpoint;
class DuplexCaptureTap;
class DuplexSTTClient;
struct DuplexSTTEvent;
class SpeechRecognizer;
class VoiceCaptureThread;

// The hands-free voice conversation of one chat: the microphone stays open, speech is recognised
// on this computer and streamed as text over the voice session's WebSocket, the backend's final
// transcript becomes a chat turn, and the reply is spoken sentence by sentence while the
// microphone listens for the user talking over it. Every asynchronous step captures the counter
// of the work it belongs to (lifecycle, speak, prefetch) and drops its result when that changed.
// Lives on the GUI thread; the microphone and the echo pipeline run on the capture thread.
class ChatDuplexSession : public VoiceSessionControlling
{
    Q_OBJECT
public:
    static constexpr qint64 kThinkingWatchdogMs = 25000;
    static constexpr qint64 kServerFinalWaitMs = 2500;
    static constexpr qint64 kReplyStreamReconnectMs = 400;
    static constexpr int kEarlySentenceMinimum = 22;
    static constexpr int kRemainderPieceChars = 220;

    explicit ChatDuplexSession(QObject* parent = nullptr);
    ~ChatDuplexSession() override;

    // ---- VoiceSessionControlling ----
    VoiceSessionState sessionState() const override { return m_sessionState; }
    bool isSessionActive() const override { return m_isSessionActive; }
    QString partialTranscript() const override { return m_partialTranscript; }
    QString finalTranscript() const override { return m_finalTranscript; }
    double level() const override { return m_level; }
    QString statusDetail() const override { return m_statusDetail; }
    bool diagnosticsReady() const override { return m_diagnosticsReady; }
    bool isMuted() const override { return m_isMuted; }
    std::optional<QString> blockingSetupAlert() const override { return m_blockingSetupAlert; }

    void start(BackendEndpoint* backend, const QString& threadID) override { start(backend, threadID, false); }
    void start(BackendEndpoint* backend, const QString& threadID, bool usesExternalChatEvents);
    void stop() override;
    void interrupt() override;
    void panicStop() override;
    void setMuted(bool muted) override;
    void restart(BackendEndpoint* backend, const QString& threadID) override;
    void copyDiagnostics() override;
    void dismissBlockingSetupAlert() override;

    // ---- For the owners ----
    // One chat-stream event of the reply, forwarded by the chat screen that follows the stream.
    void handleAgentStreamEvent(const QVariantMap& event, BackendEndpoint* backend, quint64 generation);
    // The chat screen's forwarding: this session's own backend and generation.
    void handleForwardedChatEvent(const QVariantMap& event);
    quint64 lifecycleGeneration() const { return m_lifecycleGeneration; }
    BackendEndpoint* voiceBackend() const;
    bool usesExternalChatEvents() const { return m_usesExternalChatEvents; }
    // Opens the settings pane where speech recognition is set up (the Audio pane).
    static void openDictationSettings();
    static bool isDictationDisabledMessage(const QString& text);

    // ---- Rules, public for tests ----
    static QString mergeTranscriptSegments(const QString& committed, const QString& segment);
    static bool isFatalDuplexErrorCode(const QString& code);
    static bool isBenignRecognitionError(const QString& domain, int code);
    static bool isDictationDisabledError(const QString& domain, int code, const QString& description);
    static std::optional<QString> firstSpeakableSentence(const QString& text, int minimum);
    // The quiet time a bootstrap reply's "voice_duplex_forced_finalize_ms" asks for (300 to 5000 ms).
    static qint64 forcedFinalizeMsFromValue(const QJsonValue& value);
    static QString dictationSetupText();

    // ---- Observable working state, for tests and diagnostics ----
    const QString& sessionID() const { return m_sessionID; }
    bool isRunning() const { return m_isRunning; }
    const QStringList& recentStateTransitions() const { return m_recentStateTransitions; }
    QStringList transitionReasons() const;
    qint64 forcedFinalizeDelayMs() const { return m_forcedFinalizeDelayMs; }
    const QJsonObject& cachedTTSPrefs() const { return m_cachedTTSPrefs; }
    bool chatterboxReady() const { return m_chatterboxReady; }
    bool isCaptureRunning() const;
    // The microphone's thread and what it does with each buffer there.
    const VoiceCaptureThread* captureThread() const { return m_capture; }
    DuplexCaptureTap* captureTap() const { return m_captureTap; }
    bool hasRecognitionTask() const { return m_recognitionTask; }
    bool bargeInWatchActive() const { return m_bargeInWatchActive; }
    bool recognitionSuspended() const { return m_recognitionSuspendedForTTS; }
    bool awaitingServerFinal() const { return m_awaitingServerFinal; }
    int suppressedSpeakingChunkCount() const { return m_suppressedSpeakingChunkCount; }
    const QString& pendingVoiceRemainder() const { return m_pendingVoiceRemainder; }
    const QString& lastSpokenAssistantText() const { return m_lastSpokenAssistantText; }
    DuplexSTTClient* sttClient() const { return m_sttClient; }
    SpeechRecognizer* speechRecognizer() const { return m_speechRecognizer.get(); }
    QString diagnosticsText() const;
    QString preferredTTSEngine() const;
    bool bargeInEnabled() const;
    bool prefersOnDeviceRecognition() const;

    // Feeds: a recognition result or failure, a transcript event, a playback change (tests call these).
    void handleRecognitionResult(const QString& text, bool isFinal);
    void handleRecognitionError(const QString& domain, int code, const QString& description);
    void handleSTTEvent(const DuplexSTTEvent& event);
    void handleStreamDisconnected(quint64 epoch, const QString& reason);
    void handlePlaybackStateChanged(bool active, std::optional<quint64> generation);
    void triggerBargeIn();

private:
    // Published setters.
    void setSessionState(VoiceSessionState state);
    void setStatusDetail(const QString& text);
    void setPartialTranscript(const QString& text);
    void setFinalTranscript(const QString& text);
    void setLevel(double level);
    void setSessionActive(bool active);
    void setBlockingSetupAlert(const std::optional<QString>& alert);

    // Lifecycle and transcript events.
    void recordTransition(const QString& reason);
    void returnToListening(const QString& text, const QString& reason);
    void beginThinking(const QString& text, const QString& reason);
    void startThinkingWatchdog();
    void beginAwaitingServerFinal(const QString& reason);
    void endAwaitingServerFinal();
    void failWithSetupAlert(const QString& message, const QString& reason);
    void sendCancel(const QString& sessionID);
    void startSideRequest(std::function<QCoro::Task<>(CancelToken)> body);

    // Bootstrap.
    QCoro::Task<> runBootstrap(CancelToken token, QUrl baseURL, QString threadID, quint64 generation);
    QCoro::Task<bool> bootstrapVoiceSession(CancelToken token, QUrl baseURL, QString authToken, QString threadID,
                                            quint64 generation);
    bool applySpeechPreferences(const QJsonObject& reply);
    void applyServiceStatus(const QJsonObject& reply);
    void degrade(const QString& text, const QString& reason);
    static QCoro::Task<> postVoiceSessionStop(CancelToken token, QUrl baseURL, QString authToken, QString sessionID,
                                              bool logFailures);
    static QCoro::Task<> postVoiceSessionInterrupt(CancelToken token, QUrl baseURL, QString authToken,
                                                   QString sessionID);
    static QCoro::Task<> cleanUpStaleBootstrap(CancelToken token, QUrl baseURL, QString authToken, QString sessionID);

    // Capture and recognition.
    void startMicrophoneEngine();
    void stopAudioCapture();
    SpeechRecognizer* ensureRecognizer();
    void startRecognitionTask();
    void recycleSpeechSegment();
    void handleHeardBuffer(const QVector<float>& samples, double sampleRate, double level, quint64 run);
    void handleEchoChecked(double level, bool bargeIn, quint64 run);
    void startBargeInWatch();
    bool startBargeMicEngine();

    // The reply.
    void scheduleForcedFinalize();
    void startVoiceReplyStream(QUrl baseURL, QString threadID);
    QCoro::Task<> runVoiceReplyStream(CancelToken token, QUrl baseURL, QString threadID, quint64 generation);
    bool handleVoiceReplyStreamEnd(const QString& reason, quint64 generation);
    void trySpeakEarlySentence(BackendEndpoint* backend);
    void handleFinalAgentReply(const QString& text, BackendEndpoint* backend);
    void speakAgentReply(const QString& text, const QString& fullReply, BackendEndpoint* backend, const QString& reason,
                         bool marksSpoken, std::optional<TTSManager::PrefetchedVoiceChunk> prefetched);
    void finishAgentReplySpeech(bool result, quint64 generation, const QString& fullReply, const QString& reason,
                                bool marksSpoken);
    void stopReplySpeech();
    void startRemainderPrefetch();
    std::optional<TTSManager::PrefetchedVoiceChunk> takeRemainderPrefetch(const QString& remainder);
    bool flushPendingVoiceRemainder();
    void clearRemainderPrefetch();
    void resetEarlySpeech();
    void startLatency(const QString& name);
    void markLatencyStage(const QString& name);
    bool isSpeechBusy() const;

    // Published.
    VoiceSessionState m_sessionState = VoiceSessionState::idle;
    QString m_partialTranscript;
    QString m_finalTranscript;
    double m_level = 0;
    QString m_statusDetail;
    bool m_diagnosticsReady = false;
    bool m_isMuted = false;
    bool m_isSessionActive = false;
    std::optional<QString> m_blockingSetupAlert;

    // Working state.
    DuplexSTTClient* m_sttClient = nullptr;
    QUuid m_ttsOwnershipID = QUuid::createUuid();
    DuplexCaptureTap* m_captureTap = nullptr;
    // Stopped and joined in the destructor, before the tap it calls goes.
    VoiceCaptureThread* m_capture = nullptr;
    bool m_bargeTap = false;
    bool m_recognitionRequest = false;
    bool m_recognitionTask = false;
    std::unique_ptr<SpeechRecognizer> m_speechRecognizer;
    QString m_sessionID;
    bool m_isRunning = false;
    quint64 m_lifecycleGeneration = 0;
    QString m_lastSentChunk;
    QString m_committedUtterance;
    QString m_activeSegmentText;
    bool m_speakTaskHeld = false;
    QString m_lastSpokenAssistantText;
    bool m_recognitionSuspendedForTTS = false;
    bool m_awaitingServerFinal = false;
    std::optional<QUrl> m_lastBaseURL;
    QString m_lastAuthToken;
    BackendEndpointRef m_voiceBackend;
    quint64 m_boundConnectionEpoch = 0;
    quint64 m_ttsSpeakGeneration = 0;
    int m_voiceReplySSEReconnectAttempts = 0;
    bool m_usesExternalChatEvents = false;
    QJsonObject m_cachedTTSPrefs;
    bool m_chatterboxReady = true;
    qint64 m_forcedFinalizeDelayMs = 500;
    QString m_voiceStreamBuffer;
    bool m_earlySpeakTriggered = false;
    QString m_earlySpokenPrefix;
    bool m_earlySpeakPlaybackFinished = false;
    QString m_pendingVoiceRemainder;
    QString m_pendingVoiceFullReply;
    std::optional<TTSManager::PrefetchedVoiceChunk> m_remainderPrefetchResult;
    QString m_remainderPrefetchForText;
    quint64 m_remainderPrefetchID = 0;
    QStringList m_recentStateTransitions;
    std::optional<double> m_latencyAnchor;
    QList<QPair<QString, qint64>> m_latencyStages;
    bool m_latencyFirstChunkMarked = false;
    int m_suppressedSpeakingChunkCount = 0;
    bool m_bargeInWatchActive = false;

    // Tasks last, so they are cancelled before the state they touch goes.
    std::list<OwnedTask> m_sideRequests;
    OwnedTask m_bootstrapTask;
    OwnedTask m_forcedFinalizeTask;
    OwnedTask m_voiceReplySSETask;
    OwnedTask m_ttsSpeakTask;
    OwnedTask m_awaitingServerFinalTask;
    OwnedTask m_thinkingWatchdogTask;
    OwnedTask m_remainderPrefetchTask;
};
