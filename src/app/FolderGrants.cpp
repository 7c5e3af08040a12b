#include "app/FolderGrants.h"

#include "app/BackendEndpointCalls.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Grants of this process write the allowed list one at a time, each on a fresh read of it.
class AllowedDirectoriesLock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static AllowedDirectoriesLock* instance()
    {
        static QPointer<AllowedDirectoriesLock> lock;
        if (!lock)
            lock = new AllowedDirectoriesLock(QCoreApplication::instance());
        return lock;
    }

    bool held = false;

signals:
    void released();
};

class AllowedDirectoriesHold
{
public:
    explicit AllowedDirectoriesHold(AllowedDirectoriesLock* lock) : m_lock(lock) { m_lock->held = true; }
    ~AllowedDirectoriesHold()
    {
        if (m_lock) {
            m_lock->held = false;
            emit m_lock->released();
        }
    }
    AllowedDirectoriesHold(const AllowedDirectoriesHold&) = delete;
    AllowedDirectoriesHold& operator=(const AllowedDirectoriesHold&) = delete;

private:
    QPointer<AllowedDirectoriesLock> m_lock;
};

QCoro::Task<std::unique_ptr<AllowedDirectoriesHold>> acquireAllowedDirectories(CancelToken token)
{
    AllowedDirectoriesLock* lock = AllowedDirectoriesLock::instance();
    while (lock && lock->held)
        co_await token.signal(lock, &AllowedDirectoriesLock::released);
    co_return std::make_unique<AllowedDirectoriesHold>(lock);
}

// Adds each folder's canonical form, so the same folder reached through a link counts too.
QStringList withCanonicalFolders(QStringList folders)
{
    const QStringList listed = folders;
    for (const QString& folder : listed) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && !folders.contains(canonical))
            folders << canonical;
    }
    return folders;
}

QStringList tooBroadFolders()
{
    return withCanonicalFolders({QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/root"),
                                 QStringLiteral("/media"), QStringLiteral("/mnt"), QStringLiteral("/run/media"),
                                 QStringLiteral("/usr"), QStringLiteral("/etc"), QStringLiteral("/var"),
                                 QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
                                 QStringLiteral("/boot"), QStringLiteral("/run"),
                                 standardizedFolderPath(QDir::homePath())});
}

// Folders holding the user's keys: neither they nor anything inside them is ever granted.
QStringList secretFolders()
{
    const QString home = standardizedFolderPath(QDir::homePath());
    return withCanonicalFolders({home + QStringLiteral("/.ssh"), home + QStringLiteral("/.gnupg")});
}

bool isInsideSecretFolder(const QString& standardized)
{
    for (const QString& secret : secretFolders()) {
        if (standardized == secret || standardized.startsWith(secret + u'/'))
            return true;
    }
    return false;
}

QVariantMap folderBookmarks()
{
    const QVariant stored = UserDefaults::standard().value(QString::fromLatin1(kFolderBookmarksKey));
    return stored.metaType().id() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
}

} // namespace

QString standardizedFolderPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

bool isCoveredByAllowedFolder(const QString& path, const QStringList& allowedFolders)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QString target = standardizedFolderPath(trimmed);
    for (const QString& entry : allowedFolders) {
        const QString folderTrimmed = entry.trimmed();
        if (folderTrimmed.isEmpty())
            continue;
        const QString folder = standardizedFolderPath(folderTrimmed);
        if (target == folder)
            return true;
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        if (target.startsWith(prefix))
            return true;
    }
    return false;
}

bool isDisallowedFolder(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QString standardized = standardizedFolderPath(trimmed);
    const QStringList broad = tooBroadFolders();
    if (broad.contains(standardized) || isInsideSecretFolder(standardized))
        return true;
    const QString canonical = QFileInfo(standardized).canonicalFilePath();
    return !canonical.isEmpty() && (broad.contains(canonical) || isInsideSecretFolder(canonical));
}

void saveFolderBookmark(const QString& folderPath)
{
    const QFileInfo info(folderPath);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isDir())
        return;
    QVariantMap bookmarks = folderBookmarks();
    bookmarks.insert(folderPath, canonical);
    UserDefaults::standard().setValue(QString::fromLatin1(kFolderBookmarksKey), bookmarks);
}

bool restoreFolderBookmark(const QString& path)
{
    const QVariant stored = folderBookmarks().value(path);
    if (stored.metaType().id() != QMetaType::QString)
        return false;
    const QFileInfo resolved(stored.toString());
    if (!resolved.isDir())
        return false;
    const QString canonical = resolved.canonicalFilePath();
    if (canonical != stored.toString()) {
        // The folder moved behind a link since it was remembered.
        QVariantMap bookmarks = folderBookmarks();
        bookmarks.insert(path, canonical);
        UserDefaults::standard().setValue(QString::fromLatin1(kFolderBookmarksKey), bookmarks);
    }
    return true;
}

