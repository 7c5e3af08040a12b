#include "settings/AllowedDirectoryRules.h"

#include "app/FolderGrants.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

bool allowedDirIsInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

bool allowedDirHitsForbiddenTree(const QString& path)
{
    static const QStringList systemTrees{"/usr", "/etc", "/var", "/proc", "/sys", "/dev", "/boot", "/run", "/bin",
                                         "/sbin", "/lib", "/lib64", "/opt", "/root", "/snap"};
    static const QStringList homeSecrets{".ssh", ".aws", ".config", ".gnupg", ".pki", ".password-store",
                                         ".local/share/keyrings", ".kube", ".docker", ".azure", ".gcloud",
                                         ".kavo/plugins"};
    for (const QString& root : systemTrees)
        if (allowedDirIsInside(path, root))
            return true;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath().isEmpty()
                             ? QDir::homePath()
                             : QFileInfo(QDir::homePath()).canonicalFilePath();
    if (path == home || path == QDir::homePath())
        return true;
    for (const QString& secret : homeSecrets)
        if (allowedDirIsInside(path, home + QLatin1Char('/') + secret)
            || allowedDirIsInside(path, QDir::homePath() + QLatin1Char('/') + secret))
            return true;
    return false;
}

} // namespace

bool AllowedDirectoryRules::isForbidden(const QString& path)
{
    if (isDisallowedFolder(path) || !QDir::isAbsolutePath(path.trimmed()))
        return true;
    const QString standardized = standardizedFolderPath(path.trimmed());
    if (allowedDirHitsForbiddenTree(standardized))
        return true;
    const QString canonical = QFileInfo(standardized).canonicalFilePath();
    return !canonical.isEmpty() && allowedDirHitsForbiddenTree(canonical);
}

QString AllowedDirectoryRules::refusalText()
{
    return QStringLiteral("This folder can never be allowed: system folders, key stores, .ssh, .aws, .config and "
                          "~/.kavo/plugins are off limits.");
}

QString AllowedDirectoryRules::chooserStartFolder(const QStringList& allowedDirs)
{
    if (!allowedDirs.isEmpty()) {
        const QFileInfo last(QDir::cleanPath(allowedDirs.last()));
        if (last.isAbsolute()) {
            const QString parent = last.absolutePath();
            if (QFileInfo(parent).isDir())
                return parent;
        }
    }
    return QDir::homePath();
}
