#pragma once

#include "knowledge/KnowledgeDocumentRef.h"
#include "knowledge/KnowledgeOutlineItem.h"
#include "knowledge/KnowledgeSourceRow.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>

#include <optional>

class KnowledgeLibraryViewModel;

// The navigator's outline as an item model: the folders, and below each folder whose catalog is
// loaded its documents in the folder's sort order. Rebuilt from the view model as it changes.
class KnowledgeOutlineModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles {
        OutlineItemRole = Qt::UserRole + 1,
        DetailRole,      // a folder's document count
        BusyRole,        // a folder being read, upgraded or prepared for search: a spinner, no count
        StaleCountRole,  // a folder's files changed on disk since they were read
        FailedRole       // a document the backend could not read
    };

    explicit KnowledgeOutlineModel(KnowledgeLibraryViewModel* viewModel, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Documents drag to folders; files and web links drop on folders to be added.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    std::optional<KnowledgeOutlineItem> itemAt(const QModelIndex& index) const;
    QModelIndex indexOf(const KnowledgeOutlineItem& item) const;
    // The document row an index names, when it names one.
    std::optional<KnowledgeSourceRow> documentAt(const QModelIndex& index) const;
    // The rows of `refs` in the folder's list when a drop there reorders them (the selected
    // folder in reading order, every ref its own document); empty otherwise.
    QList<qsizetype> reorderOffsets(int folderRow, const QList<KnowledgeDocumentRef>& refs) const;

    void rebuild();
    // Whether some folder shows a spinner.
    bool hasBusyFolder() const;
    // The symbol of a folder row: "tray" for the documents of no folder of their own.
    static QString folderSymbol(const QString& slug);

private:
    struct FolderEntry
    {
        QString slug;
        QString label;
        qint64 sourceCount = 0;
        qint64 staleCount = 0;
        bool busy = false;
        QList<KnowledgeSourceRow> documents;
    };

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QList<FolderEntry> m_folders;
};
