#include "design/ModernPanelChrome.h"

#include "design/ModernPanelBackground.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

qreal ModernPanelChrome::Shape::radiusFor(const QSizeF& size) const
{
    if (capsule)
        return std::min(size.width(), size.height()) / 2;
    return std::min({cornerRadius, size.width() / 2, size.height() / 2});
}

QPainterPath ModernPanelChrome::Shape::path(const QRectF& rect) const
{
    QPainterPath path;
    const qreal radius = radiusFor(rect.size());
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Draws the top highlight over the content, so it stays visible whatever the content paints.
class ModernPanelChrome::Highlight : public QWidget
{
public:
    explicit Highlight(ModernPanelChrome* panel)
        : QWidget(panel)
        , m_panel(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0, m_panel->m_theme.elevation.floatingInnerHighlight);
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setPen(QPen(QBrush(gradient), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(m_panel->m_shape.path(box));
    }

private:
    ModernPanelChrome* m_panel;
};

ModernPanelChrome::ModernPanelChrome(QWidget* content, Shape shape, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_shape(shape)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    m_highlight = new Highlight(this);
    m_highlight->raise();
}

void ModernPanelChrome::setTheme(const KavoTheme& theme, KavoAppearance appearance)
{
    if (m_theme == theme && m_appearance == appearance)
        return;
    m_theme = theme;
    m_appearance = appearance;
    update();
    m_highlight->update();
}

void ModernPanelChrome::setShape(const Shape& shape)
{
    if (m_shape.capsule == shape.capsule && m_shape.cornerRadius == shape.cornerRadius)
        return;
    m_shape = shape;
    update();
    m_highlight->update();
}

void ModernPanelChrome::setReduceTransparency(bool reduce)
{
    if (m_reduceTransparency == reduce)
        return;
    m_reduceTransparency = reduce;
    update();
}

void ModernPanelChrome::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ModernPanelBackground background(m_theme.surface.panel, m_theme.surface.canvas, m_theme.glass);
    background.paint(painter, m_shape.path(rect()), m_reduceTransparency, m_appearance);
}

void ModernPanelChrome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_highlight->setGeometry(rect());
    m_highlight->raise();
}

namespace {

// Three box blurs of the alpha channel approximate a gaussian of about `radius`.
void blurAlpha(QImage& image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[size_t(x)] = qAlpha(row[x]);
            int sum = 0;
            for (int x = -radius; x <= radius; ++x)
                sum += line[size_t(std::clamp(x, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                sum += line[size_t(std::min(x + radius + 1, w - 1))] - line[size_t(std::max(x - radius, 0))];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[size_t(y)] = qAlpha(reinterpret_cast<QRgb*>(image.scanLine(y))[x]);
            int sum = 0;
            for (int y = -radius; y <= radius; ++y)
                sum += line[size_t(std::clamp(y, 0, h - 1))];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                sum += line[size_t(std::min(y + radius + 1, h - 1))] - line[size_t(std::max(y - radius, 0))];
            }
        }
    }
}

struct ShadowTile
{
    QImage image;
    int edge = 0; // width of each corner slice
};

// One small blurred rounded square per (radius, blur, opacity), stretched in nine slices to any
// panel size, so resizing a panel never blurs anew.
const ShadowTile& shadowTile(qreal cornerRadius, qreal blur, double opacity)
{
    static QCache<QString, ShadowTile> cache(32);
    const QString key = QStringLiteral("%1/%2/%3").arg(cornerRadius).arg(blur).arg(opacity);
    if (ShadowTile* tile = cache.object(key))
        return *tile;
    const int blurRadius = int(std::ceil(blur / 3.0)); // three passes add up to about `blur`
    const int pad = int(std::ceil(blur)) + 1;
    const int corner = int(std::ceil(cornerRadius));
    const int edge = pad + corner + 1;
    const int side = 2 * edge + 1;
    auto* tile = new ShadowTile;
    tile->edge = edge;
    tile->image = QImage(side, side, QImage::Format_ARGB32);
    tile->image.fill(Qt::transparent);
    {
        QPainter painter(&tile->image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255))));
        painter.drawRoundedRect(QRectF(pad, pad, side - 2 * pad, side - 2 * pad), cornerRadius, cornerRadius);
    }
    blurAlpha(tile->image, blurRadius);
    tile->image = std::move(tile->image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cache.insert(key, tile);
    return *cache.object(key);
}

} // namespace

void ModernPanelChrome::paintShadow(QPainter& painter, const QRectF& rect, const Shape& shape,
    const KavoTheme::Elevation::Shadow& shadow)
{
    if (shadow.opacity <= 0 || rect.isEmpty())
        return;
    const qreal blur = shadow.blur * 0.5;
    const ShadowTile& tile = shadowTile(shape.radiusFor(rect.size()), blur, shadow.opacity);
    const int pad = int(std::ceil(blur)) + 1;
    const QRectF outer = rect.translated(0, shadow.y).adjusted(-pad, -pad, pad, pad);
    const qreal e = tile.edge;
    const qreal s = tile.image.width();
    if (outer.width() < 2 * e || outer.height() < 2 * e) {
        painter.drawImage(outer, tile.image);
        return;
    }
    const qreal xs[4] = {outer.left(), outer.left() + e, outer.right() - e, outer.right()};
    const qreal ys[4] = {outer.top(), outer.top() + e, outer.bottom() - e, outer.bottom()};
    const qreal us[4] = {0, e, s - e, s};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF target(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRectF source(QPointF(us[col], us[row]), QPointF(us[col + 1], us[row + 1]));
            painter.drawImage(target, tile.image, source);
        }
    }
}
