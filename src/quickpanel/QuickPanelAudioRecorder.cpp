#include "quickpanel/QuickPanelAudioRecorder.h"

#include "platform/MediaPlugin.h"
#include "platform/PrivateTemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <utility>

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
    std::unique_ptr<MediaVoiceRecorder> recorder;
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
    d->recorder = MediaPlugin::openVoiceRecorder();
    if (!d->recorder) {
        cancel();
        return MediaPlugin::notInstalledText();
    }
    if (std::optional<QString> problem = d->recorder->start(*d->path)) {
        cancel();
        return problem;
    }
    return std::nullopt;
}

void QuickPanelMediaRecorder::stop(StopHandler done)
{
    // The recorder and its file leave this object at once, so a new note can start while the
    // container is still being written.
    const std::optional<QString> path = std::exchange(d->path, std::nullopt);
    std::unique_ptr<MediaVoiceRecorder> recorder = std::move(d->recorder);
    const auto written = [path, done = std::move(done)] { done(path ? keepIfNotEmpty(*path) : std::nullopt); };
    if (!recorder) {
        written();
        return;
    }
    recorder->stop(written);
}

void QuickPanelMediaRecorder::cancel()
{
    if (d->recorder) {
        d->recorder->cancel();
        d->recorder.reset();
    }
    if (const std::optional<QString> path = std::exchange(d->path, std::nullopt))
        QFile::remove(*path);
}

bool QuickPanelMediaRecorder::isRecording() const
{
    return d->recorder && d->recorder->isRecording();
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
