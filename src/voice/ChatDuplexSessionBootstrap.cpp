// The voice session's set-up: start's checks, voice_session/start, the speech preferences and
// service status of its reply, and the fire-and-forget stop and interrupt requests.
#include "voice/ChatDuplexSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "platform/Log.h"
#include "platform/SpeechRecognizer.h"
#include "voice/DuplexSTTClient.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcChatDuplexSession)

namespace {

constexpr std::chrono::milliseconds kVoiceStartTimeout{30000};
constexpr std::chrono::milliseconds kVoiceSideRequestTimeout{8000};

BackendRequest voiceSessionPost(const QUrl& baseURL, const QString& authToken, const QString& path,
                                const QJsonObject& body, std::chrono::milliseconds timeout)
{
    BackendRequest request;
    request.method = "POST";
    request.url = backendURL(path, baseURL).value_or(QUrl());
    request.origin = baseURL;
    request.authToken = authToken;
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = timeout;
    return request;
}

} // namespace

void ChatDuplexSession::start(BackendEndpoint* backend, const QString& threadID, bool usesExternalChatEvents)
{
    if (m_isRunning)
        return;
    setBlockingSetupAlert(std::nullopt);
    m_usesExternalChatEvents = usesExternalChatEvents;
    const auto fail = [this](const QString& text, const QString& reason) {
        setSessionState(VoiceSessionState::error);
        setStatusDetail(text);
        recordTransition(reason);
    };
    // Permission prompts do not exist here; a recogniser without its model is recognition switched off.
    if (!ensureRecognizer()) {
        fail(QStringLiteral("Speech recognition is unavailable for this system or locale."),
             QStringLiteral("speech_recognizer_unavailable"));
        return;
    }
    if (!m_speechRecognizer->isAvailable()) {
        failWithSetupAlert(dictationSetupText(), QStringLiteral("speech_dictation_disabled"));
        return;
    }
    const std::optional<QUrl> baseURL = baseURLOf(backend);
    if (!baseURL) {
        setSessionState(VoiceSessionState::error);
        setStatusDetail(QStringLiteral("Backend is not ready."));
        return;
    }
    const QString thread = threadID.trimmed();
    if (thread.isEmpty()) {
        fail(QStringLiteral("No conversation selected for hands-free voice."), QStringLiteral("thread_missing"));
        return;
    }

    setSessionState(VoiceSessionState::listening);
    setStatusDetail(QStringLiteral("Starting voice session\u2026"));
    m_diagnosticsReady = false;
    setPartialTranscript(QString());
    setFinalTranscript(QString());
    m_lastSentChunk.clear();
    m_committedUtterance.clear();
    m_activeSegmentText.clear();
    m_lastSpokenAssistantText.clear();
    m_recognitionSuspendedForTTS = false;
    endAwaitingServerFinal();
    m_boundConnectionEpoch = 0;
    ++m_ttsSpeakGeneration;
    const quint64 generation = ++m_lifecycleGeneration;
    m_isRunning = true;
    setSessionActive(true);
    emit detailsChanged();
    TTSManager::shared().chatDuplexSessionOwners.insert(m_ttsOwnershipID);
    m_voiceReplySSEReconnectAttempts = 0;
    m_lastBaseURL = baseURL;
    m_lastAuthToken = endpointAuthToken(backend);
    m_voiceBackend = backend;

    // A bootstrap of its own, not replaced by the next start: a stale one still ends its backend session.
    const QUrl url = *baseURL;
    startSideRequest([this, url, thread, generation](CancelToken token) {
        return runBootstrap(token, url, thread, generation);
    });
}

QCoro::Task<> ChatDuplexSession::runBootstrap(CancelToken token, QUrl baseURL, QString threadID, quint64 generation)
{
    QString authToken;
    if (m_voiceBackend)
        authToken = endpointAuthToken(m_voiceBackend);
    const bool ok = co_await token.task(bootstrapVoiceSession(token, baseURL, authToken, threadID, generation));
    if (m_lifecycleGeneration != generation)
        co_return;
    if (!ok) {
        m_isRunning = false;
        setSessionActive(false);
        TTSManager::shared().chatDuplexSessionOwners.remove(m_ttsOwnershipID);
        co_return;
    }
    m_sttClient->baseURL = baseURL;
    m_sttClient->authToken.clear();
    if (m_voiceBackend)
        m_sttClient->authToken = endpointAuthToken(m_voiceBackend);
    m_sttClient->activeThreadID = threadID;
    m_sttClient->streamPath = QStringLiteral("voice_session/stream");
    m_sttClient->connectToBackend();
    m_boundConnectionEpoch = m_sttClient->connectionEpoch();
    startMicrophoneEngine();
    if (!m_usesExternalChatEvents && m_isRunning)
        startVoiceReplyStream(baseURL, threadID);
}

