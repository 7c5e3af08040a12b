#include "knowledge/KnowledgeOriginalLoader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <array>
#include <utility>

QString KnowledgeOriginalLoader::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/KavoKnowledgeOriginals");
}

std::optional<QString> KnowledgeOriginalLoader::normalizedDigest(const QString& text)
{
    static const QRegularExpression hexDigest(QStringLiteral("^[0-9a-f]{64}$"));
    const QString digest = text.trimmed().toLower();
    if (!hexDigest.match(digest).hasMatch())
        return std::nullopt;
    return digest;
}

std::optional<QUrl> KnowledgeOriginalLoader::cachedOriginalURL(const QString& digest)
{
    const std::optional<QString> wanted = normalizedDigest(digest);
    if (!wanted)
        return std::nullopt;
    const QDir folder(cacheFolder());
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.completeBaseName().toLower() == *wanted)
            return QUrl::fromLocalFile(entry.absoluteFilePath());
    }
    return std::nullopt;
}

QUrl KnowledgeOriginalLoader::writeCachedOriginal(const QByteArray& bytes, const QString& name, const QString& extension)
{
    const QString folder = cacheFolder();
    QDir().mkpath(folder);
    QString base = normalizedDigest(name).value_or(QString());
    if (base.isEmpty())
        base = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The extension comes from a fixed table; anything else would not be a plain word.
    static const QRegularExpression plainExtension(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString safeExtension = plainExtension.match(extension).hasMatch() ? extension : QStringLiteral("bin");
    const QString path = folder + u'/' + base + u'.' + safeExtension;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
    const QUrl url = QUrl::fromLocalFile(path);
    pruneCache(folder, url);
    return url;
}

bool KnowledgeOriginalLoader::isModifiedLater(const QUrl& first, const QUrl& second)
{
    const QDateTime a = QFileInfo(first.toLocalFile()).lastModified();
    const QDateTime b = QFileInfo(second.toLocalFile()).lastModified();
    // A date that cannot be read counts as the distant past.
    if (!a.isValid())
        return false;
    if (!b.isValid())
        return true;
    return a > b;
}

void KnowledgeOriginalLoader::pruneCache(const QString& folder, const QUrl& keep)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    QList<QUrl> urls;
    for (const QFileInfo& entry : entries)
        urls.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
    std::stable_sort(urls.begin(), urls.end(), &KnowledgeOriginalLoader::isModifiedLater);
    for (qsizetype index = kCacheLimit; index < urls.size(); ++index) {
        if (urls.at(index) != keep)
            QFile::remove(urls.at(index).toLocalFile());
    }
}

QString KnowledgeOriginalLoader::fileExtension(const QString& contentType, const QString& fallback)
{
    static const std::array<std::pair<const char*, const char*>, 16> table{{
        {"wordprocessingml.document", "docx"},
        {"application/msword", "doc"},
        {"opendocument.text", "odt"},
        {"application/rtf", "rtf"},
        {"text/rtf", "rtf"},
        {"spreadsheetml.sheet", "xlsx"},
        {"application/vnd.ms-excel", "xls"},
        {"opendocument.spreadsheet", "ods"},
        {"presentationml.presentation", "pptx"},
        {"application/epub+zip", "epub"},
        {"application/pdf", "pdf"},
        {"image/png", "png"},
        {"image/jpeg", "jpg"},
        {"image/webp", "webp"},
        {"image/tiff", "tiff"},
        {"image/heic", "heic"},
    }};
    const QString lowered = contentType.toLower();
    for (const auto& [contained, extension] : table) {
        if (lowered.contains(QLatin1String(contained)))
            return QString::fromLatin1(extension);
    }
    return fallback;
}
