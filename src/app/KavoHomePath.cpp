#include "app/KavoHomePath.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString kavoHomeExpandedTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Symbolic links resolved where the path exists, then cleaned; relative paths start at the
// working directory.
QString kavoHomeResolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

bool isPathInsideKavoHome(const QString& path)
{
    const QString expanded = kavoHomeExpandedTilde(path);
    if (expanded.isEmpty())
        return false;
    if (!QFileInfo(expanded).isReadable())
        return false;
    const QString target = kavoHomeResolved(expanded);
    const QString home = kavoHomeResolved(QDir::homePath() + QStringLiteral("/.kavo"));
    if (target == home)
        return true;
    return target.startsWith(home + QLatin1Char('/'));
}
