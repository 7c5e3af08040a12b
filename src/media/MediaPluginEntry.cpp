#include "platform/MediaPlugin.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioOutput>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QIODevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QVideoWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// ---- the microphone -------------------------------------------------------------------------

class QtMediaMicrophone final : public MediaMicrophone
{
public:
    ~QtMediaMicrophone() override { stop(); }

    std::optional<QString> start(QObject* owner, Samples onSamples) override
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
        m_format = format;
        m_source = new QAudioSource(input, format, owner);
        m_device = m_source->start();
        if (!m_device || m_source->error() != QAudio::NoError) {
            stop();
            return QStringLiteral("The audio input could not be opened");
        }
        QObject::connect(m_device, &QIODevice::readyRead, m_source, [this, onSamples = std::move(onSamples)] {
            if (!m_device)
                return;
            const QByteArray bytes = m_device->readAll();
            const int channels = std::max(1, m_format.channelCount());
            const int bytesPerSample = m_format.bytesPerSample();
            if (bytesPerSample <= 0)
                return;
            const qsizetype frames = bytes.size() / (bytesPerSample * channels);
            m_samples.resize(frames);
            for (qsizetype i = 0; i < frames; ++i) {
                // Channel 0 of each frame, normalised by the format.
                const char* sample = bytes.constData() + i * bytesPerSample * channels;
                m_samples[i] = m_format.normalizedSampleValue(sample);
            }
            if (frames > 0)
                onSamples(m_samples.constData(), frames, m_format.sampleRate());
        });
        return std::nullopt;
    }

    void stop() override
    {
        if (m_device)
            m_device->disconnect();
        if (m_source) {
            m_source->stop();
            m_source->deleteLater();
            m_source = nullptr;
        }
        m_device = nullptr;
    }

    bool isRunning() const override { return m_source != nullptr; }
    double sampleRate() const override { return m_source ? m_format.sampleRate() : 0; }

private:
    QPointer<QAudioSource> m_source;
    QPointer<QIODevice> m_device;
    QAudioFormat m_format;
    QVector<float> m_samples;
};

// ---- one clip on the speakers ---------------------------------------------------------------

class QtMediaClipOutput final : public MediaClipOutput
{
public:
    ~QtMediaClipOutput() override { stop(); }

    bool play(const QByteArray& pcm, int sampleRate, int channels, bool isFloat, QObject* owner,
              std::function<void(End)> onEnd) override
    {
        stop();
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(isFloat ? QAudioFormat::Float : QAudioFormat::Int16);
        if (!output.isFormatSupported(format))
            return false;
        m_buffer = new QBuffer(owner);
        m_buffer->setData(pcm);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = new QAudioSink(output, format, owner);
        QObject::connect(m_sink, &QAudioSink::stateChanged, m_sink, [this, onEnd = std::move(onEnd)](QAudio::State state) {
            if (!m_playing || !m_sink)
                return;
            if (state == QAudio::IdleState || state == QAudio::StoppedState) {
                const bool ok = m_sink->error() == QAudio::NoError || m_sink->error() == QAudio::UnderrunError;
                const bool atEnd = m_buffer && m_buffer->atEnd();
                const std::function<void(End)> report = onEnd;
                stop();
                if (ok || atEnd)
                    report(atEnd ? End::played : End::cutShort);
                else
                    report(End::failed);
            }
        });
        m_playing = true;
        m_sink->start(m_buffer);
        if (m_sink->error() != QAudio::NoError) {
            stop();
            return false;
        }
        return true;
    }

    void stop() override
    {
        m_playing = false;
        if (m_sink) {
            QAudioSink* sink = m_sink;
            m_sink = nullptr;
            sink->disconnect();
            sink->stop();
            sink->deleteLater();
        }
        if (m_buffer) {
            m_buffer->deleteLater();
            m_buffer = nullptr;
        }
    }

private:
    QPointer<QAudioSink> m_sink;
    QPointer<QBuffer> m_buffer;
    bool m_playing = false;
};

// ---- a media player -------------------------------------------------------------------------

class QtMediaPlayback final : public QObject, public MediaPlayback
{
public:
    explicit QtMediaPlayback(QObject* parent) : QObject(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
    {
        m_player->setAudioOutput(m_audio);
        const auto changed = [this] {
            if (m_onChange)
                m_onChange();
        };
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, changed);
        connect(m_player, &QMediaPlayer::positionChanged, this, changed);
        connect(m_player, &QMediaPlayer::durationChanged, this, changed);
        connect(m_player, &QMediaPlayer::seekableChanged, this, changed);
    }

