#include "knowledge/VaultSubgraphGraphView.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <QtMath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr qreal kSubgraphLinkLength = 70.0;
constexpr qreal kSubgraphRepulsion = 900.0;
constexpr qreal kSubgraphSpring = 0.08;
constexpr qreal kSubgraphGravity = 0.02;
constexpr qreal kSubgraphVelocityKeep = 0.6;
constexpr qreal kSubgraphAlphaDecay = 0.93;
constexpr qreal kSubgraphSettledAlpha = 0.02;
constexpr qreal kSubgraphDragSlop = 4.0;

QString subgraphText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}
} // namespace

VaultSubgraphGraphView::VaultSubgraphGraphView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(200, 160);
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (!stepLayout())
            m_ticker.stop();
        update();
    });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
}

void VaultSubgraphGraphView::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    update();
}

void VaultSubgraphGraphView::update(const QString& subgraphResponseBase64, const QString& focusNoteID,
                                    SelectNote onSelectNote)
{
    m_onSelectNote = std::move(onSelectNote);
    if (subgraphResponseBase64.isEmpty())
        return;
    if (m_hasLoaded && subgraphResponseBase64 == m_loadedBase64 && focusNoteID == m_focus)
        return;
    m_focus = focusNoteID;
    load(subgraphResponseBase64);
}

void VaultSubgraphGraphView::load(const QString& base64)
{
    m_hasLoaded = true;
    m_loadedBase64 = base64;
    ++m_loadCount;
    m_nodes.clear();
    m_edges.clear();
    m_indexByID.clear();
    m_degree.clear();
    m_labels.clear();
    m_message.clear();
    m_ticker.stop();
    dropPendingClick();
    m_pressedNode = -1;
    m_hoveredNode = -1;

    const QByteArray raw = QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    if (raw.isEmpty() || error.error != QJsonParseError::NoError || !document.isObject()) {
        m_message = tr("Could not parse graph data.");
        QWidget::update();
        return;
    }
    const QJsonObject reply = document.object();
    if (!reply.value(QStringLiteral("ok")).toBool(false)) {
        const QString failure = subgraphText(reply, "error");
        m_message = failure.isEmpty() ? tr("No graph data.") : failure;
        QWidget::update();
        return;
    }
    for (const QJsonValue& value : reply.value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject object = value.toObject();
        const QString id = subgraphText(object, "id");
        if (id.isEmpty() || m_indexByID.contains(id))
            continue;
        Node node;
        node.id = id;
        node.title = subgraphText(object, "title");
        if (node.title.isEmpty())
            node.title = id;
        m_indexByID.insert(id, int(m_nodes.size()));
        m_nodes.append(node);
    }
    if (m_nodes.isEmpty()) {
        m_message = tr("No notes in this subgraph.");
        QWidget::update();
        return;
    }
    m_degree = QList<int>(m_nodes.size(), 0);
    for (const QJsonValue& value : reply.value(QStringLiteral("edges")).toArray()) {
        const QJsonObject object = value.toObject();
        const int source = m_indexByID.value(subgraphText(object, "source"), -1);
        const int target = m_indexByID.value(subgraphText(object, "target"), -1);
        if (source < 0 || target < 0 || source == target)
            continue;
        m_edges.append({source, target, subgraphText(object, "kind"), subgraphText(object, "status")});
        ++m_degree[source];
        ++m_degree[target];
    }
    placeInitially();
    prepareLabels();
    m_ticker.start();
    QWidget::update();
}

// Nodes start on a spiral around the focus, in reply order, so a layout is the same each time.
void VaultSubgraphGraphView::placeInitially()
{
    m_alpha = 1.0;
    m_frames = 0;
    const int focus = m_indexByID.value(m_focus, -1);
    int placed = 0;
    for (int i = 0; i < m_nodes.size(); ++i) {
        Node& node = m_nodes[i];
        node.velocity = QPointF();
        node.pinned = false;
        if (i == focus) {
            node.position = QPointF();
            node.pinned = true;
            continue;
        }
        const qreal radius = 30.0 * std::sqrt(qreal(placed) + 1.0);
        const qreal angle = qreal(placed) * 2.399963; // the golden angle spreads nodes evenly
        node.position = QPointF(radius * std::cos(angle), radius * std::sin(angle));
        ++placed;
    }
    m_boundsCache = QRectF();
}

