#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QString>

class VaultRowTree;

// The vault's rows as assistive technology sees them: one cell per row shown (its title column),
// named as the row's element is, in the order the rows show. The header the tree hides and the
// trailing column of counts are not told: Qt's element for a tree lists both, a hidden header's
// cells and a count as a cell without a name. The cells keep their identity by row id while
// the rows are built again.
class VaultRowTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit VaultRowTreeAccessible(VaultRowTree* tree);
    ~VaultRowTreeAccessible() override;

    // The rows shown changed (a reset, a row opened or closed): counted again when next asked.
    void rowsChanged();
    // The element of the row shown at `row` (its place among the rows shown), made once.
    QAccessibleInterface* cellOfRow(int row) const;
    // The element of the row at `index`; nothing for a row not shown.
    QAccessibleInterface* cellOf(const QModelIndex& index) const;
    // The place of the row among the rows shown; -1 when it is not shown.
    int shownRowOf(const QString& rowID) const;
    QModelIndex indexOfShownRow(int row) const;
    VaultRowTree* tree() const;

    // QAccessibleInterface
    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedCellCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    void countRows() const;
    void deleteGoneCells() const;

    mutable bool m_counted = false;
    mutable int m_countedGeneration = 0;
    mutable QList<QString> m_shownRows;
    mutable QHash<QString, int> m_shownRowOf;
    mutable QHash<QString, QAccessible::Id> m_cells;
    mutable QList<QAccessible::Id> m_goneCells;
};

// Makes assistive technology use the element above for every vault row tree (idempotent).
void installVaultRowTreeAccessibility();
