// WAV playback, the system voice and the playback-state notification.
#include "voice/TTSManager.h"

#include "app/KavoNotifications.h"
#include "platform/AudioClipPlayer.h"
#include "platform/Notifications.h"
#include "platform/SystemVoice.h"
#include "platform/WavAudio.h"
#include "voice/SpeechWait.h"
#include "voice/VoiceEchoPipeline.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

void TTSManager::postPlaybackState(bool active, const QString& source, std::optional<quint64> generation)
{
    const quint64 stamp = generation.value_or(m_playbackGeneration);
    Notifications::post(KavoNotification::ttsPlaybackStateChanged,
                        QVariantMap{{QStringLiteral("active"), active},
                                    {QStringLiteral("source"), source},
                                    {QStringLiteral("generation"), stamp}});
    emit playbackStateChanged(active, source, stamp);
}

QCoro::Task<bool> TTSManager::playWAVAwaitingFinish(CancelToken token, QByteArray data, quint64 generation,
                                                    bool publishStart, bool publishEnd)
{
    // Parsing (with its bounds checks and the size cap) stays off the GUI thread.
    QFuture<std::optional<WavAudio>> parsing = QtConcurrent::run([data] { return WavAudio::parse(data, kMaxWAVBytes); });
    const std::optional<WavAudio> clip = co_await token.future(parsing);
    if (!isCurrent(generation))
        co_return false;
    if (!clip) {
        if (publishEnd && isCurrent(generation))
            postPlaybackState(false, QStringLiteral("wav_play_failed"), generation);
        co_return false;
    }
    dropPlayer();
    m_ttsPlayer.reset(AudioClipPlayer::make().release());
    AudioClipPlayer* player = m_ttsPlayer.get();
    m_ttsPlayerGeneration = generation;
    connect(player, &AudioClipPlayer::finished, this, [this, player](bool ok) { handlePlayerEnd(player, ok, "wav_finished"); });
    connect(player, &AudioClipPlayer::decodeError, this, [this, player] { handlePlayerEnd(player, false, "wav_decode_error"); });

    const double duration = clip->durationSeconds();
    const double deadlineSeconds = std::isfinite(duration) ? std::max(duration + 2.0, 2.0) : 2.0;

    std::shared_ptr<SpeechWait> finish = SpeechWait::make();
    m_wavFinish = finish;
    // Where the microphone (on its own thread) is as the reply starts: its echo reference goes there.
    const std::optional<qint64> heardAtStart = VoiceEchoPipeline::shared().heardPosition();
    if (!player->play(*clip)) {
        if (m_wavFinish == finish)
            m_wavFinish.reset();
        dropPlayer();
        m_ttsPlayerGeneration = 0;
        if (publishEnd && isCurrent(generation))
            postPlaybackState(false, QStringLiteral("wav_play_failed"), generation);
        co_return false;
    }
    if (publishStart && isCurrent(generation))
        postPlaybackState(true, QStringLiteral("wav_play_started"), generation);
    VoiceEchoPipeline::shared().pushReferenceWAV(data, heardAtStart);

    // The finish race: the player's end (or a stop) against the clip's length plus slack.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, finish.get(), [finish] { finish->resolve(false, true); });
    deadline.start(int(deadlineSeconds * 1000));
    const bool ok = co_await SpeechWait::await(token, finish);
    deadline.stop();
    if (finish->timedOut()) {
        if (m_wavFinish == finish)
            m_wavFinish.reset();
        if (m_ttsPlayer.get() == player) {
            dropPlayer();
            m_ttsPlayerGeneration = 0;
        }
        if (publishEnd && isCurrent(generation))
            postPlaybackState(false, QStringLiteral("wav_play_timeout"), generation);
        co_return false;
    }
    if (publishEnd && isCurrent(generation))
        postPlaybackState(false, QStringLiteral("wav_finished"), generation);
    co_return ok;
}

void TTSManager::handlePlayerEnd(AudioClipPlayer* player, bool ok, const char* source)
{
    if (!player || m_ttsPlayer.get() != player)
        return;
    const quint64 generation = m_ttsPlayerGeneration;
    dropPlayer();
    m_ttsPlayerGeneration = 0;
    if (std::shared_ptr<SpeechWait> wait = std::exchange(m_wavFinish, nullptr)) {
        wait->resolve(ok);
        return;
    }
    if (generation == m_playbackGeneration && !m_suppressPlaybackInactiveNotify)
        postPlaybackState(false, QString::fromLatin1(source), generation);
}

