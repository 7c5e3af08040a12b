#include "platform/AudioClipPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>

namespace {

AudioClipPlayer::Factory& audioClipPlayerFactory()
{
    static AudioClipPlayer::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<AudioClipPlayer> AudioClipPlayer::make()
{
    if (const Factory& factory = audioClipPlayerFactory())
        return factory();
    return std::make_unique<QtAudioClipPlayer>();
}

void AudioClipPlayer::setFactory(Factory factory)
{
    audioClipPlayerFactory() = std::move(factory);
}

// ---- QtAudioClipPlayer ----------------------------------------------------------------------

struct QtAudioClipPlayer::Impl
{
    QAudioSink* sink = nullptr;
    QBuffer* buffer = nullptr;
    bool playing = false;
};

QtAudioClipPlayer::QtAudioClipPlayer(QObject* parent) : AudioClipPlayer(parent), d(std::make_unique<Impl>())
{
}

QtAudioClipPlayer::~QtAudioClipPlayer()
{
    stop();
}

bool QtAudioClipPlayer::play(const WavAudio& clip)
{
    stop();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(clip.sampleRate);
    format.setChannelCount(clip.channels);
    format.setSampleFormat(clip.isFloat ? QAudioFormat::Float : QAudioFormat::Int16);
    if (!output.isFormatSupported(format))
        return false;
    d->buffer = new QBuffer(this);
    d->buffer->setData(clip.pcm);
    d->buffer->open(QIODevice::ReadOnly);
    d->sink = new QAudioSink(output, format, this);
    connect(d->sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (!d->playing || !d->sink)
            return;
        if (state == QAudio::IdleState || state == QAudio::StoppedState) {
            const bool ok = d->sink->error() == QAudio::NoError || d->sink->error() == QAudio::UnderrunError;
            const bool atEnd = d->buffer && d->buffer->atEnd();
            stop();
            if (ok || atEnd)
                emit finished(atEnd);
            else
                emit decodeError();
        }
    });
    d->playing = true;
    d->sink->start(d->buffer);
    if (d->sink->error() != QAudio::NoError) {
        stop();
        return false;
    }
    return true;
}

void QtAudioClipPlayer::stop()
{
    d->playing = false;
    if (d->sink) {
        d->sink->disconnect(this);
        d->sink->stop();
        d->sink->deleteLater();
        d->sink = nullptr;
    }
    if (d->buffer) {
        d->buffer->deleteLater();
        d->buffer = nullptr;
    }
}

bool QtAudioClipPlayer::isPlaying() const
{
    return d->playing;
}

// ---- ScriptedClipPlayer ---------------------------------------------------------------------

double ScriptedClipPlayer::timeScale = 0.05;
ScriptedClipPlayer::Behaviour ScriptedClipPlayer::behaviour = ScriptedClipPlayer::Behaviour::plays;
int ScriptedClipPlayer::clipsStarted = 0;
int ScriptedClipPlayer::clipsFinished = 0;
double ScriptedClipPlayer::secondsStarted = 0;

ScriptedClipPlayer::ScriptedClipPlayer(QObject* parent) : AudioClipPlayer(parent)
{
}

bool ScriptedClipPlayer::play(const WavAudio& clip)
{
    if (behaviour == Behaviour::refusesToStart)
        return false;
    m_playing = true;
    ++clipsStarted;
    secondsStarted += clip.durationSeconds();
    const quint64 run = ++m_run;
    if (behaviour == Behaviour::neverEnds)
        return true;
    const int ms = std::max(1, int(clip.durationSeconds() * timeScale * 1000));
    QTimer::singleShot(ms, this, [this, run] {
        if (run != m_run || !m_playing)
            return;
        m_playing = false;
        if (behaviour == Behaviour::decodeErrorWhilePlaying) {
            emit decodeError();
            return;
        }
        ++clipsFinished;
        emit finished(true);
    });
    return true;
}

void ScriptedClipPlayer::stop()
{
    m_playing = false;
    ++m_run;
}
