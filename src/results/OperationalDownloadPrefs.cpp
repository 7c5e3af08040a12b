#include "results/OperationalDownloadPrefs.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>

namespace {

// The process-wide extra root: none, or the resolved override.
QStringList& downloadsOverrideRootsStore()
{
    static QStringList roots;
    return roots;
}

void clearDownloadsOverride()
{
    downloadsOverrideRootsStore().clear();
    UserDefaults::standard().remove(OperationalDownloadPrefs::overrideKey);
}

bool pathIsOrIsInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString resolvedDownloadsPath(const QString& path)
{
    QString expanded = path;
    if (expanded == QLatin1String("~"))
        expanded = QDir::homePath();
    else if (expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    if (!expanded.startsWith(QLatin1Char('/')) || expanded.contains(QChar(0)))
        return {};
    const QString cleaned = QDir::cleanPath(expanded);
    // Resolve the longest part that exists; what is not there yet is appended as written.
    QString existing = cleaned;
    QString rest;
    while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        rest = existing.mid(slash) + rest;
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    if (canonical == QLatin1String("/") && !rest.isEmpty())
        return rest;
    return QDir::cleanPath(canonical + rest);
}

bool isProtectedDownloadsPath(const QString& resolvedPath)
{
    static const QStringList homeFolders = {
        QStringLiteral("/.ssh"), QStringLiteral("/.gnupg"), QStringLiteral("/.aws"), QStringLiteral("/.kube"),
        QStringLiteral("/.docker"), QStringLiteral("/.local/share/keyrings"), QStringLiteral("/.password-store")};
    static const QStringList systemFolders = {
        QStringLiteral("/system"), QStringLiteral("/private/etc"), QStringLiteral("/etc"), QStringLiteral("/var/root"),
        QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/proc"), QStringLiteral("/sys"),
        QStringLiteral("/root")};
    const QString path = resolvedPath.toLower();
    const QString home = QDir::homePath().toLower();
    if (path.isEmpty() || path == QLatin1String("/"))
        return true;
    // The home folder itself, or a folder holding it, would open every file of the user.
    if (pathIsOrIsInside(home, path))
        return true;
    if (path.startsWith(home))
        for (const QString& entry : homeFolders)
            if (pathIsOrIsInside(path, home + entry))
                return true;
    for (const QString& entry : systemFolders)
        if (pathIsOrIsInside(path, entry))
            return true;
    return path.contains(QLatin1String("keychain"));
}

void applyDownloadsDirOverride(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    const QString resolved = trimmed.isEmpty() ? QString() : resolvedDownloadsPath(trimmed);
    if (resolved.isEmpty() || isProtectedDownloadsPath(resolved)) {
        clearDownloadsOverride();
        return;
    }
    downloadsOverrideRootsStore() = QStringList{resolved};
    UserDefaults::standard().setValue(OperationalDownloadPrefs::overrideKey, trimmed);
}

void loadDownloadsDirOverride()
{
    if (!downloadsOverrideRootsStore().isEmpty())
        return;
    const QString stored = UserDefaults::standard().stringValue(OperationalDownloadPrefs::overrideKey).trimmed();
    if (stored.isEmpty())
        return;
    const QString resolved = resolvedDownloadsPath(stored);
    if (resolved.isEmpty() || isProtectedDownloadsPath(resolved)) {
        UserDefaults::standard().remove(OperationalDownloadPrefs::overrideKey);
        return;
    }
    downloadsOverrideRootsStore() = QStringList{resolved};
}

QStringList extraDownloadRoots()
{
    return downloadsOverrideRootsStore();
}

void applyOperationalDownloadsDir(const QJsonObject& operational)
{
    const QJsonValue value = operational.value(QStringLiteral("downloads_dir_override"));
    if (value.isString())
        applyDownloadsDirOverride(value.toString());
    else if (value.isNull() || value.isUndefined())
        applyDownloadsDirOverride(QString());
}

void OperationalDownloadPrefs::applyOperational(const QJsonObject& operational)
{
    applyOperationalDownloadsDir(operational);
}

QCoro::Task<std::optional<QJsonObject>> fetchOperationalPrefs(CancelToken token, BackendEndpointRef backend)
{
    const std::optional<BackendConnection> connection = connectionNow(backend.data());
    if (!connection || !backend || endpointAuthToken(backend).isEmpty())
        co_return std::nullopt;
    const BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("preferences/downloads")));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonValue> body = reply.json();
    if (!reply.isSuccess() || !body || !body->isObject())
        co_return std::nullopt;
    const QJsonValue operational = body->toObject().value(QStringLiteral("operational"));
    if (!operational.isObject())
        co_return std::nullopt;
    const QJsonObject result = operational.toObject();
    applyOperationalDownloadsDir(result);
    co_return result;
}