QCoro::Task<bool> TTSManager::speakWithAppleTTS(CancelToken token, QString text, QString voiceIdentifier,
                                                bool awaitFinish)
{
    m_suppressPlaybackInactiveNotify = false;
    if (std::shared_ptr<SpeechWait> earlier = std::exchange(m_appleSpeakFinish, nullptr))
        earlier->resolve(false);
    dropSynthesizer();
    m_ttsSynthesizer.reset(SystemVoice::make().release());
    SystemVoice* synthesizer = m_ttsSynthesizer.get();
    connect(synthesizer, &SystemVoice::started, this, [this, synthesizer] {
        if (m_ttsSynthesizer.get() != synthesizer)
            return;
        postPlaybackState(true, QStringLiteral("apple_did_start"));
        resolveAppleStart(synthesizer, true);
    });
    connect(synthesizer, &SystemVoice::finished, this, [this, synthesizer] { handleSynthesizerFinished(synthesizer, true); });
    connect(synthesizer, &SystemVoice::cancelled, this, [this, synthesizer] { handleSynthesizerFinished(synthesizer, false); });
    postPlaybackState(true, QStringLiteral("apple_speak_requested"));

    std::shared_ptr<SpeechWait> start = SpeechWait::make();
    m_appleSpeakStart = start;
    synthesizer->speak(text, voiceIdentifier);
    const QPointer<TTSManager> self(this);
    const QPointer<SystemVoice> watched(synthesizer);
    QTimer::singleShot(800, this, [self, watched, start] {
        if (!self || !watched || self->m_ttsSynthesizer.get() != watched.data() || self->m_appleSpeakStart != start)
            return;
        self->m_appleSpeakStart.reset();
        if (watched->isSpeaking()) {
            start->resolve(true);
            return;
        }
        // A voice that missed its start is told to stop, so it cannot begin later unheard of.
        watched->stopImmediately();
        self->dropSynthesizer();
        self->postPlaybackState(false, QStringLiteral("apple_speak_failed_to_start"));
        start->resolve(false);
    });
    bool started = false;
    try {
        started = co_await SpeechWait::await(token, start);
    } catch (const TaskCancelled&) {
        // The owner may be gone by the time a cancelled wait resumes.
        if (self)
            self->stopSpeaking(false);
        throw;
    }
    if (!started)
        co_return false;
    if (!awaitFinish)
        co_return true;
    if (token.isCancelled()) {
        stopSpeaking(false);
        co_return false;
    }
    if (m_ttsSynthesizer.get() != synthesizer || !synthesizer->isSpeaking())
        co_return true;
    std::shared_ptr<SpeechWait> finish = SpeechWait::make();
    m_appleSpeakFinish = finish;
    bool finished = false;
    try {
        finished = co_await SpeechWait::await(token, finish);
    } catch (const TaskCancelled&) {
        // The owner may be gone by the time a cancelled wait resumes.
        if (self)
            self->stopSpeaking(false);
        throw;
    }
    co_return finished;
}

void TTSManager::resolveAppleStart(SystemVoice* synthesizer, bool started)
{
    if (m_ttsSynthesizer.get() != synthesizer || !m_appleSpeakStart)
        return;
    std::shared_ptr<SpeechWait> wait = std::exchange(m_appleSpeakStart, nullptr);
    if (!started) {
        dropSynthesizer();
        postPlaybackState(false, QStringLiteral("apple_speak_failed_to_start"));
    }
    wait->resolve(started);
}

void TTSManager::handleSynthesizerFinished(SystemVoice* synthesizer, bool finished)
{
    if (m_ttsSynthesizer.get() != synthesizer)
        return;
    if (!finished)
        resolveAppleStart(synthesizer, false);
    dropSynthesizer();
    if (std::shared_ptr<SpeechWait> wait = std::exchange(m_appleSpeakFinish, nullptr))
        wait->resolve(finished);
    if (!m_suppressPlaybackInactiveNotify)
        postPlaybackState(false, finished ? QStringLiteral("apple_did_finish") : QStringLiteral("apple_did_cancel"));
}

void TTSManager::dropPlayer()
{
    if (AudioClipPlayer* player = m_ttsPlayer.release()) {
        player->disconnect(this);
        player->stop();
        player->deleteLater();
    }
}

void TTSManager::dropSynthesizer()
{
    if (SystemVoice* synthesizer = m_ttsSynthesizer.release()) {
        synthesizer->disconnect(this);
        synthesizer->deleteLater();
    }
}
