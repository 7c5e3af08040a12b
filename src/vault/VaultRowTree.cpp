#include "vault/VaultRowTree.h"

#include "vault/VaultClickOrDragSource.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>

VaultRowTree::VaultRowTree(QWidget* parent)
    : QTreeWidget(parent), m_dragRunner([](QDrag* drag) { drag->exec(Qt::CopyAction, Qt::CopyAction); })
{
    setColumnCount(2);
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
}

void VaultRowTree::clearRows()
{
    m_items.clear();
    m_hoverRowID.reset();
    clear();
}

QTreeWidgetItem* VaultRowTree::addRow(const QString& rowID, const QString& title, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, title);
    item->setData(0, idRole, rowID);
    item->setFlags(Qt::ItemIsEnabled);
    m_items.insert(rowID, item);
    return item;
}

QString VaultRowTree::rowID(const QTreeWidgetItem* item)
{
    return item ? item->data(0, idRole).toString() : QString();
}

QStringList VaultRowTree::rowIDs() const
{
    QStringList ids;
    for (QTreeWidgetItemIterator it(const_cast<VaultRowTree*>(this)); *it; ++it)
        ids.append(rowID(*it));
    return ids;
}

QString VaultRowTree::rowIDAt(const QPoint& viewportPos) const
{
    return rowID(itemAt(viewportPos));
}

void VaultRowTree::mousePressEvent(QMouseEvent* event)
{
    const QString rowID = rowIDAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || rowID.isEmpty()) {
        // The disclosure triangle and the empty area keep the tree's own handling.
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // A press on the branch indicator opens or closes the row as usual.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->position().x() < visualRect(index).left()) {
        QTreeWidget::mousePressEvent(event);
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
        QTreeWidget::mouseMoveEvent(event);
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
        QTreeWidget::mouseReleaseEvent(event);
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
    const QString rowID = rowIDAt(viewport()->mapFrom(this, event->pos()));
    if (rowID.isEmpty())
        return;
    QMenu* menu = contextMenuForRow(rowID, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}
