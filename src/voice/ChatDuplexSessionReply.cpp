// The voice session's turn: recognised text out as "text_chunk" and "end_utterance", the reply in
// from the chat stream, its first sentence spoken early and the rest after it, and mute.
#include "voice/ChatDuplexSession.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/LoopbackEventStream.h"
#include "app/SseParser.h"
#include "platform/Log.h"
#include "voice/DuplexSTTClient.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QNetworkReply>
#include <QVariant>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcChatDuplexSession)

namespace {

QString duplexEventText(const QVariantMap& event, const char* key)
{
    const QVariant value = event.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

double duplexNowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// ---- The utterance ----------------------------------------------------------------------------

void ChatDuplexSession::handleRecognitionResult(const QString& text, bool isFinal)
{
    if (!m_isRunning || text.isEmpty())
        return;
    if (m_sessionState != VoiceSessionState::listening || m_recognitionSuspendedForTTS || m_awaitingServerFinal
        || TTSManager::shared().isSpeaking()) {
        ++m_suppressedSpeakingChunkCount;
        return;
    }
    m_suppressedSpeakingChunkCount = 0;
    m_activeSegmentText = text;
    const QString utterance = mergeTranscriptSegments(m_committedUtterance, text);
    setPartialTranscript(utterance);
    if (utterance != m_lastSentChunk && !m_sessionID.isEmpty()) {
        m_sttClient->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("text_chunk")},
                                      {QStringLiteral("session_id"), m_sessionID},
                                      {QStringLiteral("text"), utterance}});
        m_lastSentChunk = utterance;
        scheduleForcedFinalize();
    }
    if (isFinal && !m_sessionID.isEmpty()) {
        m_committedUtterance = utterance;
        m_activeSegmentText.clear();
        m_lastSentChunk = utterance;
        scheduleForcedFinalize();
        QPointer<ChatDuplexSession> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->recycleSpeechSegment(); }, Qt::QueuedConnection);
    }
}

void ChatDuplexSession::scheduleForcedFinalize()
{
    m_forcedFinalizeTask.cancel();
    if (!m_isRunning || m_sessionID.isEmpty())
        return;
    const qint64 delay = m_forcedFinalizeDelayMs;
    const QString sessionID = m_sessionID;
    const QString text = m_lastSentChunk;
    m_forcedFinalizeTask.start([this, delay, sessionID, text](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(std::chrono::milliseconds(delay));
        if (!m_isRunning || m_sessionID != sessionID || sessionID.isEmpty()
            || m_sessionState != VoiceSessionState::listening || m_recognitionSuspendedForTTS || m_awaitingServerFinal
            || TTSManager::shared().isSpeaking() || text.isEmpty() || m_lastSentChunk != text)
            co_return;
        startLatency(QStringLiteral("forced_finalize"));
        m_sttClient->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("end_utterance")},
                                      {QStringLiteral("session_id"), sessionID},
                                      {QStringLiteral("text"), text}});
        m_lastSentChunk.clear();
        m_committedUtterance.clear();
        m_activeSegmentText.clear();
        beginAwaitingServerFinal(QStringLiteral("forced_finalize"));
    });
}

// ---- The reply stream -------------------------------------------------------------------------

void ChatDuplexSession::startVoiceReplyStream(QUrl baseURL, QString threadID)
{
    const quint64 generation = m_lifecycleGeneration;
    m_voiceReplySSETask.start([this, baseURL, threadID, generation](CancelToken token) {
        return runVoiceReplyStream(token, baseURL, threadID, generation);
    });
}

