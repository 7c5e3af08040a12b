#pragma once

#include "vault/VaultRowModel.h"

#include <QAccessible>
#include <QFont>
#include <QModelIndex>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <functional>
#include <optional>

class QDrag;
class QMenu;
class QStyle;
class VaultRowTreeDelegate;

// The rows of the vault navigator (the rail's outline and the flat note list) in one tree whose
// rows are known by string ids; its model makes no object per row. It keeps no selection of its
// own: a press released within 8 px is a click reported with its modifiers, a longer move starts
// one copy drag of the row's payload, drops are offered to the owner only when they come from
// this process, and the owner fills each row's context menu.
class VaultRowTree : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int idRole = VaultRowModel::idRole;
    static constexpr int highlightRole = VaultRowModel::highlightRole;
    // A note row's lines: title, caption and tag line (QStringList, empty entries skipped).
    static constexpr int noteLinesRole = Qt::UserRole + 4;
    // A search snippet: a QVariantList of {role, text} pairs (QStringList).
    static constexpr int snippetSegmentsRole = Qt::UserRole + 5;
    static constexpr qreal dragThreshold = 8;

    struct Actions
    {
        std::function<std::optional<QString>(const QString& rowID)> dragPayload;
        std::function<void(const QString& rowID, Qt::KeyboardModifiers modifiers)> onClick;
        std::function<bool(const QString& payload, const QString& rowID)> canDrop;
        std::function<bool(const QString& payload, const QString& rowID)> handleDrop;
        // The row a drag hovers over; nothing when the drag left.
        std::function<void(const std::optional<QString>& rowID)> onDropHover;
        std::function<void(const QString& rowID, QMenu* menu)> fillContextMenu;
        // Keyboard selection: the row the arrow keys move from, and the row they move to.
        std::function<QString()> keyboardRowID;
        std::function<void(const QString& rowID)> onKeyboardSelect;
        // The Delete key on the keyboard's row.
        std::function<void(const QString& rowID)> onDeleteKey;
        // Return or Enter on the keyboard's row: what the row's description says it does.
        std::function<void(const QString& rowID)> onActivateKey;
    };
    using DragRunner = std::function<void(QDrag* drag)>;

    explicit VaultRowTree(QWidget* parent = nullptr);

    void setActions(Actions actions) { m_actions = std::move(actions); }
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

    VaultRowModel* rowModel() const { return m_model; }
    VaultRowTreeDelegate* rowDelegate() const { return m_delegate; }
    // The row's index in `column`; invalid when there is no such row.
    QModelIndex rowIndex(const QString& rowID, int column = 0) const { return m_model->indexOfRow(rowID, column); }
    static QString rowID(const QModelIndex& index);
    // All row ids in display order (pre-order), open or not.
    QStringList rowIDs() const;
    bool isRowExpanded(const QString& rowID) const;
    void setRowExpanded(const QString& rowID, bool expanded);
    // Opens or closes the row at `position` in the model's list (no look-up by id).
    void setRowExpandedAt(int position, bool expanded) { setExpanded(m_model->indexAt(position), expanded); }
    // The menu a right click on the row would show, filled by the owner (for tests and keyboard).
    QMenu* contextMenuForRow(const QString& rowID, QWidget* parent);
    // The modern layout draws highlights as rounded rectangles inset from the row's edges.
    void setRoundedHighlights(bool rounded);
    bool roundedHighlights() const { return m_roundedHighlights; }
    // Where the highlight of a row drawn in `rowRect` goes.
    QRectF highlightRect(const QRect& rowRect) const;
    // The trailing column takes the width of its widest text, measured once per distinct text
    // whenever the rows change, rather than by the view measuring up to a thousand rows at
    // every layout. Only for rows whose trailing cells hold plain texts (no index widgets).
    void setTrailingColumnFitsTexts(bool fits);
    // How many trailing texts were measured since the view was made.
    int trailingTextMeasureCount() const { return m_trailingTextMeasures; }
    // Every row takes the first row's height, so placing a row (a selection, a scroll) measures
    // none of the rows above it: for an owner that knows its rows all measure alike. A font or
    // style change turns it off until the owner says so again.
    void setRowsMeasureAlike(bool alike);
    bool rowsMeasureAlike() const { return uniformRowHeights(); }
    // The height the view gives the row at `position` in the model's list, measured now.
    int measuredRowHeight(int position) const { return indexRowSizeHint(m_model->indexAt(position)); }

    // The rows the owner marks as chosen (its highlights draw them): the view's selection, so a
    // screen reader hears them selected, kept as rows are rebuilt. The style paints no selection
    // of its own over the owner's highlights.
    void setChosenRows(const QSet<QString>& rowIDs);

    // Counts the changes of the rows shown (rows replaced, added or removed, opened or closed).
    int shownRowsGeneration() const { return m_shownRowsGeneration; }

    // The keys coming down from a field above: they land on the keyboard's row, or on the first
    // row when there is none, as Down in the list would.
    void enterFromAbove();

signals:
    // The user or the keyboard opened or closed a row.
    void rowExpansionChanged(const QString& rowID, bool expanded);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString rowIDAt(const QPoint& viewportPos) const;
    void startRowDrag(const QString& payload);
    void setHover(const std::optional<QString>& rowID);
    void moveKeyboardSelection(bool down);
    // The row the keys act on: the keyboard's row, else the view's current one.
    QString keyRowID() const;
    // The view's current row (where the style draws the focus box) kept on the keyboard's row.
    void followKeyboardRow();
    void fitTrailingColumn();
    void applyChosenRows();
    void keepSelectionUnpainted();
    // Tells a screen reader of the row at `index` by its place among the rows shown, as the
    // tree's element counts them (Qt's own reports count the hidden header and every column).
    void tellOfRow(const QModelIndex& index, QAccessible::Event type);

    VaultRowModel* m_model;
    VaultRowTreeDelegate* m_delegate = nullptr;
    Actions m_actions;
    DragRunner m_dragRunner;
    QString m_pressedRowID;
    // The row last made current, kept while a rebuild of the rows leaves the view without one.
    QString m_currentRowID;
    QPointF m_pressPos;
    bool m_pressed = false;
    QSet<QString> m_chosenRowIDs;
    bool m_dragBegan = false;
    std::optional<QString> m_hoverRowID;
    bool m_roundedHighlights = false;
    bool m_trailingFitsTexts = false;
    int m_shownRowsGeneration = 0;
    int m_trailingTextMeasures = 0;
    struct TrailingHeaderHint
    {
        int width = 0;
        QFont font;
        const QStyle* style = nullptr;
    };
    std::optional<TrailingHeaderHint> m_trailingHeaderHint;
};
