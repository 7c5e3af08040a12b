#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// The rows of a VaultRowTree, known by string ids, in two columns. A row keeps only its place,
// id, title and trailing text; every other role is asked of the owner's data provider when the
// view shows the row, so a vault of ten thousand notes costs a list, not an object per row.
class VaultRowModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr int idRole = Qt::UserRole + 1;
    // The note a search row opens.
    static constexpr int noteIDRole = Qt::UserRole + 2;
    // The row's highlight colour (a QColor; none leaves the row clear).
    static constexpr int highlightRole = Qt::UserRole + 3;

    struct Row
    {
        QString id;
        // Column 0's text; a null one is asked of the data provider.
        QString title;
        // Column 1's text ("" for none).
        QString trailing;
        // The index of the parent row in the list, -1 at the top.
        int parent = -1;
        // The owner's own index of what the row shows, for its data provider.
        int source = -1;
    };
    // Every role but the id, the texts and the highlight; an invalid QVariant for none.
    using DataProvider = std::function<QVariant(const Row& row, int column, int role)>;

    explicit VaultRowModel(QObject* parent = nullptr);

    // Replaces every row at once (a model reset); a parent comes before its children.
    void setRows(QList<Row> rows);
    // setRows, except that rows of the same shape (each row's parent where it was) replace the
    // old ones in place, as one layout change that keeps the view's open rows by id. Only for
    // views with no index widgets.
    void replaceRows(QList<Row> rows);
    // replaceRows for the same rows in another order, the row at `i` before now at `movedTo[i]`:
    // the view's open rows follow their rows without looking their ids up.
    void replaceMovedRows(QList<Row> rows, const QList<int>& movedTo);
    void clear() { setRows({}); }
    const QList<Row>& rows() const { return m_rows; }
    void setDataProvider(DataProvider provider) { m_provider = std::move(provider); }
    const DataProvider& dataProvider() const { return m_provider; }

    QModelIndex indexOfRow(const QString& id, int column = 0) const;
    // The row at `position` in the list given to setRows.
    QModelIndex indexAt(int position, int column = 0) const;
    const Row* rowAt(const QModelIndex& index) const;
    // The rows' highlight colours by id. A highlight changes no row's size, so the view only
    // repaints (telling it a row changed would make it measure every row above that one).
    void setHighlights(const QHash<QString, QColor>& highlights);
    // The same rows show changed data: the view asks for it and measures the rows again.
    void rowsChanged();
    // How many times the rows were replaced (in place or by a reset).
    int resetCount() const { return m_resetCount; }

signals:
    void highlightsChanged();
    // setRows or replaceRows replaced the rows, in place or by a reset.
    void rowsReplaced();

public:
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const QList<int>& childrenOf(int row) const;
    bool hasShapeOf(const QList<Row>& rows) const;
    // Each row's place among its siblings and each parent's children, from the rows.
    void indexRows();
    void replaceRowsInPlace(QList<Row> rows);

    QList<Row> m_rows;
    // Each row's place among its siblings, and each parent's children ("top" for the roots).
    QList<int> m_rowInParent;
    QList<QList<int>> m_children;
    QList<int> m_top;
    // Made when a row is first looked up by id, not for every new list.
    mutable QHash<QString, int> m_byID;
    mutable bool m_byIDBuilt = false;
    QHash<QString, QColor> m_highlights;
    DataProvider m_provider;
    int m_resetCount = 0;
};