QCoro::Task<> ChatDuplexSession::runVoiceReplyStream(CancelToken token, QUrl baseURL, QString threadID,
                                                     quint64 generation)
{
    const std::optional<QUrl> streamURL = backendURL(QStringLiteral("chat/stream"), baseURL);
    if (!streamURL)
        co_return;
    const QUrl url = withQueryItems(*streamURL, QueryItems{{QStringLiteral("thread_id"), threadID}});
    QString authToken;
    if (m_voiceBackend)
        authToken = endpointAuthToken(m_voiceBackend);
    const QNetworkRequest request = makeEventStreamRequest(url, authToken, baseURL);
    QString endReason = QStringLiteral("eof");
    {
        LoopbackEventStream events(request);
        QNetworkReply* reply = events.reply();
        QTimer& wake = events.wake();
        SseParser parser;
        bool statusChecked = false;
        for (;;) {
            token.throwIfCancelled();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!statusChecked && status.isValid()) {
                statusChecked = true;
                if (status.toInt() < 200 || status.toInt() > 299) {
                    qCCritical(lcChatDuplexSession).noquote()
                        << "Voice reply SSE error:" << Log::privateValue(QStringLiteral("Voice reply stream HTTP %1").arg(status.toInt()));
                    endReason = QStringLiteral("error");
                    break;
                }
            }
            if (statusChecked && reply->bytesAvailable() > 0) {
                const QStringList lines = parser.feedLines(reply->readAll());
                for (const QString& line : lines) {
                    const std::optional<QString> payload = SseParser::dataLinePayload(line);
                    if (!payload)
                        continue;
                    const QJsonDocument document = QJsonDocument::fromJson(payload->toUtf8());
                    if (!document.isObject() || !document.object().value(QStringLiteral("type")).isString())
                        continue;
                    handleAgentStreamEvent(document.object().toVariantMap(), m_voiceBackend, generation);
                    token.throwIfCancelled();
                }
            }
            if (reply->isFinished() && reply->bytesAvailable() == 0) {
                if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError) {
                    qCCritical(lcChatDuplexSession).noquote() << "Voice reply SSE error:" << Log::privateValue(reply->errorString());
                    endReason = QStringLiteral("error");
                } else if (!statusChecked) {
                    qCCritical(lcChatDuplexSession).noquote()
                        << "Voice reply SSE error:" << Log::privateValue(QStringLiteral("Voice reply stream HTTP 0"));
                    endReason = QStringLiteral("error");
                }
                break;
            }
            co_await token.signal(&wake, &QTimer::timeout);
        }
    }
    token.throwIfCancelled();
    if (!handleVoiceReplyStreamEnd(endReason, generation))
        co_return;
    co_await token.sleep(std::chrono::milliseconds(kReplyStreamReconnectMs));
    if (!m_isRunning || m_lifecycleGeneration != generation)
        co_return;
    startVoiceReplyStream(baseURL, threadID);
}

bool ChatDuplexSession::handleVoiceReplyStreamEnd(const QString& reason, quint64 generation)
{
    if (!m_isRunning || m_lifecycleGeneration != generation)
        return false;
    if (m_voiceReplySSEReconnectAttempts < 2) {
        ++m_voiceReplySSEReconnectAttempts;
        setStatusDetail(QStringLiteral("Voice stream interrupted \u2014 reconnecting\u2026"));
        recordTransition(QStringLiteral("voice_sse_") + reason);
        return true;
    }
    interrupt();
    stop();
    setSessionState(VoiceSessionState::degraded);
    setStatusDetail(QStringLiteral("Voice stream interrupted. Restart hands-free voice."));
    recordTransition(QStringLiteral("voice_sse_") + reason + QStringLiteral("_give_up"));
    return false;
}

// ---- Reply events -----------------------------------------------------------------------------

void ChatDuplexSession::handleForwardedChatEvent(const QVariantMap& event)
{
    if (!m_isRunning || !m_usesExternalChatEvents || !m_voiceBackend)
        return;
    handleAgentStreamEvent(event, m_voiceBackend, m_lifecycleGeneration);
}

void ChatDuplexSession::stopReplySpeech()
{
    ++m_ttsSpeakGeneration;
    m_ttsSpeakTask.cancel();
    m_speakTaskHeld = false;
    TTSManager::shared().stopSpeaking(false);
}

