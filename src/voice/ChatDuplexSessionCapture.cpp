// The voice session's listening half: microphone capture, on-device recognition, merging the
// recogniser's segments, playback-driven suspension and the echo-cancelled barge-in watch. The
// microphone runs on its own thread (VoiceCaptureThread, DuplexCaptureTap); its results come
// back here queued.
#include "voice/ChatDuplexSession.h"

#include "platform/Log.h"
#include "platform/SpeechRecognizer.h"
#include "voice/VoiceCaptureThread.h"
#include "voice/VoiceEchoPipeline.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcChatDuplexSession)

bool ChatDuplexSession::isCaptureRunning() const
{
    return m_capture && m_capture->isRunning();
}

void ChatDuplexSession::startMicrophoneEngine()
{
    stopAudioCapture();
    startRecognitionTask();
    m_bargeTap = false;
    if (const std::optional<QString> failure = m_capture->start()) {
        const QString text = QStringLiteral("Microphone engine failed to start: ") + *failure;
        setStatusDetail(text);
        recordTransition(QStringLiteral("mic_engine_failed"));
        stop();
        setSessionState(VoiceSessionState::error);
        setStatusDetail(text);
    }
}

void ChatDuplexSession::stopAudioCapture()
{
    m_forcedFinalizeTask.cancel();
    if (m_capture)
        m_capture->stop();
    m_bargeTap = false;
    m_recognitionRequest = false;
    if (m_recognitionTask && m_speechRecognizer)
        m_speechRecognizer->cancel();
    m_recognitionTask = false;
}

SpeechRecognizer* ChatDuplexSession::ensureRecognizer()
{
    // Made on first use: a chat screen that never goes hands-free keeps no recogniser thread.
    if (!m_speechRecognizer) {
        m_speechRecognizer = SpeechRecognizer::makeForCurrentLocale();
        if (m_speechRecognizer) {
            connect(m_speechRecognizer.get(), &SpeechRecognizer::result, this,
                    [this](const QString& text, bool isFinal) { handleRecognitionResult(text.trimmed(), isFinal); },
                    Qt::QueuedConnection);
            connect(m_speechRecognizer.get(), &SpeechRecognizer::failed, this,
                    &ChatDuplexSession::handleRecognitionError, Qt::QueuedConnection);
        }
    }
    return m_speechRecognizer.get();
}

void ChatDuplexSession::startRecognitionTask()
{
    ensureRecognizer();
    // Recognition always runs on this computer, so the on-device preference changes nothing here.
    m_recognitionRequest = true;
    m_recognitionTask = m_speechRecognizer != nullptr;
    if (m_speechRecognizer)
        m_speechRecognizer->startUtterance();
}

// Results of the capture thread, queued: a buffer of an earlier capture run is stale.
void ChatDuplexSession::handleHeardBuffer(const QVector<float>& samples, double sampleRate, double level, quint64 run)
{
    if (!m_capture || !m_capture->isRunning() || run != m_capture->run())
        return;
    if (!m_bargeTap && m_recognitionRequest && m_recognitionTask && m_speechRecognizer)
        m_speechRecognizer->appendAudio(samples, sampleRate);
    setLevel(level);
}

void ChatDuplexSession::handleEchoChecked(double level, bool bargeIn, quint64 run)
{
    if (!m_capture || !m_capture->isRunning() || run != m_capture->run())
        return;
    setLevel(level);
    if (bargeIn)
        triggerBargeIn();
}

QString ChatDuplexSession::mergeTranscriptSegments(const QString& committedText, const QString& segmentText)
{
    const QString committed = committedText.trimmed();
    const QString segment = segmentText.trimmed();
    if (committed.isEmpty())
        return segment;
    if (segment.isEmpty())
        return committed;
    if (committed.startsWith(segment) || segment.startsWith(committed))
        return segment.size() >= committed.size() ? segment : committed;
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList committedWords = committed.split(whitespace, Qt::SkipEmptyParts);
    const QStringList segmentWords = segment.split(whitespace, Qt::SkipEmptyParts);
    if (committedWords.isEmpty() || segmentWords.isEmpty())
        return committed + QLatin1Char(' ') + segment;
    const auto normalised = [](const QString& word) {
        QString lower = word.toLower();
        qsizetype start = 0;
        qsizetype end = lower.size();
        while (start < end && lower.at(start).isPunct())
            ++start;
        while (end > start && lower.at(end - 1).isPunct())
            --end;
        return lower.mid(start, end - start).remove(QLatin1Char('\''));
    };
    qsizetype leading = 0;
    while (leading < committedWords.size() && leading < segmentWords.size()
           && normalised(committedWords.at(leading)) == normalised(segmentWords.at(leading)))
        ++leading;
    if (leading > 1)
        return segmentWords.size() >= committedWords.size() ? segment : committed;
    const qsizetype limit = std::min(committedWords.size(), segmentWords.size());
    for (qsizetype k = limit; k >= 1; --k) {
        bool matches = true;
        for (qsizetype i = 0; i < k && matches; ++i)
            matches = normalised(committedWords.at(committedWords.size() - k + i)) == normalised(segmentWords.at(i));
        if (matches)
            return (committedWords + segmentWords.mid(k)).join(QLatin1Char(' '));
    }
    return committed + QLatin1Char(' ') + segment;
}

