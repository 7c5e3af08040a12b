#pragma once

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <optional>

class QDrag;
class QMenu;

// The rows of the vault navigator (the rail's outline and the flat note list) in one tree whose
// rows are known by string ids. It keeps no selection of its own: a press released within 8 px
// is a click reported with its modifiers, a longer move starts one copy drag of the row's
// payload, drops are offered to the owner only when they come from this process, and the
// owner fills each row's context menu.
class VaultRowTree : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int idRole = Qt::UserRole + 1;
    // The row's highlight colour (a QColor; none leaves the row clear).
    static constexpr int highlightRole = Qt::UserRole + 3;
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
    };
    using DragRunner = std::function<void(QDrag* drag)>;

    explicit VaultRowTree(QWidget* parent = nullptr);

    void setActions(Actions actions) { m_actions = std::move(actions); }
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }

    // Drops every row; the next rows are added with addRow.
    void clearRows();
    QTreeWidgetItem* addRow(const QString& rowID, const QString& title, QTreeWidgetItem* parent = nullptr);
    QTreeWidgetItem* rowItem(const QString& rowID) const { return m_items.value(rowID); }
    static QString rowID(const QTreeWidgetItem* item);
    // All row ids in display order (pre-order).
    QStringList rowIDs() const;
    // The menu a right click on the row would show, filled by the owner (for tests and keyboard).
    QMenu* contextMenuForRow(const QString& rowID, QWidget* parent);
    // The modern layout draws highlights as rounded rectangles inset from the row's edges.
    void setRoundedHighlights(bool rounded);
    bool roundedHighlights() const { return m_roundedHighlights; }
    // Where the highlight of a row drawn in `rowRect` goes.
    QRectF highlightRect(const QRect& rowRect) const;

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
    void resizeEvent(QResizeEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString rowIDAt(const QPoint& viewportPos) const;
    void startRowDrag(const QString& payload);
    void setHover(const std::optional<QString>& rowID);
    void moveKeyboardSelection(bool down);

    Actions m_actions;
    DragRunner m_dragRunner;
    QHash<QString, QTreeWidgetItem*> m_items;
    QString m_pressedRowID;
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_dragBegan = false;
    std::optional<QString> m_hoverRowID;
    bool m_roundedHighlights = false;
};
