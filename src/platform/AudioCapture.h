#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// The microphone as the voice features see it: started and stopped on the GUI thread, it hands
// channel 0 of the input as float buffers of `kFramesPerBuffer` frames to `onBuffer`.
class AudioCapture : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFramesPerBuffer = 1024;
    using BufferHandler = std::function<void(const QVector<float>& samples, double sampleRate)>;
    using Factory = std::function<std::unique_ptr<AudioCapture>()>;

    using QObject::QObject;

    void setBufferHandler(BufferHandler handler) { m_onBuffer = std::move(handler); }
    // Nothing when capture runs, else the platform's reason.
    virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The input's sample rate once started; 0 when unknown.
    virtual double sampleRate() const { return 0; }

    // The microphone the features use; tests install a file-fed one.
    static std::unique_ptr<AudioCapture> make();
    static void setFactory(Factory factory);

protected:
    void deliver(const QVector<float>& samples, double sampleRate)
    {
        if (m_onBuffer)
            m_onBuffer(samples, sampleRate);
    }

private:
    BufferHandler m_onBuffer;
};

// The default input device through Qt Multimedia, in the media plug-in (loaded by the first start).
class QtAudioCapture final : public AudioCapture
{
    Q_OBJECT
public:
    explicit QtAudioCapture(QObject* parent = nullptr);
    ~QtAudioCapture() override;

    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override;
    double sampleRate() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A microphone that "hears" a WAV file: it hands the file out in buffers on the event loop,
// then `trailingSilenceSeconds` of silence, then nothing more. For tests and diagnostics.
class WavFileAudioCapture final : public AudioCapture
{
    Q_OBJECT
public:
    WavFileAudioCapture(const QString& path, double trailingSilenceSeconds, QObject* parent = nullptr);

    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    double sampleRate() const override { return m_rate; }
    int buffersDelivered() const { return m_buffersDelivered; }

private:
    void deliverNext();

    QString m_path;
    double m_trailingSilence = 0;
    QVector<float> m_samples;
    double m_rate = 16000;
    qsizetype m_position = 0;
    bool m_running = false;
    int m_buffersDelivered = 0;
    quint64 m_run = 0;
};
