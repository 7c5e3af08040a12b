#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What a tool result's landed file is: a download, or something saved (a page, a screenshot, a
// web-script artifact, a written file).
enum class DeliverableCardKind { Download, Saved };

// The card a finished tool call shows for the file it landed. Only files inside the Downloads
// folder, ~/Documents/Kavo, the chosen downloads folder, or a "web_runs" run folder in the home
// folder become cards; every path is resolved and checked against the protected folders.
struct DeliverableCardModel
{
    DeliverableCardKind kind = DeliverableCardKind::Download;
    QString title;
    QString revealPath;

    bool operator==(const DeliverableCardModel&) const = default;

    // The card of a tool result, or none (failed calls, other tools, paths not allowed).
    static std::optional<DeliverableCardModel> parse(const std::optional<QString>& toolName, const QString& output,
                                                     bool failed);
    // The resolved candidate when a card may point at it.
    static std::optional<QString> revealablePath(const QString& candidate);
    static std::optional<DeliverableCardModel> make(DeliverableCardKind kind, const QString& candidatePath);
    // The rest of the first line starting with `prefix` (case-insensitive) that has any.
    static std::optional<QString> labeledValue(const QString& output, const QString& prefix);
    // The "- path" items under an "artifacts:" line.
    static QStringList artifactPaths(const QString& output);

    static std::optional<DeliverableCardModel> parseDownload(const QString& name, const QString& output);
    static std::optional<DeliverableCardModel> parseSavedPage(const QString& name, const QString& output);
    static std::optional<DeliverableCardModel> parseWebScriptRun(const QString& output);
    static std::optional<DeliverableCardModel> parseWebActWrite(const QString& output);
};

// The largest file Add to Vault accepts (50 MiB); an empty file is refused too.
inline constexpr qint64 vaultUploadByteLimit = 52428800;

// Image and video extensions (lower case) whose cards show a thumbnail tile.
const QStringList& deliverableThumbnailExtensions();
// Whether the lower-cased extension of `path` is one of them.
bool hasDeliverableThumbnailExtension(const QString& path);

// The file Add to Vault uploads for a card path ("~" expanded): the file itself, or the
// "index.html" inside a folder; none when nothing is there or the folder has no "index.html".
std::optional<QUrl> resolveDeliverableFileURL(const QString& path);
// Whether the file's size is known and between 1 byte and vaultUploadByteLimit.
bool isWithinVaultUploadLimit(const QUrl& fileURL);
