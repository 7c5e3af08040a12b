#include "activity/SubagentIndicator.h"

#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionContextProvider.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSubagentRingLineWidth = 1.5;
constexpr int kSubagentPulsePeriodMs = 1400;

QRectF subagentRingSquare(double x, double y, double size)
{
    // The stroke stays inside the square.
    const double inset = kSubagentRingLineWidth / 2;
    return QRectF(x + inset, y + inset, size - 2 * inset, size - 2 * inset);
}

void paintSubagentSymbol(QPainter& painter, const QPointF& centre, const QString& symbol, const QColor& color, double glyph,
                         double scale = 1.0)
{
    const int pixels = std::max(1, int(std::lround(glyph * scale)));
    const QPixmap pixmap = SymbolIcon::pixmap(symbol, color, pixels, painter.device()->devicePixelRatioF());
    painter.drawPixmap(QRectF(centre.x() - pixels / 2.0, centre.y() - pixels / 2.0, pixels, pixels), pixmap, pixmap.rect());
}

} // namespace

SubagentIndicator::SubagentIndicator(const Variant& variant, double size, bool showLabel, QWidget* parent)
    : QWidget(parent)
    , m_variant(variant)
    , m_size(size)
    , m_showLabel(showLabel)
    , m_motion(MotionContextProvider::shared().context())
    , m_pulse(new QVariantAnimation(this))
    , m_bounce(new QVariantAnimation(this))
    , m_ringColorChange(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.5, 0.35);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(kSubagentPulsePeriodMs);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pulseOpacity = value.toDouble();
        update();
    });

    m_bounce->setStartValue(1.0);
    m_bounce->setKeyValueAt(0.4, 1.3);
    m_bounce->setEndValue(1.0);
    m_bounce->setDuration(420);
    m_bounce->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_bounce, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_bounceScale = value.toDouble();
        update();
    });
    connect(m_ringColorChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_ringColor = value.value<QColor>();
        update();
    });

    if (!m_variant.entries.isEmpty())
        m_ringColor = tierColor(m_variant.entries.first().tier);
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this,
            [this](const MotionContext& context) { setMotionContext(context); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        if (!m_variant.entries.isEmpty())
            m_ringColor = tierColor(m_variant.entries.first().tier);
        update();
    });
    setAccessibleName(accessibilityLabel(m_variant));
    refreshMotion();
}

void SubagentIndicator::setDrawScale(double scale)
{
    if (scale == m_drawScale)
        return;
    m_drawScale = scale;
    update();
}

void SubagentIndicator::setVariant(const Variant& variant)
{
    const bool finishingChanged = variant.kind == Variant::Kind::finishing && m_variant.kind == Variant::Kind::finishing
                                  && !variant.entries.isEmpty() && !m_variant.entries.isEmpty()
                                  && variant.entries.first().id != m_variant.entries.first().id;
    m_variant = variant;
    setAccessibleName(accessibilityLabel(m_variant));
    const QColor target = m_variant.entries.isEmpty() ? QColor() : tierColor(m_variant.entries.first().tier);
    if (finishingChanged && isVisible()) {
        ringAnimation(m_motion).apply(m_ringColorChange);
        m_ringColorChange->stop();
        m_ringColorChange->setStartValue(m_ringColor);
        m_ringColorChange->setEndValue(target);
        m_ringColorChange->start();
        if (m_motion.allowsMotion()) {
            m_bounce->stop();
            m_bounce->start();
        }
    } else {
        m_ringColor = target;
    }
    updateGeometry();
    refreshMotion();
    update();
}

void SubagentIndicator::setMotionContext(const MotionContext& context)
{
    if (m_motion == context)
        return;
    m_motion = context;
    refreshMotion();
    update();
}

int SubagentIndicator::stackedVisibleCount(int total)
{
    return std::min(total, stackedVisibleLimit);
}

int SubagentIndicator::stackedOverflow(int total)
{
    return total >= stackedVisibleLimit ? total - stackedVisibleLimit : 0;
}

