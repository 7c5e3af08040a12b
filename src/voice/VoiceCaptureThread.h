#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class AudioCapture;
class QThread;

// The microphone on a thread of its own. The capture object (for the real device, the
// QAudioSource under it) is moved to the capture thread and is started, read and stopped there;
// each buffer goes to the handler on that thread with the number of the run it belongs to. So the
// audio path never waits for the GUI thread, and a busy GUI thread neither drops nor delays what
// the handler does. start() and stop() are called from the owner's thread and return once the
// capture thread has done them: after stop() no handler call runs for that run any more.
class VoiceCaptureThread : public QObject
{
    Q_OBJECT
public:
    using BufferHandler = std::function<void(const QVector<float>& samples, double sampleRate, quint64 run)>;

    explicit VoiceCaptureThread(BufferHandler handler, QObject* parent = nullptr);
    ~VoiceCaptureThread() override;

    // Nothing when capture runs, else the platform's reason.
    std::optional<QString> start();
    void stop();
    bool isRunning() const { return m_running; }
    // The input's sample rate while running; 0 when unknown.
    double sampleRate() const { return m_sampleRate; }
    // Raised by every start and stop: a buffer of another run is stale.
    quint64 run() const { return m_run; }

    // For tests and diagnostics: the capture object and the thread it lives on from the first start.
    AudioCapture* capture() const { return m_capture; }
    QThread* captureThread() const { return m_thread; }

private:
    void startThread();

    QThread* m_thread = nullptr;
    AudioCapture* m_capture = nullptr; // from the first start, lives on m_thread and is deleted there
    bool m_threadStarted = false;
    BufferHandler m_handler;
    bool m_running = false;
    double m_sampleRate = 0;
    quint64 m_run = 0;
    // The run buffers are handed out for; read and written on the capture thread only.
    quint64 m_captureRun = 0;
};
