#include "platform/PrivateTemp.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

KAVO_LOGGING_CATEGORY(lcPrivateTemp, "PrivateTemp")

namespace PrivateTemp {
namespace {

// A folder we may use: a real directory (no link) owned by us, forced to 0700.
bool prepare(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QString resolve()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        const QString dir = runtime + "/kavo";
        if (prepare(dir))
            return dir;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/kavo";
    QDir().mkpath(cache);
    const QString dir = cache + "/tmp";
    if (prepare(dir))
        return dir;
    qCWarning(lcPrivateTemp) << "no private temporary folder could be made";
    return {};
}

} // namespace

QString directory()
{
    // Re-checked on every call: the environment differs between tests, and the folder may be removed.
    return resolve();
}

std::unique_ptr<QTemporaryFile> createFile(const QString& prefix, const QString& suffix)
{
    const QString dir = directory();
    if (dir.isEmpty())
        return nullptr;
    auto file = std::make_unique<QTemporaryFile>(dir + "/" + prefix + "XXXXXX" + suffix);
    file->setAutoRemove(false);
    if (!file->open()) {
        qCWarning(lcPrivateTemp) << "cannot create temporary file" << file->errorString();
        return nullptr;
    }
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file;
}

bool isInside(const QString& path)
{
    const QString dir = directory();
    if (dir.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    return QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(dir).canonicalFilePath();
}

} // namespace PrivateTemp
