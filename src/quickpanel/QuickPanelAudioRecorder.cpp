#include "quickpanel/QuickPanelAudioRecorder.h"

#include "platform/PrivateTemp.h"

#include <QAudioInput>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QTimer>
#include <QUuid>

std::unique_ptr<QuickPanelAudioRecorder> QuickPanelAudioRecorder::makeDefault()
{
    return std::make_unique<QuickPanelMediaRecorder>();
}

std::optional<QString> QuickPanelAudioRecorder::createNoteFile()
{
    const QString folder = PrivateTemp::directory();
    if (folder.isEmpty())
        return std::nullopt;
    const QString name = QStringLiteral("kavo-quick-audio-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".m4a");
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    return path;
}

std::optional<QUrl> QuickPanelAudioRecorder::keepIfNotEmpty(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > 0)
        return QUrl::fromLocalFile(path);
    QFile::remove(path);
    return std::nullopt;
}

// ---- QuickPanelMediaRecorder ----------------------------------------------------------------

struct QuickPanelMediaRecorder::Impl
{
    std::unique_ptr<QMediaCaptureSession> session;
    std::unique_ptr<QAudioInput> input;
    std::unique_ptr<QMediaRecorder> recorder;
    std::optional<QString> path;
};

QuickPanelMediaRecorder::QuickPanelMediaRecorder() : d(std::make_unique<Impl>())
{
}

QuickPanelMediaRecorder::~QuickPanelMediaRecorder()
{
    cancel();
}

std::optional<QString> QuickPanelMediaRecorder::start()
{
    cancel();
    d->path = createNoteFile();
    if (!d->path)
        return QStringLiteral("Could not create recording file");
    d->session = std::make_unique<QMediaCaptureSession>();
    d->input = std::make_unique<QAudioInput>();
    d->recorder = std::make_unique<QMediaRecorder>();
    d->session->setAudioInput(d->input.get());
    d->session->setRecorder(d->recorder.get());
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    d->recorder->setMediaFormat(format);
    d->recorder->setAudioSampleRate(44100);
    d->recorder->setAudioChannelCount(1);
    d->recorder->setQuality(QMediaRecorder::HighQuality);
    d->recorder->setOutputLocation(QUrl::fromLocalFile(*d->path));
    if (!d->recorder->isAvailable()) {
        cancel();
        return QStringLiteral("Could not prepare recorder");
    }
    d->recorder->record();
    if (d->recorder->error() != QMediaRecorder::NoError) {
        const QString reason = d->recorder->errorString();
        cancel();
        return reason.isEmpty() ? QStringLiteral("Could not start recording") : reason;
    }
    return std::nullopt;
}

std::optional<QUrl> QuickPanelMediaRecorder::stop()
{
    if (d->recorder) {
        QMediaRecorder* recorder = d->recorder.get();
        if (recorder->recorderState() != QMediaRecorder::StoppedState) {
            // The container is finished asynchronously; give it a bounded moment.
            QEventLoop finishing;
            QObject::connect(recorder, &QMediaRecorder::recorderStateChanged, &finishing, [&finishing](auto state) {
                if (state == QMediaRecorder::StoppedState)
                    finishing.quit();
            });
            QObject::connect(recorder, &QMediaRecorder::errorOccurred, &finishing, &QEventLoop::quit);
            QTimer::singleShot(2000, &finishing, &QEventLoop::quit);
            recorder->stop();
            if (recorder->recorderState() != QMediaRecorder::StoppedState)
                finishing.exec(QEventLoop::ExcludeUserInputEvents);
        }
        d->recorder.reset();
        d->input.reset();
        d->session.reset();
    }
    const std::optional<QString> path = std::exchange(d->path, std::nullopt);
    if (!path)
        return std::nullopt;
    return keepIfNotEmpty(*path);
}

void QuickPanelMediaRecorder::cancel()
{
    if (d->recorder) {
        d->recorder->stop();
        d->recorder.reset();
        d->input.reset();
        d->session.reset();
    }
    if (const std::optional<QString> path = std::exchange(d->path, std::nullopt))
        QFile::remove(*path);
}

bool QuickPanelMediaRecorder::isRecording() const
{
    return d->recorder && d->recorder->recorderState() == QMediaRecorder::RecordingState;
}

// ---- FakeQuickPanelAudioRecorder ------------------------------------------------------------

std::optional<QString> FakeQuickPanelAudioRecorder::start()
{
    cancel();
    ++starts;
    if (startProblem)
        return startProblem;
    m_path = createNoteFile();
    if (!m_path)
        return QStringLiteral("Could not create recording file");
    return std::nullopt;
}

std::optional<QUrl> FakeQuickPanelAudioRecorder::stop()
{
    const std::optional<QString> path = std::exchange(m_path, std::nullopt);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(noteBytes);
    file.close();
    return keepIfNotEmpty(*path);
}

void FakeQuickPanelAudioRecorder::cancel()
{
    if (const std::optional<QString> path = std::exchange(m_path, std::nullopt))
        QFile::remove(*path);
}
