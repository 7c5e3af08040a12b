// The voice session's spine: published state, the transition log, stop, interrupt, panic stop,
// the watchdogs, the transcript stream's events and the diagnostics.
#include "voice/ChatDuplexSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/KavoNotifications.h"
#include "chat/transcript/ChatVoiceAlerts.h"
#include "platform/Log.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UserDefaults.h"
#include "voice/DuplexCaptureTap.h"
#include "voice/DuplexSTTClient.h"
#include "voice/VoiceCaptureThread.h"
#include "voice/VoiceEchoPipeline.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <utility>

KAVO_LOGGING_CATEGORY(lcChatDuplexSession, "ChatDuplexSession")

namespace {

constexpr int kDuplexTransitionLogLimit = 12;
constexpr int kDuplexLatencyStageLimit = 16;

} // namespace

ChatDuplexSession::ChatDuplexSession(QObject* parent) : VoiceSessionControlling(parent)
{
    m_sttClient = new DuplexSTTClient(this);
    QPointer<ChatDuplexSession> self(this);
    m_sttClient->onEvent = [self](const DuplexSTTEvent& event) {
        QMetaObject::invokeMethod(
            self.data(), [self, event] { if (self) self->handleSTTEvent(event); }, Qt::QueuedConnection);
    };
    m_sttClient->onDisconnected = [self](const QString& reason, quint64 epoch) {
        QMetaObject::invokeMethod(
            self.data(), [self, reason, epoch] { if (self) self->handleStreamDisconnected(epoch, reason); },
            Qt::QueuedConnection);
    };

    m_captureTap = new DuplexCaptureTap(VoiceEchoPipeline::shared(), this);
    connect(m_captureTap, &DuplexCaptureTap::heard, this, &ChatDuplexSession::handleHeardBuffer, Qt::QueuedConnection);
    connect(m_captureTap, &DuplexCaptureTap::echoChecked, this, &ChatDuplexSession::handleEchoChecked,
            Qt::QueuedConnection);
    DuplexCaptureTap* tap = m_captureTap;
    m_capture = new VoiceCaptureThread(
        [tap](const QVector<float>& samples, double sampleRate, quint64 run) { tap->handleBuffer(samples, sampleRate, run); },
        this);

    // Nothing reads this key any more; an old value must not linger.
    UserDefaults::standard().remove(QStringLiteral("kavo_voice_conversation_last_final_transcript"));

    connect(&TTSManager::shared(), &TTSManager::playbackStateChanged, this,
            [this](bool active, const QString&, quint64 generation) {
                if (m_isRunning)
                    handlePlaybackStateChanged(active, generation);
            },
            Qt::QueuedConnection);
}

ChatDuplexSession::~ChatDuplexSession()
{
    TTSManager::shared().chatDuplexSessionOwners.remove(m_ttsOwnershipID);
    if (m_bargeInWatchActive)
        VoiceEchoPipeline::shared().disarm();
    // Joins the capture thread: no buffer reaches the tap or this session after this line.
    delete std::exchange(m_capture, nullptr);
    if (m_speechRecognizer && m_recognitionTask)
        m_speechRecognizer->cancel();
}

// ---- Published values -------------------------------------------------------------------------

void ChatDuplexSession::setSessionState(VoiceSessionState state)
{
    if (m_sessionState == state)
        return;
    m_sessionState = state;
    emit sessionStateChanged();
}

void ChatDuplexSession::setStatusDetail(const QString& text)
{
    if (m_statusDetail == text)
        return;
    m_statusDetail = text;
    emit detailsChanged();
}

void ChatDuplexSession::setPartialTranscript(const QString& text)
{
    if (m_partialTranscript == text)
        return;
    m_partialTranscript = text;
    emit detailsChanged();
}

void ChatDuplexSession::setFinalTranscript(const QString& text)
{
    if (m_finalTranscript == text)
        return;
    m_finalTranscript = text;
    emit detailsChanged();
}

void ChatDuplexSession::setLevel(double level)
{
    if (qFuzzyCompare(m_level + 1.0, level + 1.0))
        return;
    m_level = level;
    emit levelChanged();
}

