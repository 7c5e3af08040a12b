#include "quickpanel/QuickPanelAudioRecorder.h"

#include "platform/PrivateTemp.h"

#include <QAudioInput>
#include <QDir>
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

void QuickPanelMediaRecorder::stop(StopHandler done)
{
    QMediaRecorder* recorder = d->recorder.get();
    if (!recorder || recorder->recorderState() == QMediaRecorder::StoppedState) {
        releaseRecorder();
        const std::optional<QString> path = std::exchange(d->path, std::nullopt);
        done(path ? keepIfNotEmpty(*path) : std::nullopt);
        return;
    }
    // The container is finished asynchronously: the panel stays responsive meanwhile and the
    // note is handed over once written, or after a bounded moment. The finishing recorder and
    // its file leave this object at once, so a new note can start meanwhile.
    const QString path = std::exchange(d->path, std::nullopt).value_or(QString());
    d->recorder.release();
    QObject* input = d->input.release();
    QObject* session = d->session.release();
    auto handled = std::make_shared<bool>(false);
    const auto finish = [recorder, input, session, path, handled, done = std::move(done)] {
        if (std::exchange(*handled, true))
            return;
        // Deferred: this runs inside one of the recorder's own signals.
        recorder->deleteLater();
        if (input)
            input->deleteLater();
        if (session)
            session->deleteLater();
        done(path.isEmpty() ? std::nullopt : keepIfNotEmpty(path));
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

void QuickPanelMediaRecorder::releaseRecorder()
{
    d->recorder.reset();
    d->input.reset();
    d->session.reset();
}

void QuickPanelMediaRecorder::cancel()
{
    if (d->recorder)
        d->recorder->stop();
    releaseRecorder();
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

void FakeQuickPanelAudioRecorder::stop(StopHandler done)
{
    const std::optional<QString> path = std::exchange(m_path, std::nullopt);
    if (!path) {
        done(std::nullopt);
        return;
    }
    QFile file(*path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(noteBytes);
    file.close();
    done(keepIfNotEmpty(*path));
}

void FakeQuickPanelAudioRecorder::cancel()
{
    if (const std::optional<QString> path = std::exchange(m_path, std::nullopt))
        QFile::remove(*path);
}
