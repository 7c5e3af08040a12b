#include "dashboard/VitalsGaugeCards.h"

#include "dashboard/DashboardCardShadow.h"
#include "dashboard/DashboardReadableTile.h"
#include "dashboard/DashboardVitalsSeverity.h"
#include "dashboard/VitalsSparkline.h"
#include "design/ClaimedPulse.h"
#include "design/ColorAlpha.h"
#include "design/ElidedLabel.h"
#include "design/KavoFonts.h"
#include "design/KeyboardFocusRing.h"
#include "design/TabularDigits.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"
#include "platform/ReduceMotion.h"

#include <QConicalGradient>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kVitalsGaugeCardRadius = 16;

QColor vitalsGaugeTertiary(const KavoTheme& theme)
{
    return withScaledAlpha(theme.ink.secondary, 0.7);
}

QLabel* vitalsGaugeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    // A card too narrow for a figure or caption ends it with "…" instead of cutting a letter.
    auto* label = new ElidedLabel(text, parent);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QFont vitalsGaugeFont(const QWidget* widget, int pixelSize, QFont::Weight weight)
{
    QFont font = KavoFonts::withPixelSize(widget->font(), pixelSize);
    font.setWeight(weight);
    return font;
}

// Figures that change with every sample keep their width.
QFont vitalsGaugeFigureFont(const QWidget* widget, int pixelSize, QFont::Weight weight)
{
    return TabularDigits::font(vitalsGaugeFont(widget, pixelSize, weight));
}

// The cards are made again for every change of look, with the same few symbols: each is drawn
// from its SVG once per colour, size and pixel ratio.
QPixmap vitalsGaugeSymbolPixmap(const QString& symbol, const QColor& color, int size, qreal ratio)
{
    const QString key = QStringLiteral("kavo.vitals.symbol/%1/%2/%3/%4").arg(symbol, color.name(QColor::HexArgb)).arg(size).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = SymbolIcon::pixmap(symbol, color, size, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QLabel* vitalsGaugeSymbol(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(vitalsGaugeSymbolPixmap(symbol, color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A clear spacer, or the dual sparkline when either series holds two samples or more.
QWidget* vitalsGaugeDualSparkline(const std::optional<QList<double>>& read, const std::optional<QList<double>>& write,
                                  const QColor& readTint, const QColor& writeTint, int height, QWidget* parent)
{
    const QList<double> readSamples = read.value_or(QList<double>());
    const QList<double> writeSamples = write.value_or(QList<double>());
    QWidget* chart = nullptr;
    if (readSamples.size() >= 2 || writeSamples.size() >= 2)
        chart = new VitalsDualSparkline(readSamples, writeSamples, readTint, writeTint, parent);
    else
        chart = new QWidget(parent);
    chart->setFixedHeight(height);
    chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return chart;
}

bool vitalsGaugeChartShown(const std::optional<QList<double>>& read, const std::optional<QList<double>>& write = {})
{
    return (read && read->size() >= 2) || (write && write->size() >= 2);
}

// New samples for a chart made by vitalsGaugeDualSparkline (a spacer stays a spacer).
void vitalsGaugeRefreshDualSparkline(QWidget* chart, const std::optional<QList<double>>& read,
                                     const std::optional<QList<double>>& write)
{
    if (auto* sparkline = qobject_cast<VitalsDualSparkline*>(chart))
        sparkline->setSamples(read.value_or(QList<double>()), write.value_or(QList<double>()));
}

// A dot and "name value": one legend entry of a card's bottom row.
QWidget* vitalsGaugeLegendItem(const QString& name, const QString& value, const QColor& color, QWidget* parent,
                               QLabel** text)
{
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* dot = new QLabel(item);
    QPixmap pixmap(6, 6);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 6, 6));
    }
    dot->setPixmap(pixmap);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    const KavoTheme theme = ThemeLookup::currentTheme();
    *text = vitalsGaugeLabel(name + QLatin1Char(' ') + value,
                             vitalsGaugeFigureFont(item, KavoFonts::kCaption2PixelSize, QFont::Normal), theme.ink.secondary,
                             item);
    row->addWidget(*text);
    return item;
}


// The first paint of the card's own charts or rings, painted ahead over its layer.
template <typename Chart>
void vitalsGaugePrepareFirstPaints(QWidget* card, const DashboardPaintAheadPixels::Backdrop& layer)
{
    for (Chart* chart : card->findChildren<Chart*>(Qt::FindDirectChildrenOnly)) {
        if (!chart->paintAhead().hasPaintedOnce() && !chart->isHidden())
            chart->prepareFirstPaintOn(layer, chart->pos());
    }
}

// Draws neutral capsules where the frame's labels are; the labels' own text is made clear.
class VitalsGaugeRedaction : public QWidget
{
public:
    explicit VitalsGaugeRedaction(QWidget* frame)
        : QWidget(frame)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ThemeLookup::currentTheme().ink.secondary, 0.18));
        for (QLabel* label : parentWidget()->findChildren<QLabel*>()) {
            // Symbols are hidden while redacted; their places still get a shape.
            const bool symbol = !label->pixmap().isNull();
            if (!symbol && (label->isHidden() || label->text().isEmpty()))
                continue;
            const QRect area(label->mapTo(parentWidget(), QPoint(0, 0)), label->size());
            const int width = symbol ? area.width() : std::min(area.width(), label->sizeHint().width());
            const QRectF shape(area.left(), area.center().y() - area.height() * 0.3, width, area.height() * 0.6);
            painter.drawRoundedRect(shape, 3, 3);
        }
    }
};

} // namespace

