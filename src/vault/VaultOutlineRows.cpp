#include "vault/VaultOutlineRows.h"

#include "activity/InboxItemWording.h"
#include "text/GraphemeText.h"
#include "vault/VaultMarkdownPreviewText.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultWikilinks.h"

#include <QCoreApplication>
#include <QHash>

namespace {

const QString vaultOutlineNotePrefix = QStringLiteral("n:");
const QString vaultNotePayloadPrefix = QStringLiteral("kavo-vault-note:");

QString vaultOutlineText(const char* text, const char* comment)
{
    return QCoreApplication::translate("VaultOutline", text, comment);
}

VaultSidebarRow vaultOutlineNoteRow(const ProactiveInboxItem& note, const QString& projectID, const QString& folderPath)
{
    VaultSidebarRow row;
    row.id = vaultOutlineNotePrefix + note.id;
    row.title = displayTitle(note);
    row.systemImage = QStringLiteral("note.text");
    row.projectID = projectID;
    row.folderPath = folderPath;
    return row;
}

void collectVaultOutlineIDs(const QList<VaultSidebarRow>& rows, QSet<QString>* expandable, QStringList* noteIDs)
{
    for (const VaultSidebarRow& row : rows) {
        if (row.id.startsWith(vaultOutlineNotePrefix) && noteIDs)
            noteIDs->append(row.id.mid(vaultOutlineNotePrefix.size()));
        if (!row.children)
            continue;
        if (expandable)
            expandable->insert(row.id);
        collectVaultOutlineIDs(*row.children, expandable, noteIDs);
    }
}

} // namespace

int VaultSidebarRow::noteCount() const
{
    if (id.startsWith(vaultOutlineNotePrefix))
        return 1;
    int count = 0;
    if (children) {
        for (const VaultSidebarRow& child : *children)
            count += child.noteCount();
    }
    return count;
}

QString VaultSidebarRow::voiceOverLabel() const
{
    if (id.startsWith(vaultOutlineNotePrefix))
        return vaultOutlineText("Note, ", "Vault sidebar note row VoiceOver label") + title;
    if (id == QLatin1String("__all__"))
        return vaultOutlineText("All Notes", "Vault sidebar All Notes row");
    if (id == QLatin1String("__deleted__"))
        return vaultOutlineText("Recently Deleted", "Vault sidebar Recently Deleted row");
    if (!folderPath.isEmpty())
        return vaultOutlineText("Folder, ", "Vault sidebar folder row") + title;
    return vaultOutlineText("Project, ", "Vault sidebar project row") + title;
}

size_t qHash(const VaultSidebarRow& row, size_t seed) noexcept
{
    return qHash(row.id, seed);
}

QList<ProactiveInboxItem> vaultUnfiledNotes(const QList<ProactiveInboxItem>& items)
{
    QList<ProactiveInboxItem> notes;
    for (const ProactiveInboxItem& note : vaultVisibleNotes(items)) {
        if (note.projectID.trimmed().isEmpty())
            notes.append(note);
    }
    return notes;
}

// The visible notes by project id, then by folder path without its slashes, in list order; built
// once so that each level finds its notes without walking every note again. It points into the
// list it was built from, which outlives it.
using VaultOutlineNoteIndex = QHash<QString, QHash<QString, QList<const ProactiveInboxItem*>>>;

static VaultOutlineNoteIndex vaultOutlineNoteIndex(const QList<ProactiveInboxItem>& visible)
{
    VaultOutlineNoteIndex index;
    for (const ProactiveInboxItem& note : visible)
        index[note.projectID][trimmingFolderSlashes(note.section)].append(&note);
    return index;
}

// One level of a project from notes already in their order.
static std::optional<QList<VaultSidebarRow>> vaultFolderOutlineLevel(const QString& projectID, const QString& parentPath,
                                                                     const QSet<QString>& folderPaths,
                                                                     const VaultOutlineNoteIndex& index)
{
    QList<VaultSidebarRow> rows;
    for (const QString& child : vaultChildFolderPaths(folderPaths, parentPath)) {
        const QStringList parts = child.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        VaultSidebarRow row;
        row.id = QStringLiteral("f:") + projectID + QLatin1Char(':') + child;
        row.title = parts.isEmpty() ? child : parts.last();
        row.systemImage = QStringLiteral("folder");
        row.projectID = projectID;
        row.folderPath = child;
        row.children = vaultFolderOutlineLevel(projectID, child, folderPaths, index);
        rows.append(row);
    }
    if (const auto project = index.constFind(projectID); project != index.cend()) {
        if (const auto level = project->constFind(parentPath); level != project->cend()) {
            for (const ProactiveInboxItem* note : *level)
                rows.append(vaultOutlineNoteRow(*note, projectID, parentPath));
        }
    }
    if (rows.isEmpty())
        return std::nullopt;
    return rows;
}

