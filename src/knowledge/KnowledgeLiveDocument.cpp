#include "knowledge/KnowledgeLiveDocument.h"

#include "knowledge/KnowledgeDefaultApplication.h"
#include "platform/Sha256HexDigits.h"

#include <QCoreApplication>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString liveDocumentExpandedPath(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed == u"~")
        return QDir::homePath();
    if (trimmed.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + trimmed.mid(1);
    return trimmed;
}

} // namespace

namespace KnowledgeLiveDocument {

OpenTarget openTarget(const QString& localPath)
{
    const QString path = liveDocumentExpandedPath(localPath);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {OpenTarget::Kind::missing, {}};
    return {OpenTarget::Kind::open, QUrl::fromLocalFile(info.absoluteFilePath())};
}

bool matchesDocument(const QString& name, const QString& filename, const QString& localPath)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return false;
    const QString file = filename.trimmed();
    if (!file.isEmpty() && file.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    const QString last = QFileInfo(liveDocumentExpandedPath(localPath)).fileName();
    return !last.isEmpty() && last.compare(wanted, Qt::CaseInsensitive) == 0;
}

bool hasChangedOnDisk(const QString& localPath, const QString& recordedSHA256)
{
    const QString recorded = recordedSHA256.trimmed().toLower();
    if (recorded.size() != 64)
        return false;
    const OpenTarget target = openTarget(localPath);
    if (target.kind != OpenTarget::Kind::open)
        return false;
    QFile file(target.url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    return sha256HexDigits(hash.result()).join(QString()) != recorded;
}

std::optional<QString> defaultApplicationName(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return std::nullopt;
    QString name = KnowledgeDefaultApplication::nameForFile(fileURL.toLocalFile());
    if (name.toLower().endsWith(QStringLiteral(".app")))
        name.chop(4);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString openButtonTitle(const std::optional<QUrl>& fileURL)
{
    const std::optional<QString> name = fileURL ? defaultApplicationName(*fileURL) : std::nullopt;
    if (name)
        return QCoreApplication::translate("KnowledgeLiveDocument", "Open in %1").arg(*name);
    return QCoreApplication::translate("KnowledgeLiveDocument", "Open");
}

bool isLockedByEditor(const QString& localPath)
{
    const QFileInfo info(liveDocumentExpandedPath(localPath));
    const QDir folder = info.dir();
    return folder.exists(QStringLiteral("~$") + info.fileName())
        || folder.exists(QStringLiteral(".~lock.") + info.fileName() + QLatin1Char('#'));
}

} // namespace KnowledgeLiveDocument
