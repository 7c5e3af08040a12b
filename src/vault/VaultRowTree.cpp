#include "vault/VaultRowTree.h"

#include "design/PopupPlacement.h"
#include "platform/AccessibleFocusHold.h"
#include "vault/VaultClickOrDragSource.h"
#include "vault/VaultRowTreeAccessible.h"
#include "vault/VaultRowTreeDelegate.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStringList>
#include <QStyleOptionViewItem>

#include <algorithm>

VaultRowTree::VaultRowTree(QWidget* parent)
    : QTreeView(parent), m_model(new VaultRowModel(this)),
      m_dragRunner([](QDrag* drag) { drag->exec(Qt::CopyAction, Qt::CopyAction); })
{
    // Before the model: setting it tells a listening screen reader, which asks for the element.
    installVaultRowTreeAccessibility();
    setModel(m_model);
    setHeaderHidden(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setExpandsOnDoubleClick(false);
    setIndentation(14);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_delegate = new VaultRowTreeDelegate(this);
    setItemDelegate(m_delegate);
    // New rows forget the row a drag hovered over.
    connect(m_model, &VaultRowModel::rowsReplaced, this, [this] { m_hoverRowID.reset(); });
    connect(m_model, &VaultRowModel::highlightsChanged, viewport(), qOverload<>(&QWidget::update));
    // The owner marks its selection through the highlights; the focus box follows it.
    connect(m_model, &VaultRowModel::highlightsChanged, this, &VaultRowTree::followKeyboardRow);
    connect(m_model, &VaultRowModel::rowsReplaced, this, &VaultRowTree::followKeyboardRow);
    connect(m_model, &QAbstractItemModel::modelReset, this, &VaultRowTree::followKeyboardRow);
    connect(m_model, &QAbstractItemModel::modelReset, this, &VaultRowTree::fitTrailingColumn);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &VaultRowTree::fitTrailingColumn);
    connect(m_model, &VaultRowModel::rowsReplaced, this, &VaultRowTree::applyChosenRows);
    connect(m_model, &QAbstractItemModel::modelReset, this, &VaultRowTree::applyChosenRows);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &VaultRowTree::applyChosenRows);
    keepSelectionUnpainted();
    const auto shownRowsChanged = [this] { ++m_shownRowsGeneration; };
    connect(m_model, &QAbstractItemModel::modelReset, this, shownRowsChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, shownRowsChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, shownRowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, shownRowsChanged);
    connect(this, &QTreeView::expanded, this, shownRowsChanged);
    connect(this, &QTreeView::collapsed, this, shownRowsChanged);
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { emit rowExpansionChanged(rowID(index), true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { emit rowExpansionChanged(rowID(index), false); });
}

QString VaultRowTree::rowID(const QModelIndex& index)
{
    return index.isValid() ? index.siblingAtColumn(0).data(idRole).toString() : QString();
}

static void vaultRowTreeCollectIDs(const QAbstractItemModel* model, const QModelIndex& parent, QStringList* ids)
{
    const int count = model->rowCount(parent);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        ids->append(VaultRowTree::rowID(index));
        vaultRowTreeCollectIDs(model, index, ids);
    }
}

QStringList VaultRowTree::rowIDs() const
{
    QStringList ids;
    vaultRowTreeCollectIDs(model(), QModelIndex(), &ids);
    return ids;
}

bool VaultRowTree::isRowExpanded(const QString& rowID) const
{
    return isExpanded(rowIndex(rowID));
}

void VaultRowTree::setRowExpanded(const QString& rowID, bool expanded)
{
    if (const QModelIndex index = rowIndex(rowID); index.isValid())
        setExpanded(index, expanded);
}

QString VaultRowTree::rowIDAt(const QPoint& viewportPos) const
{
    return rowID(indexAt(viewportPos));
}

