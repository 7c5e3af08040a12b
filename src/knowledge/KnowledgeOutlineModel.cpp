#include "knowledge/KnowledgeOutlineModel.h"
#include "knowledge/KnowledgeLibraryJobs.h"

#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeDocumentDrag.h"
#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeShownName.h"

#include <QIcon>

#include <algorithm>
#include <QMimeData>

namespace {
// Document rows carry their folder's row + 1 in the internal id; folder rows carry 0.
constexpr quintptr kOutlineFolderMarker = 0;

bool isFailed(const KnowledgeSourceRow& document)
{
    return document.status.compare(u"failed", Qt::CaseInsensitive) == 0;
}

bool isBusy(KnowledgeFolderPhase phase)
{
    return phase == KnowledgeFolderPhase::adding || phase == KnowledgeFolderPhase::upgradingSummaries
           || phase == KnowledgeFolderPhase::preparingSearch;
}
} // namespace

QString KnowledgeOutlineModel::folderSymbol(const QString& slug)
{
    return slug == u"unfiled" ? QStringLiteral("tray") : QStringLiteral("folder");
}

bool KnowledgeOutlineModel::hasBusyFolder() const
{
    return std::any_of(m_folders.cbegin(), m_folders.cend(), [](const FolderEntry& folder) { return folder.busy; });
}

KnowledgeOutlineModel::KnowledgeOutlineModel(KnowledgeLibraryViewModel* viewModel, QObject* parent)
    : QAbstractItemModel(parent)
    , m_viewModel(viewModel)
{
    connect(viewModel, &KnowledgeLibraryViewModel::libraryChanged, this, &KnowledgeOutlineModel::rebuild);
    connect(viewModel, &KnowledgeLibraryViewModel::catalogChanged, this, &KnowledgeOutlineModel::rebuild);
    connect(viewModel, &KnowledgeLibraryViewModel::runningJobsChanged, this, &KnowledgeOutlineModel::rebuild);
    connect(viewModel, &KnowledgeLibraryViewModel::searchSetupChanged, this, &KnowledgeOutlineModel::rebuild);
    rebuild();
}

void KnowledgeOutlineModel::rebuild()
{
    if (!m_viewModel)
        return;
    QList<FolderEntry> folders;
    const QString selected = m_viewModel->selectedSlug().value_or(QString());
    for (const KnowledgeCorpusRow& row : m_viewModel->outlineFolders()) {
        FolderEntry entry{row.slug, row.label.trimmed().isEmpty() ? row.slug : row.label, row.sourceCount,
                          row.staleCount, isBusy(m_viewModel->jobs()->folderPhase(row)), {}};
        if (m_viewModel->catalogsBySlug().contains(row.slug) || row.slug == selected)
            entry.documents = m_viewModel->sortedCatalogSources(row.slug);
        folders.append(entry);
    }
    beginResetModel();
    m_folders = folders;
    endResetModel();
}

QModelIndex KnowledgeOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_folders.size() ? createIndex(row, 0, kOutlineFolderMarker) : QModelIndex();
    if (parent.internalId() != kOutlineFolderMarker)
        return {};
    const FolderEntry& folder = m_folders.at(parent.row());
    return row < folder.documents.size() ? createIndex(row, 0, quintptr(parent.row() + 1)) : QModelIndex();
}

QModelIndex KnowledgeOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kOutlineFolderMarker)
        return {};
    return createIndex(int(child.internalId() - 1), 0, kOutlineFolderMarker);
}

int KnowledgeOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_folders.size());
    if (parent.internalId() != kOutlineFolderMarker)
        return 0;
    return int(m_folders.at(parent.row()).documents.size());
}

int KnowledgeOutlineModel::columnCount(const QModelIndex&) const
{
    return 1;
}

Qt::ItemFlags KnowledgeOutlineModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.internalId() == kOutlineFolderMarker)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList KnowledgeOutlineModel::mimeTypes() const
{
    return {KnowledgeDocumentMovePayload::mimeType(), KnowledgeDocumentRef::mimeType(), QStringLiteral("text/uri-list")};
}

QMimeData* KnowledgeOutlineModel::mimeData(const QModelIndexList& indexes) const
{
    // The pressed row decides: it and the selection travel together only when it is selected.
    for (const QModelIndex& index : indexes) {
        const std::optional<KnowledgeSourceRow> row = documentAt(index);
        if (!row || !m_viewModel)
            continue;
        const QString folder = m_folders.at(int(index.internalId() - 1)).slug;
        return KnowledgeDocumentDrag::mimeData(m_viewModel->documentRefsForDrag(*row, folder));
    }
    return nullptr;
}

Qt::DropActions KnowledgeOutlineModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions KnowledgeOutlineModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

bool KnowledgeOutlineModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                            const QModelIndex& parent) const
{
    if (!data || !m_viewModel || !parent.isValid() || parent.internalId() != kOutlineFolderMarker)
        return false;
    return data->hasUrls() || !KnowledgeDocumentDrag::movableRefs(*data, *m_viewModel).isEmpty();
}