VitalsGaugeMetrics VitalsGaugeMetrics::of(VitalsGaugeStyle style)
{
    if (style == VitalsGaugeStyle::Compact)
        return {128, 12, 8, 52, 6, KavoFonts::kCaptionPixelSize, 24, 24, 72};
    return {148, 14, 10, 64, 7, 20, 32, 28, 80};
}

VitalsGaugeHeader::VitalsGaugeHeader(const QString& icon, const QString& title, const QColor& tint, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* symbol = vitalsGaugeSymbol(icon, tint, 12, this);
    symbol->setFixedWidth(14);
    symbol->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    const KavoTheme theme = ThemeLookup::currentTheme();
    row->addWidget(vitalsGaugeLabel(title.toUpper(), vitalsGaugeFont(this, KavoFonts::kCaption2PixelSize, QFont::Bold),
                                    theme.ink.secondary, this),
                   0, Qt::AlignVCenter);
    row->addStretch(1);
}

VitalsRingGauge::VitalsRingGauge(std::optional<double> percent, const QColor& accent, const QString& caption,
                                 VitalsGaugeStyle style, std::optional<QColor> percentColor, QWidget* parent)
    : QWidget(parent)
    , m_fraction(arcFraction(percent))
    , m_accent(accent)
    , m_style(style)
{
    const VitalsGaugeMetrics metrics = VitalsGaugeMetrics::of(style);
    setFixedSize(metrics.ringDiameter, metrics.ringDiameter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_figure = vitalsGaugeLabel(QString(), vitalsGaugeFigureFont(this, metrics.percentPixelSize, QFont::DemiBold),
                                percentColor.value_or(theme.ink.primary), this);
    m_figure->setAlignment(Qt::AlignCenter);
    showFigure(percent);
    column->addWidget(m_figure);
    if (!caption.isEmpty()) {
        auto* under = vitalsGaugeLabel(caption.toUpper(), vitalsGaugeFont(this, 9, QFont::Medium), theme.ink.secondary, this);
        under->setAlignment(Qt::AlignCenter);
        column->addWidget(under);
    }
    column->addStretch(1);
}

void VitalsRingGauge::showFigure(std::optional<double> percent)
{
    const VitalsGaugeMetrics metrics = VitalsGaugeMetrics::of(m_style);
    QFont figureFont = m_figure->font();
    // The figure scales down (to 0.7 at most) to stay inside the ring.
    const QString figureText = vitalsPercentText(percent);
    const int room = metrics.ringDiameter - int(2 * metrics.ringLineWidth) - 6;
    for (int size = metrics.percentPixelSize; size * 10 >= metrics.percentPixelSize * 7; --size) {
        figureFont.setPixelSize(size);
        if (QFontMetrics(figureFont).horizontalAdvance(figureText) <= room)
            break;
    }
    if (figureFont != m_figure->font())
        m_figure->setFont(figureFont);
    m_figure->setText(figureText);
}

void VitalsRingGauge::setPercent(std::optional<double> percent)
{
    const double fraction = arcFraction(percent);
    showFigure(percent);
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    m_ahead.prepare(look());
    update();
}

VitalsRingGauge::Look VitalsRingGauge::look() const
{
    return {m_fraction, m_accent, m_style, ThemeLookup::currentAppearance(), size()};
}

double VitalsRingGauge::arcFraction(std::optional<double> percent)
{
    if (!percent || !std::isfinite(*percent))
        return 0;
    return std::clamp(*percent, 0.0, 100.0) / 100.0;
}

void VitalsRingGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_ahead.paint(painter, this, look());
}