void VaultRowTree::mousePressEvent(QMouseEvent* event)
{
    const QString rowID = rowIDAt(event->position().toPoint());
    if (event->button() == Qt::RightButton && !rowID.isEmpty()) {
        // The row's menu follows; the row is not made current, which would leave the style's
        // focus frame round it long after the menu closed.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || rowID.isEmpty()) {
        // The disclosure triangle and the empty area keep the tree's own handling.
        QTreeView::mousePressEvent(event);
        return;
    }
    // A press on the branch indicator opens or closes the row as usual.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->position().x() < visualRect(index).left()) {
        QTreeView::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragBegan = false;
    m_pressedRowID = rowID;
    m_pressPos = event->position();
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void VaultRowTree::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || m_dragBegan || !(event->buttons() & Qt::LeftButton)) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPointF delta = event->position() - m_pressPos;
    if (delta.x() * delta.x() + delta.y() * delta.y() < dragThreshold * dragThreshold)
        return;
    const std::optional<QString> payload = m_actions.dragPayload ? m_actions.dragPayload(m_pressedRowID) : std::nullopt;
    if (!payload || payload->isEmpty())
        return;
    m_dragBegan = true;
    startRowDrag(*payload);
}

void VaultRowTree::startRowDrag(const QString& payload)
{
    auto* drag = new QDrag(this);
    drag->setMimeData(new VaultDragMimeData(payload));
    m_dragRunner(drag);
    drag->deleteLater();
}

void VaultRowTree::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const bool wasClick = !m_dragBegan;
    m_pressed = false;
    m_dragBegan = false;
    const QString rowID = m_pressedRowID;
    m_pressedRowID.clear();
    if (wasClick && m_actions.onClick)
        m_actions.onClick(rowID, event->modifiers());
}

void VaultRowTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is another click; it never edits or toggles the row.
    mousePressEvent(event);
}

void VaultRowTree::setHover(const std::optional<QString>& rowID)
{
    if (m_hoverRowID == rowID)
        return;
    m_hoverRowID = rowID;
    if (m_actions.onDropHover)
        m_actions.onDropHover(rowID);
}

void VaultRowTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Only rows dragged inside this application carry a payload we read.
    if (vaultDragPayload(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VaultRowTree::dragMoveEvent(QDragMoveEvent* event)
{
    const std::optional<QString> payload = vaultDragPayload(event->mimeData());
    const QString rowID = rowIDAt(event->position().toPoint());
    if (!payload || rowID.isEmpty() || !m_actions.canDrop || !m_actions.canDrop(*payload, rowID)) {
        setHover(std::nullopt);
        event->ignore();
        return;
    }
    setHover(rowID);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VaultRowTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHover(std::nullopt);
    event->accept();
}

void VaultRowTree::dropEvent(QDropEvent* event)
{
    setHover(std::nullopt);
    const std::optional<QString> payload = vaultDragPayload(event->mimeData());
    const QString rowID = rowIDAt(event->position().toPoint());
    if (!payload || rowID.isEmpty() || !m_actions.handleDrop || !m_actions.handleDrop(*payload, rowID)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

QMenu* VaultRowTree::contextMenuForRow(const QString& rowID, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (m_actions.fillContextMenu)
        m_actions.fillContextMenu(rowID, menu);
    return menu;
}

void VaultRowTree::contextMenuEvent(QContextMenuEvent* event)
{
    QString rowID;
    QRect keyboardRow;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key asks at the middle of the tree; the keyboard's row is the one meant.
        rowID = keyRowID();
        const QModelIndex index = rowIndex(rowID);
        if (!index.isValid())
            return;
        scrollTo(index);
        const QRect row = visualRect(index);
        keyboardRow = QRect(viewport()->mapTo(this, QPoint(0, row.top())), QSize(viewport()->width(), row.height()));
    } else {
        rowID = rowIDAt(viewport()->mapFrom(this, event->pos()));
    }
    if (rowID.isEmpty())
        return;
    QMenu* menu = contextMenuForRow(rowID, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    event->accept();
    menu->popup(PopupPlacement::contextMenuPoint(this, event, keyboardRow));
}

void VaultRowTree::setRoundedHighlights(bool rounded)
{
    if (m_roundedHighlights == rounded)
        return;
    m_roundedHighlights = rounded;
    viewport()->update();
}

QRectF VaultRowTree::highlightRect(const QRect& rowRect) const
{
    if (!m_roundedHighlights)
        return QRectF(rowRect);
    return QRectF(rowRect).adjusted(6, 1, -6, -1);
}

void VaultRowTree::setTrailingColumnFitsTexts(bool fits)
{
    if (m_trailingFitsTexts == fits)
        return;
    m_trailingFitsTexts = fits;
    header()->setSectionResizeMode(1, fits ? QHeaderView::Fixed : QHeaderView::ResizeToContents);
    fitTrailingColumn();
}

void VaultRowTree::fitTrailingColumn()
{
    if (!m_trailingFitsTexts)
        return;
    ensurePolished();
    // The view's own measure: the widest size hint of the column's cells, at least the header's.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int width = -1;
    // Counts take few distinct texts.
    QStringList measured;
    const QList<VaultRowModel::Row>& rows = m_model->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Most rows repeat the row before's text (note rows have none).
        if ((i > 0 && rows.at(i).trailing == rows.at(i - 1).trailing) || measured.contains(rows.at(i).trailing))
            continue;
        measured.append(rows.at(i).trailing);
        const QModelIndex index = m_model->indexAt(int(i), 1);
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
        ++m_trailingTextMeasures;
    }
    QHeaderView* columns = header();
    // The hidden header's own measure shapes its label: kept while its font and style stay.
    if (!m_trailingHeaderHint || columns->font() != m_trailingHeaderHint->font
        || columns->style() != m_trailingHeaderHint->style)
        m_trailingHeaderHint = TrailingHeaderHint{columns->sectionSizeHint(1), columns->font(), columns->style()};
    columns->resizeSection(1, std::clamp(std::max(width, m_trailingHeaderHint->width), columns->minimumSectionSize(),
                                         columns->maximumSectionSize()));
}

void VaultRowTree::setRowsMeasureAlike(bool alike)
{
    if (uniformRowHeights() == alike)
        return;
    setUniformRowHeights(alike);
    // The view takes the shared height when it lays its rows out.
    scheduleDelayedItemsLayout();
}

void VaultRowTree::setChosenRows(const QSet<QString>& rowIDs)
{
    if (rowIDs == m_chosenRowIDs)
        return;
    m_chosenRowIDs = rowIDs;
    applyChosenRows();
}

void VaultRowTree::applyChosenRows()
{
    if (!selectionModel())
        return;
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    for (const QString& rowID : std::as_const(m_chosenRowIDs)) {
        if (const QModelIndex index = rowIndex(rowID); index.isValid())
            selection.select(index, index.siblingAtColumn(lastColumn));
    }
    if (selection != selectionModel()->selection())
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void VaultRowTree::keepSelectionUnpainted()
{
    QPalette unpainted = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        unpainted.setColor(group, QPalette::Highlight, Qt::transparent);
        unpainted.setColor(group, QPalette::HighlightedText, unpainted.color(group, QPalette::Text));
    }
    if (unpainted != palette() || !palette().isBrushSet(QPalette::Active, QPalette::Highlight))
        setPalette(unpainted);
}

void VaultRowTree::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    // A theme's new colours: the selection stays unpainted, its text in the new text colour.
    if (event->type() == QEvent::PaletteChange)
        keepSelectionUnpainted();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Texts that measured alike in one font may not in another.
        setRowsMeasureAlike(false);
        if (m_delegate)
            m_delegate->clearKeptText();
        m_trailingHeaderHint.reset();
        fitTrailingColumn();
    }
}

void VaultRowTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QColor highlight = index.siblingAtColumn(0).data(highlightRole).value<QColor>();
    if (highlight.isValid() && highlight.alpha() > 0) {
        // The whole row, branch area included, carries one highlight.
        const QRect rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
        const QRectF area = highlightRect(rowRect);
        painter->save();
        if (m_roundedHighlights) {
            painter->setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(area, 6, 6);
            painter->fillPath(path, highlight);
        } else {
            painter->fillRect(area, highlight);
        }
        painter->restore();
    }
    QTreeView::drawRow(painter, option, index);
}

void VaultRowTree::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Wrapped note rows change height with the width.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

void VaultRowTree::moveKeyboardSelection(bool down)
{
    // From the keyboard's row, else from the view's current one (rows the owner does not select,
    // as search hits, are walked as in any list).
    QModelIndex index = rowIndex(m_actions.keyboardRowID ? m_actions.keyboardRowID() : QString());
    if (!index.isValid())
        index = currentIndex().siblingAtColumn(0);
    QModelIndex next;
    if (index.isValid())
        next = down ? indexBelow(index) : indexAbove(index);
    else if (const int count = model()->rowCount(); count > 0)
        next = model()->index(down ? 0 : count - 1, 0);
    while (next.isValid() && rowID(next).isEmpty())
        next = down ? indexBelow(next) : indexAbove(next);
    if (!next.isValid())
        return;
    scrollTo(next);
    const QString nextID = rowID(next);
    if (m_actions.onKeyboardSelect)
        m_actions.onKeyboardSelect(nextID);
    if (!rowIndex(m_actions.keyboardRowID ? m_actions.keyboardRowID() : QString()).isValid()
        && selectionModel() && rowIndex(nextID).isValid())
        selectionModel()->setCurrentIndex(rowIndex(nextID), QItemSelectionModel::NoUpdate);
}