bool VaultSubgraphGraphView::stepLayout()
{
    const qsizetype count = m_nodes.size();
    if (count == 0)
        return false;
    ++m_frames;
    QList<QPointF> force(count, QPointF());
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF pi = m_nodes.at(i).position;
        for (qsizetype j = i + 1; j < count; ++j) {
            QPointF delta = pi - m_nodes.at(j).position;
            qreal distance2 = QPointF::dotProduct(delta, delta);
            if (distance2 < 1.0) {
                delta = QPointF(qreal((i * 7 + j * 13) % 5) - 2.0, qreal((i * 11 + j * 3) % 5) - 2.0);
                distance2 = 1.0;
            }
            const QPointF push = delta * (kSubgraphRepulsion * m_alpha / distance2);
            force[i] += push;
            force[j] -= push;
        }
    }
    for (const Edge& edge : std::as_const(m_edges)) {
        const QPointF delta = m_nodes.at(edge.target).position - m_nodes.at(edge.source).position;
        const qreal distance = std::max(std::hypot(delta.x(), delta.y()), 0.01);
        const QPointF pull = delta * ((distance - kSubgraphLinkLength) / distance * kSubgraphSpring * m_alpha);
        force[edge.source] += pull;
        force[edge.target] -= pull;
    }
    qreal fastest = 0;
    for (qsizetype i = 0; i < count; ++i) {
        Node& node = m_nodes[i];
        if (node.pinned) {
            node.velocity = QPointF();
            continue;
        }
        force[i] -= node.position * (kSubgraphGravity * m_alpha);
        node.velocity = (node.velocity + force.at(i)) * kSubgraphVelocityKeep;
        node.position += node.velocity;
        fastest = std::max(fastest, std::hypot(node.velocity.x(), node.velocity.y()));
    }
    m_alpha *= kSubgraphAlphaDecay;
    if (!m_dragging)
        m_boundsCache = QRectF();
    return m_frames < kMaxFrames && m_alpha > kSubgraphSettledAlpha && fastest > 0.05;
}

std::optional<QPointF> VaultSubgraphGraphView::nodePosition(const QString& id) const
{
    const int index = m_indexByID.value(id, -1);
    if (index < 0)
        return std::nullopt;
    return m_nodes.at(index).position;
}

std::optional<QPointF> VaultSubgraphGraphView::nodeViewPosition(const QString& id) const
{
    const std::optional<QPointF> position = nodePosition(id);
    if (!position)
        return std::nullopt;
    return viewTransform().map(*position);
}

QTransform VaultSubgraphGraphView::viewTransform() const
{
    if (m_boundsCache.isNull()) {
        QRectF bounds;
        for (const Node& node : m_nodes)
            bounds |= QRectF(node.position - QPointF(1, 1), QSizeF(2, 2));
        m_boundsCache = bounds.adjusted(-40, -24, 40, 24);
    }
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    const qreal scale = std::min({area.width() / std::max(m_boundsCache.width(), 1.0),
                                  area.height() / std::max(m_boundsCache.height(), 1.0), 1.6});
    QTransform transform;
    transform.translate(area.center().x(), area.center().y());
    transform.scale(scale, scale);
    transform.translate(-m_boundsCache.center().x(), -m_boundsCache.center().y());
    return transform;
}

qreal VaultSubgraphGraphView::nodeRadius(int index) const
{
    const qreal base = 5.0 + std::min(6.0, std::sqrt(qreal(m_degree.value(index, 0))) * 1.6);
    return m_nodes.at(index).id == m_focus ? base + 3.0 : base;
}