void VitalsRingGauge::paintLook(QPainter& painter, const Look& look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const VitalsGaugeMetrics metrics = VitalsGaugeMetrics::of(look.style);
    const qreal inset = metrics.ringLineWidth / 2;
    const QRectF ring = QRectF(QPointF(0, 0), QSizeF(look.size)).adjusted(inset, inset, -inset, -inset);
    const bool dark = look.appearance == KavoAppearance::Dark;
    const QColor primary = KavoSystemColors::primaryLabel(look.appearance);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withScaledAlpha(primary, dark ? 0.12 : 0.08), metrics.ringLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(ring);
    if (look.fraction <= 0)
        return;
    // Qt's conical gradient runs counter-clockwise from its angle; the arc runs clockwise from
    // twelve o'clock, so the stops are mirrored.
    QConicalGradient sweep(ring.center(), 90);
    sweep.setColorAt(0, look.accent);
    sweep.setColorAt(1, withScaledAlpha(look.accent, 0.55));
    painter.setPen(QPen(QBrush(sweep), metrics.ringLineWidth, Qt::SolidLine, Qt::RoundCap));
    const int span = -int(std::lround(look.fraction * 360 * 16));
    painter.drawArc(ring, 90 * 16, span);
}

VitalsGaugeCardFrame::VitalsGaugeCardFrame(VitalsGaugeStyle style, QColor accent, QColor wash, std::function<void()> onTap,
                                           QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_accent(std::move(accent))
    , m_wash(std::move(wash))
    , m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const VitalsGaugeMetrics metrics = VitalsGaugeMetrics::of(style);
    setFixedHeight(metrics.cardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(metrics.padding, metrics.padding, metrics.padding, metrics.padding);
    m_column->setSpacing(metrics.rowSpacing);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    // A Tab stop, so a keyboard or screen-reader user reaches the figure it shows (its name): a
    // gauge that opens the top processes is heard as the button it acts as, the others as a tile
    // that is only read.
    setFocusPolicy(Qt::StrongFocus);
    KeyboardFocusRing::attach(this, int(kVitalsGaugeCardRadius));
    if (m_onTap)
        AccessibleRole::showAsButton(this, [this] {
            if (const auto action = m_onTap)
                action();
        });
    else
        AccessibleRole::showAs(this, DashboardReadableTile::kReadingRole);
    auto* shadow = new DashboardCardShadow(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 4);
    shadow->setColor(withAlpha(Qt::black, ThemeLookup::currentAppearance() == KavoAppearance::Dark ? 0.28 : 0.07));
    shadow->setCardShape(kVitalsGaugeCardRadius, [this] { return m_background.centreOpacity(); });
    setGraphicsEffect(shadow);
}

void VitalsGaugeCardFrame::setWidthHintFloor(int width)
{
    if (m_widthHintFloor == width)
        return;
    m_widthHintFloor = width;
    updateGeometry();
}

QSize VitalsGaugeCardFrame::sizeHint() const
{
    const QSize own = QWidget::sizeHint();
    return {std::max(own.width(), m_widthHintFloor), own.height()};
}

QHBoxLayout* VitalsGaugeCardFrame::addMiddleRow()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_column->addLayout(row);
    return row;
}

QHBoxLayout* VitalsGaugeCardFrame::addBottomRow(int spacing)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    m_column->addLayout(row);
    m_column->addStretch(1);
    return row;
}

void VitalsGaugeCardFrame::setRedacted(bool redacted)
{
    if (m_redacted == redacted)
        return;
    m_redacted = redacted;
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->pixmap().isNull())
            setTextColor(label, redacted ? QColor(Qt::transparent) : ThemeLookup::currentTheme().ink.primary);
        else
            label->setVisible(!redacted);
    }
    if (redacted && !m_redaction)
        m_redaction = new VitalsGaugeRedaction(this);
    if (m_redaction) {
        m_redaction->setGeometry(rect());
        m_redaction->setVisible(redacted);
        m_redaction->raise();
    }
}

