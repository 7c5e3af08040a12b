// Speak requests, the chunk player, the robot path and the stop.
#include "voice/TTSManager.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/AudioClipPlayer.h"
#include "platform/JsonMembers.h"
#include "platform/Log.h"
#include "platform/SystemVoice.h"
#include "platform/WavAudio.h"
#include "voice/SpeechWait.h"
#include "voice/VoicePreferenceValues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

KAVO_LOGGING_CATEGORY(lcTTSManager, "TTSManager")

namespace {

void deleteClipPlayerLater(AudioClipPlayer* player)
{
    if (player)
        player->deleteLater();
}

void deleteSystemVoiceLater(SystemVoice* voice)
{
    if (voice)
        voice->deleteLater();
}

} // namespace

TTSManager& TTSManager::shared()
{
    static QPointer<TTSManager> instance;
    if (!instance)
        instance = new TTSManager(qApp);
    return *instance;
}

TTSManager::TTSManager(QObject* parent)
    : QObject(parent), m_ttsPlayer(nullptr, &deleteClipPlayerLater), m_ttsSynthesizer(nullptr, &deleteSystemVoiceLater)
{
    m_session = makeLoopbackSession(this);
}

TTSManager::~TTSManager() = default;

void TTSManager::installChatReadAloud()
{
    ChatViewModel::FinishedReplySpeech& speech = ChatViewModel::finishedReplySpeech();
    speech.isOwnedByDuplexSession = [] { return !TTSManager::shared().chatDuplexSessionOwners.isEmpty(); };
    speech.speakAgentReply = [](const QString& text, BackendEndpoint* backend) {
        TTSManager::shared().speakAgentReply(text, backend);
    };
}

void TTSManager::speakAgentReply(const QString& text, BackendEndpoint* backend)
{
    const BackendEndpointRef target(backend);
    m_readAloudTask.start([this, text, target](CancelToken token) -> QCoro::Task<> {
        SpeakOptions options;
        options.readAloud = true;
        co_await token.task(speak(token, text, target, options));
    });
}

// ---- State ----------------------------------------------------------------------------------

bool TTSManager::isSpeaking() const
{
    return m_chunkedSpeakActive || m_robotPlaybackActive || (m_ttsPlayer && m_ttsPlayer->isPlaying())
        || (m_ttsSynthesizer && m_ttsSynthesizer->isSpeaking());
}

quint64 TTSManager::nextRobotCommand()
{
    const qint64 now = std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch());
    m_reachyMediaCmd = std::max(m_reachyMediaCmd + 1, quint64(now));
    return m_reachyMediaCmd;
}

void TTSManager::stopSpeaking(bool notify)
{
    ++m_playbackGeneration;
    m_robotPlaybackActive = false;
    m_chunkedSpeakActive = false;
    m_suppressPlaybackInactiveNotify = !notify;
    if (m_robotStopURL) {
        const quint64 command = nextRobotCommand();
        const QUrl url = *m_robotStopURL;
        const QString authToken = m_robotAuthToken;
        std::shared_ptr<SpeechWait> done = SpeechWait::make();
        m_pendingRobotStop = done;
        m_robotStopTask.start([this, url, authToken, command, done](CancelToken token) -> QCoro::Task<> {
            co_await token.task(sendRobotStop(token, url, authToken, command));
            done->resolve(true);
        });
    } else {
        m_pendingRobotStop.reset();
    }
    for (std::shared_ptr<SpeechWait>* field : {&m_appleSpeakStart, &m_appleSpeakFinish, &m_wavFinish}) {
        if (std::shared_ptr<SpeechWait> wait = std::exchange(*field, nullptr))
            wait->resolve(false);
    }
    dropPlayer();
    m_ttsPlayerGeneration = 0;
    if (m_ttsSynthesizer) {
        SystemVoice* synthesizer = m_ttsSynthesizer.get();
        synthesizer->disconnect(this);
        synthesizer->stopImmediately();
        dropSynthesizer();
    }
    if (notify)
        postPlaybackState(false, QStringLiteral("manual_stop"), m_playbackGeneration);
}

// ---- Speak request --------------------------------------------------------------------------