void ChatDuplexSession::setSessionActive(bool active)
{
    if (m_isSessionActive == active)
        return;
    m_isSessionActive = active;
    emit detailsChanged();
}

void ChatDuplexSession::setBlockingSetupAlert(const std::optional<QString>& alert)
{
    if (m_blockingSetupAlert == alert)
        return;
    m_blockingSetupAlert = alert;
    emit blockingSetupAlertChanged();
}

void ChatDuplexSession::dismissBlockingSetupAlert()
{
    setBlockingSetupAlert(std::nullopt);
}

// ---- Preferences ------------------------------------------------------------------------------

QString ChatDuplexSession::preferredTTSEngine() const
{
    const QJsonValue engine = m_cachedTTSPrefs.value(QStringLiteral("tts_engine"));
    const QJsonValue older = m_cachedTTSPrefs.value(QStringLiteral("engine"));
    QString name;
    if (engine.isString())
        name = engine.toString();
    else if (older.isString())
        name = older.toString();
    return name.trimmed().toLower();
}

namespace {

bool duplexPreferenceFlag(const QJsonObject& prefs, const QString& key)
{
    const QJsonValue value = prefs.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    return false;
}

} // namespace

bool ChatDuplexSession::bargeInEnabled() const
{
    return duplexPreferenceFlag(m_cachedTTSPrefs, QStringLiteral("voice_duplex_barge_in_enabled"));
}

bool ChatDuplexSession::prefersOnDeviceRecognition() const
{
    return duplexPreferenceFlag(m_cachedTTSPrefs, QStringLiteral("voice_prefer_on_device"));
}

// ---- Transition log and helpers ---------------------------------------------------------------

void ChatDuplexSession::recordTransition(const QString& reason)
{
    m_recentStateTransitions.append(QString::number(QDateTime::currentSecsSinceEpoch()) + QLatin1Char(':') + reason);
    while (m_recentStateTransitions.size() > kDuplexTransitionLogLimit)
        m_recentStateTransitions.removeFirst();
}

QStringList ChatDuplexSession::transitionReasons() const
{
    QStringList reasons;
    for (const QString& entry : m_recentStateTransitions)
        reasons.append(entry.section(QLatin1Char(':'), 1));
    return reasons;
}

void ChatDuplexSession::startSideRequest(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_sideRequests.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_sideRequests.emplace_back().start(std::move(body));
}

void ChatDuplexSession::sendCancel(const QString& sessionID)
{
    m_sttClient->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("cancel")},
                                  {QStringLiteral("session_id"), sessionID}});
}

bool ChatDuplexSession::isSpeechBusy() const
{
    return m_speakTaskHeld || TTSManager::shared().isSpeaking();
}

void ChatDuplexSession::returnToListening(const QString& text, const QString& reason)
{
    m_thinkingWatchdogTask.cancel();
    endAwaitingServerFinal();
    if (m_bargeInWatchActive) {
        m_bargeInWatchActive = false;
        VoiceEchoPipeline::shared().disarm();
    }
    if (m_recognitionSuspendedForTTS) {
        m_recognitionSuspendedForTTS = false;
        if (m_isRunning)
            startMicrophoneEngine();
    } else if (m_isRunning && !m_recognitionTask) {
        startMicrophoneEngine();
    }
    // A microphone that failed to start has ended the session with its own state.
    if (!m_isRunning && m_sessionState == VoiceSessionState::error)
        return;
    setSessionState(VoiceSessionState::listening);
    setStatusDetail(text);
    recordTransition(reason);
}

void ChatDuplexSession::beginThinking(const QString& text, const QString& reason)
{
    m_forcedFinalizeTask.cancel();
    m_lastSentChunk.clear();
    m_committedUtterance.clear();
    m_activeSegmentText.clear();
    endAwaitingServerFinal();
    m_recognitionSuspendedForTTS = true;
    setSessionState(VoiceSessionState::thinking);
    setStatusDetail(text);
    recordTransition(reason);
    startThinkingWatchdog();
}