void VitalsGaugeCardFrame::setReduceTransparency(bool reduce)
{
    if (m_reduceTransparency == reduce)
        return;
    m_reduceTransparency = reduce;
    m_background.invalidate();
    update();
}

void VitalsGaugeCardFrame::applyPulse(bool hot, const QColor& accent)
{
    claimedPulse(this, hot && !ReduceMotion::isEnabled(), accent);
}

void VitalsGaugeCardFrame::showSamplesChart(QWidget* chart, const std::optional<QList<double>>& read,
                                            const std::optional<QList<double>>& write)
{
    vitalsGaugeRefreshDualSparkline(chart, read, write);
}

void VitalsGaugeCardFrame::prepareFirstPaints(QSize size)
{
    if (size.isEmpty())
        return;
    // The layout that shows the card gives it the same places, and its resize asks for the same
    // paints, which are then under way.
    ensurePolished();
    resize(size);
    m_column->activate();
    startPaintsAhead();
}

void VitalsGaugeCardFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    startPaintsAhead();
    if (m_redaction)
        m_redaction->setGeometry(rect());
}

void VitalsGaugeCardFrame::startPaintsAhead()
{
    // A new card's layer is painted ahead while the rest of the refresh runs, and its charts and
    // rings on it, where the layout has placed them.
    const DashboardLayerCache::Paint paint = layerPaint(size());
    m_background.prepare(size(), devicePixelRatioF(), paint);
    if (!size().isEmpty()) {
        // A chart's task waits for the layer's: a task waited for that has not started yet runs
        // in the waiting thread, so the wait never holds a thread the layer needs, and the card's
        // layer is painted once however many charts lie on it.
        const qreal ratio = devicePixelRatioF();
        const DashboardPaintAheadPixels::Backdrop layer = [cardSize = size(), ratio, paint,
                                                           ahead = m_background.layerAt(size(), ratio)] {
            if (QFuture<QImage> layerAhead = ahead; layerAhead.isValid()) {
                layerAhead.waitForFinished();
                if (layerAhead.resultCount() > 0)
                    return layerAhead.result();
            }
            return DashboardLayerCache::painted(cardSize, ratio, paint);
        };
        vitalsGaugePrepareFirstPaints<VitalsSparkline>(this, layer);
        vitalsGaugePrepareFirstPaints<VitalsDualSparkline>(this, layer);
        vitalsGaugePrepareFirstPaints<VitalsRingGauge>(this, layer);
    }
}

void VitalsGaugeCardFrame::paintEvent(QPaintEvent*)
{
    // The frame's colours are fixed for the card's life; a theme change makes new cards.
    QPainter painter(this);
    // The look is read only when the layer is painted here, not on every paint.
    m_background.draw(painter, this, [this](QPainter& layer) { layerPaint(size())(layer); });
}

DashboardLayerCache::Paint VitalsGaugeCardFrame::layerPaint(QSize size) const
{
    const VitalsGaugeFrameLook look{QRectF(QPointF(0, 0), QSizeF(size)), m_accent, m_wash, m_reduceTransparency,
                                    ThemeLookup::currentTheme(), ThemeLookup::currentAppearance()};
    return [look](QPainter& painter) { paintBackground(painter, look); };
}

