#include "results/ResultsExportNaming.h"

#include "results/ResultsFolder.h"
#include "text/StrictUtf8.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

QString exportNamingText(const char* text)
{
    return QCoreApplication::translate("ResultsExport", text);
}

struct ResultsExportFileType
{
    const char* label;
    QStringList extensions;
};

QString exportNameFilter(const ResultsExportFileType& type)
{
    QStringList patterns;
    for (const QString& extension : type.extensions)
        patterns << QStringLiteral("*.") + extension;
    return exportNamingText(type.label) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

const ResultsExportFileType kPlainTextType{"Plain text", {QStringLiteral("txt"), QStringLiteral("md")}};
const ResultsExportFileType kTextType{"Text", {QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("md"), QStringLiteral("csv")}};
const ResultsExportFileType kHTMLType{"HTML", {QStringLiteral("html"), QStringLiteral("htm")}};
const ResultsExportFileType kMPEG4Type{"MPEG-4 movie", {QStringLiteral("mp4"), QStringLiteral("m4v")}};
const ResultsExportFileType kQuickTimeType{"QuickTime movie", {QStringLiteral("mov")}};
const ResultsExportFileType kMovieType{"Movie", {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
                                                 QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi")}};
const ResultsExportFileType kPNGType{"PNG image", {QStringLiteral("png")}};
const ResultsExportFileType kJPEGType{"JPEG image", {QStringLiteral("jpg"), QStringLiteral("jpeg")}};
const ResultsExportFileType kGIFType{"GIF image", {QStringLiteral("gif")}};
const ResultsExportFileType kWordType{"Word document", {QStringLiteral("docx")}};

QList<ResultsExportFileType> exportFileTypes(ResultsExportSource source, const QString& contentType)
{
    const bool text = contentType == QLatin1String("text");
    const bool markdown = contentType == QLatin1String("markdown");
    switch (source) {
    case ResultsExportSource::inlineText:
        return text || markdown ? QList<ResultsExportFileType>{kPlainTextType, kTextType} : QList<ResultsExportFileType>{kHTMLType};
    case ResultsExportSource::localFile:
        if (contentType == QLatin1String("html"))
            return {kHTMLType};
        if (contentType == QLatin1String("video"))
            return {kMPEG4Type, kQuickTimeType, kMovieType};
        if (text)
            return {kPlainTextType, kTextType};
        if (markdown)
            return {kPlainTextType};
        return {kPNGType, kJPEGType, kGIFType};
    case ResultsExportSource::fetchedText:
        return markdown ? QList<ResultsExportFileType>{kPlainTextType} : QList<ResultsExportFileType>{kPlainTextType, kTextType};
    case ResultsExportSource::wordDocument:
        return {kWordType};
    }
    return {};
}

} // namespace

std::optional<QString> resultsSourceFilePath(const DisplayWindowItem& item)
{
    if (item.committedArtifactURL)
        return item.committedArtifactURL->toLocalFile();
    if (item.url && item.url->isLocalFile())
        return item.url->toLocalFile();
    return std::nullopt;
}

std::optional<QString> readResultsTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeStrictUtf8(file.readAll());
}

QString resultsFileExtension(const QString& contentType)
{
    if (contentType == QLatin1String("html"))
        return QStringLiteral("html");
    if (contentType == QLatin1String("video"))
        return QStringLiteral("mp4");
    if (contentType == QLatin1String("text"))
        return QStringLiteral("txt");
    if (contentType == QLatin1String("markdown"))
        return QStringLiteral("md");
    return QStringLiteral("png");
}

QString resultsExportFileName(const QString& title, const QString& extension)
{
    QString name = title.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("result");
    static const QString unsafe = QStringLiteral(":/\\?%*|\"<>");
    for (QChar& character : name) {
        if (unsafe.contains(character))
            character = u'-';
    }
    if (name.toLower().endsWith(u'.' + extension.toLower()))
        return name;
    return name + u'.' + extension;
}

std::optional<QString> resultsRelativePath(const DisplayWindowItem& item)
{
    if (!item.committedArtifactURL)
        return std::nullopt;
    const QString folder = resultsFolderPath() + u'/';
    const QString path = QDir::cleanPath(item.committedArtifactURL->toLocalFile());
    if (!path.startsWith(folder))
        return std::nullopt;
    return path.mid(folder.size());
}

QStringList resultsExportNameFilters(ResultsExportSource source, const QString& contentType, const QString& realExtension)
{
    const QList<ResultsExportFileType> types = exportFileTypes(source, contentType);
    QStringList filters;
    const QString real = realExtension.toLower();
    const bool listed = std::any_of(types.cbegin(), types.cend(), [&real](const ResultsExportFileType& type) {
        return type.extensions.contains(real);
    });
    // The copy keeps the source's bytes, so its own type is always on offer.
    if (!real.isEmpty() && !listed)
        filters << exportNamingText("%1 file").arg(real.toUpper()) + QStringLiteral(" (*.") + real + u')';
    for (const ResultsExportFileType& type : types)
        filters << exportNameFilter(type);
    return filters;
}