QCoro::Task<bool> TTSManager::speak(CancelToken token, QString text, BackendEndpointRef backend,
                                    SpeakOptions options)
{
    const std::optional<QUrl> baseURL = baseURLOf(backend.data());
    if (!baseURL)
        co_return false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return false;

    if (!options.prefetched || isSpeaking()) {
        stopSpeaking(false);
    } else {
        ++m_playbackGeneration;
        m_suppressPlaybackInactiveNotify = false;
        m_chunkedSpeakActive = false;
    }
    const quint64 generation = m_playbackGeneration;
    if (std::shared_ptr<SpeechWait> robotStop = m_pendingRobotStop; robotStop && !robotStop->isDone())
        co_await SpeechWait::await(token, robotStop);

    lastVoiceTTSError.clear();
    lastVoiceSpeakCompletedFully = false;
    token.throwIfCancelled();

    QJsonObject prefs;
    if (options.preferences && !options.preferences->isEmpty()) {
        prefs = *options.preferences;
    } else {
        BackendRequest request;
        request.url = *backendURL(QStringLiteral("preferences"), baseURL);
        request.origin = *baseURL;
        request.authToken = backend ? endpointAuthToken(backend) : QString();
        const QPointer<QNetworkAccessManager> session(m_session);
        const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
        // A failed read never stands in for the preferences.
        std::optional<QJsonObject> fetched;
        if (reply.isSuccess() && reply.data)
            fetched = jsonObjectOf(*reply.data);
        if (!fetched) {
            if (options.readAloud) {
                qCCritical(lcTTSManager) << "TTS prefs fetch failed; skipping speak";
                lastVoiceTTSEngine = QStringLiteral("none");
                co_return false;
            }
            qCCritical(lcTTSManager) << "TTS prefs fetch failed; falling back to Apple TTS for voice";
            lastVoiceTTSEngine = QStringLiteral("apple");
            token.throwIfCancelled();
            const bool spoke = co_await token.task(speakWithAppleTTS(token, trimmed, QString(), true));
            if (spoke)
                lastVoiceSpeakCompletedFully = true;
            co_return spoke;
        }
        prefs = *fetched;
    }
    if (options.supertonicTotalSteps)
        prefs.insert(QStringLiteral("supertonic_total_steps"), std::clamp(*options.supertonicTotalSteps, 2, 15));
    token.throwIfCancelled();

    if (options.readAloud && !voiceFlag(prefs, QStringLiteral("speak_agent_replies"), false))
        co_return false;
    QString engine = chooseEngine(prefs);
    bool routeToRobot = false;
    if (options.readAloud) {
        const QString authToken = backend ? endpointAuthToken(backend) : QString();
        routeToRobot = co_await token.task(fetchRobotRouting(token, *baseURL, authToken));
    }
    if (!isCurrent(generation))
        co_return false;
    if (options.readAloud && routeToRobot) {
        m_robotStopURL = backendURL(QStringLiteral("tts/reachy/stop"), baseURL);
        m_robotAuthToken = backend ? endpointAuthToken(backend) : QString();
        if (engine == QLatin1String("apple"))
            engine = QStringLiteral("mlx_audio");
    } else {
        m_robotStopURL.reset();
        m_robotAuthToken.clear();
    }
    lastVoiceTTSEngine = engine;

    const QString chatterboxVoice = stringMember(prefs, QStringLiteral("chatterbox_voice"));
    const bool chatterboxUnset = engine == QLatin1String("chatterbox") && chatterboxVoice.isEmpty();
    if (chatterboxUnset && options.readAloud) {
        qCCritical(lcTTSManager) << "Chatterbox voice unset; skipping speak";
        lastVoiceTTSEngine = QStringLiteral("none");
        co_return false;
    }
    if (engine == QLatin1String("apple") || chatterboxUnset) {
        if (chatterboxUnset)
            qCCritical(lcTTSManager) << "Chatterbox voice unset; falling back to Apple TTS for voice";
        token.throwIfCancelled();
        lastVoiceTTSEngine = QStringLiteral("apple");
        const QString voice = stringMember(prefs, QStringLiteral("tts_voice_identifier"));
        const bool spoke = co_await token.task(speakWithAppleTTS(token, trimmed, voice, !options.readAloud));
        if (spoke)
            lastVoiceSpeakCompletedFully = true;
        co_return spoke;
    }

    QStringList chunks;
    if (options.singleChunk)
        chunks = {trimmed};
    else if (options.packChunks)
        chunks = packSentences(trimmed, options.packMaxChars.value_or(220), 6);
    else
        chunks = splitSentences(trimmed, 8);
    if (chunks.isEmpty())
        chunks = {trimmed};
    const QString authToken = backend ? endpointAuthToken(backend) : QString();
    const bool robot = options.readAloud && routeToRobot;
    co_return co_await token.task(
        speakChunks(token, chunks, engine, prefs, *baseURL, authToken, generation, robot, options.readAloud, options.prefetched));
}