void ChatDuplexSession::degrade(const QString& text, const QString& reason)
{
    setSessionState(VoiceSessionState::degraded);
    setStatusDetail(text);
    recordTransition(reason);
}

QCoro::Task<bool> ChatDuplexSession::bootstrapVoiceSession(CancelToken token, QUrl baseURL, QString authToken,
                                                           QString threadID, quint64 generation)
{
    setStatusDetail(QStringLiteral("Preparing speech engine\u2026"));
    const QJsonObject body{{QStringLiteral("thread_id"), threadID},
                           {QStringLiteral("sample_rate"), 16000},
                           {QStringLiteral("channels"), 1},
                           {QStringLiteral("codec"), QStringLiteral("pcm_s16le")}};
    const BackendRequest request =
        voiceSessionPost(baseURL, authToken, QStringLiteral("voice_session/start"), body, kVoiceStartTimeout);
    const QPointer<QNetworkAccessManager> session(sharedLoopbackSession());
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    const bool current = m_lifecycleGeneration == generation;

    if (!reply.status) {
        if (current) {
            const QString description = reply.error.value_or(backendFailureText(reply));
            degrade(QStringLiteral("Voice bootstrap failed: ") + description, QStringLiteral("bootstrap_error"));
        }
        co_return false;
    }
    const int status = *reply.status;
    if (status < 200 || status > 299) {
        if (current) {
            degrade(QStringLiteral("Voice backend bootstrap failed (HTTP %1).").arg(status),
                    QStringLiteral("bootstrap_http_%1").arg(status));
        }
        co_return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (current)
            degrade(QStringLiteral("Voice bootstrap failed: ") + parseError.errorString(), QStringLiteral("bootstrap_error"));
        co_return false;
    }
    if (!document.isObject()) {
        if (current)
            degrade(QStringLiteral("Voice bootstrap returned an unexpected payload."), QStringLiteral("bootstrap_bad_payload"));
        co_return false;
    }
    const QJsonObject object = document.object();
    const QJsonValue sessionValue = object.value(QStringLiteral("session_id"));
    const QJsonValue resumeValue = object.value(QStringLiteral("resume_token"));
    QString sessionID;
    if (sessionValue.isString())
        sessionID = sessionValue.toString();
    QString resumeToken;
    if (resumeValue.isString())
        resumeToken = resumeValue.toString();

    if (m_lifecycleGeneration != generation || !m_isRunning) {
        if (!sessionID.isEmpty())
            co_await token.task(cleanUpStaleBootstrap(token, baseURL, authToken, sessionID));
        co_return false;
    }
    if (sessionID.isEmpty()) {
        degrade(QStringLiteral("Voice bootstrap incomplete (missing session credentials)."),
                QStringLiteral("bootstrap_incomplete"));
        co_return false;
    }
    if (resumeToken.isEmpty()) {
        co_await token.task(postVoiceSessionStop(token, baseURL, authToken, sessionID, false));
        if (m_lifecycleGeneration == generation) {
            degrade(QStringLiteral("Voice bootstrap incomplete (missing session credentials)."),
                    QStringLiteral("bootstrap_incomplete"));
        }
        co_return false;
    }
    m_sttClient->resumeSessionID = sessionID;
    m_sttClient->resumeToken = resumeToken;
    m_sessionID = sessionID;
    if (applySpeechPreferences(object))
        co_return true;
    applyServiceStatus(object);
    co_return true;
}

qint64 ChatDuplexSession::forcedFinalizeMsFromValue(const QJsonValue& value)
{
    qint64 v = 0;
    if (value.isBool())
        v = value.toBool() ? 1 : 0;
    else if (value.isDouble())
        v = qint64(value.toDouble());
    else
        return 500;
    if (v < 301)
        return 300;
    if (v >= 5000)
        return 5000;
    return v;
}