QString SubagentIndicator::accessibilityLabel(const Variant& variant)
{
    if (variant.kind == Variant::Kind::stacked)
        return QStringLiteral("%1 subagents running").arg(variant.entries.size());
    const QString label = variant.entries.isEmpty() ? QString() : variant.entries.first().label;
    if (variant.kind == Variant::Kind::finishing)
        return QStringLiteral("Subagent ") + label + QStringLiteral(" finished");
    return QStringLiteral("Subagent ") + label + QStringLiteral(" running");
}

QString SubagentIndicator::tierSymbol(SubagentTracker::Tier tier)
{
    switch (tier) {
    case SubagentTracker::Tier::general: return QStringLiteral("circle.dotted");
    case SubagentTracker::Tier::readonly: return QStringLiteral("eye");
    case SubagentTracker::Tier::cautious: return QStringLiteral("exclamationmark.shield");
    case SubagentTracker::Tier::mesh: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case SubagentTracker::Tier::council: return QStringLiteral("person.3.sequence");
    case SubagentTracker::Tier::unknown: return QStringLiteral("circle");
    }
    return QStringLiteral("circle");
}

QColor SubagentIndicator::tierColor(SubagentTracker::Tier tier)
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    switch (tier) {
    case SubagentTracker::Tier::general: return ThemeLookup::currentTheme().accent.base;
    case SubagentTracker::Tier::readonly: return KavoSystemColors::blue(look);
    case SubagentTracker::Tier::cautious: return KavoSystemColors::orange(look);
    case SubagentTracker::Tier::mesh: return KavoSystemColors::purple(look);
    case SubagentTracker::Tier::council: return KavoSystemColors::teal(look);
    case SubagentTracker::Tier::unknown: return ThemeLookup::currentTheme().ink.secondary;
    }
    return ThemeLookup::currentTheme().ink.secondary;
}

MotionAnimation SubagentIndicator::ringAnimation(const MotionContext& context)
{
    return context.allowsMotion() ? MotionAnimation::easeOut(0.6) : reducedMotionFallbackAnimation();
}

bool SubagentIndicator::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

bool SubagentIndicator::isBouncing() const
{
    return m_bounce->state() == QAbstractAnimation::Running;
}

void SubagentIndicator::refreshMotion()
{
    const bool pulses = m_motion.allowsMotion() && isVisible() && m_variant.kind != Variant::Kind::finishing
                        && !m_variant.entries.isEmpty();
    if (pulses && !isPulsing()) {
        m_pulse->start();
    } else if (!pulses) {
        m_pulse->stop();
        m_pulseOpacity = 1.0;
    }
    if (!m_motion.allowsMotion()) {
        m_bounce->stop();
        m_bounceScale = 1.0;
    }
}

void SubagentIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshMotion();
}

void SubagentIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refreshMotion();
}

QString SubagentIndicator::labelText() const
{
    if (m_variant.kind != Variant::Kind::single || !m_showLabel || m_variant.entries.isEmpty())
        return {};
    return m_variant.entries.first().label;
}

QSize SubagentIndicator::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    switch (m_variant.kind) {
    case Variant::Kind::inline_:
        return QSize(int(inlineGlyphSize), int(inlineGlyphSize));
    case Variant::Kind::stacked: {
        const int total = int(m_variant.entries.size());
        const int elements = stackedVisibleCount(total) + (stackedOverflow(total) > 0 ? 1 : 0);
        if (elements == 0)
            return QSize(0, side);
        return QSize(int(std::ceil(m_size + (elements - 1) * m_size * 0.6)), side);
    }
    case Variant::Kind::single: {
        const QString label = labelText();
        if (label.isEmpty())
            return QSize(side, side);
        const QFontMetrics metrics(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize));
        return QSize(side + 6 + metrics.horizontalAdvance(label), std::max(side, metrics.height()));
    }
    case Variant::Kind::finishing:
        return QSize(side, side);
    }
    return QSize(side, side);
}

