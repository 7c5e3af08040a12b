// The reply-file channel of ShellConfirmPoller: where the answer file lives, whether a folder
// the backend names may be used, and the write itself (temporary file, one atomic rename, 0600,
// and only for the request the backend says it expects).

#include "chat/approvals/ShellConfirmPoller.h"


#include "chat/approvals/ApprovalTextRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList& acceptedReplyWords()
{
    static const QStringList words = {QStringLiteral("allow_once"), QStringLiteral("allow_1"), QStringLiteral("allow_5"),
                                      QStringLiteral("allow_10"),   QStringLiteral("allow_20"), QStringLiteral("deny"),
                                      QStringLiteral("cancel")};
    return words;
}

QString parentFolder(const QString& path)
{
    return QFileInfo(path).path();
}

// Writes the whole content to a new file created 0600; false (and no file) on any error.
bool createPrivateFile(const QString& path, const QByteArray& content)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    bool ok = true;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        written += n;
    }
    if (::fchmod(fd, 0600) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(native.constData());
    return ok;
}

} // namespace

const QString& ShellConfirmPoller::replyFileName()
{
    static const QString name = QStringLiteral(".shell_confirm_response.json");
    return name;
}

const QString& ShellConfirmPoller::expectationFileName()
{
    static const QString name = QStringLiteral(".shell_confirm_expected.json");
    return name;
}

QString ShellConfirmPoller::resolvedPath(const QString& path)
{
    // Resolve the part that exists; the rest is kept as written.
    QString current = QDir::cleanPath(path);
    QStringList missing;
    while (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty())
                break;
            if (missing.isEmpty())
                return QDir::cleanPath(canonical);
            return QDir::cleanPath(canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
        }
        const QString parent = info.path();
        if (parent == current)
            break;
        missing.prepend(info.fileName());
        current = parent;
    }
    return QDir::cleanPath(path);
}

QString ShellConfirmPoller::resolvedHomeFolder()
{
    // The same home as the backend's (which follows HOME), resolved.
    return resolvedPath(QDir::homePath());
}

bool ShellConfirmPoller::isInsideFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

QString ShellConfirmPoller::defaultShellReplyFileURL(const QString& home)
{
    const QString folder = QDir::cleanPath(home + QStringLiteral("/.kavo"));
    if (!QFileInfo::exists(folder))
        return folder + QLatin1Char('/') + replyFileName();
    const QString resolved = resolvedPath(folder);
    if (isInsideFolder(resolved, resolvedPath(home)))
        return resolved + QLatin1Char('/') + replyFileName();
    // Points elsewhere: the write refuses this folder.
    return folder + QLatin1Char('/') + replyFileName();
}

QString ShellConfirmPoller::shellReplyFileURL(const std::optional<QString>& responsePath)
{
    const QString home = resolvedHomeFolder();
    const QString fallback = defaultShellReplyFileURL(home);
    if (!responsePath)
        return fallback;
    const QString trimmed = responsePath->trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QChar(0)))
        return fallback;
    // Only absolute paths: a relative one would depend on our working folder.
    if (!QDir::isAbsolutePath(trimmed))
        return fallback;
    const QString standardized = QDir::cleanPath(trimmed);
    if (QFileInfo(standardized).fileName() != replyFileName())
        return fallback;
    const QString folder = resolvedPath(parentFolder(standardized));
    if (isInsideFolder(folder, home) || isDirectoryOwnedByCurrentUser(folder))
        return folder + QLatin1Char('/') + replyFileName();
    return fallback;
}

bool ShellConfirmPoller::writeShellReplyFile(const QString& requestID, const QString& choice,
                                             const std::optional<QString>& responsePath)
{
    const QString id = requestID.trimmed();
    if (id.isEmpty())
        return false;
    const QString target = shellReplyFileURL(responsePath);
    const QString folder = parentFolder(target);
    const QString resolvedFolder = resolvedPath(folder);
    const QString home = resolvedHomeFolder();

    const QString kavoHome = QDir::cleanPath(home + QStringLiteral("/.kavo"));
    if (QFileInfo::exists(kavoHome)) {
        const QString resolvedKavoHome = resolvedPath(kavoHome);
        if (resolvedFolder == resolvedKavoHome && !isInsideFolder(resolvedKavoHome, home))
            return false;
    }
    const bool insideHome = isInsideFolder(resolvedFolder, home);
    if (!insideHome && !isDirectoryOwnedByCurrentUser(resolvedFolder))
        return false;
    if (insideHome)
        QDir().mkpath(resolvedFolder);

    QString word = QStringLiteral("deny");
    if (acceptedReplyWords().contains(choice))
        word = choice;
    const QByteArray content =
        QJsonDocument(QJsonObject{{QStringLiteral("request_id"), id}, {QStringLiteral("choice"), word}})
            .toJson(QJsonDocument::Compact);

    const QString expectation = folder + QLatin1Char('/') + expectationFileName();
    if (!replyFileMatchesRequest(expectation, id))
        return false;

    const QString temporary = folder + QStringLiteral("/.shell_confirm_response.")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
    if (!createPrivateFile(temporary, content))
        return false;
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    if (!replyFileMatchesRequest(expectation, id)) {
        ::unlink(nativeTemporary.constData());
        return false;
    }
    // rename(2) replaces an existing reply file in one step, and moves into place otherwise.
    const QByteArray nativeTarget = QFile::encodeName(target);
    if (::rename(nativeTemporary.constData(), nativeTarget.constData()) != 0) {
        ::unlink(nativeTemporary.constData());
        return false;
    }
    if (::chmod(nativeTarget.constData(), 0600) != 0)
        return false;
    if (replyFileMatchesRequest(expectation, id))
        return true;
    // The backend stopped waiting during the write: take our answer back.
    if (replyFileMatchesRequest(target, id))
        ::unlink(nativeTarget.constData());
    return false;
}