// ---- Synthesis ------------------------------------------------------------------------------

QCoro::Task<TTSManager::SynthesisResult> TTSManager::postSynthesis(CancelToken token, QJsonObject body, QUrl baseURL,
                                                                   QString authToken, std::chrono::milliseconds timeout)
{
    BackendRequest request;
    request.method = "POST";
    request.url = *backendURL(QStringLiteral("tts/synthesize"), baseURL);
    request.origin = baseURL;
    request.authToken = authToken;
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = timeout;
    const QPointer<QNetworkAccessManager> session(m_session);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    SynthesisResult result;
    if (!reply.status)
        co_return result;
    result.status = *reply.status;
    result.data = reply.data.value_or(QByteArray());
    co_return result;
}

QCoro::Task<TTSManager::SynthesisResult> TTSManager::synthesizeWAV(CancelToken token, QString text, QString engine,
                                                                   QJsonObject prefs, QUrl baseURL, QString authToken,
                                                                   quint64 generation, bool forRobot, bool isChunk)
{
    SynthesisResult none;
    none.engine = engine;
    const std::optional<QJsonObject> body = synthesizeRequestBody(engine, text, prefs);
    if (!body || token.isCancelled())
        co_return none;
    SynthesisResult first = co_await token.task(postSynthesis(token, *body, baseURL, authToken, synthesisTimeout(engine, isChunk)));
    first.engine = engine;
    if (!isCurrent(generation))
        co_return none;
    if (first.isAudio())
        co_return first;
    if (engine == QLatin1String("mlx_audio") && forRobot && first.status == 503) {
        const std::optional<QJsonObject> fallbackBody = synthesizeRequestBody(QStringLiteral("supertonic"), text, prefs);
        SynthesisResult second = co_await token.task(
            postSynthesis(token, *fallbackBody, baseURL, authToken, synthesisTimeout(QStringLiteral("supertonic"), isChunk)));
        if (!isCurrent(generation))
            co_return none;
        second.engine = second.isAudio() ? QStringLiteral("supertonic") : engine;
        co_return second;
    }
    co_return first;
}

// ---- The chunk player -----------------------------------------------------------------------

QCoro::Task<bool> TTSManager::appleFallback(CancelToken token, QStringList chunks, QJsonObject prefs)
{
    lastVoiceTTSEngine = QStringLiteral("apple");
    const QString voice = stringMember(prefs, QStringLiteral("tts_voice_identifier"));
    const bool spoke = co_await token.task(speakWithAppleTTS(token, chunks.join(QLatin1Char(' ')), voice, true));
    if (spoke)
        lastVoiceSpeakCompletedFully = true;
    co_return spoke;
}

