#include "results/DeliverableCardModel.h"

#include "app/KavoDocumentsFolder.h"
#include "results/OperationalDownloadPrefs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QStringList& deliverableDownloadToolNames()
{
    static const QStringList names = {QStringLiteral("download_file"), QStringLiteral("download_video_yt_dlp")};
    return names;
}

const QStringList& deliverableSavedPageToolNames()
{
    static const QStringList names = {QStringLiteral("save_webpage"), QStringLiteral("screenshot_webpage")};
    return names;
}

bool deliverablePathWithin(const QString& path, const QString& root)
{
    return !root.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/')));
}

QString deliverableFileName(const QString& path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? path : last;
}

// The folder path, or "Saved to:" when the output names none.
std::optional<QString> deliverableOutputFolder(const QString& output)
{
    std::optional<QString> folder = DeliverableCardModel::labeledValue(output, QStringLiteral("Output directory:"));
    if (!folder)
        folder = DeliverableCardModel::labeledValue(output, QStringLiteral("Saved to:"));
    return folder;
}

std::optional<DeliverableCardModel> deliverableTitledCard(const QString& output)
{
    const std::optional<QString> folder = deliverableOutputFolder(output);
    if (!folder)
        return std::nullopt;
    std::optional<DeliverableCardModel> card = DeliverableCardModel::make(DeliverableCardKind::Saved, *folder);
    if (!card)
        return std::nullopt;
    if (const std::optional<QString> title = DeliverableCardModel::labeledValue(output, QStringLiteral("Title:")))
        card->title = title->left(120);
    return card;
}

std::optional<DeliverableCardModel> deliverableSavedToCard(DeliverableCardKind kind, const QString& output)
{
    const std::optional<QString> path = DeliverableCardModel::labeledValue(output, QStringLiteral("Saved to:"));
    return path ? DeliverableCardModel::make(kind, *path) : std::nullopt;
}

} // namespace

std::optional<DeliverableCardModel> DeliverableCardModel::parse(const std::optional<QString>& toolName,
                                                                const QString& output, bool failed)
{
    loadDownloadsDirOverride();
    if (failed)
        return std::nullopt;
    const QString name = toolName.value_or(QString()).trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("tool"))
        return std::nullopt;
    const QString text = output.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (deliverableDownloadToolNames().contains(name))
        return parseDownload(name, text);
    if (deliverableSavedPageToolNames().contains(name))
        return parseSavedPage(name, text);
    if (name == QLatin1String("run_web_script"))
        return parseWebScriptRun(text);
    if (name == QLatin1String("write_web_act_file"))
        return parseWebActWrite(text);
    return std::nullopt;
}

std::optional<QString> DeliverableCardModel::revealablePath(const QString& candidate)
{
    loadDownloadsDirOverride();
    const QString trimmed = candidate.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
        || lower.startsWith(QLatin1String("file://")))
        return std::nullopt;
    const QString resolved = resolvedDownloadsPath(trimmed);
    if (resolved.isEmpty() || isProtectedDownloadsPath(resolved))
        return std::nullopt;
    const QString home = QDir::homePath();
    QStringList roots = {resolvedDownloadsPath(home + QStringLiteral("/Downloads")),
                         resolvedDownloadsPath(kavoDocumentsFolder())};
    roots += extraDownloadRoots();
    for (const QString& root : roots)
        if (deliverablePathWithin(resolved, root))
            return resolved;
    // Run folders of web scripts count only inside the home folder.
    const QString resolvedHome = resolvedDownloadsPath(home);
    if (resolved.startsWith(resolvedHome + QLatin1Char('/'))
        && resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral("web_runs")))
        return resolved;
    return std::nullopt;
}

std::optional<DeliverableCardModel> DeliverableCardModel::make(DeliverableCardKind kind, const QString& candidatePath)
{
    const std::optional<QString> path = revealablePath(candidatePath);
    if (!path)
        return std::nullopt;
    return DeliverableCardModel{kind, deliverableFileName(*path), *path};
}

std::optional<QString> DeliverableCardModel::labeledValue(const QString& output, const QString& prefix)
{
    const QString lowerPrefix = prefix.toLower();
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!line.toLower().startsWith(lowerPrefix))
            continue;
        const QString value = line.mid(prefix.size()).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

QStringList DeliverableCardModel::artifactPaths(const QString& output)
{
    QStringList result;
    bool inside = false;
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.toLower() == QLatin1String("artifacts:")) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (line.startsWith(QLatin1String("---")))
            return result;
        if (line.startsWith(QLatin1String("- "))) {
            const QString item = line.mid(2).trimmed();
            if (!item.isEmpty())
                result << item;
            continue;
        }
        if (!line.isEmpty() && line.contains(QLatin1Char(':')) && !line.startsWith(QLatin1Char('-')))
            return result;
    }
    return result;
}