QCoro::Task<std::optional<QStringList>> fetchAllowedDirectories(CancelToken token, BackendEndpointRef backend,
                                                                QPointer<QNetworkAccessManager> session)
{
    if (!backend || !baseURLOf(backend))
        co_return std::nullopt;
    const BackendConnection connection{backend, *baseURLOf(backend)};
    const BackendRequest request = makeBackendRequest(connection, appendingPathSegments(connection.baseURL, QStringLiteral("preferences")));
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    if (!reply.isSuccess())
        co_return std::nullopt;
    const std::optional<QJsonValue> body = reply.json();
    if (!body || !body->isObject())
        co_return std::nullopt;
    QStringList folders;
    const QJsonValue list = body->toObject().value(QString::fromLatin1(kAllowedDirsKey));
    for (const QJsonValue& entry : list.toArray()) {
        if (entry.isString())
            folders << entry.toString();
    }
    co_return folders;
}

QCoro::Task<bool> saveAllowedDirectories(CancelToken token, QStringList folders, BackendEndpointRef backend,
                                         QPointer<QNetworkAccessManager> session)
{
    if (!backend || !baseURLOf(backend))
        co_return false;
    const BackendConnection connection{backend, *baseURLOf(backend)};
    BackendRequest request = makeBackendRequest(connection, appendingPathSegments(connection.baseURL, QStringLiteral("preferences")), "POST");
    const QJsonObject body{{QString::fromLatin1(kAllowedDirsKey), QJsonArray::fromStringList(folders)}};
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const BackendReply reply = co_await token.task(sendBackendRequest(token, session, request));
    co_return reply.isSuccess();
}

QCoro::Task<std::optional<QString>> grantFolderAccess(CancelToken token, BackendEndpointRef backend,
                                                      QPointer<FolderGrantPrompter> prompter, QString title,
                                                      QString message, std::optional<QString> startDirectory,
                                                      std::optional<QString> suggestedPath,
                                                      QPointer<QNetworkAccessManager> session)
{
    const std::optional<QStringList> allowed = co_await token.task(fetchAllowedDirectories(token, backend, session));

    if (suggestedPath && !suggestedPath->trimmed().isEmpty()) {
        const QString suggested = standardizedFolderPath(suggestedPath->trimmed());
        if (allowed && isCoveredByAllowedFolder(suggested, *allowed)) {
            restoreFolderBookmark(suggested);
            co_return suggested;
        }
    }

    if (!prompter)
        co_return std::nullopt;
    const bool choose = co_await token.task(prompter->confirmChooseFolder(token, title, message));
    if (!choose || !prompter)
        co_return std::nullopt;
    const std::optional<QString> chosen = co_await token.task(prompter->chooseFolder(token, message, startDirectory));
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    QString chosenPath = standardizedFolderPath(chosen->trimmed());
    if (chosenPath.isEmpty())
        chosenPath = *chosen;

    if (isDisallowedFolder(chosenPath)) {
        if (prompter)
            co_await token.task(prompter->showRefusal(token));
        co_return std::nullopt;
    }

    saveFolderBookmark(chosenPath);
    if (allowed && isCoveredByAllowedFolder(chosenPath, *allowed))
        co_return chosenPath;
    if (!allowed) {
        if (prompter)
            co_await token.task(prompter->showSaveFailure(token));
        co_return std::nullopt;
    }

    bool saved = false;
    {
        // The list may have changed while the dialogs were open (another grant, the access
        // pane): write on top of a fresh read, one grant at a time.
        const std::unique_ptr<AllowedDirectoriesHold> hold = co_await token.task(acquireAllowedDirectories(token));
        std::optional<QStringList> current = co_await token.task(fetchAllowedDirectories(token, backend, session));
        if (current && isCoveredByAllowedFolder(chosenPath, *current))
            co_return chosenPath;
        if (current) {
            current->append(chosenPath);
            saved = co_await token.task(saveAllowedDirectories(token, *current, backend, session));
        }
    }
    if (!saved) {
        if (prompter)
            co_await token.task(prompter->showSaveFailure(token));
        co_return std::nullopt;
    }

    const std::optional<QStringList> after = co_await token.task(fetchAllowedDirectories(token, backend, session));
    if (after && isCoveredByAllowedFolder(chosenPath, *after))
        co_return chosenPath;
    if (prompter)
        co_await token.task(prompter->showRefusal(token));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> grantFolderAccess(CancelToken token, PythonBackend* backend,
                                                      QPointer<FolderGrantPrompter> prompter, QString title,
                                                      QString message, std::optional<QString> startDirectory,
                                                      std::optional<QString> suggestedPath)
{
    return grantFolderAccess(std::move(token), BackendEndpointRef(endpointOf(backend)),
                             std::move(prompter), std::move(title), std::move(message), std::move(startDirectory),
                             std::move(suggestedPath), sharedLoopbackSession());
}

#include "FolderGrants.moc"