QCoro::Task<bool> TTSManager::speakChunks(CancelToken token, QStringList chunks, QString engine, QJsonObject prefs,
                                          QUrl baseURL, QString authToken, quint64 generation, bool routeToRobot,
                                          bool readAloud, std::optional<PrefetchedVoiceChunk> prefetched)
{
    // Every exit leaves the multi-chunk flags as they were found only when a newer speak owns them.
    struct ChunkFlagsReset
    {
        QPointer<TTSManager> manager;
        quint64 generation;
        ~ChunkFlagsReset()
        {
            if (manager && manager->isCurrent(generation)) {
                manager->m_suppressPlaybackInactiveNotify = false;
                manager->m_chunkedSpeakActive = false;
            }
        }
    };
    const bool multi = chunks.size() >= 2;
    if (multi)
        m_suppressPlaybackInactiveNotify = true;
    m_chunkedSpeakActive = false;
    const ChunkFlagsReset reset{QPointer<TTSManager>(this), generation};
    if (chunks.isEmpty())
        co_return false;
    token.throwIfCancelled();
    if (!isCurrent(generation))
        co_return false;

    const qsizetype lastIndex = chunks.size() - 1;
    bool chunkPlayed = false;
    std::optional<SynthesisResult> pending;
    std::optional<SynthesisResult> firstResult;
    if (prefetched && prefetched->packText == chunks.first() && !prefetched->data.isEmpty()
        && prefetched->data.size() <= kMaxWAVBytes) {
        SynthesisResult ready;
        ready.data = prefetched->data;
        ready.status = 200;
        ready.engine = prefetched->engine;
        firstResult = ready;
    }

    for (qsizetype index = 0; index <= lastIndex; ++index) {
        SynthesisResult result;
        if (index == 0 && firstResult) {
            result = *firstResult;
        } else if (pending) {
            result = *pending;
            pending.reset();
        } else {
            result = co_await token.task(
                synthesizeWAV(token, chunks[index], engine, prefs, baseURL, authToken, generation, routeToRobot, multi));
        }
        if (!isCurrent(generation))
            co_return chunkPlayed;

        if (!result.isAudio()) {
            if (chunkPlayed) {
                postPlaybackState(false, QStringLiteral("wav_chunk_synth_failed"), generation);
                co_return true;
            }
            lastVoiceTTSError = synthesizeErrorText(result.data);
            qCCritical(lcTTSManager).noquote()
                << QStringLiteral("TTS synthesize failed status=%1 bytes=%2 engine=%3 err=%4")
                       .arg(result.status)
                       .arg(result.data.size())
                       .arg(Log::privateValue(result.engine), lastVoiceTTSError);
            if (routeToRobot) {
                qCCritical(lcTTSManager) << "Robot TTS synthesis failed; skipping the computer's speakers";
                lastVoiceTTSEngine = QStringLiteral("none");
                co_return false;
            }
            if (!readAloud || (engine == QLatin1String("mlx_audio") && result.status == 503)) {
                qCCritical(lcTTSManager) << "Falling back to Apple TTS for voice after synthesize failure";
                co_return co_await token.task(appleFallback(token, chunks, prefs));
            }
            lastVoiceTTSEngine = QStringLiteral("none");
            co_return false;
        }

        lastVoiceTTSEngine = result.engine;
        if (!chunkPlayed && multi)
            m_chunkedSpeakActive = true;
        // The next chunk is synthesised while this one plays.
        std::shared_ptr<OwnedTask> nextTask;
        std::shared_ptr<std::optional<SynthesisResult>> nextResult;
        std::shared_ptr<SpeechWait> nextDone;
        if (index < lastIndex && isCurrent(generation)) {
            nextTask = std::make_shared<OwnedTask>();
            nextResult = std::make_shared<std::optional<SynthesisResult>>();
            nextDone = SpeechWait::make();
            const QString nextText = chunks[index + 1];
            nextTask->start([this, nextText, engine, prefs, baseURL, authToken, generation, routeToRobot, multi,
                             nextResult, nextDone](CancelToken nextToken) -> QCoro::Task<> {
                *nextResult = co_await nextToken.task(
                    synthesizeWAV(nextToken, nextText, engine, prefs, baseURL, authToken, generation, routeToRobot, multi));
                nextDone->resolve(true);
            });
        }
        const bool isLast = index == lastIndex;
        bool played = false;
        bool onRobot = false;
        if (routeToRobot) {
            onRobot = co_await token.task(playOnRobot(token, result.data, baseURL, authToken, generation, isLast));
            if (!onRobot) {
                if (!isCurrent(generation))
                    co_return chunkPlayed;
                qCCritical(lcTTSManager) << "Reachy playback unavailable; using the computer's speakers";
            }
        }
        if (!onRobot)
            played = co_await token.task(playWAVAwaitingFinish(token, result.data, generation, !chunkPlayed, isLast));

        if (nextTask) {
            if (!isCurrent(generation)) {
                nextTask->cancel();
            } else {
                co_await SpeechWait::await(token, nextDone);
                if (isCurrent(generation) && *nextResult)
                    pending = **nextResult;
            }
        }
        if (onRobot) {
            if (isLast)
                co_return true;
        } else if (played) {
            if (isLast) {
                if (isCurrent(generation))
                    lastVoiceSpeakCompletedFully = true;
                co_return true;
            }
        } else if (chunkPlayed) {
            if (isCurrent(generation))
                postPlaybackState(false, QStringLiteral("wav_chunk_play_failed"), generation);
            co_return true;
        } else {
            if (!isCurrent(generation))
                co_return false;
            if (!readAloud) {
                qCCritical(lcTTSManager) << "WAV playback failed; falling back to Apple TTS for voice";
                co_return co_await token.task(appleFallback(token, chunks, prefs));
            }
            co_return false;
        }
        chunkPlayed = true;
        if (!isCurrent(generation))
            co_return true;
    }
    co_return chunkPlayed;
}

