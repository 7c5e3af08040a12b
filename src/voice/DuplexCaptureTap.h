#pragma once

#include <QObject>
#include <QVector>

class VoiceEchoPipeline;

// What the hands-free session does with each microphone buffer, on the capture thread: while the
// echo pipeline is armed the buffer runs through it (barge-in detection), otherwise it is handed
// on for speech recognition. Results reach the session by queued signals, so nothing here waits
// for the GUI thread; the pipeline takes its own short lock.
class DuplexCaptureTap : public QObject
{
    Q_OBJECT
public:
    explicit DuplexCaptureTap(VoiceEchoPipeline& pipeline, QObject* parent = nullptr);

    // On the capture thread, one buffer of channel 0.
    void handleBuffer(const QVector<float>& samples, double sampleRate, quint64 run);

    // Ten times the buffer's RMS, clamped to 0...1; 0 for an empty buffer.
    static double inputLevel(const QVector<float>& samples);

signals:
    // A buffer heard while the pipeline was not armed, for recognition.
    void heard(const QVector<float>& samples, double sampleRate, double level, quint64 run);
    // A buffer that went through the echo pipeline; `bargeIn` when the user talked over the reply.
    void echoChecked(double level, bool bargeIn, quint64 run);

private:
    VoiceEchoPipeline& m_pipeline;
};