std::optional<QList<VaultSidebarRow>> vaultFolderOutlineRows(const QString& projectID, const QString& parentPath,
                                                             const QSet<QString>& folderPaths,
                                                             const QList<ProactiveInboxItem>& items,
                                                             VaultNoteSortMode noteSortMode)
{
    // Sorted once: each level keeps the order of the notes it picks.
    const QList<ProactiveInboxItem> sorted = vaultSortedNotes(vaultVisibleNotes(items), noteSortMode);
    return vaultFolderOutlineLevel(projectID, parentPath, folderPaths, vaultOutlineNoteIndex(sorted));
}

QList<VaultSidebarRow> vaultOutlineRows(const QList<CaptureProject>& projects, const QList<ProactiveInboxItem>& items,
                                        VaultNoteSortMode noteSortMode)
{
    // Every level takes the visible notes only, in the chosen order: filtered and sorted once here.
    const QList<ProactiveInboxItem> visible = vaultSortedNotes(vaultVisibleNotes(items), noteSortMode);
    VaultSidebarRow all;
    all.id = QStringLiteral("__all__");
    all.title = vaultOutlineText("All Notes", "Vault outline unfiled folder");
    all.systemImage = QStringLiteral("tray");
    QList<VaultSidebarRow> unfiled;
    const QList<ProactiveInboxItem> unfiledNotes = vaultUnfiledNotes(visible);
    for (const ProactiveInboxItem& note : unfiledNotes)
        unfiled.append(vaultOutlineNoteRow(note, QString(), QString()));
    if (!unfiled.isEmpty())
        all.children = unfiled;

    const VaultOutlineNoteIndex index = vaultOutlineNoteIndex(visible);
    QList<VaultSidebarRow> rows{all};
    for (const CaptureProject& project : projects) {
        VaultSidebarRow row;
        row.id = QStringLiteral("p:") + project.id;
        row.title = project.name;
        row.systemImage = QStringLiteral("folder.fill");
        row.projectID = project.id;
        row.children = vaultFolderOutlineLevel(project.id, QString(), project.vaultFolderPathsWithAncestors(), index);
        rows.append(row);
    }
    return rows;
}

QSet<QString> vaultOutlineExpandableIDs(const QList<VaultSidebarRow>& rows)
{
    QSet<QString> ids;
    collectVaultOutlineIDs(rows, &ids, nullptr);
    return ids;
}

QStringList vaultOutlineNoteIDs(const QList<VaultSidebarRow>& rows)
{
    QStringList ids;
    collectVaultOutlineIDs(rows, nullptr, &ids);
    return ids;
}

QString vaultNoteRowVoiceOverLabel(const ProactiveInboxItem& note)
{
    const QString title = displayTitle(note).trimmed();
    const QString folder = trimmingFolderSlashes(note.section);
    QString location = note.projectName.trimmed();
    if (location.isEmpty())
        location = vaultOutlineText("All Notes", "Vault a11y location");
    if (!folder.isEmpty())
        location += QStringLiteral(", ") + folder;
    const QString preview = vaultMarkdownPreviewText(pastedFilesTitle(note.body.trimmed()));
    const QString snippet = GraphemeText::left(preview, 120).trimmed();
    if (!snippet.isEmpty())
        return vaultOutlineText("Note in %1, %2: %3", "Vault note row VoiceOver label").arg(location, title, snippet);
    return vaultOutlineText("Note in %1: %2", "Vault note row VoiceOver label").arg(location, title);
}

QString vaultNoteBodyHash(const QString& body)
{
    quint64 hash = 0xCBF29CE484222325ULL;
    for (const char byte : body.toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001B3ULL;
    }
    return QString::number(hash, 16);
}

QString vaultNoteDragPayload(const QStringList& noteIDs)
{
    QStringList ids;
    for (const QString& id : noteIDs) {
        if (!id.isEmpty())
            ids.append(id);
    }
    return vaultNotePayloadPrefix + ids.join(QLatin1Char(','));
}

QStringList vaultNoteIDsFromDragPayload(const QString& text)
{
    if (!text.startsWith(vaultNotePayloadPrefix))
        return {};
    return text.mid(vaultNotePayloadPrefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

std::optional<QString> vaultWikilinkTarget(const QString& searchText)
{
    const QString text = searchText.trimmed();
    if (text.size() < 4 || !text.startsWith(QLatin1String("[[")) || !text.endsWith(QLatin1String("]]")))
        return std::nullopt;
    const QString inner = text.mid(2, text.size() - 4).trimmed();
    if (inner.isEmpty())
        return std::nullopt;
    return vaultWikilinkTargetTitle(inner);
}
