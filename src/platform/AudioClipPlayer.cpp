#include "platform/AudioClipPlayer.h"

#include "platform/MediaPlugin.h"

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
    // Opened with the first clip, which loads the media plug-in.
    std::unique_ptr<MediaClipOutput> output;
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
    if (!d->output)
        d->output = MediaPlugin::openClipOutput();
    if (!d->output)
        return false;
    d->playing = true;
    const bool started = d->output->play(clip.pcm, clip.sampleRate, clip.channels, clip.isFloat, this,
                                         [this](MediaClipOutput::End end) {
                                             d->playing = false;
                                             if (end == MediaClipOutput::End::failed)
                                                 emit decodeError();
                                             else
                                                 emit finished(end == MediaClipOutput::End::played);
                                         });
    if (!started)
        d->playing = false;
    return started;
}

void QtAudioClipPlayer::stop()
{
    d->playing = false;
    if (d->output)
        d->output->stop();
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