void VitalsGaugeCardFrame::paintBackground(QPainter& painter, const VitalsGaugeFrameLook& look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const KavoTheme& theme = look.theme;
    const KavoAppearance appearance = look.appearance;
    const QRectF bounds = look.rect.adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(bounds, kVitalsGaugeCardRadius, kVitalsGaugeCardRadius);
    if (theme.usesSurfaceTokens) {
        painter.fillPath(shape, theme.surface.raised);
    } else if (look.reduceTransparency) {
        painter.fillPath(shape, KavoSystemColors::controlBackground(appearance));
    } else {
        painter.fillPath(shape, look.wash);
        painter.fillPath(shape, withAlpha(theme.surface.panel, 0.72));
    }
    QLinearGradient stroke(bounds.topLeft(), bounds.bottomRight());
    stroke.setColorAt(0, withScaledAlpha(look.accent, 0.35));
    stroke.setColorAt(1, withScaledAlpha(KavoSystemColors::primaryLabel(appearance), 0.06));
    painter.setPen(QPen(QBrush(stroke), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void VitalsGaugeCardFrame::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_onTap && event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        const auto action = m_onTap;
        action();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VitalsGaugeCardFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        const auto action = m_onTap;
        action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

ComputeVitalsGaugeCard::ComputeVitalsGaugeCard(const Inputs& inputs, QWidget* parent)
    : VitalsGaugeCardFrame(inputs.style, inputs.cpuTint, withScaledAlpha(inputs.cpuTint, 0.05), inputs.onTap, parent)
{
    const VitalsGaugeMetrics metrics = VitalsGaugeMetrics::of(inputs.style);
    const KavoTheme theme = ThemeLookup::currentTheme();
    contentColumn()->addWidget(new VitalsGaugeHeader(QStringLiteral("cpu"), tr("Compute"), inputs.cpuTint, this));

    QHBoxLayout* middle = addMiddleRow();
    m_ring = new VitalsRingGauge(inputs.cpuPercent, inputs.cpuTint, tr("cpu"), inputs.style, std::nullopt, this);
    middle->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    if (inputs.gpuPercent) {
        auto* gpu = new QHBoxLayout;
        gpu->setSpacing(4);
        gpu->addWidget(vitalsGaugeSymbol(QStringLiteral("sparkles"), inputs.gpuTint, 10, this));
        m_gpuFigure = vitalsGaugeLabel(vitalsPercentText(inputs.gpuPercent),
                                       vitalsGaugeFigureFont(this, KavoFonts::kCaptionPixelSize, QFont::DemiBold),
                                       theme.ink.primary, this);
        gpu->addWidget(m_gpuFigure);
        gpu->addWidget(vitalsGaugeLabel(tr("gpu").toUpper(), vitalsGaugeFont(this, KavoFonts::kCaption2PixelSize, QFont::Normal),
                                        vitalsGaugeTertiary(theme), this));
        gpu->addStretch(1);
        side->addLayout(gpu);
    }
    const QColor gpuLine = withAlpha(inputs.gpuTint, inputs.gpuPercent ? inputs.gpuTint.alphaF() : 0);
    m_chart = vitalsGaugeDualSparkline(inputs.cpuHistory, inputs.gpuHistory, inputs.cpuTint, gpuLine,
                                       metrics.sparklineHeight, this);
    side->addWidget(m_chart);
    middle->addLayout(side, 1);

    QHBoxLayout* bottom = addBottomRow(12);
    bottom->addWidget(vitalsGaugeLegendItem(tr("CPU"), vitalsPercentText(inputs.cpuPercent), inputs.cpuTint, this, &m_cpuLegend));
    if (inputs.gpuPercent)
        bottom->addWidget(
            vitalsGaugeLegendItem(tr("GPU"), vitalsPercentText(inputs.gpuPercent), inputs.gpuTint, this, &m_gpuLegend));
    bottom->addStretch(1);

    setAccessibleName(accessibilityText(inputs.cpuPercent, inputs.gpuPercent));
    applyPulse(isHot(inputs.cpuPercent, inputs.gpuPercent), inputs.cpuTint);
    m_inputs = inputs;
}

bool ComputeVitalsGaugeCard::refresh(const Inputs& next)
{
    const Inputs& now = m_inputs;
    if (next.style != now.style || next.cpuTint != now.cpuTint || next.gpuTint != now.gpuTint
        || bool(next.gpuPercent) != bool(now.gpuPercent) || bool(next.onTap) != bool(now.onTap)
        || vitalsGaugeChartShown(next.cpuHistory, next.gpuHistory) != vitalsGaugeChartShown(now.cpuHistory, now.gpuHistory)
        || isHot(next.cpuPercent, next.gpuPercent) != isHot(now.cpuPercent, now.gpuPercent))
        return false;
    m_ring->setPercent(next.cpuPercent);
    if (m_gpuFigure)
        m_gpuFigure->setText(vitalsPercentText(next.gpuPercent));
    showSamplesChart(m_chart, next.cpuHistory, next.gpuHistory);
    m_cpuLegend->setText(tr("CPU") + QLatin1Char(' ') + vitalsPercentText(next.cpuPercent));
    if (m_gpuLegend)
        m_gpuLegend->setText(tr("GPU") + QLatin1Char(' ') + vitalsPercentText(next.gpuPercent));
    setAccessibleName(accessibilityText(next.cpuPercent, next.gpuPercent));
    const std::function<void()> tap = now.onTap;
    m_inputs = next;
    m_inputs.onTap = tap;
    return true;
}

bool ComputeVitalsGaugeCard::isHot(std::optional<double> cpuPercent, std::optional<double> gpuPercent)
{
    return (cpuPercent && *cpuPercent >= 70) || (gpuPercent && *gpuPercent >= 85);
}

QString ComputeVitalsGaugeCard::accessibilityText(std::optional<double> cpuPercent, std::optional<double> gpuPercent)
{
    return tr("CPU ") + vitalsPercentText(cpuPercent) + tr(", GPU ") + vitalsPercentText(gpuPercent);
}

NetworkVitalsGaugeCard::NetworkVitalsGaugeCard(const Inputs& inputs, QWidget* parent)
    : VitalsGaugeCardFrame(inputs.style, withScaledAlpha(ThemeLookup::currentTheme().status.info, 0.85),
                           withScaledAlpha(ThemeLookup::currentTheme().status.info, 0.85 * 0.06), {}, parent)
{
    const VitalsGaugeMetrics metrics = VitalsGaugeMetrics::of(inputs.style);
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor downColor = withScaledAlpha(theme.status.info, 0.85);
    const QColor upColor = withScaledAlpha(theme.status.ok, 0.8);
    contentColumn()->addWidget(new VitalsGaugeHeader(QStringLiteral("network"), tr("Network"), downColor, this));

    QHBoxLayout* middle = addMiddleRow();
    auto* rates = new QWidget(this);
    // The style's width, wider only for a rate that would not fit in it.
    rates->setMinimumWidth(metrics.rateColumnWidth);
    rates->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* rateColumn = new QVBoxLayout(rates);
    rateColumn->setContentsMargins(0, 0, 0, 0);
    rateColumn->setSpacing(6);
    auto* down = new QHBoxLayout;
    down->setSpacing(4);
    down->addWidget(vitalsGaugeSymbol(QStringLiteral("arrow.down"), downColor, 10, rates));
    m_down = vitalsGaugeLabel(vitalsRateText(inputs.downKbps),
                              vitalsGaugeFigureFont(rates, KavoFonts::kCaptionPixelSize, QFont::DemiBold), downColor, rates);
    down->addWidget(m_down);
    down->addStretch(1);
    auto* up = new QHBoxLayout;
    up->setSpacing(4);
    up->addWidget(vitalsGaugeSymbol(QStringLiteral("arrow.up"), upColor, 9, rates));
    m_up = vitalsGaugeLabel(vitalsRateText(inputs.upKbps),
                            vitalsGaugeFigureFont(rates, KavoFonts::kCaption2PixelSize, QFont::Normal), upColor, rates);
    up->addWidget(m_up);
    up->addStretch(1);
    rateColumn->addLayout(down);
    rateColumn->addLayout(up);
    middle->addWidget(rates, 0, Qt::AlignVCenter);
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    side->addWidget(vitalsGaugeLabel(tr("Throughput").toUpper(), vitalsGaugeFont(this, KavoFonts::kCaption2PixelSize, QFont::Bold),
                                     vitalsGaugeTertiary(theme), this));
    m_chart = vitalsGaugeDualSparkline(inputs.downHistory, inputs.upHistory, downColor, upColor, metrics.sparklineHeight,
                                       this);
    side->addWidget(m_chart);
    middle->addLayout(side, 1);

    QHBoxLayout* bottom = addBottomRow(12);
    bottom->addWidget(vitalsGaugeLegendItem(tr("Down"), vitalsRateText(inputs.downKbps), downColor, this, &m_downLegend));
    bottom->addWidget(vitalsGaugeLegendItem(tr("Up"), vitalsRateText(inputs.upKbps), upColor, this, &m_upLegend));
    bottom->addStretch(1);
    setAccessibleName(accessibilityText(inputs.downKbps, inputs.upKbps));
    m_inputs = inputs;
}

bool NetworkVitalsGaugeCard::refresh(const Inputs& next)
{
    if (next.style != m_inputs.style
        || vitalsGaugeChartShown(next.downHistory, next.upHistory)
            != vitalsGaugeChartShown(m_inputs.downHistory, m_inputs.upHistory))
        return false;
    m_down->setText(vitalsRateText(next.downKbps));
    m_up->setText(vitalsRateText(next.upKbps));
    showSamplesChart(m_chart, next.downHistory, next.upHistory);
    m_downLegend->setText(tr("Down") + QLatin1Char(' ') + vitalsRateText(next.downKbps));
    m_upLegend->setText(tr("Up") + QLatin1Char(' ') + vitalsRateText(next.upKbps));
    setAccessibleName(accessibilityText(next.downKbps, next.upKbps));
    m_inputs = next;
    return true;
}

QString NetworkVitalsGaugeCard::accessibilityText(std::optional<double> downKbps, std::optional<double> upKbps)
{
    return tr("Network down ") + vitalsRateText(downKbps) + tr(", up ") + vitalsRateText(upKbps);
}

DiskVitalsGaugeCard::DiskVitalsGaugeCard(const Inputs& inputs, QWidget* parent)
    : VitalsGaugeCardFrame(inputs.style, inputs.tint, withScaledAlpha(inputs.tint, 0.06), inputs.onTap, parent)
{
    const VitalsGaugeMetrics metrics = VitalsGaugeMetrics::of(inputs.style);
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor readColor = withScaledAlpha(theme.status.info, 0.85);
    const QColor writeColor = withScaledAlpha(theme.status.ok, 0.8);
    contentColumn()->addWidget(new VitalsGaugeHeader(QStringLiteral("internaldrive"), tr("Disk"), inputs.tint, this));

    QHBoxLayout* middle = addMiddleRow();
    m_ring = new VitalsRingGauge(inputs.percent, inputs.tint, tr("used"), inputs.style, theme.ink.primary, this);
    middle->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    side->addWidget(vitalsGaugeLabel(tr("I/O").toUpper(), vitalsGaugeFont(this, KavoFonts::kCaption2PixelSize, QFont::Bold),
                                     vitalsGaugeTertiary(theme), this));
    m_chart = vitalsGaugeDualSparkline(inputs.readHistory, inputs.writeHistory, readColor, writeColor,
                                       metrics.diskSparklineHeight, this);
    side->addWidget(m_chart);
    auto* io = new QHBoxLayout;
    io->setSpacing(10);
    const std::pair<QString, std::pair<std::optional<double>, QColor>> readouts[] = {
        {QStringLiteral("arrow.down"), {inputs.readKbps, readColor}}, {QStringLiteral("arrow.up"), {inputs.writeKbps, writeColor}}};
    QLabel** rateLabels[] = {&m_read, &m_write};
    int readoutIndex = 0;
    for (const auto& [symbol, figure] : readouts) {
        auto* readout = new QHBoxLayout;
        readout->setSpacing(3);
        readout->addWidget(vitalsGaugeSymbol(symbol, figure.second, 9, this));
        QLabel* rate = vitalsGaugeLabel(vitalsRateText(figure.first),
                                        vitalsGaugeFigureFont(this, KavoFonts::kCaption2PixelSize, QFont::Medium),
                                        figure.second, this);
        *rateLabels[readoutIndex++] = rate;
        readout->addWidget(rate);
        io->addLayout(readout);
    }
    io->addStretch(1);
    side->addLayout(io);
    middle->addLayout(side, 1);

    QHBoxLayout* bottom = addBottomRow(8);
    const std::optional<QString> freeText = freeSpaceText(inputs.usedGB, inputs.totalGB, inputs.freeGB);
    if (freeText) {
        QLabel* free = vitalsGaugeLabel(*freeText, vitalsGaugeFigureFont(this, KavoFonts::kCaptionPixelSize, QFont::DemiBold),
                                        theme.ink.primary, this);
        free->setObjectName(QStringLiteral("DiskFreeSpace"));
        m_free = free;
        bottom->addWidget(free);
    }
    bottom->addStretch(1);
    if (inputs.totalGB) {
        QLabel* total = vitalsGaugeLabel(vitalsFormat("%.0f GB total", *inputs.totalGB, 0),
                                         vitalsGaugeFigureFont(this, KavoFonts::kCaption2PixelSize, QFont::Normal),
                                         vitalsGaugeTertiary(theme), this);
        total->setObjectName(QStringLiteral("DiskTotal"));
        m_total = total;
        bottom->addWidget(total);
    }
    setAccessibleName(accessibilityText(inputs.percent, freeText));
    m_inputs = inputs;
}

bool DiskVitalsGaugeCard::refresh(const Inputs& next)
{
    const Inputs& now = m_inputs;
    const std::optional<QString> freeText = freeSpaceText(next.usedGB, next.totalGB, next.freeGB);
    if (next.style != now.style || next.tint != now.tint || bool(next.onTap) != bool(now.onTap)
        || bool(freeText) != bool(m_free) || bool(next.totalGB) != bool(m_total)
        || vitalsGaugeChartShown(next.readHistory, next.writeHistory)
            != vitalsGaugeChartShown(now.readHistory, now.writeHistory))
        return false;
    m_ring->setPercent(next.percent);
    showSamplesChart(m_chart, next.readHistory, next.writeHistory);
    m_read->setText(vitalsRateText(next.readKbps));
    m_write->setText(vitalsRateText(next.writeKbps));
    if (m_free)
        m_free->setText(*freeText);
    if (m_total)
        m_total->setText(vitalsFormat("%.0f GB total", *next.totalGB, 0));
    setAccessibleName(accessibilityText(next.percent, freeText));
    const std::function<void()> tap = now.onTap;
    m_inputs = next;
    m_inputs.onTap = tap;
    return true;
}

std::optional<QString> DiskVitalsGaugeCard::freeSpaceText(std::optional<double> usedGB, std::optional<double> totalGB,
                                                          std::optional<double> freeGB)
{
    std::optional<double> free = freeGB;
    if (!free && usedGB && totalGB)
        free = std::max(0.0, *totalGB - *usedGB);
    if (!free)
        return std::nullopt;
    return vitalsFormat("%.2f GB available", *free, 0);
}

QString DiskVitalsGaugeCard::accessibilityText(std::optional<double> percent, const std::optional<QString>& freeSpace)
{
    return tr("Disk ") + vitalsPercentText(percent) + tr(" used, ")
        + (freeSpace ? *freeSpace : tr("unknown") + tr(" available"));
}

VitalsGaugeCard::VitalsGaugeCard(const Inputs& inputs, QWidget* parent)
    : VitalsGaugeCardFrame(inputs.style, inputs.tint, withScaledAlpha(inputs.tint, 0.06), inputs.onTap, parent)
{
    const VitalsGaugeMetrics metrics = VitalsGaugeMetrics::of(inputs.style);
    const KavoTheme theme = ThemeLookup::currentTheme();
    contentColumn()->addWidget(new VitalsGaugeHeader(inputs.icon, inputs.label, inputs.tint, this));

    QHBoxLayout* middle = addMiddleRow();
    m_ring = new VitalsRingGauge(inputs.percent, inputs.tint, QString(), inputs.style, theme.ink.primary, this);
    middle->addWidget(m_ring, 0, Qt::AlignVCenter);
    const QList<double> history = inputs.history.value_or(QList<double>());
    QWidget* chart = history.size() >= 2 ? static_cast<QWidget*>(new VitalsSparkline(history, inputs.tint, this))
                                         : new QWidget(this);
    m_chart = chart;
    chart->setFixedHeight(metrics.sparklineHeight);
    chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    middle->addWidget(chart, 1, Qt::AlignVCenter);

    QHBoxLayout* bottom = addBottomRow(8);
    if (inputs.detail) {
        QLabel* detail = vitalsGaugeLabel(*inputs.detail,
                                          vitalsGaugeFigureFont(this, KavoFonts::kCaption2PixelSize, QFont::Normal),
                                          vitalsGaugeTertiary(theme), this);
        detail->setObjectName(QStringLiteral("GaugeDetail"));
        m_detail = detail;
        bottom->addWidget(detail);
    }
    bottom->addStretch(1);
    setAccessibleName(inputs.label + QLatin1Char(' ') + vitalsPercentText(inputs.percent));
    applyPulse(isHot(inputs.percent), inputs.tint);
    m_inputs = inputs;
}

bool VitalsGaugeCard::isHot(std::optional<double> percent)
{
    return percent && *percent >= 70;
}

bool VitalsGaugeCard::refresh(const Inputs& next)
{
    const Inputs& now = m_inputs;
    if (next.style != now.style || next.tint != now.tint || next.label != now.label || next.icon != now.icon
        || bool(next.onTap) != bool(now.onTap) || bool(next.detail) != bool(now.detail)
        || vitalsGaugeChartShown(next.history) != vitalsGaugeChartShown(now.history)
        || isHot(next.percent) != isHot(now.percent))
        return false;
    m_ring->setPercent(next.percent);
    if (auto* sparkline = qobject_cast<VitalsSparkline*>(m_chart))
        sparkline->setSamples(next.history.value_or(QList<double>()));
    if (m_detail)
        m_detail->setText(*next.detail);
    setAccessibleName(next.label + QLatin1Char(' ') + vitalsPercentText(next.percent));
    const std::function<void()> tap = now.onTap;
    m_inputs = next;
    m_inputs.onTap = tap;
    return true;
}