bool KnowledgeOutlineModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                         const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const QString folder = m_folders.at(parent.row()).slug;
    QPointer<KnowledgeLibraryViewModel> model = m_viewModel;
    const QList<KnowledgeDocumentRef> refs = KnowledgeDocumentDrag::movableRefs(*data, *model);
    if (!refs.isEmpty() && row >= 0) {
        // Dropped between the rows of their own folder: a new reading order, where allowed.
        const QList<qsizetype> offsets = reorderOffsets(parent.row(), refs);
        if (!offsets.isEmpty()) {
            model->moveCatalogSources(offsets, row);
            return false;
        }
    }
    if (!refs.isEmpty()) {
        model->startOperation([model, refs, folder](CancelToken token) {
            return model->moveSelectedDocuments(token, refs, folder);
        });
        // The model moves the documents itself; the view removes nothing.
        return false;
    }
    model->acceptDroppedURLs(data->urls(), folder);
    return false;
}

QList<qsizetype> KnowledgeOutlineModel::reorderOffsets(int folderRow, const QList<KnowledgeDocumentRef>& refs) const
{
    const FolderEntry& folder = m_folders.at(folderRow);
    // Only the selected folder in reading order can be reordered, and only by its own documents.
    if (!m_viewModel || m_viewModel->selectedSlug() != folder.slug
        || m_viewModel->catalogSortMode(folder.slug) != KnowledgeCatalogSourceSortMode::digestOrder)
        return {};
    QList<qsizetype> offsets;
    for (const KnowledgeDocumentRef& ref : refs) {
        if (ref.corpusSlug != folder.slug)
            return {};
        qsizetype offset = -1;
        for (qsizetype index = 0; index < folder.documents.size(); ++index) {
            if (folder.documents.at(index).slug == ref.sourceSlug) {
                offset = index;
                break;
            }
        }
        if (offset < 0)
            return {};
        offsets.append(offset);
    }
    return offsets;
}

std::optional<KnowledgeOutlineItem> KnowledgeOutlineModel::itemAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return std::nullopt;
    if (index.internalId() == kOutlineFolderMarker)
        return KnowledgeOutlineItem::folder(m_folders.at(index.row()).slug);
    const FolderEntry& folder = m_folders.at(int(index.internalId() - 1));
    return KnowledgeOutlineItem::document(folder.slug, folder.documents.at(index.row()).slug);
}

std::optional<KnowledgeSourceRow> KnowledgeOutlineModel::documentAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kOutlineFolderMarker)
        return std::nullopt;
    return m_folders.at(int(index.internalId() - 1)).documents.at(index.row());
}

QModelIndex KnowledgeOutlineModel::indexOf(const KnowledgeOutlineItem& item) const
{
    for (int folderRow = 0; folderRow < m_folders.size(); ++folderRow) {
        const FolderEntry& folder = m_folders.at(folderRow);
        if (folder.slug != item.slug)
            continue;
        if (item.kind == KnowledgeOutlineItem::Kind::folder)
            return createIndex(folderRow, 0, kOutlineFolderMarker);
        for (int row = 0; row < folder.documents.size(); ++row) {
            if (folder.documents.at(row).slug == item.sourceID)
                return createIndex(row, 0, quintptr(folderRow + 1));
        }
    }
    return {};
}

QVariant KnowledgeOutlineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const bool isFolder = index.internalId() == kOutlineFolderMarker;
    if (role == OutlineItemRole)
        return QVariant::fromValue(index.internalId());
    if (isFolder) {
        const FolderEntry& folder = m_folders.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return knowledgeShownName(folder.label);
        case DetailRole:
            return QString::number(folder.sourceCount);
        case BusyRole:
            return folder.busy;
        case StaleCountRole:
            return folder.staleCount;
        case Qt::ToolTipRole:
        // The dot drawn for files changed on disk is heard with the row.
        case Qt::AccessibleDescriptionRole:
            return !folder.busy && folder.staleCount > 0 ? tr("%n files changed on disk", nullptr, int(folder.staleCount))
                                                         : QVariant();
        case Qt::DecorationRole:
            return SymbolIcon::tinted(folderSymbol(folder.slug), ThemeLookup::currentTheme().ink.secondary);
        default:
            return {};
        }
    }
    const KnowledgeSourceRow& document = m_folders.at(int(index.internalId() - 1)).documents.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return knowledgeShownName(document.filename.isEmpty() ? document.slug : document.filename);
    case FailedRole:
        return isFailed(document);
    case Qt::ToolTipRole:
        // A failed document says why; the others where their file is.
        return isFailed(document) ? document.lastError : document.localPath;
    // The warning drawn on a failed document is heard with its name, and why with it.
    case Qt::AccessibleTextRole:
        return isFailed(document)
            ? tr("%1, could not be read").arg(knowledgeShownName(document.filename.isEmpty() ? document.slug : document.filename))
            : QVariant();
    case Qt::AccessibleDescriptionRole:
        return isFailed(document) ? document.lastError : QVariant();
    case Qt::DecorationRole:
        return SymbolIcon::tinted(QStringLiteral("doc.text"), ThemeLookup::currentTheme().ink.secondary);
    default:
        return {};
    }
}
