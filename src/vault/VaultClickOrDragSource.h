#pragma once

#include <QMimeData>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QDrag;

// The data of a drag started by a vault row: the payload as plain text, for other applications,
// and under the private type for our own drop targets, which read it only from drags made in
// this process (vaultDragPayload).
class VaultDragMimeData : public QMimeData
{
    Q_OBJECT
public:
    static constexpr char kPrivateType[] = "application/x-kavo-vault-note+json";

    explicit VaultDragMimeData(const QString& payload);
    const QString& payload() const { return m_payload; }

private:
    QString m_payload;
};

// The payload of one of our own vault row drags; nothing for any other data.
std::optional<QString> vaultDragPayload(const QMimeData* data);

// A transparent layer over a list row that makes it both a click target and a drag source: a
// press released without moving 8 px is a click (onSelect with the release's modifiers); a move
// of 8 px or more starts one copy drag of the payload. A row without a payload only clicks.
class VaultClickOrDragSource : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kDragThreshold = 8;

    using SelectAction = std::function<void(Qt::KeyboardModifiers modifiers)>;
    // The only operation a drag offers, inside the application or outside it.
    static constexpr Qt::DropActions kDragActions = Qt::CopyAction;
    // Runs a drag that is ready to go; the default executes it. Tests replace it.
    using DragRunner = std::function<void(QDrag* drag, Qt::DropActions supported)>;

    explicit VaultClickOrDragSource(QWidget* parent = nullptr);

    const std::optional<QString>& dragPayload() const { return m_dragPayload; }
    void setDragPayload(const std::optional<QString>& payload) { m_dragPayload = payload; }
    void setOnSelect(SelectAction action) { m_onSelect = std::move(action); }
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    bool dragBegan() const { return m_dragBegan; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startDrag();
    void focusEnclosingList();

    std::optional<QString> m_dragPayload;
    SelectAction m_onSelect;
    DragRunner m_dragRunner;
    QPointF m_dragStartInWindow;
    bool m_pressed = false;
    bool m_dragBegan = false;
};