void SubagentIndicator::paintRing(QPainter& painter, const QRectF& square, const SubagentTracker::ActiveSubagent& entry,
                                  double symbolFactor) const
{
    const QColor color = tierColor(entry.tier);
    painter.setPen(QPen(color, kSubagentRingLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(subagentRingSquare(square.x(), square.y(), square.width()));
    painter.save();
    painter.setOpacity(m_pulseOpacity);
    paintSubagentSymbol(painter, square.center(), tierSymbol(entry.tier), color, square.width() * symbolFactor);
    painter.restore();
}

void SubagentIndicator::paintFinishing(QPainter& painter, const QRectF& square) const
{
    const QColor color = m_ringColor.isValid() ? m_ringColor : tierColor(m_variant.entries.first().tier);
    const QRectF ring = subagentRingSquare(square.x(), square.y(), square.width());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(color, 0.35), kSubagentRingLineWidth));
    painter.drawEllipse(ring);
    QPen full(color, kSubagentRingLineWidth);
    full.setCapStyle(Qt::RoundCap);
    painter.setPen(full);
    painter.drawArc(ring, 90 * 16, -360 * 16); // from the top, all the way round
    paintSubagentSymbol(painter, square.center(), QStringLiteral("checkmark"), color, square.width() * 0.45, m_bounceScale);
}

void SubagentIndicator::paintEvent(QPaintEvent*)
{
    if (m_variant.entries.isEmpty() && m_variant.kind != Variant::Kind::stacked)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_drawScale != 1.0) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(m_drawScale, m_drawScale);
        painter.translate(-centre);
    }
    const double top = (height() - m_size) / 2;
    switch (m_variant.kind) {
    case Variant::Kind::single: {
        paintRing(painter, QRectF(0, top, m_size, m_size), m_variant.entries.first(), 0.45);
        const QString label = labelText();
        if (!label.isEmpty()) {
            painter.setFont(KavoFonts::withPixelSize(font(), KavoFonts::kCaptionPixelSize));
            painter.setPen(ThemeLookup::currentTheme().ink.secondary);
            painter.drawText(QRectF(m_size + 6, 0, width() - m_size - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        }
        break;
    }
    case Variant::Kind::stacked: {
        const int total = int(m_variant.entries.size());
        const int visible = stackedVisibleCount(total);
        const int overflow = stackedOverflow(total);
        const double step = m_size * 0.6;
        const KavoTheme theme = ThemeLookup::currentTheme();
        if (overflow > 0) {
            const QRectF square(visible * step, top, m_size, m_size);
            painter.setBrush(withAlpha(theme.surface.raised, 0.85));
            painter.setPen(QPen(withAlpha(theme.ink.secondary, 0.4), 1.0));
            painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setFont(KavoFonts::withPixelSize(font(), std::max(1, int(std::lround(m_size * 0.42))), true));
            painter.setPen(theme.ink.primary);
            painter.drawText(square, Qt::AlignCenter, QStringLiteral("+%1").arg(overflow));
        }
        // The first badge lies on top: draw from the last visible one back to the first.
        for (int i = visible - 1; i >= 0; --i) {
            const QRectF square(i * step, top, m_size, m_size);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.surface.panel);
            painter.drawEllipse(square.adjusted(1, 1, -1, -1)); // hides the badge underneath
            paintRing(painter, square, m_variant.entries[i], 0.42);
        }
        break;
    }
    case Variant::Kind::inline_: {
        const QColor color = tierColor(m_variant.entries.first().tier);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.setOpacity(m_pulseOpacity);
        const double dot = inlineGlyphSize * 0.85;
        painter.drawEllipse(QRectF((width() - dot) / 2, (height() - dot) / 2, dot, dot));
        break;
    }
    case Variant::Kind::finishing:
        paintFinishing(painter, QRectF(0, top, m_size, m_size));
        break;
    }
}
