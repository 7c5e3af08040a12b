#include "platform/AudioCapture.h"

#include "platform/WavAudio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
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
    QAudioSource* source = nullptr;
    QPointer<QIODevice> device;
    QAudioFormat format;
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
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull())
        return QStringLiteral("No audio input device is available");
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!input.isFormatSupported(format))
        format = input.preferredFormat();
    d->format = format;
    d->source = new QAudioSource(input, format, this);
    d->device = d->source->start();
    if (!d->device || d->source->error() != QAudio::NoError) {
        stop();
        return QStringLiteral("The audio input could not be opened");
    }
    connect(d->device, &QIODevice::readyRead, this, [this] {
        if (!d->device)
            return;
        const QByteArray bytes = d->device->readAll();
        const int channels = std::max(1, d->format.channelCount());
        const int bytesPerSample = d->format.bytesPerSample();
        if (bytesPerSample <= 0)
            return;
        const qsizetype frames = bytes.size() / (bytesPerSample * channels);
        for (qsizetype i = 0; i < frames; ++i) {
            // Channel 0 of each frame, normalised by the format.
            const char* sample = bytes.constData() + i * bytesPerSample * channels;
            d->pending.append(d->format.normalizedSampleValue(sample));
            if (d->pending.size() == kFramesPerBuffer) {
                const QVector<float> buffer = d->pending;
                d->pending.clear();
                deliver(buffer, d->format.sampleRate());
            }
        }
    });
    return std::nullopt;
}

void QtAudioCapture::stop()
{
    if (d->source) {
        d->source->stop();
        d->source->deleteLater();
        d->source = nullptr;
    }
    d->device = nullptr;
    d->pending.clear();
}

bool QtAudioCapture::isRunning() const
{
    return d->source != nullptr;
}

double QtAudioCapture::sampleRate() const
{
    return d->source ? d->format.sampleRate() : 0;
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