void ChatDuplexSession::startThinkingWatchdog()
{
    m_thinkingWatchdogTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(std::chrono::milliseconds(kThinkingWatchdogMs));
        if (!m_isRunning || !m_recognitionSuspendedForTTS || isSpeechBusy())
            co_return;
        returnToListening(QStringLiteral("Listening (reply timed out)"), QStringLiteral("thinking_watchdog"));
    });
}

void ChatDuplexSession::beginAwaitingServerFinal(const QString& reason)
{
    m_awaitingServerFinal = true;
    const QString capturedSession = m_sessionID;
    m_awaitingServerFinalTask.start([this, capturedSession](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(std::chrono::milliseconds(kServerFinalWaitMs));
        if (!m_isRunning || !m_awaitingServerFinal || m_sessionID != capturedSession)
            co_return;
        m_awaitingServerFinal = false;
        if (!m_recognitionSuspendedForTTS)
            startMicrophoneEngine();
        recordTransition(QStringLiteral("awaiting_server_final_timeout"));
    });
    recordTransition(reason);
}

void ChatDuplexSession::endAwaitingServerFinal()
{
    m_awaitingServerFinal = false;
    m_awaitingServerFinalTask.cancel();
}

// ---- Stop, interrupt, panic stop, restart -----------------------------------------------------

void ChatDuplexSession::stop()
{
    ++m_lifecycleGeneration;
    const QString sessionID = m_sessionID;
    const std::optional<QUrl> baseURL = m_lastBaseURL;
    const QString authToken = m_lastAuthToken;
    m_boundConnectionEpoch = 0;
    ++m_ttsSpeakGeneration;
    m_isRunning = false;
    setSessionActive(false);

    TTSManager& tts = TTSManager::shared();
    tts.chatDuplexSessionOwners.remove(m_ttsOwnershipID);
    m_suppressedSpeakingChunkCount = 0;

    m_forcedFinalizeTask.cancel();
    m_voiceReplySSETask.cancel();
    m_ttsSpeakTask.cancel();
    m_speakTaskHeld = false;
    clearRemainderPrefetch();

    tts.stopSpeaking(true);
    m_lastSpokenAssistantText.clear();
    m_bargeInWatchActive = false;
    VoiceEchoPipeline::shared().disarm();
    m_recognitionSuspendedForTTS = false;
    endAwaitingServerFinal();
    m_thinkingWatchdogTask.cancel();

    if (!sessionID.isEmpty())
        sendCancel(sessionID);
    m_sttClient->disconnectFromBackend();

    stopAudioCapture();

    if (baseURL && !sessionID.isEmpty() && !authToken.isEmpty()) {
        const QUrl url = *baseURL;
        startSideRequest([url, authToken, sessionID](CancelToken token) {
            return postVoiceSessionStop(token, url, authToken, sessionID, true);
        });
    }

    m_sessionID.clear();
    setLevel(0);
    m_voiceBackend = nullptr;
    m_cachedTTSPrefs = QJsonObject();
    m_chatterboxReady = true;
    m_committedUtterance.clear();
    m_activeSegmentText.clear();
    resetEarlySpeech();

    setSessionState(VoiceSessionState::idle);
    setStatusDetail(QString());
    recordTransition(QStringLiteral("stopped_local"));
}

void ChatDuplexSession::interrupt()
{
    ++m_ttsSpeakGeneration;
    m_ttsSpeakTask.cancel();
    m_speakTaskHeld = false;
    clearRemainderPrefetch();
    TTSManager::shared().stopSpeaking(true);
    if (!m_isRunning || m_sessionID.isEmpty())
        return;
    sendCancel(m_sessionID);
    if (m_lastBaseURL && !m_lastAuthToken.isEmpty()) {
        const QUrl url = *m_lastBaseURL;
        const QString authToken = m_lastAuthToken;
        const QString sessionID = m_sessionID;
        startSideRequest([url, authToken, sessionID](CancelToken token) {
            return postVoiceSessionInterrupt(token, url, authToken, sessionID);
        });
    }
    returnToListening(QStringLiteral("Listening"), QStringLiteral("interrupted"));
}