void ChatDuplexSession::handleAgentStreamEvent(const QVariantMap& event, BackendEndpoint* backend, quint64 generation)
{
    if (!m_isRunning || m_lifecycleGeneration != generation)
        return;
    if (event.value(QStringLiteral("type")).typeId() != QMetaType::QString)
        return;
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("send_error")) {
        const QString message = duplexEventText(event, "message").trimmed();
        stopReplySpeech();
        returnToListening(message.isEmpty() ? QStringLiteral("Voice send failed") : message, QStringLiteral("voice_send_error"));
    } else if (type == QLatin1String("message_add")) {
        if (duplexEventText(event, "bubble_type") != QLatin1String("error"))
            return;
        const QString text = duplexEventText(event, "text").trimmed();
        stopReplySpeech();
        returnToListening(text.isEmpty() ? QStringLiteral("Agent error") : text, QStringLiteral("voice_agent_error"));
    } else if (type == QLatin1String("chunk")) {
        const QString text = duplexEventText(event, "text");
        if (text.isEmpty())
            return;
        m_voiceReplySSEReconnectAttempts = 0;
        if (!m_latencyFirstChunkMarked) {
            m_latencyFirstChunkMarked = true;
            markLatencyStage(QStringLiteral("first_chunk"));
        }
        m_voiceStreamBuffer += text;
        trySpeakEarlySentence(backend);
    } else if (type == QLatin1String("message_update")) {
        const QString text = duplexEventText(event, "text");
        m_voiceReplySSEReconnectAttempts = 0;
        if (text.isEmpty() || text == m_lastSpokenAssistantText)
            return;
        if (m_isMuted) {
            m_lastSpokenAssistantText = text;
            returnToListening(QStringLiteral("Answered (muted)"), QStringLiteral("muted_skip_tts"));
            return;
        }
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return;
        if (m_cachedTTSPrefs.value(QStringLiteral("tts_engine")).toString() == QLatin1String("chatterbox") && !m_chatterboxReady) {
            setStatusDetail(QStringLiteral("Chatterbox not ready \u2014 using fallback voice\u2026"));
            recordTransition(QStringLiteral("chatterbox_not_ready_fallback"));
        }
        handleFinalAgentReply(trimmed, backend);
    }
}

std::optional<QString> ChatDuplexSession::firstSpeakableSentence(const QString& text, int minimum)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < minimum)
        return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c != QLatin1Char('.') && c != QLatin1Char('!') && c != QLatin1Char('?'))
            continue;
        if (i + 1 < trimmed.size() && !trimmed.at(i + 1).isSpace())
            continue;
        const QString candidate = trimmed.left(i + 1).trimmed();
        if (candidate.size() >= minimum)
            return candidate;
    }
    return std::nullopt;
}

void ChatDuplexSession::trySpeakEarlySentence(BackendEndpoint* backend)
{
    if (m_isMuted || m_earlySpeakTriggered)
        return;
    if (preferredTTSEngine() == QLatin1String("chatterbox") && !m_chatterboxReady)
        return;
    const std::optional<QString> sentence = firstSpeakableSentence(m_voiceStreamBuffer, kEarlySentenceMinimum);
    if (!sentence)
        return;
    m_earlySpeakTriggered = true;
    m_earlySpokenPrefix = *sentence;
    m_earlySpeakPlaybackFinished = false;
    markLatencyStage(QStringLiteral("early_sentence"));
    speakAgentReply(*sentence, QString(), backend, QStringLiteral("early_sentence"), false, std::nullopt);
}

