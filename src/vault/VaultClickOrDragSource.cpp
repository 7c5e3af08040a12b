#include "vault/VaultClickOrDragSource.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QDrag>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>

VaultDragMimeData::VaultDragMimeData(const QString& payload)
    : m_payload(payload)
{
    setText(payload);
    setData(QStringLiteral("text/plain;charset=utf-8"), payload.toUtf8());
    setData(QString::fromLatin1(kPrivateType),
            QJsonDocument(QJsonObject{{QStringLiteral("payload"), payload}}).toJson(QJsonDocument::Compact));
}

std::optional<QString> vaultDragPayload(const QMimeData* data)
{
    const auto* own = qobject_cast<const VaultDragMimeData*>(data);
    if (!own)
        return std::nullopt;
    return own->payload();
}

VaultClickOrDragSource::VaultClickOrDragSource(QWidget* parent)
    : QWidget(parent)
    , m_onSelect([](Qt::KeyboardModifiers) {})
    , m_dragRunner([](QDrag* drag, Qt::DropActions supported) { drag->exec(supported, Qt::CopyAction); })
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void VaultClickOrDragSource::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // The secondary button keeps its default handling (the row's context menu).
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragStartInWindow = event->scenePosition();
    m_dragBegan = false;
    event->accept();
}

void VaultClickOrDragSource::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) || !m_dragPayload || m_dragPayload->isEmpty() || m_dragBegan)
        return;
    const QPointF delta = event->scenePosition() - m_dragStartInWindow;
    if (delta.x() * delta.x() + delta.y() * delta.y() < kDragThreshold * kDragThreshold)
        return;
    m_dragBegan = true;
    startDrag();
}

void VaultClickOrDragSource::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(new VaultDragMimeData(*m_dragPayload));
    m_dragRunner(drag, kDragActions);
    drag->deleteLater();
}

void VaultClickOrDragSource::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const bool wasClick = m_pressed && !m_dragBegan;
    m_pressed = false;
    m_dragBegan = false;
    if (!wasClick)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QPointer<VaultClickOrDragSource> alive(this);
    m_onSelect(modifiers);
    // Selecting may rebuild the list and this row with it.
    if (alive && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
        focusEnclosingList();
}

void VaultClickOrDragSource::focusEnclosingList()
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            if (auto* list = qobject_cast<QAbstractItemView*>(area))
                list->setFocus(Qt::MouseFocusReason);
            return;
        }
    }
}

void VaultClickOrDragSource::paintEvent(QPaintEvent*)
{
    // Draws nothing: the row underneath stays visible.
}