// ---- The robot ------------------------------------------------------------------------------

QCoro::Task<bool> TTSManager::fetchRobotRouting(CancelToken token, QUrl baseURL, QString authToken)
{
    BackendRequest request;
    request.url = *backendURL(QStringLiteral("tts/reachy/status"), baseURL);
    request.origin = baseURL;
    request.authToken = authToken;
    const QPointer<QNetworkAccessManager> session(m_session);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.isOK() || !reply.data)
        co_return false;
    const std::optional<QJsonObject> body = jsonObjectOf(*reply.data);
    if (!body)
        co_return false;
    const QJsonValue routed = body->value(QStringLiteral("route_tts_to_robot"));
    co_return routed.isBool() && routed.toBool();
}

QCoro::Task<bool> TTSManager::playOnRobot(CancelToken token, QByteArray data, QUrl baseURL, QString authToken,
                                          quint64 generation, bool isLastChunk)
{
    const quint64 command = nextRobotCommand();
    BackendRequest request;
    request.method = "POST";
    request.url = *backendURL(QStringLiteral("tts/reachy/play"), baseURL);
    request.origin = baseURL;
    request.authToken = authToken;
    request.rawBody = data;
    request.rawBodyContentType = QByteArrayLiteral("audio/wav");
    request.extraHeaders = {{QByteArrayLiteral("X-Kavo-TTS-Source"), QByteArrayLiteral("speak_replies")},
                            {QByteArrayLiteral("X-Kavo-Reachy-Cmd"), QByteArray::number(command)}};
    request.timeout = std::chrono::seconds(45);
    const QPointer<QNetworkAccessManager> session(m_session);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!isCurrent(generation) || !reply.isOK() || !reply.data)
        co_return false;
    const std::optional<QJsonObject> body = jsonObjectOf(*reply.data);
    if (!body || body->value(QStringLiteral("played")).toString() != QLatin1String("robot"))
        co_return false;
    m_robotPlaybackActive = true;
    postPlaybackState(true, QStringLiteral("reachy_play_started"));
    const QJsonValue reported = body->value(QStringLiteral("duration_sec"));
    double seconds = reported.isDouble() ? reported.toDouble() : 0.0;
    if (const std::optional<WavAudio> clip = WavAudio::parse(data, kMaxWAVBytes))
        seconds = std::max(seconds, clip->durationSeconds());
    seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.25, std::max(0.25, robotMaxPlaySeconds)) : 0.25;
    if (!token.isCancelled()) {
        std::shared_ptr<SpeechWait> elapsed = SpeechWait::make();
        QTimer::singleShot(int(seconds * 1000), elapsed.get(), [elapsed] { elapsed->resolve(true); });
        try {
            co_await SpeechWait::await(token, elapsed);
        } catch (const TaskCancelled&) {
            // A cancelled sleep counts as elapsed.
        }
    }
    if (isCurrent(generation)) {
        m_robotPlaybackActive = false;
        if (isLastChunk)
            postPlaybackState(false, QStringLiteral("reachy_play_finished"));
    }
    co_return true;
}

QCoro::Task<> TTSManager::sendRobotStop(CancelToken token, QUrl stopURL, QString authToken, quint64 command)
{
    BackendRequest request;
    request.method = "POST";
    request.url = stopURL;
    request.origin = stopURL.adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
    request.authToken = authToken;
    request.extraHeaders = {{QByteArrayLiteral("X-Kavo-Reachy-Cmd"), QByteArray::number(command)}};
    const QPointer<QNetworkAccessManager> session(m_session);
    co_await token.task(sendBackendRequest(token, session, request));
}