void ChatDuplexSession::handleFinalAgentReply(const QString& text, BackendEndpoint* backend)
{
    const QString reply = text.trimmed();
    if (reply.isEmpty() || reply == m_lastSpokenAssistantText)
        return;
    if (m_earlySpeakTriggered && !m_earlySpokenPrefix.isEmpty()) {
        const QString prefix = m_earlySpokenPrefix.trimmed();
        const auto onlyTheEarlySentence = [this, &reply] {
            m_lastSpokenAssistantText = reply;
            resetEarlySpeech();
            if (m_recognitionSuspendedForTTS && !isSpeechBusy())
                returnToListening(QStringLiteral("Listening"), QStringLiteral("early_final_matched"));
        };
        if (reply.compare(prefix, Qt::CaseInsensitive) == 0) {
            onlyTheEarlySentence();
            return;
        }
        if (!reply.startsWith(prefix, Qt::CaseInsensitive)) {
            // The agent revised its text: the whole reply is spoken from its start.
            stopReplySpeech();
            clearRemainderPrefetch();
            resetEarlySpeech();
        } else {
            const QString remainder = reply.mid(prefix.size()).trimmed();
            if (remainder.isEmpty()) {
                onlyTheEarlySentence();
                return;
            }
            if (isSpeechBusy()) {
                m_pendingVoiceRemainder = remainder;
                m_pendingVoiceFullReply = reply;
                m_recognitionSuspendedForTTS = true;
                if (m_sessionState != VoiceSessionState::speaking) {
                    setSessionState(VoiceSessionState::speaking);
                    setStatusDetail(QStringLiteral("Agent speaking\u2026"));
                }
                startRemainderPrefetch();
                return;
            }
            if (m_earlySpeakPlaybackFinished) {
                speakAgentReply(remainder, reply, backend, QStringLiteral("voice_remainder"), true,
                                takeRemainderPrefetch(remainder));
                return;
            }
            resetEarlySpeech();
        }
    }
    speakAgentReply(reply, reply, backend, QStringLiteral("agent_answering"), true, std::nullopt);
}

// ---- Speaking ---------------------------------------------------------------------------------

void ChatDuplexSession::speakAgentReply(const QString& text, const QString& fullReply, BackendEndpoint* backend,
                                        const QString& reason, bool marksSpoken,
                                        std::optional<TTSManager::PrefetchedVoiceChunk> prefetched)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (reason == QLatin1String("early_sentence")) {
        m_recognitionSuspendedForTTS = true;
        startThinkingWatchdog();
    } else if (reason == QLatin1String("voice_remainder")) {
        m_recognitionSuspendedForTTS = true;
        setSessionState(VoiceSessionState::speaking);
        if (m_statusDetail.isEmpty() || m_statusDetail == QLatin1String("Listening"))
            setStatusDetail(QStringLiteral("Agent speaking\u2026"));
        recordTransition(reason);
        if (!prefetched)
            startThinkingWatchdog();
    } else {
        beginThinking(QStringLiteral("Agent answering\u2026"), reason);
    }

    const quint64 generation = ++m_ttsSpeakGeneration;
    m_ttsSpeakTask.cancel();
    m_speakTaskHeld = false;
    TTSManager& tts = TTSManager::shared();
    if (!prefetched || tts.isSpeaking())
        tts.stopSpeaking(false);

    const QString engine = preferredTTSEngine();
    if (bargeInEnabled() && engine != QLatin1String("apple"))
        startBargeInWatch();
    else
        stopAudioCapture();

    TTSManager::SpeakOptions options;
    options.readAloud = false;
    if (!m_cachedTTSPrefs.isEmpty())
        options.preferences = m_cachedTTSPrefs;
    if (reason == QLatin1String("early_sentence")) {
        if (engine == QLatin1String("supertonic"))
            options.supertonicTotalSteps = 3;
    } else if (m_usesExternalChatEvents && engine == QLatin1String("chatterbox")) {
        options.singleChunk = true;
    } else if (m_usesExternalChatEvents) {
        options.packChunks = true;
        options.packMaxChars = kRemainderPieceChars;
    }
    options.prefetched = prefetched;

    m_speakTaskHeld = true;
    const BackendEndpointRef speakBackend(backend);
    m_ttsSpeakTask.start([this, trimmed, speakBackend, options, generation, fullReply, reason,
                          marksSpoken](CancelToken token) -> QCoro::Task<> {
        const bool result = co_await token.task(TTSManager::shared().speak(token, trimmed, speakBackend, options));
        finishAgentReplySpeech(result, generation, fullReply, reason, marksSpoken);
    });
}