void ChatDuplexSession::panicStop()
{
    interrupt();
    stop();
    setStatusDetail(QStringLiteral("Panic stop activated. Session halted."));
    recordTransition(QStringLiteral("panic_stop"));
}

void ChatDuplexSession::restart(BackendEndpoint* backend, const QString& threadID)
{
    const bool external = m_usesExternalChatEvents;
    stop();
    start(backend, threadID, external);
}

// ---- Transcript stream --------------------------------------------------------------------------

bool ChatDuplexSession::isFatalDuplexErrorCode(const QString& code)
{
    static const QStringList fatal{QStringLiteral("session_expired"),       QStringLiteral("max_session_exceeded"),
                                   QStringLiteral("voice_mode_disabled"),   QStringLiteral("voice_dispatch_failed"),
                                   QStringLiteral("policy_violation"),      QStringLiteral("thread_mismatch"),
                                   QStringLiteral("run_mismatch")};
    return fatal.contains(code);
}

void ChatDuplexSession::handleSTTEvent(const DuplexSTTEvent& event)
{
    switch (event.kind) {
    case DuplexSTTEvent::Kind::sessionState: {
        if (event.sessionID && !event.sessionID->isEmpty())
            m_sessionID = *event.sessionID;
        const QString& state = event.text;
        // A stopped session is not brought back to life by a late event.
        const bool live = state != QLatin1String("ended") && state != QLatin1String("cancelled");
        if (live && !m_isRunning)
            return;
        if (state == QLatin1String("started") || state == QLatin1String("resumed") || state == QLatin1String("listening")) {
            if (m_recognitionSuspendedForTTS)
                return;
            setSessionState(VoiceSessionState::listening);
            setStatusDetail(QStringLiteral("Listening"));
            recordTransition(state);
        } else if (state == QLatin1String("ended")) {
            if (m_isRunning && m_recognitionSuspendedForTTS) {
                recordTransition(QStringLiteral("ended_ignored_while_suspended"));
            } else if (m_isRunning) {
                setSessionState(VoiceSessionState::listening);
                setStatusDetail(QStringLiteral("Listening"));
                recordTransition(QStringLiteral("ended_turn"));
            } else {
                setSessionState(VoiceSessionState::idle);
                setStatusDetail(QStringLiteral("Session ended."));
                recordTransition(QStringLiteral("ended"));
            }
        } else if (state == QLatin1String("cancelled")) {
            if (m_isRunning) {
                returnToListening(QStringLiteral("Listening"), QStringLiteral("cancelled"));
            } else {
                setSessionState(VoiceSessionState::interrupted);
                setStatusDetail(QStringLiteral("Session cancelled."));
                recordTransition(QStringLiteral("cancelled"));
            }
        } else if (state == QLatin1String("speaking")) {
            setSessionState(VoiceSessionState::speaking);
            setStatusDetail(m_isMuted ? QStringLiteral("Speaking (muted)") : QStringLiteral("Speaking"));
            recordTransition(QStringLiteral("speaking"));
        }
        return;
    }
    case DuplexSTTEvent::Kind::vadState:
        // Transcript events after stop change nothing.
        if (m_recognitionSuspendedForTTS || !m_isRunning)
            return;
        if (event.text == QLatin1String("speech_start"))
            setSessionState(VoiceSessionState::listening);
        return;
    case DuplexSTTEvent::Kind::partial:
        if (m_recognitionSuspendedForTTS || !m_isRunning)
            return;
        setPartialTranscript(event.text);
        return;
    case DuplexSTTEvent::Kind::final:
        if (m_recognitionSuspendedForTTS || !m_isRunning)
            return;
        setFinalTranscript(event.text);
        endAwaitingServerFinal();
        resetEarlySpeech();
        if (!event.text.isEmpty())
            beginThinking(QStringLiteral("Captured turn."), QStringLiteral("final_transcript"));
        else if (m_sessionState == VoiceSessionState::thinking)
            returnToListening(QStringLiteral("Listening"), QStringLiteral("empty_final_reset"));
        return;
    case DuplexSTTEvent::Kind::error: {
        const QString message = event.message;
        setStatusDetail(message);
        recordTransition(QStringLiteral("error_") + event.text);
        const bool fatal = isFatalDuplexErrorCode(event.text);
        if (!m_isRunning) {
            setSessionState(VoiceSessionState::error);
            return;
        }
        if (!fatal) {
            endAwaitingServerFinal();
            if (!m_recognitionSuspendedForTTS)
                returnToListening(message, QStringLiteral("duplex_error_recoverable"));
            return;
        }
        stop();
        setSessionState(VoiceSessionState::error);
        setStatusDetail(message);
        return;
    }
    }
}

