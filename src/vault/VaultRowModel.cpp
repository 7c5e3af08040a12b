#include "vault/VaultRowModel.h"

#include <utility>

VaultRowModel::VaultRowModel(QObject* parent) : QAbstractItemModel(parent) {}

bool VaultRowModel::hasShapeOf(const QList<Row>& rows) const
{
    if (rows.size() != m_rows.size() || rows.isEmpty())
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).parent != m_rows.at(i).parent)
            return false;
    }
    return true;
}

void VaultRowModel::replaceRowsInPlace(QList<Row> rows)
{
    emit layoutAboutToBeChanged();
    // Persistent indexes (the view's open rows) follow their row's id; most stay where they are.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // Made only when a row moved, and then kept as the new rows' look-up by id.
    QHash<QString, int> newPositions;
    for (const QModelIndex& index : before) {
        const int at = int(index.internalId());
        if (rows.at(at).id == m_rows.at(at).id) {
            after.append(index);
            continue;
        }
        if (newPositions.isEmpty()) {
            newPositions.reserve(rows.size());
            for (qsizetype i = 0; i < rows.size(); ++i)
                newPositions.insert(rows.at(i).id, int(i));
        }
        const int moved = newPositions.value(m_rows.at(at).id, -1);
        after.append(moved < 0 ? QModelIndex() : createIndex(m_rowInParent.at(moved), index.column(), quintptr(moved)));
    }
    // The shape is the same: only the rows themselves and their look-up change.
    m_rows = std::move(rows);
    m_byIDBuilt = !newPositions.isEmpty();
    m_byID = std::move(newPositions);
    changePersistentIndexList(before, after);
    emit layoutChanged();
    ++m_resetCount;
    emit rowsReplaced();
}

void VaultRowModel::replaceRows(QList<Row> rows)
{
    if (hasShapeOf(rows))
        replaceRowsInPlace(std::move(rows));
    else
        setRows(std::move(rows));
}

void VaultRowModel::replaceMovedRows(QList<Row> rows, const QList<int>& movedTo)
{
    if (rows.size() != m_rows.size() || movedTo.size() != m_rows.size()) {
        replaceRows(std::move(rows));
        return;
    }
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    const bool sameShape = hasShapeOf(rows);
    m_rows = std::move(rows);
    if (!sameShape)
        indexRows();
    m_byID.clear();
    m_byIDBuilt = false;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int moved = movedTo.at(qsizetype(index.internalId()));
        after.append(createIndex(m_rowInParent.at(moved), index.column(), quintptr(moved)));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
    ++m_resetCount;
    emit rowsReplaced();
}

void VaultRowModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    indexRows();
    endResetModel();
    ++m_resetCount;
    emit rowsReplaced();
}

void VaultRowModel::indexRows()
{
    const qsizetype count = m_rows.size();
    m_rowInParent = QList<int>(count, 0);
    m_children = QList<QList<int>>(count);
    m_top.clear();
    m_byID.clear();
    m_byIDBuilt = false;
    // Each parent's children counted first, so that its list is made once at its size.
    QList<int> childCounts(count + 1, 0);
    for (qsizetype i = 0; i < count; ++i) {
        const int parent = std::as_const(m_rows).at(i).parent;
        ++childCounts[parent >= 0 && parent < i ? parent + 1 : 0];
    }
    m_top.reserve(childCounts.at(0));
    for (qsizetype i = 0; i < count; ++i) {
        if (const int children = childCounts.at(i + 1); children > 0)
            m_children[i].reserve(children);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const Row& row = std::as_const(m_rows).at(i);
        QList<int>& siblings = row.parent >= 0 && row.parent < i ? m_children[row.parent] : m_top;
        m_rowInParent[i] = int(siblings.size());
        siblings.append(int(i));
    }
}

QModelIndex VaultRowModel::indexOfRow(const QString& id, int column) const
{
    if (!m_byIDBuilt) {
        m_byID.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_byID.insert(m_rows.at(i).id, int(i));
        m_byIDBuilt = true;
    }
    return indexAt(m_byID.value(id, -1), column);
}

QModelIndex VaultRowModel::indexAt(int position, int column) const
{
    if (position < 0 || position >= m_rows.size() || column < 0 || column > 1)
        return {};
    return createIndex(m_rowInParent.at(position), column, quintptr(position));
}

const VaultRowModel::Row* VaultRowModel::rowAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return &m_rows.at(qsizetype(index.internalId()));
}

void VaultRowModel::setHighlights(const QHash<QString, QColor>& highlights)
{
    if (highlights == m_highlights)
        return;
    m_highlights = highlights;
    emit highlightsChanged();
}

void VaultRowModel::rowsChanged()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

const QList<int>& VaultRowModel::childrenOf(int row) const
{
    return row < 0 ? m_top : m_children.at(row);
}

QModelIndex VaultRowModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column > 1 || (parent.isValid() && parent.column() != 0))
        return {};
    const QList<int>& children = childrenOf(parent.isValid() ? int(parent.internalId()) : -1);
    if (row < 0 || row >= children.size())
        return {};
    return createIndex(row, column, quintptr(children.at(row)));
}

QModelIndex VaultRowModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int parent = m_rows.at(qsizetype(child.internalId())).parent;
    if (parent < 0)
        return {};
    return createIndex(m_rowInParent.at(parent), 0, quintptr(parent));
}

int VaultRowModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(parent.isValid() ? int(parent.internalId()) : -1).size());
}

int VaultRowModel::columnCount(const QModelIndex&) const
{
    return 2;
}

bool VaultRowModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant VaultRowModel::data(const QModelIndex& index, int role) const
{
    const Row* row = rowAt(index);
    if (!row)
        return {};
    const int column = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (column == 0 && row->title.isNull())
            return m_provider ? m_provider(*row, 0, Qt::DisplayRole) : QVariant();
        const QString& text = column == 0 ? row->title : row->trailing;
        return text.isEmpty() && column != 0 ? QVariant() : QVariant(text);
    }
    if (column == 0 && role == idRole)
        return row->id;
    if (column == 0 && role == highlightRole) {
        const auto found = m_highlights.constFind(row->id);
        return found == m_highlights.cend() ? QVariant() : QVariant::fromValue(*found);
    }
    return m_provider ? m_provider(*row, column, role) : QVariant();
}

Qt::ItemFlags VaultRowModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Selectable for the owner's chosen rows (VaultRowTree::setChosenRows); the view takes no
    // selection of its own and no editing: clicks are the owner's.
    const bool leaf = m_children.at(qsizetype(index.internalId())).isEmpty();
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return leaf ? flags | Qt::ItemNeverHasChildren : flags;
}
