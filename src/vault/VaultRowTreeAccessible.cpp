#include "vault/VaultRowTreeAccessible.h"

#include "vault/VaultRowTree.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// One row shown, by its title column: named and described as the row's element is, with the
// states Qt gives a tree's cell (selected, current, open or closed).
class VaultRowCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    VaultRowCellAccessible(VaultRowTree* tree, QString rowID) : m_tree(tree), m_rowID(std::move(rowID)) {}

    QModelIndex index() const { return m_tree ? m_tree->rowIndex(m_rowID) : QModelIndex(); }
    VaultRowTreeAccessible* owner() const
    {
        return m_tree ? dynamic_cast<VaultRowTreeAccessible*>(QAccessible::queryAccessibleInterface(m_tree.data())) : nullptr;
    }

    bool isValid() const override { return owner() && owner()->shownRowOf(m_rowID) >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_tree ? m_tree->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return owner(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QString text(QAccessible::Text type) const override
    {
        const QModelIndex at = index();
        if (!at.isValid())
            return {};
        switch (type) {
        case QAccessible::Name: {
            const QString name = at.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? at.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return at.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        const QModelIndex at = index();
        if (!at.isValid())
            return {};
        const QRect shown = m_tree->visualRect(at);
        return QRect(m_tree->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QModelIndex at = index();
        if (!at.isValid())
            return state;
        if (!QRect(m_tree->mapToGlobal(QPoint(0, 0)), m_tree->size()).intersects(rect()))
            state.invisible = true;
        if (const QItemSelectionModel* selection = m_tree->selectionModel()) {
            state.selected = selection->isSelected(at);
            state.focused = selection->currentIndex().siblingAtColumn(0) == at;
        }
        if (at.flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
        }
        if (at.model()->hasChildren(at)) {
            state.expandable = true;
            state.expanded = m_tree->isExpanded(at);
            state.collapsed = !state.expanded;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return owner() ? owner()->shownRowOf(m_rowID) : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return owner(); }

private:
    QPointer<VaultRowTree> m_tree;
    QString m_rowID;
};

QAccessibleInterface* vaultRowTreeFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("VaultRowTree"))
        return nullptr;
    auto* tree = qobject_cast<VaultRowTree*>(object);
    return tree ? new VaultRowTreeAccessible(tree) : nullptr;
}

} // namespace

void installVaultRowTreeAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(vaultRowTreeFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

VaultRowTreeAccessible::VaultRowTreeAccessible(VaultRowTree* tree)
    : QAccessibleWidget(tree, QAccessible::Tree)
{
}

VaultRowTreeAccessible::~VaultRowTreeAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    deleteGoneCells();
}

VaultRowTree* VaultRowTreeAccessible::tree() const
{
    return static_cast<VaultRowTree*>(widget());
}

void VaultRowTreeAccessible::rowsChanged()
{
    m_counted = false;
}

void VaultRowTreeAccessible::countRows() const
{
    const VaultRowTree* view = tree();
    // Counted again after every change of the rows shown, whether or not a reader was told.
    if (m_counted && m_countedGeneration == view->shownRowsGeneration())
        return;
    m_counted = true;
    m_countedGeneration = view->shownRowsGeneration();
    m_shownRows.clear();
    m_shownRowOf.clear();
    for (QModelIndex at = view->model() ? view->model()->index(0, 0) : QModelIndex(); at.isValid();
         at = view->indexBelow(at)) {
        const QString id = VaultRowTree::rowID(at);
        m_shownRowOf.insert(id, int(m_shownRows.size()));
        m_shownRows.append(id);
    }
    // The elements of rows gone or folded away go too, a reader asking after one finds nothing:
    // once this turn is over, as the count may be asked from inside one of them.
    const bool nonePending = m_goneCells.isEmpty();
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (m_shownRowOf.contains(it.key())) {
            ++it;
            continue;
        }
        m_goneCells.append(it.value());
        it = m_cells.erase(it);
    }
    if (nonePending && !m_goneCells.isEmpty())
        QTimer::singleShot(0, tree(), [this] { deleteGoneCells(); });
}

void VaultRowTreeAccessible::deleteGoneCells() const
{
    for (const QAccessible::Id id : std::exchange(m_goneCells, {}))
        QAccessible::deleteAccessibleInterface(id);
}

int VaultRowTreeAccessible::shownRowOf(const QString& rowID) const
{
    countRows();
    return m_shownRowOf.value(rowID, -1);
}

QModelIndex VaultRowTreeAccessible::indexOfShownRow(int row) const
{
    countRows();
    return row >= 0 && row < m_shownRows.size() ? tree()->rowIndex(m_shownRows.at(row)) : QModelIndex();
}

QAccessibleInterface* VaultRowTreeAccessible::cellOfRow(int row) const
{
    countRows();
    if (row < 0 || row >= m_shownRows.size())
        return nullptr;
    const QString& id = m_shownRows.at(row);
    QAccessible::Id& cell = m_cells[id];
    if (!cell)
        cell = QAccessible::registerAccessibleInterface(new VaultRowCellAccessible(tree(), id));
    return QAccessible::accessibleInterface(cell);
}

QAccessibleInterface* VaultRowTreeAccessible::cellOf(const QModelIndex& index) const
{
    return index.isValid() ? cellOfRow(shownRowOf(VaultRowTree::rowID(index))) : nullptr;
}

void* VaultRowTreeAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int VaultRowTreeAccessible::childCount() const
{
    return rowCount();
}

QAccessibleInterface* VaultRowTreeAccessible::child(int index) const
{
    return cellOfRow(index);
}

int VaultRowTreeAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const QAccessibleTableCellInterface* cell = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
    if (!cell || child->parent() != this)
        return -1;
    return cell->rowIndex();
}

QAccessibleInterface* VaultRowTreeAccessible::childAt(int x, int y) const
{
    const VaultRowTree* view = tree();
    const QPoint at = view->viewport()->mapFromGlobal(QPoint(x, y));
    return view->viewport()->rect().contains(at) ? cellOf(view->indexAt(at).siblingAtColumn(0)) : nullptr;
}

QAccessibleInterface* VaultRowTreeAccessible::focusChild() const
{
    const QItemSelectionModel* selection = tree()->selectionModel();
    return selection ? cellOf(selection->currentIndex().siblingAtColumn(0)) : nullptr;
}

QAccessibleInterface* VaultRowTreeAccessible::cellAt(int row, int column) const
{
    return column == 0 ? cellOfRow(row) : nullptr;
}

QList<int> VaultRowTreeAccessible::selectedRows() const
{
    QList<int> rows;
    const QItemSelectionModel* selection = tree()->selectionModel();
    if (!selection)
        return rows;
    for (const QModelIndex& index : selection->selectedIndexes()) {
        if (index.column() != 0)
            continue;
        if (const int row = shownRowOf(VaultRowTree::rowID(index)); row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int VaultRowTreeAccessible::selectedCellCount() const
{
    return int(selectedRows().size());
}

QList<QAccessibleInterface*> VaultRowTreeAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows())
        cells.append(cellOfRow(row));
    return cells;
}

int VaultRowTreeAccessible::rowCount() const
{
    countRows();
    return int(m_shownRows.size());
}

bool VaultRowTreeAccessible::isRowSelected(int row) const
{
    const QModelIndex index = indexOfShownRow(row);
    return index.isValid() && tree()->selectionModel() && tree()->selectionModel()->isSelected(index);
}

void VaultRowTreeAccessible::modelChange(QAccessibleTableModelChangeEvent*)
{
    // Qt tells of rows added, removed or changed, and of rows opened and closed.
    rowsChanged();
}