std::optional<DeliverableCardModel> DeliverableCardModel::parseDownload(const QString& name, const QString& output)
{
    const QString lower = output.trimmed().toLower();
    if (name == QLatin1String("download_file") && lower.contains(QLatin1String("download successful")))
        return deliverableSavedToCard(DeliverableCardKind::Download, output);
    if (name == QLatin1String("download_video_yt_dlp") && lower.contains(QLatin1String("download complete")))
        return deliverableSavedToCard(DeliverableCardKind::Download, output);
    return std::nullopt;
}

std::optional<DeliverableCardModel> DeliverableCardModel::parseSavedPage(const QString& name, const QString& output)
{
    const QString lower = output.trimmed().toLower();
    if (name == QLatin1String("save_webpage")) {
        if (lower.contains(QLatin1String("download successful")))
            return deliverableSavedToCard(DeliverableCardKind::Download, output);
        if (lower.contains(QLatin1String("full-page screenshot saved"))) {
            const std::optional<QString> folder = deliverableOutputFolder(output);
            return folder ? make(DeliverableCardKind::Saved, *folder) : std::nullopt;
        }
        if (lower.contains(QLatin1String("offline page saved")))
            return deliverableTitledCard(output);
        return std::nullopt;
    }
    if (name == QLatin1String("screenshot_webpage") && lower.contains(QLatin1String("full-page screenshot saved")))
        return deliverableTitledCard(output);
    return std::nullopt;
}

std::optional<DeliverableCardModel> DeliverableCardModel::parseWebScriptRun(const QString& output)
{
    const QStringList artifacts = artifactPaths(output);
    if (const std::optional<QString> exitText = labeledValue(output, QStringLiteral("exit_code:"))) {
        static const QRegularExpression digitsOnly(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        const qlonglong code = digitsOnly.match(*exitText).hasMatch() ? exitText->toLongLong(&ok) : 0;
        if (ok && code != 0 && artifacts.isEmpty())
            return std::nullopt;
    }
    std::optional<DeliverableCardModel> first;
    for (const QString& artifact : artifacts) {
        const std::optional<QString> path = revealablePath(artifact);
        if (!path)
            continue;
        DeliverableCardModel card{DeliverableCardKind::Saved, deliverableFileName(*path), *path};
        if (QFileInfo::exists(*path))
            return card;
        if (!first)
            first = card;
    }
    if (first)
        return first;
    const std::optional<QString> runDir = labeledValue(output, QStringLiteral("run_dir:"));
    return runDir ? make(DeliverableCardKind::Saved, *runDir) : std::nullopt;
}

std::optional<DeliverableCardModel> DeliverableCardModel::parseWebActWrite(const QString& output)
{
    for (const QString& rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        const QString lower = line.toLower();
        if (!lower.startsWith(QLatin1String("wrote ")) || !lower.contains(QLatin1String(" to ")))
            continue;
        const int at = lower.lastIndexOf(QLatin1String(" to "));
        if (std::optional<DeliverableCardModel> card = make(DeliverableCardKind::Saved, line.mid(at + 4).trimmed()))
            return card;
    }
    return std::nullopt;
}

const QStringList& deliverableThumbnailExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("tiff"), QStringLiteral("bmp"),
        QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),  QStringLiteral("avi"),
        QStringLiteral("mkv"),  QStringLiteral("webm")};
    return extensions;
}

bool hasDeliverableThumbnailExtension(const QString& path)
{
    const QString name = deliverableFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return deliverableThumbnailExtensions().contains(name.mid(dot + 1).toLower());
}

std::optional<QUrl> resolveDeliverableFileURL(const QString& path)
{
    QString expanded = path;
    if (expanded == QLatin1String("~"))
        expanded = QDir::homePath();
    else if (expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    const QFileInfo info(expanded);
    if (!info.exists())
        return std::nullopt;
    if (info.isDir()) {
        const QFileInfo index(QDir(expanded).filePath(QStringLiteral("index.html")));
        if (!index.exists())
            return std::nullopt;
        return QUrl::fromLocalFile(index.absoluteFilePath());
    }
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

bool isWithinVaultUploadLimit(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return false;
    const QFileInfo info(fileURL.toLocalFile());
    if (!info.exists() || !info.isFile())
        return false;
    const qint64 size = info.size();
    return size > 0 && size <= vaultUploadByteLimit;
}
