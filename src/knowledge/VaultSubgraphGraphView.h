#pragma once

#include "design/KavoTheme.h"
#include "platform/AppClock.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QStaticText>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// The graph canvas shared by the vault and the knowledge library: it reads a subgraph reply
// ({ok, error, nodes [{id, title}], edges [{source, target, kind, status}]}, Base64 of its raw
// body), lays the nodes out with a small force simulation of its own, draws them with the focus
// node marked, and reports a single click on a node 220 ms later (a drag or a double click is
// no selection). Nodes can be dragged; titles are plain text.
class VaultSubgraphGraphView : public QWidget
{
    Q_OBJECT
public:
    using SelectNote = std::function<void(const QString&)>;

    struct Node
    {
        QString id;
        QString title;
        QPointF position;
        QPointF velocity;
        bool pinned = false;
    };
    struct Edge
    {
        int source = -1;
        int target = -1;
        QString kind;
        QString status;
    };

    explicit VaultSubgraphGraphView(QWidget* parent = nullptr);

    // Takes the newest callback always; lays the graph out again only when the reply or the
    // focus changed since the last load, and keeps what it shows for an empty reply.
    void update(const QString& subgraphResponseBase64, const QString& focusNoteID, SelectNote onSelectNote);
    using QWidget::update;

    // The text shown instead of a graph (unreadable data, a failed reply, no nodes); empty
    // while a graph shows.
    const QString& message() const { return m_message; }
    const QList<Node>& nodes() const { return m_nodes; }
    const QList<Edge>& edges() const { return m_edges; }
    const QString& focusNoteID() const { return m_focus; }
    int loadCount() const { return m_loadCount; }
    std::optional<QPointF> nodePosition(const QString& id) const;
    // Where a node is drawn in the widget.
    std::optional<QPointF> nodeViewPosition(const QString& id) const;

    // One frame of the force layout; true while it still moves.
    bool stepLayout();
    bool isSettled() const { return !m_ticker.isActive(); }
    int framesRun() const { return m_frames; }
    static constexpr int kClickDelayMs = 220;
    // The clock a single click's late report waits on; tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }
    static constexpr int kMaxFrames = 60;

    void setTheme(const KavoTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void load(const QString& base64);
    void placeInitially();
    QTransform viewTransform() const;
    int nodeAt(const QPointF& viewPoint) const;
    void prepareLabels();
    void renderLabelImages(const QColor& ink);
    qreal nodeRadius(int index) const;
    void dropPendingClick();

    KavoTheme m_theme = KavoTheme::standard();
    QString m_loadedBase64;
    QString m_focus;
    bool m_hasLoaded = false;
    SelectNote m_onSelectNote;
    QString m_message;
    QList<Node> m_nodes;
    QList<Edge> m_edges;
    QHash<QString, int> m_indexByID;
    QList<int> m_degree;
    QList<QStaticText> m_labels; // elided titles, laid out once per load
    QList<QPointF> m_labelOrigins; // where each title is drawn this frame
    QList<QImage> m_labelImages;   // the titles drawn in m_labelInk
    QColor m_labelInk;
    qreal m_alpha = 1.0;
    int m_frames = 0;
    int m_loadCount = 0;
    QTimer m_ticker;
    AppClock* m_clock = &AppClock::system();
    quint64 m_clickGeneration = 0;
    QString m_pendingClickID;
    int m_pressedNode = -1;
    QPointF m_pressPoint;
    bool m_dragging = false;
    bool m_suppressRelease = false;
    int m_hoveredNode = -1;
    mutable QRectF m_boundsCache;
};