void ChatDuplexSession::finishAgentReplySpeech(bool result, quint64 generation, const QString& fullReply,
                                               const QString& reason, bool marksSpoken)
{
    if (m_ttsSpeakGeneration != generation)
        return;
    m_speakTaskHeld = false;
    if (!m_isRunning)
        return;
    TTSManager& tts = TTSManager::shared();
    if (result) {
        if (marksSpoken && !fullReply.isEmpty()) {
            if (tts.lastVoiceSpeakCompletedFully) {
                m_lastSpokenAssistantText = fullReply;
                resetEarlySpeech();
            } else {
                qCCritical(lcChatDuplexSession) << "TTS stopped before the full reply finished; not marking spoken";
            }
        } else if (reason == QLatin1String("early_sentence")) {
            m_earlySpeakPlaybackFinished = true;
            if (flushPendingVoiceRemainder())
                return;
        }
        if (m_recognitionSuspendedForTTS && m_pendingVoiceRemainder.isEmpty() && !isSpeechBusy())
            returnToListening(QStringLiteral("Listening"), QStringLiteral("speak_task_complete"));
        return;
    }
    if (reason == QLatin1String("early_sentence")) {
        m_earlySpeakTriggered = false;
        m_earlySpokenPrefix.clear();
        m_earlySpeakPlaybackFinished = false;
        clearRemainderPrefetch();
        const QString pendingFull = m_pendingVoiceFullReply;
        m_pendingVoiceRemainder.clear();
        m_pendingVoiceFullReply.clear();
        if (!pendingFull.isEmpty() && m_voiceBackend) {
            speakAgentReply(pendingFull, pendingFull, m_voiceBackend, QStringLiteral("early_failed_full"), true,
                            std::nullopt);
            return;
        }
    }
    const QString engine = tts.lastVoiceTTSEngine.isEmpty() ? QStringLiteral("TTS") : tts.lastVoiceTTSEngine;
    const QString error = tts.lastVoiceTTSError.trimmed();
    returnToListening(error.isEmpty() ? QStringLiteral("Speech failed (") + engine
                                            + QStringLiteral("). Check Audio prefs or ~/.kavo/logs/chatterbox_worker.log.")
                                      : QStringLiteral("Speech failed (") + engine + QStringLiteral("): ") + error,
                      QStringLiteral("tts_failed"));
}

// ---- The remainder ----------------------------------------------------------------------------

void ChatDuplexSession::startRemainderPrefetch()
{
    const QString remainder = m_pendingVoiceRemainder.trimmed();
    if (!m_isRunning || m_isMuted || !m_usesExternalChatEvents || remainder.isEmpty()
        || !TTSManager::shared().isSpeaking() || !m_voiceBackend)
        return;
    if (m_remainderPrefetchForText == remainder && (m_remainderPrefetchTask.isRunning() || m_remainderPrefetchResult))
        return;
    clearRemainderPrefetch();
    const quint64 prefetchID = m_remainderPrefetchID;
    const quint64 lifecycle = m_lifecycleGeneration;
    const quint64 speakGeneration = m_ttsSpeakGeneration;
    m_remainderPrefetchForText = remainder;
    const bool wholeText = preferredTTSEngine() == QLatin1String("chatterbox");
    std::optional<QJsonObject> prefs;
    if (!m_cachedTTSPrefs.isEmpty())
        prefs = m_cachedTTSPrefs;
    const BackendEndpointRef backend(m_voiceBackend);
    m_remainderPrefetchTask.start([this, remainder, backend, prefs, wholeText, prefetchID, lifecycle,
                                   speakGeneration](CancelToken token) -> QCoro::Task<> {
        const std::optional<TTSManager::PrefetchedVoiceChunk> chunk = co_await token.task(
            TTSManager::shared().prefetchRemainderChunk(token, remainder, backend, prefs, kRemainderPieceChars, wholeText));
        if (m_remainderPrefetchID != prefetchID)
            co_return;
        if (m_lifecycleGeneration != lifecycle || m_ttsSpeakGeneration != speakGeneration
            || m_remainderPrefetchForText != remainder)
            co_return;
        if (chunk)
            m_remainderPrefetchResult = chunk;
        else
            qCInfo(lcChatDuplexSession) << "Remainder pack prefetch empty; cold remainder will synthesize";
    });
}

