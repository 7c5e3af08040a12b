#include "voice/VoiceCaptureThread.h"

#include "platform/AudioCapture.h"

#include <QMetaObject>
#include <QThread>

VoiceCaptureThread::VoiceCaptureThread(BufferHandler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // The thread starts with the first capture: most launches never open the microphone.
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("kavo-audio-capture"));
    m_capture = AudioCapture::make().release();
    m_capture->setBufferHandler([this](const QVector<float>& samples, double sampleRate) {
        if (m_captureRun != 0 && m_handler)
            m_handler(samples, sampleRate, m_captureRun);
    });
}

VoiceCaptureThread::~VoiceCaptureThread()
{
    stop();
    if (!m_threadStarted) {
        delete m_capture;
        m_capture = nullptr;
        return;
    }
    m_thread->quit();
    m_thread->wait();
    m_capture = nullptr;
}

void VoiceCaptureThread::startThread()
{
    if (m_threadStarted)
        return;
    m_threadStarted = true;
    m_capture->moveToThread(m_thread);
    // The thread deletes the capture (and its device) on its way out, after the last buffer.
    connect(m_thread, &QThread::finished, m_capture, &QObject::deleteLater);
    m_thread->start(QThread::HighPriority);
}

std::optional<QString> VoiceCaptureThread::start()
{
    stop();
    startThread();
    const quint64 run = ++m_run;
    std::optional<QString> failure;
    double rate = 0;
    AudioCapture* capture = m_capture;
    QMetaObject::invokeMethod(
        capture,
        [this, capture, run, &failure, &rate] {
            m_captureRun = run;
            failure = capture->start();
            if (failure)
                m_captureRun = 0;
            else
                rate = capture->sampleRate();
        },
        Qt::BlockingQueuedConnection);
    m_running = !failure;
    m_sampleRate = m_running ? rate : 0;
    return failure;
}

void VoiceCaptureThread::stop()
{
    if (!m_running)
        return;
    ++m_run;
    m_running = false;
    m_sampleRate = 0;
    AudioCapture* capture = m_capture;
    QMetaObject::invokeMethod(
        capture,
        [this, capture] {
            m_captureRun = 0;
            capture->stop();
        },
        Qt::BlockingQueuedConnection);
}
