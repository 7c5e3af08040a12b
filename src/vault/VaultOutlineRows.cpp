#include "vault/VaultOutlineRows.h"

#include "activity/InboxItemWording.h"
#include "text/GraphemeText.h"
#include "text/VaultMarkdownPreviewText.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultWikilinks.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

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
        return vaultOutlineNoteRowVoiceOverLabel(title);
    if (id == QLatin1String("__all__"))
        return vaultOutlineText("All Notes", "Vault sidebar All Notes row");
    if (id == QLatin1String("__deleted__"))
        return vaultOutlineText("Recently Deleted", "Vault sidebar Recently Deleted row");
    if (!folderPath.isEmpty())
        return vaultOutlineText("Folder, ", "Vault sidebar folder row") + title;
    return vaultOutlineText("Project, ", "Vault sidebar project row") + title;
}

QString vaultOutlineNoteRowVoiceOverLabel(const QString& title)
{
    return vaultOutlineText("Note, ", "Vault sidebar note row VoiceOver label") + title;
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

// Built once so that each level finds its notes without walking every note again.
VaultOutlineNoteIndex vaultOutlineNoteIndex(const QList<ProactiveInboxItem>& visible)
{
    VaultOutlineNoteIndex index;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const ProactiveInboxItem& note = visible.at(i);
        index[note.projectID][trimmingFolderSlashes(note.section)].append(int(i));
    }
    return index;
}

VaultOutlineNotePlaces::VaultOutlineNotePlaces(const QList<ProactiveInboxItem>& notes)
{
    QHash<QString, QHash<QString, int>> numbers;
    m_placeOf.reserve(notes.size());
    for (const ProactiveInboxItem& note : notes) {
        QHash<QString, int>& folders = numbers[note.projectID];
        const QString folder = trimmingFolderSlashes(note.section);
        auto found = folders.constFind(folder);
        if (found == folders.cend()) {
            found = folders.insert(folder, int(m_places.size()));
            m_places.append({note.projectID, folder});
        }
        m_placeOf.append(*found);
    }
}

VaultOutlineNoteIndex VaultOutlineNotePlaces::index(const QList<int>& order) const
{
    // Keeping the order keeps its positions from being freed, so their address stays its own.
    for (const KeptIndex& kept : std::as_const(m_kept)) {
        if (kept.order.size() == order.size() && kept.order.constData() == order.constData())
            return kept.index;
    }
    if (m_kept.size() == keptIndexes)
        m_kept.removeFirst();
    m_kept.append(KeptIndex{order, indexInOrder(order)});
    ++m_indexedCount;
    return m_kept.last().index;
}