int VaultSubgraphGraphView::nodeAt(const QPointF& viewPoint) const
{
    const QTransform transform = viewTransform();
    int best = -1;
    qreal bestDistance = 0;
    for (int i = 0; i < m_nodes.size(); ++i) {
        const QPointF centre = transform.map(m_nodes.at(i).position);
        const qreal distance = std::hypot(centre.x() - viewPoint.x(), centre.y() - viewPoint.y());
        if (distance <= nodeRadius(i) + 4 && (best < 0 || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void VaultSubgraphGraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    if (!m_message.isEmpty() || m_nodes.isEmpty()) {
        painter.setPen(withScaledAlpha(ink, 0.62));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    const QTransform transform = viewTransform();
    const QColor accent = m_theme.accent.base;
    // Edges and nodes are drawn one by one, grouped by pen and brush: small shapes blend their
    // few spans on this thread, where one path of every shape hands its many spans to the
    // raster engine's worker threads, which costs more than it saves at this size.
    painter.setBrush(Qt::NoBrush);
    QPen confirmedPen(withAlpha(ink, 0.22), 1.0);
    confirmedPen.setCosmetic(true);
    QPen pendingPen(withAlpha(accent, 0.55), 1.2, Qt::DashLine);
    pendingPen.setCosmetic(true);
    for (const bool pendingPass : {false, true}) {
        painter.setPen(pendingPass ? pendingPen : confirmedPen);
        for (const Edge& edge : std::as_const(m_edges)) {
            const bool pending = edge.status == u"pending" || edge.status == u"suggested";
            if (pending == pendingPass)
                painter.drawLine(transform.map(m_nodes.at(edge.source).position),
                                 transform.map(m_nodes.at(edge.target).position));
        }
    }
    if (m_labels.size() != m_nodes.size())
        prepareLabels();
    int focusIndex = -1;
    m_labelOrigins.resize(m_nodes.size());
    QList<QPointF> centres(m_nodes.size());
    for (int i = 0; i < m_nodes.size(); ++i) {
        const QPointF centre = transform.map(m_nodes.at(i).position);
        centres[i] = centre;
        if (m_nodes.at(i).id == m_focus)
            focusIndex = i;
        m_labelOrigins[i] = QPointF(centre.x() - m_labels.at(i).size().width() / 2.0, centre.y() + nodeRadius(i) + 2);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(ink, 0.45));
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (i != focusIndex && i != m_hoveredNode)
            painter.drawEllipse(centres.at(i), nodeRadius(i), nodeRadius(i));
    }
    if (m_hoveredNode >= 0 && m_hoveredNode < m_nodes.size() && m_hoveredNode != focusIndex) {
        painter.setBrush(withAlpha(accent, 0.7));
        painter.drawEllipse(centres.at(m_hoveredNode), nodeRadius(m_hoveredNode), nodeRadius(m_hoveredNode));
    }
    if (focusIndex >= 0) {
        const qreal radius = nodeRadius(focusIndex);
        painter.setBrush(accent);
        painter.drawEllipse(centres.at(focusIndex), radius, radius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(accent, 0.45), 2.0));
        painter.drawEllipse(centres.at(focusIndex), radius + 4, radius + 4);
    }
    // Titles are blitted from images drawn once per load and ink: far fewer operations a frame
    // than shaping glyph runs.
    const QColor labelInk = withScaledAlpha(ink, 0.75);
    if (m_labelImages.size() != m_labels.size() || m_labelInk != labelInk)
        renderLabelImages(labelInk);
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (i != focusIndex)
            painter.drawImage(m_labelOrigins.at(i), m_labelImages.at(i));
    }
    painter.setFont(KavoFonts::caption2(font()));
    if (focusIndex >= 0) {
        painter.setPen(ink);
        painter.drawStaticText(m_labelOrigins.at(focusIndex), m_labels.at(focusIndex));
    }
}

void VaultSubgraphGraphView::renderLabelImages(const QColor& ink)
{
    m_labelInk = ink;
    m_labelImages.clear();
    const qreal ratio = devicePixelRatioF();
    const QFont labelFont = KavoFonts::caption2(font());
    for (const QStaticText& label : std::as_const(m_labels)) {
        const QSizeF size = label.size();
        QImage image(QSize(int(std::ceil(size.width() * ratio)) + 2, int(std::ceil(size.height() * ratio)) + 2),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter labelPainter(&image);
        labelPainter.setFont(labelFont);
        labelPainter.setPen(ink);
        labelPainter.drawStaticText(QPointF(0, 0), label);
        labelPainter.end();
        m_labelImages.append(image);
    }
}

void VaultSubgraphGraphView::prepareLabels()
{
    m_labelImages.clear();
    const QFont labelFont = KavoFonts::caption2(font());
    const QFontMetrics metrics(labelFont, this);
    m_labels.clear();
    for (const Node& node : std::as_const(m_nodes)) {
        QStaticText label(metrics.elidedText(node.title, Qt::ElideRight, 160));
        label.setTextFormat(Qt::PlainText);
        label.prepare(QTransform(), labelFont);
        m_labels.append(label);
    }
}

void VaultSubgraphGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressedNode = nodeAt(event->position());
    m_pressPoint = event->position();
    m_dragging = false;
}

void VaultSubgraphGraphView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedNode >= 0 && (event->buttons() & Qt::LeftButton)) {
        const QPointF moved = event->position() - m_pressPoint;
        if (!m_dragging && std::hypot(moved.x(), moved.y()) >= kSubgraphDragSlop)
            m_dragging = true;
        if (m_dragging) {
            bool invertible = false;
            const QTransform inverse = viewTransform().inverted(&invertible);
            if (invertible) {
                Node& node = m_nodes[m_pressedNode];
                node.position = inverse.map(event->position());
                node.pinned = true;
                QWidget::update();
            }
        }
        return;
    }
    const int hovered = nodeAt(event->position());
    if (hovered != m_hoveredNode) {
        m_hoveredNode = hovered;
        setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setToolTip(hovered >= 0 ? m_nodes.at(hovered).title : QString());
        QWidget::update();
    }
}

void VaultSubgraphGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int pressed = m_pressedNode;
    const bool dragged = m_dragging;
    m_pressedNode = -1;
    m_dragging = false;
    if (dragged) {
        m_boundsCache = QRectF();
        QWidget::update();
        return;
    }
    if (m_suppressRelease) {
        m_suppressRelease = false;
        return;
    }
    if (pressed >= 0 && nodeAt(event->position()) == pressed) {
        // Reported once no double click can follow; a newer click or a drop supersedes it.
        m_pendingClickID = m_nodes.at(pressed).id;
        const quint64 click = ++m_clickGeneration;
        m_clock->schedule(kClickDelayMs, this, [this, click] {
            if (click != m_clickGeneration)
                return;
            const QString id = std::exchange(m_pendingClickID, QString());
            if (!id.isEmpty() && m_onSelectNote)
                m_onSelectNote(id);
        });
    }
}

void VaultSubgraphGraphView::dropPendingClick()
{
    ++m_clickGeneration;
    m_pendingClickID.clear();
}

void VaultSubgraphGraphView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is no selection: the pending single click is dropped.
    dropPendingClick();
    m_suppressRelease = true;
    event->accept();
}