std::optional<TTSManager::PrefetchedVoiceChunk> ChatDuplexSession::takeRemainderPrefetch(const QString& remainder)
{
    const QString trimmed = remainder.trimmed();
    QString expected = trimmed;
    if (preferredTTSEngine() != QLatin1String("chatterbox")) {
        const QStringList pieces = TTSManager::packSentences(trimmed, kRemainderPieceChars, 6);
        expected = pieces.isEmpty() ? QString() : pieces.first();
    }
    std::optional<TTSManager::PrefetchedVoiceChunk> result;
    if (!trimmed.isEmpty() && trimmed == m_remainderPrefetchForText && m_remainderPrefetchResult
        && !m_remainderPrefetchResult->data.isEmpty() && !expected.isEmpty()
        && m_remainderPrefetchResult->packText == expected)
        result = m_remainderPrefetchResult;
    clearRemainderPrefetch();
    return result;
}

bool ChatDuplexSession::flushPendingVoiceRemainder()
{
    if (m_pendingVoiceRemainder.isEmpty())
        return false;
    if (!m_voiceBackend) {
        qCCritical(lcChatDuplexSession) << "Remainder flush with no backend; dropping pending voice remainder";
        m_pendingVoiceRemainder.clear();
        m_pendingVoiceFullReply.clear();
        clearRemainderPrefetch();
        return false;
    }
    const QString remainder = m_pendingVoiceRemainder;
    const QString fullReply = m_pendingVoiceFullReply;
    m_pendingVoiceRemainder.clear();
    m_pendingVoiceFullReply.clear();
    m_recognitionSuspendedForTTS = true;
    if (m_sessionState != VoiceSessionState::speaking)
        setSessionState(VoiceSessionState::speaking);
    if (m_statusDetail.isEmpty() || m_statusDetail == QLatin1String("Listening"))
        setStatusDetail(QStringLiteral("Agent speaking\u2026"));
    const std::optional<TTSManager::PrefetchedVoiceChunk> prefetched = takeRemainderPrefetch(remainder);
    speakAgentReply(remainder, fullReply.isEmpty() ? remainder : fullReply, m_voiceBackend,
                    QStringLiteral("voice_remainder"), true, prefetched);
    return true;
}

void ChatDuplexSession::clearRemainderPrefetch()
{
    ++m_remainderPrefetchID;
    m_remainderPrefetchTask.cancel();
    m_remainderPrefetchResult.reset();
    m_remainderPrefetchForText.clear();
}

void ChatDuplexSession::resetEarlySpeech()
{
    m_voiceStreamBuffer.clear();
    m_earlySpokenPrefix.clear();
    m_pendingVoiceRemainder.clear();
    m_pendingVoiceFullReply.clear();
    m_earlySpeakTriggered = false;
    m_earlySpeakPlaybackFinished = false;
    clearRemainderPrefetch();
}

// ---- Latency and mute -------------------------------------------------------------------------

void ChatDuplexSession::startLatency(const QString& name)
{
    m_latencyAnchor = duplexNowSeconds();
    m_latencyStages = {qMakePair(name, qint64(0))};
    m_latencyFirstChunkMarked = false;
}

void ChatDuplexSession::markLatencyStage(const QString& name)
{
    const double now = duplexNowSeconds();
    if (!m_latencyAnchor)
        m_latencyAnchor = now;
    const qint64 ms = std::max<qint64>(0, qint64((now - *m_latencyAnchor) * 1000.0));
    m_latencyStages.append(qMakePair(name, ms));
    while (m_latencyStages.size() > 16)
        m_latencyStages.removeFirst();
}

void ChatDuplexSession::setMuted(bool muted)
{
    if (m_isMuted != muted) {
        m_isMuted = muted;
        emit detailsChanged();
    }
    if (!muted)
        return;
    ++m_ttsSpeakGeneration;
    m_ttsSpeakTask.cancel();
    m_speakTaskHeld = false;
    clearRemainderPrefetch();
    TTSManager::shared().stopSpeaking(false);
    if (m_isRunning)
        returnToListening(QStringLiteral("Muted"), QStringLiteral("muted"));
}