VaultOutlineNoteIndex VaultOutlineNotePlaces::indexInOrder(const QList<int>& order) const
{
    // Each place's notes gathered by number first, then one hash entry per place.
    QList<QList<int>> byPlace(m_places.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        byPlace[m_placeOf.at(order.at(i))].append(int(i));
    VaultOutlineNoteIndex index;
    for (qsizetype place = 0; place < m_places.size(); ++place) {
        if (!byPlace.at(place).isEmpty())
            index[m_places.at(place).first].insert(m_places.at(place).second, byPlace.at(place));
    }
    return index;
}

static int appendVaultOutlineHeader(VaultOutlineEntries* outline, int parent, VaultSidebarRow row)
{
    outline->entries.append(VaultOutlineEntries::Entry{parent, -1, int(outline->headers.size())});
    outline->headers.append(std::move(row));
    return int(outline->entries.size() - 1);
}

// One level of a project under `parent`: its child folders (each with its own levels), then a
// place for the level's notes (an entry that is neither note nor header) and the level's path.
static void appendVaultFolderOutlineLevel(VaultOutlineEntries* outline, QStringList* levels, int parent,
                                          const QString& projectID, const QString& parentPath,
                                          const QSet<QString>& folderPaths)
{
    for (const QString& child : vaultChildFolderPaths(folderPaths, parentPath)) {
        const QStringList parts = child.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        VaultSidebarRow row;
        row.id = QStringLiteral("f:") + projectID + QLatin1Char(':') + child;
        row.title = parts.isEmpty() ? child : parts.last();
        row.systemImage = QStringLiteral("folder");
        row.projectID = projectID;
        row.folderPath = child;
        const int at = appendVaultOutlineHeader(outline, parent, std::move(row));
        appendVaultFolderOutlineLevel(outline, levels, at, projectID, child, folderPaths);
    }
    outline->entries.append(VaultOutlineEntries::Entry{parent, -1, -1});
    levels->append(parentPath);
}

// Appends the levels made above, each level's place filled with its notes in the order of the
// index; parents and headers count from the outline's end.
static void appendVaultOutlineLevels(VaultOutlineEntries* outline, const VaultOutlineEntries& levels,
                                     const QStringList& levelPaths, const QString& projectID,
                                     const VaultOutlineNoteIndex& index)
{
    const auto projectNotes = index.constFind(projectID);
    const int headerOffset = int(outline->headers.size());
    // Where each entry of the levels landed.
    std::vector<int> placed(size_t(levels.entries.size()), -1);
    qsizetype level = 0;
    for (qsizetype i = 0; i < levels.entries.size(); ++i) {
        const VaultOutlineEntries::Entry& entry = levels.entries.at(i);
        const int parent = entry.parent >= 0 ? placed[size_t(entry.parent)] : -1;
        if (entry.header >= 0) {
            outline->entries.append(VaultOutlineEntries::Entry{parent, -1, entry.header + headerOffset});
            placed[size_t(i)] = int(outline->entries.size() - 1);
            continue;
        }
        const QString& path = levelPaths.at(level++);
        if (projectNotes == index.cend())
            continue;
        if (const auto notes = projectNotes->constFind(path); notes != projectNotes->cend()) {
            for (const int note : *notes)
                outline->entries.append(VaultOutlineEntries::Entry{parent, note, -1});
        }
    }
    outline->headers.append(levels.headers);
}

// The rows of the entries under `parent` (-1: the top), their note rows placed in `projectID` and
// `folderPath` when they have no parent entry.
static std::optional<QList<VaultSidebarRow>> vaultOutlineTreeLevel(const VaultOutlineEntries& outline,
                                                                   const QList<ProactiveInboxItem>& notes,
                                                                   const QList<QList<int>>& children, int parent,
                                                                   const QString& projectID,
                                                                   const QString& folderPath)
{
    const QList<int>& level = children.at(parent + 1);
    if (level.isEmpty())
        return std::nullopt;
    const VaultSidebarRow* parentRow =
        parent >= 0 ? &outline.headers.at(outline.entries.at(parent).header) : nullptr;
    QList<VaultSidebarRow> rows;
    rows.reserve(level.size());
    for (const int at : level) {
        const VaultOutlineEntries::Entry& entry = outline.entries.at(at);
        if (entry.note >= 0) {
            rows.append(vaultOutlineNoteRow(notes.at(entry.note), parentRow ? parentRow->projectID : projectID,
                                            parentRow ? parentRow->folderPath : folderPath));
            continue;
        }
        VaultSidebarRow row = outline.headers.at(entry.header);
        row.children = vaultOutlineTreeLevel(outline, notes, children, at, projectID, folderPath);
        rows.append(std::move(row));
    }
    return rows;
}

static std::optional<QList<VaultSidebarRow>> vaultOutlineTreeRows(const VaultOutlineEntries& outline,
                                                                  const QList<ProactiveInboxItem>& notes,
                                                                  const QString& projectID, const QString& folderPath)
{
    // Each entry's children, by its index plus one ("0" for the top).
    QList<QList<int>> children(outline.entries.size() + 1);
    for (qsizetype i = 0; i < outline.entries.size(); ++i)
        children[outline.entries.at(i).parent + 1].append(int(i));
    return vaultOutlineTreeLevel(outline, notes, children, -1, projectID, folderPath);
}

std::optional<QList<VaultSidebarRow>> vaultFolderOutlineRows(const QString& projectID, const QString& parentPath,
                                                             const QSet<QString>& folderPaths,
                                                             const QList<ProactiveInboxItem>& items,
                                                             VaultNoteSortMode noteSortMode)
{
    // Sorted once: each level keeps the order of the notes it picks.
    const QList<ProactiveInboxItem> sorted = vaultSortedNotes(vaultVisibleNotes(items), noteSortMode);
    VaultOutlineEntries levels;
    QStringList levelPaths;
    appendVaultFolderOutlineLevel(&levels, &levelPaths, -1, projectID, parentPath, folderPaths);
    VaultOutlineEntries outline;
    appendVaultOutlineLevels(&outline, levels, levelPaths, projectID, vaultOutlineNoteIndex(sorted));
    return vaultOutlineTreeRows(outline, sorted, projectID, parentPath);
}

// A project's row and its folders, with a place for the notes of each level.
static void makeVaultProjectOutlineLevels(const CaptureProject& project, VaultOutlineEntries* levels,
                                          QStringList* levelPaths)
{
    VaultSidebarRow row;
    row.id = QStringLiteral("p:") + project.id;
    row.title = project.name;
    row.systemImage = QStringLiteral("folder.fill");
    row.projectID = project.id;
    const int at = appendVaultOutlineHeader(levels, -1, std::move(row));
    appendVaultFolderOutlineLevel(levels, levelPaths, at, project.id, QString(), project.vaultFolderPathsWithAncestors());
}

// The positions of the notes without a project (project id blank after trimming), in order.
static QList<int> vaultUnfiledNotePositions(const VaultOutlineNoteIndex& index)
{
    QList<int> unfiled;
    int places = 0;
    for (auto project = index.cbegin(); project != index.cend(); ++project) {
        if (!project.key().trimmed().isEmpty())
            continue;
        for (const QList<int>& notes : *project) {
            unfiled.append(notes);
            ++places;
        }
    }
    // Each place's notes are in order already; the notes of several places interleave.
    if (places > 1)
        std::sort(unfiled.begin(), unfiled.end());
    return unfiled;
}

VaultOutlineEntries VaultOutlineProjectParts::entries(const QList<CaptureProject>& projects,
                                                      const VaultOutlineNoteIndex& index)
{
    VaultOutlineEntries outline;
    VaultSidebarRow all;
    all.id = QStringLiteral("__all__");
    all.title = vaultOutlineText("All Notes", "Vault outline unfiled folder");
    all.systemImage = QStringLiteral("tray");
    const int allAt = appendVaultOutlineHeader(&outline, -1, std::move(all));
    for (const int note : vaultUnfiledNotePositions(index))
        outline.entries.append(VaultOutlineEntries::Entry{allAt, note, -1});

    QHash<QString, Part> kept;
    kept.reserve(projects.size());
    for (const CaptureProject& project : projects) {
        auto found = m_parts.find(project.id);
        if (found == m_parts.end() || !(found->project == project)) {
            Part part{project, {}, {}};
            makeVaultProjectOutlineLevels(project, &part.levels, &part.levelPaths);
            found = m_parts.insert(project.id, std::move(part));
            ++m_madeCount;
        }
        appendVaultOutlineLevels(&outline, found->levels, found->levelPaths, project.id, index);
        kept.insert(project.id, *found);
    }
    // Parts of projects gone are dropped.
    m_parts = std::move(kept);
    return outline;
}

VaultOutlineEntries vaultOutlineEntries(const QList<CaptureProject>& projects, const VaultOutlineNoteIndex& index)
{
    VaultOutlineProjectParts parts;
    return parts.entries(projects, index);
}

// Where each top-level part of an outline starts, by its row's id; empty when two parts share an id.
static QHash<QString, int> vaultOutlinePartStarts(const VaultOutlineEntries& outline)
{
    QHash<QString, int> starts;
    int parts = 0;
    for (qsizetype i = 0; i < outline.entries.size(); ++i) {
        const VaultOutlineEntries::Entry& entry = outline.entries.at(i);
        if (entry.parent >= 0 || entry.header < 0)
            continue;
        starts.insert(outline.headers.at(entry.header).id, int(i));
        ++parts;
    }
    return starts.size() == parts ? starts : QHash<QString, int>();
}

// Whether the part of `after` at `afterStart` holds the same rows as the one of `before` at
// `beforeStart`, both `length` entries long.
static bool vaultOutlinePartsMatch(const VaultOutlineEntries& before, int beforeStart,
                                   const VaultOutlineEntries& after, int afterStart, int length)
{
    for (int k = 0; k < length; ++k) {
        const VaultOutlineEntries::Entry& was = before.entries.at(beforeStart + k);
        const VaultOutlineEntries::Entry& is = after.entries.at(afterStart + k);
        if (was.note != is.note || (was.parent < 0) != (is.parent < 0) || (was.header < 0) != (is.header < 0))
            return false;
        if (was.parent >= 0 && was.parent - beforeStart != is.parent - afterStart)
            return false;
        if (was.header >= 0 && before.headers.at(was.header).id != after.headers.at(is.header).id)
            return false;
    }
    return true;
}

QList<int> vaultOutlineMovedEntries(const VaultOutlineEntries& before, const VaultOutlineEntries& after)
{
    const qsizetype count = before.entries.size();
    if (after.entries.size() != count || count == 0)
        return {};
    const QHash<QString, int> beforeStarts = vaultOutlinePartStarts(before);
    const QHash<QString, int> afterStarts = vaultOutlinePartStarts(after);
    if (beforeStarts.isEmpty() || beforeStarts.size() != afterStarts.size())
        return {};
    // Each part runs to the next top-level entry, or to the end.
    const auto partLength = [](const VaultOutlineEntries& outline, int start) {
        qsizetype end = start + 1;
        while (end < outline.entries.size() && outline.entries.at(end).parent >= 0)
            ++end;
        return int(end - start);
    };
    QList<int> movedTo(count, -1);
    bool moved = false;
    qsizetype placed = 0;
    for (auto part = afterStarts.cbegin(); part != afterStarts.cend(); ++part) {
        const auto was = beforeStarts.constFind(part.key());
        if (was == beforeStarts.cend())
            return {};
        const int length = partLength(after, *part);
        if (partLength(before, *was) != length || !vaultOutlinePartsMatch(before, *was, after, *part, length))
            return {};
        for (int k = 0; k < length; ++k)
            movedTo[*was + k] = *part + k;
        placed += length;
        moved = moved || *was != *part;
    }
    return moved && placed == count ? movedTo : QList<int>();
}

QList<VaultSidebarRow> vaultOutlineTree(const VaultOutlineEntries& outline,
                                        const QList<ProactiveInboxItem>& sortedVisibleNotes)
{
    return vaultOutlineTreeRows(outline, sortedVisibleNotes, QString(), QString()).value_or(QList<VaultSidebarRow>());
}

QList<VaultSidebarRow> vaultOutlineRows(const QList<CaptureProject>& projects, const QList<ProactiveInboxItem>& items,
                                        VaultNoteSortMode noteSortMode)
{
    // Every level takes the visible notes only, in the chosen order: filtered and sorted once here.
    const QList<ProactiveInboxItem> visible = vaultSortedNotes(vaultVisibleNotes(items), noteSortMode);
    return vaultOutlineTree(vaultOutlineEntries(projects, vaultOutlineNoteIndex(visible)), visible);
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
    // Read out as one line: the text's line breaks are heard as spaces.
    const QString snippet = GraphemeText::left(preview, 120).simplified();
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