    ~QtMediaPlayback() override
    {
        // The player lets go of its device and picture before they go.
        m_onChange = nullptr;
        m_player->stop();
        m_player->setSourceDevice(nullptr);
        m_player->setVideoOutput(nullptr);
    }

    QObject* object() override { return this; }
    void setSource(const QUrl& url) override { m_player->setSource(url); }
    void setSourceDevice(QIODevice* device, const QUrl& url) override { m_player->setSourceDevice(device, url); }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    void setPosition(qint64 positionMs) override { m_player->setPosition(positionMs); }
    bool isPlaying() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }
    bool isSeekable() const override { return m_player->isSeekable(); }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }

    QWidget* makeVideoOutput(QWidget* parent) override
    {
        auto* video = new QVideoWidget(parent);
        m_player->setVideoOutput(video);
        return video;
    }

    void setChangeHandler(std::function<void()> handler) override { m_onChange = std::move(handler); }
    QMediaPlayer* player() const override { return m_player; }

private:
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    std::function<void()> m_onChange;
};

// ---- voice notes ----------------------------------------------------------------------------

class QtMediaVoiceRecorder final : public MediaVoiceRecorder
{
public:
    ~QtMediaVoiceRecorder() override { cancel(); }

    std::optional<QString> start(const QString& path) override
    {
        cancel();
        m_session = std::make_unique<QMediaCaptureSession>();
        m_input = std::make_unique<QAudioInput>();
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session->setAudioInput(m_input.get());
        m_session->setRecorder(m_recorder.get());
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder->setMediaFormat(format);
        m_recorder->setAudioSampleRate(44100);
        m_recorder->setAudioChannelCount(1);
        m_recorder->setQuality(QMediaRecorder::HighQuality);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        if (!m_recorder->isAvailable()) {
            cancel();
            return QStringLiteral("Could not prepare recorder");
        }
        m_recorder->record();
        if (m_recorder->error() != QMediaRecorder::NoError) {
            const QString reason = m_recorder->errorString();
            cancel();
            return reason.isEmpty() ? QStringLiteral("Could not start recording") : reason;
        }
        return std::nullopt;
    }

    void stop(std::function<void()> written) override
    {
        QMediaRecorder* recorder = m_recorder.get();
        if (!recorder || recorder->recorderState() == QMediaRecorder::StoppedState) {
            release();
            written();
            return;
        }
        // The container is finished asynchronously: the finishing recorder leaves this object at
        // once, so a new note can start meanwhile, and reports once written or after a bounded moment.
        m_recorder.release();
        QObject* input = m_input.release();
        QObject* session = m_session.release();
        auto handled = std::make_shared<bool>(false);
        const auto finish = [recorder, input, session, handled, written = std::move(written)] {
            if (std::exchange(*handled, true))
                return;
            // Deferred: this runs inside one of the recorder's own signals.
            recorder->deleteLater();
            if (input)
                input->deleteLater();
            if (session)
                session->deleteLater();
            written();
        };
        QObject::connect(recorder, &QMediaRecorder::recorderStateChanged, recorder, [finish](QMediaRecorder::RecorderState state) {
            if (state == QMediaRecorder::StoppedState)
                finish();
        });
        QObject::connect(recorder, &QMediaRecorder::errorOccurred, recorder, finish);
        QTimer::singleShot(2000, recorder, finish);
        recorder->stop();
        if (recorder->recorderState() == QMediaRecorder::StoppedState)
            finish();
    }

    void cancel() override
    {
        if (m_recorder)
            m_recorder->stop();
        release();
    }

    bool isRecording() const override
    {
        return m_recorder && m_recorder->recorderState() == QMediaRecorder::RecordingState;
    }

private:
    void release()
    {
        m_recorder.reset();
        m_input.reset();
        m_session.reset();
    }

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
};

std::unique_ptr<MediaMicrophone> openQtMicrophone()
{
    return std::make_unique<QtMediaMicrophone>();
}

std::unique_ptr<MediaClipOutput> openQtClipOutput()
{
    return std::make_unique<QtMediaClipOutput>();
}

MediaPlayback* makeQtPlayback(QObject* parent)
{
    return new QtMediaPlayback(parent);
}

std::unique_ptr<MediaVoiceRecorder> openQtVoiceRecorder()
{
    return std::make_unique<QtMediaVoiceRecorder>();
}

} // namespace

extern "C" Q_DECL_EXPORT void kavoMediaPlugin(MediaPluginFunctions* functions)
{
    functions->openMicrophone = &openQtMicrophone;
    functions->openClipOutput = &openQtClipOutput;
    functions->makePlayback = &makeQtPlayback;
    functions->openVoiceRecorder = &openQtVoiceRecorder;
}