void VaultRowTree::enterFromAbove()
{
    if (!rowIndex(m_actions.keyboardRowID ? m_actions.keyboardRowID() : QString()).isValid()
        && !currentIndex().isValid())
        moveKeyboardSelection(true);
    followKeyboardRow();
}

void VaultRowTree::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && m_actions.onKeyboardSelect && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        moveKeyboardSelection(event->key() == Qt::Key_Down);
        followKeyboardRow();
        event->accept();
        return;
    }
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && m_actions.keyboardRowID) {
        // Left and Right close and open the selected row, as in any outline.
        if (const QModelIndex index = rowIndex(m_actions.keyboardRowID()); index.isValid() && model()->rowCount(index) > 0) {
            setExpanded(index, event->key() == Qt::Key_Right);
            event->accept();
            return;
        }
    }
    if (plain && event->key() == Qt::Key_Delete && m_actions.onDeleteKey) {
        if (const QString rowID = keyRowID(); !rowID.isEmpty())
            m_actions.onDeleteKey(rowID);
        event->accept();
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_actions.onActivateKey) {
        if (const QString rowID = keyRowID(); !rowID.isEmpty())
            m_actions.onActivateKey(rowID);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void VaultRowTree::focusInEvent(QFocusEvent* event)
{
    // Qt tells of the tree taking the keys, and of the row only when the keyboard's row moves
    // there: what is heard once the focus is still is the row the keys stand on.
    AccessibleFocusHold::untilSettled(AccessibleFocusHold::Report::Always);
    QTreeView::focusInEvent(event);
    followKeyboardRow();
}

void VaultRowTree::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const QString id = rowID(current);
    // A rebuild of the rows (a note deleted, the outline reloaded) puts the keys back on the row
    // they stood on: no move, and a screen reader is not told of that row a second time.
    if (current.isValid() && !id.isEmpty() && id == m_currentRowID && !previous.isValid()) {
        QAbstractItemView::currentChanged(current, previous);
        viewport()->update();
        return;
    }
    if (current.isValid())
        m_currentRowID = id;
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
    if (hasFocus())
        tellOfRow(current, QAccessible::Focus);
}

void VaultRowTree::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    tellOfRow(selected.indexes().value(0), QAccessible::SelectionAdd);
    tellOfRow(deselected.indexes().value(0), QAccessible::SelectionRemove);
}

void VaultRowTree::tellOfRow(const QModelIndex& index, QAccessible::Event type)
{
    if (!index.isValid() || !QAccessible::isActive())
        return;
    const auto* element = dynamic_cast<VaultRowTreeAccessible*>(QAccessible::queryAccessibleInterface(this));
    const int row = element ? element->shownRowOf(rowID(index)) : -1;
    if (row < 0)
        return;
    QAccessibleEvent event(this, type);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

QString VaultRowTree::keyRowID() const
{
    const QString keyboard = m_actions.keyboardRowID ? m_actions.keyboardRowID() : QString();
    if (rowIndex(keyboard).isValid())
        return keyboard;
    return rowID(currentIndex());
}

void VaultRowTree::followKeyboardRow()
{
    QModelIndex index = rowIndex(m_actions.keyboardRowID ? m_actions.keyboardRowID() : QString());
    // Without a keyboard row the view keeps its own current row, where Down starts (and where
    // the focus is drawn): rows rebuilt put it back on the row it stood on, if still there.
    if (!index.isValid() && !currentIndex().isValid() && !m_currentRowID.isEmpty())
        index = rowIndex(m_currentRowID);
    if (!index.isValid() || index == currentIndex() || !selectionModel())
        return;
    // The owner scrolls to what it selects; a selection made elsewhere does not move the view.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
}
