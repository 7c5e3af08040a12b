#include "platform/AudioCapture.h"

#include "platform/MediaPlugin.h"
#include "platform/WavAudio.h"

#include <QFile>
#include <QIODevice>
#include <QTimer>

#include <cstring>

namespace {

AudioCapture::Factory& audioCaptureFactory()
{
    static AudioCapture::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<AudioCapture> AudioCapture::make()
{
    if (const Factory& factory = audioCaptureFactory())
        return factory();
    return std::make_unique<QtAudioCapture>();
}

void AudioCapture::setFactory(Factory factory)
{
    audioCaptureFactory() = std::move(factory);
}

// ---- QtAudioCapture -------------------------------------------------------------------------

struct QtAudioCapture::Impl
{
    // Opened with the first start, which loads the media plug-in.
    std::unique_ptr<MediaMicrophone> microphone;
    QVector<float> pending;
};

QtAudioCapture::QtAudioCapture(QObject* parent) : AudioCapture(parent), d(std::make_unique<Impl>())
{
}

QtAudioCapture::~QtAudioCapture()
{
    stop();
}

std::optional<QString> QtAudioCapture::start()
{
    stop();
    if (!d->microphone)
        d->microphone = MediaPlugin::openMicrophone();
    if (!d->microphone)
        return MediaPlugin::notInstalledText();
    return d->microphone->start(this, [this](const float* samples, qsizetype count, double sampleRate) {
        for (qsizetype i = 0; i < count; ++i) {
            d->pending.append(samples[i]);
            if (d->pending.size() == kFramesPerBuffer) {
                const QVector<float> buffer = d->pending;
                d->pending.clear();
                deliver(buffer, sampleRate);
            }
        }
    });
}

void QtAudioCapture::stop()
{
    if (d->microphone)
        d->microphone->stop();
    d->pending.clear();
}

bool QtAudioCapture::isRunning() const
{
    return d->microphone && d->microphone->isRunning();
}

double QtAudioCapture::sampleRate() const
{
    return d->microphone ? d->microphone->sampleRate() : 0;
}

// ---- WavFileAudioCapture --------------------------------------------------------------------

WavFileAudioCapture::WavFileAudioCapture(const QString& path, double trailingSilenceSeconds, QObject* parent)
    : AudioCapture(parent), m_path(path), m_trailingSilence(trailingSilenceSeconds)
{
}

std::optional<QString> WavFileAudioCapture::start()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The audio file could not be opened");
    const std::optional<WavAudio> clip = WavAudio::parse(file.readAll(), 64 * 1024 * 1024);
    if (!clip)
        return QStringLiteral("The audio file is not a WAV clip");
    m_samples = clip->firstChannel();
    m_rate = clip->sampleRate;
    m_samples.append(QVector<float>(qsizetype(m_trailingSilence * m_rate), 0.0f));
    m_position = 0;
    m_running = true;
    const quint64 run = ++m_run;
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_run)
            deliverNext();
    });
    return std::nullopt;
}

void WavFileAudioCapture::stop()
{
    m_running = false;
    ++m_run;
}

void WavFileAudioCapture::deliverNext()
{
    if (!m_running || m_position >= m_samples.size())
        return;
    const qsizetype count = std::min<qsizetype>(kFramesPerBuffer, m_samples.size() - m_position);
    QVector<float> buffer = m_samples.mid(m_position, count);
    buffer.resize(kFramesPerBuffer, 0.0f);
    m_position += count;
    ++m_buffersDelivered;
    const quint64 run = m_run;
    deliver(buffer, m_rate);
    // Faster than real time, yet one buffer per event-loop turn like a real device.
    QTimer::singleShot(1, this, [this, run] {
        if (run == m_run)
            deliverNext();
    });
}