void ChatDuplexSession::handleStreamDisconnected(quint64 epoch, const QString& reason)
{
    if (epoch == 0 || !m_isRunning || epoch != m_boundConnectionEpoch)
        return;
    stop();
    setSessionState(VoiceSessionState::degraded);
    setStatusDetail(reason.isEmpty()
                        ? QStringLiteral("Voice stream disconnected. Restart hands-free voice.")
                        : QStringLiteral("Voice stream disconnected (") + reason + QStringLiteral("). Restart hands-free voice."));
    recordTransition(QStringLiteral("stream_disconnected"));
}

// ---- Diagnostics ----------------------------------------------------------------------------

QString ChatDuplexSession::diagnosticsText() const
{
    QStringList stages;
    for (const auto& stage : m_latencyStages)
        stages.append(stage.first + QLatin1Char('=') + QString::number(stage.second));
    const QString engine = preferredTTSEngine();
    QStringList lines{
        QStringLiteral("state=") + voiceSessionStateRawValue(m_sessionState),
        QStringLiteral("session_id_prefix=") + (m_sessionID.isEmpty() ? QStringLiteral("none") : m_sessionID.left(12)),
        QStringLiteral("status=") + m_statusDetail,
        QStringLiteral("engine=") + (engine.isEmpty() ? QStringLiteral("unknown") : engine),
        QStringLiteral("muted=") + (m_isMuted ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("finalize_ms=") + QString::number(m_forcedFinalizeDelayMs),
        QStringLiteral("latency_stages_ms=") + (stages.isEmpty() ? QStringLiteral("none") : stages.join(QLatin1Char(','))),
        QStringLiteral("transitions=") + m_recentStateTransitions.join(QLatin1Char(',')),
    };
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n'));
}

void ChatDuplexSession::copyDiagnostics()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(diagnosticsText());
    if (!m_diagnosticsReady) {
        m_diagnosticsReady = true;
        emit detailsChanged();
    }
}

// ---- Dictation rules ----------------------------------------------------------------------

bool ChatDuplexSession::isDictationDisabledMessage(const QString& text)
{
    return ChatVoiceAlerts::isDictationDisabledMessage(text);
}

bool ChatDuplexSession::isDictationDisabledError(const QString& domain, int code, const QString& description)
{
    if (domain == QLatin1String(SpeechRecognizer::kDisabledDomain) && code == SpeechRecognizer::kDisabledCode)
        return true;
    return isDictationDisabledMessage(description);
}

bool ChatDuplexSession::isBenignRecognitionError(const QString& domain, int code)
{
    if (domain == QLatin1String("NSURLErrorDomain") && code == -999)
        return true;
    static const QStringList speechDomains{QStringLiteral("SFSpeechErrorDomain"), QStringLiteral("kAFAssistantErrorDomain"),
                                           QStringLiteral("com.apple.SpeechErrorDomain")};
    const bool speechDomain = speechDomains.contains(domain) || domain.toLower().contains(QLatin1String("speech"));
    return speechDomain && code == 1;
}

QString ChatDuplexSession::dictationSetupText()
{
    return ChatVoiceAlerts::dictationDefaultText();
}

void ChatDuplexSession::openDictationSettings()
{
    // Speech recognition is set up in Kavo's own Audio pane here, not in the system's settings.
    openSettingsPane(KavoNotification::openAudioSettings);
}

BackendEndpoint* ChatDuplexSession::voiceBackend() const
{
    return m_voiceBackend;
}