void ChatDuplexSession::recycleSpeechSegment()
{
    if (!m_isRunning || m_sessionState != VoiceSessionState::listening || m_recognitionSuspendedForTTS
        || m_awaitingServerFinal || TTSManager::shared().isSpeaking())
        return;
    m_recognitionRequest = false;
    if (m_recognitionTask && m_speechRecognizer)
        m_speechRecognizer->cancel();
    m_recognitionTask = false;
    startRecognitionTask();
    recordTransition(QStringLiteral("speech_segment_recycle"));
}

void ChatDuplexSession::handleRecognitionError(const QString& domain, int code, const QString& description)
{
    if (!m_isRunning || m_recognitionSuspendedForTTS)
        return;
    if (isBenignRecognitionError(domain, code))
        return;
    if (isDictationDisabledError(domain, code, description)) {
        failWithSetupAlert(dictationSetupText(), QStringLiteral("speech_dictation_disabled"));
        return;
    }
    // The failed recognition is dropped, so returning to listening starts a fresh one at once.
    m_recognitionRequest = false;
    if (m_recognitionTask && m_speechRecognizer)
        m_speechRecognizer->cancel();
    m_recognitionTask = false;
    returnToListening(QStringLiteral("Speech recognition degraded: ") + description,
                      QStringLiteral("speech_recognition_degraded"));
}

void ChatDuplexSession::handlePlaybackStateChanged(bool active, std::optional<quint64> generation)
{
    TTSManager& tts = TTSManager::shared();
    if (generation && *generation != tts.playbackGeneration())
        return;
    if (!active) {
        if (m_bargeInWatchActive) {
            m_bargeInWatchActive = false;
            VoiceEchoPipeline::shared().disarm();
        }
        if (!m_recognitionSuspendedForTTS)
            return;
        if (flushPendingVoiceRemainder())
            return;
        if (isSpeechBusy())
            return;
        m_recognitionSuspendedForTTS = false;
        if (!m_isRunning)
            return;
        startMicrophoneEngine();
        if (!m_isRunning)
            return;
        setSessionState(VoiceSessionState::listening);
        setStatusDetail(QStringLiteral("Listening"));
        recordTransition(QStringLiteral("listening_tts_end"));
        return;
    }

    m_thinkingWatchdogTask.cancel();
    m_recognitionSuspendedForTTS = true;
    const QString engine = tts.lastVoiceTTSEngine;
    const bool wavEngine = engine != QLatin1String("apple") && engine != QLatin1String("none");
    if (bargeInEnabled() && wavEngine) {
        if (!m_bargeInWatchActive)
            startBargeInWatch();
    } else {
        if (bargeInEnabled() && m_bargeInWatchActive) {
            m_bargeInWatchActive = false;
            VoiceEchoPipeline::shared().disarm();
        }
        if (isCaptureRunning() || m_recognitionTask || m_recognitionRequest)
            stopAudioCapture();
    }
    setSessionState(VoiceSessionState::speaking);
    setStatusDetail(m_bargeInWatchActive && wavEngine ? QStringLiteral("Agent speaking\u2026 (say something to interrupt)")
                                                      : QStringLiteral("Agent speaking\u2026"));
    recordTransition(QStringLiteral("speaking_tts"));
    markLatencyStage(QStringLiteral("playback_active"));
    startRemainderPrefetch();
}

void ChatDuplexSession::startBargeInWatch()
{
    if (!m_isRunning)
        return;
    if (isCaptureRunning()) {
        m_recognitionRequest = false;
        if (m_recognitionTask && m_speechRecognizer)
            m_speechRecognizer->cancel();
        m_recognitionTask = false;
        m_bargeTap = true;
    } else if (!startBargeMicEngine()) {
        return;
    }
    const double rate = m_capture->sampleRate();
    if (!VoiceEchoPipeline::shared().arm(rate)) {
        qCCritical(lcChatDuplexSession).noquote()
            << QStringLiteral("Voice AEC arm failed sampleRate=%1; falling back to half-duplex").arg(rate, 0, 'f', 6);
        stopAudioCapture();
        return;
    }
    m_bargeInWatchActive = true;
}

bool ChatDuplexSession::startBargeMicEngine()
{
    m_recognitionRequest = false;
    m_recognitionTask = false;
    m_bargeTap = true;
    if (const std::optional<QString> failure = m_capture->start()) {
        qCCritical(lcChatDuplexSession).noquote() << "Barge mic engine failed:" << *failure;
        m_bargeTap = false;
        return false;
    }
    return true;
}

void ChatDuplexSession::triggerBargeIn()
{
    if (!m_isRunning || !m_bargeInWatchActive)
        return;
    recordTransition(QStringLiteral("barge_in_aec"));
    m_bargeInWatchActive = false;
    VoiceEchoPipeline::shared().disarm();
    interrupt();
}
