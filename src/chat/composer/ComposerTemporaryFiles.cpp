#include "chat/composer/ComposerTemporaryFiles.h"

#include "platform/Log.h"
#include "platform/PrivateTemp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

KAVO_LOGGING_CATEGORY(lcComposerTemporaryFiles, "ComposerTemporaryFiles")

namespace {
void releaseAtExit()
{
    ComposerTemporaryFiles::shared().releaseAll();
}
} // namespace

ComposerTemporaryFiles& ComposerTemporaryFiles::shared()
{
    static ComposerTemporaryFiles* instance = [] {
        qAddPostRoutine(releaseAtExit);
        return new ComposerTemporaryFiles;
    }();
    return *instance;
}

QString ComposerTemporaryFiles::key(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

void ComposerTemporaryFiles::record(const QString& path)
{
    m_paths.insert(key(path));
}

bool ComposerTemporaryFiles::isOwned(const QString& path) const
{
    return m_paths.contains(key(path));
}

bool ComposerTemporaryFiles::release(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return false;
    const QString path = key(fileURL.toLocalFile());
    if (!m_paths.contains(path))
        return false;
    m_paths.remove(path);
    if (!PrivateTemp::isInside(path))
        return false;
    const bool removed = QFile::remove(path);
    if (!removed)
        qCWarning(lcComposerTemporaryFiles) << "cannot remove temporary file" << Log::privateValue(path);
    return removed;
}

void ComposerTemporaryFiles::releaseAll()
{
    const QSet<QString> paths = m_paths;
    for (const QString& path : paths)
        release(QUrl::fromLocalFile(path));
}