bool ChatDuplexSession::applySpeechPreferences(const QJsonObject& reply)
{
    const QJsonValue ttsValue = reply.value(QStringLiteral("tts"));
    if (!ttsValue.isObject())
        return false;
    QJsonObject tts = ttsValue.toObject();
    if (!tts.contains(QStringLiteral("tts_engine")) && tts.value(QStringLiteral("engine")).isString())
        tts.insert(QStringLiteral("tts_engine"), tts.value(QStringLiteral("engine")));
    m_cachedTTSPrefs = tts;
    const QJsonValue ready = tts.value(QStringLiteral("tts_ready"));
    const QJsonValue engineValue = tts.value(QStringLiteral("tts_engine"));
    if (ready.isBool())
        m_chatterboxReady = ready.toBool();
    else if (engineValue.isString())
        m_chatterboxReady = engineValue.toString() != QLatin1String("chatterbox");
    else
        m_chatterboxReady = true;
    m_forcedFinalizeDelayMs = forcedFinalizeMsFromValue(tts.value(QStringLiteral("voice_duplex_forced_finalize_ms")));

    const QJsonValue prewarm = tts.value(QStringLiteral("tts_prewarm_error"));
    if (prewarm.isString() && !prewarm.toString().trimmed().isEmpty()) {
        QString engine;
        if (engineValue.isString())
            engine = engineValue.toString().trimmed().toLower();
        if (engine == QLatin1String("chatterbox")) {
            setStatusDetail(QStringLiteral("Chatterbox not ready: ") + prewarm.toString().trimmed());
            recordTransition(QStringLiteral("chatterbox_prewarm_failed"));
            return true;
        }
        recordTransition(engine == QLatin1String("supertonic") ? QStringLiteral("supertonic_prewarm_soft_fail")
                                                                : QStringLiteral("tts_prewarm_soft_fail"));
        return false;
    }
    if (engineValue.isString() && engineValue.toString() == QLatin1String("chatterbox") && m_chatterboxReady) {
        setStatusDetail(QStringLiteral("Listening (Chatterbox ready)"));
        return true;
    }
    return false;
}

void ChatDuplexSession::applyServiceStatus(const QJsonObject& reply)
{
    const QJsonObject service = reply.value(QStringLiteral("service")).toObject();
    const QJsonValue available = service.value(QStringLiteral("available"));
    const QJsonValue warmed = service.value(QStringLiteral("warmed"));
    const QJsonValue detailValue = service.value(QStringLiteral("detail"));
    const bool isAvailable = available.isBool() && available.toBool();
    const bool isWarmed = warmed.isBool() && warmed.toBool();
    QString detail;
    if (detailValue.isString())
        detail = detailValue.toString();
    if (isAvailable) {
        setStatusDetail(isWarmed ? QStringLiteral("Listening") : QStringLiteral("Listening (on-device speech)\u2026"));
    } else if (!detail.isEmpty()) {
        setStatusDetail(QStringLiteral("Listening (on-device speech; ") + detail + QLatin1Char(')'));
        recordTransition(QStringLiteral("mlx_unavailable"));
    }
}

void ChatDuplexSession::failWithSetupAlert(const QString& message, const QString& reason)
{
    stop();
    setSessionState(VoiceSessionState::error);
    setStatusDetail(message);
    setBlockingSetupAlert(message);
    recordTransition(reason);
}

QCoro::Task<> ChatDuplexSession::postVoiceSessionStop(CancelToken token, QUrl baseURL, QString authToken,
                                                      QString sessionID, bool logFailures)
{
    const BackendRequest request =
        voiceSessionPost(baseURL, authToken, QStringLiteral("voice_session/stop"),
                         QJsonObject{{QStringLiteral("session_id"), sessionID}},
                         logFailures ? kVoiceSideRequestTimeout : kVoiceStartTimeout);
    const QPointer<QNetworkAccessManager> session(sharedLoopbackSession());
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!logFailures)
        co_return;
    if (!reply.status) {
        qCCritical(lcChatDuplexSession).noquote()
            << "voice_session/stop request failed:" << Log::privateValue(reply.error.value_or(QString()));
        co_return;
    }
    const int status = *reply.status;
    if ((status < 200 || status > 299) && status != 404)
        qCCritical(lcChatDuplexSession).noquote() << QStringLiteral("voice_session/stop failed status=%1").arg(status);
}

QCoro::Task<> ChatDuplexSession::postVoiceSessionInterrupt(CancelToken token, QUrl baseURL, QString authToken,
                                                           QString sessionID)
{
    const BackendRequest request =
        voiceSessionPost(baseURL, authToken, QStringLiteral("voice_session/interrupt"),
                         QJsonObject{{QStringLiteral("session_id"), sessionID}}, kVoiceSideRequestTimeout);
    const QPointer<QNetworkAccessManager> session(sharedLoopbackSession());
    co_await token.task(sendBackendRequest(token, session, request));
}

QCoro::Task<> ChatDuplexSession::cleanUpStaleBootstrap(CancelToken token, QUrl baseURL, QString authToken,
                                                       QString sessionID)
{
    if (sessionID.isEmpty() || authToken.isEmpty())
        co_return;
    const BackendRequest request =
        voiceSessionPost(baseURL, authToken, QStringLiteral("voice_session/stop"),
                         QJsonObject{{QStringLiteral("session_id"), sessionID}}, kVoiceSideRequestTimeout);
    const QPointer<QNetworkAccessManager> session(sharedLoopbackSession());
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.status) {
        qCCritical(lcChatDuplexSession).noquote()
            << "stale voice bootstrap cleanup failed:" << Log::privateValue(reply.error.value_or(QString()));
    }
}
