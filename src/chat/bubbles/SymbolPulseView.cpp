#include "chat/bubbles/SymbolPulseView.h"

#include "chat/bubbles/WorkingEffectTicker.h"
#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"
#include "design/SymbolIcon.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

SymbolPulseView::SymbolPulseView(int pixelSize, QWidget* parent)
    : QWidget(parent)
    , m_size(pixelSize)
{
    setFixedSize(pixelSize, pixelSize);
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this,
            [this] { refreshAnimation(); });
}

void SymbolPulseView::setSymbol(const QString& symbolName, const QColor& color)
{
    if (m_symbol == symbolName && m_color == color)
        return;
    m_symbol = symbolName;
    m_color = color;
    update();
}

void SymbolPulseView::setChangeValue(const QString& value)
{
    if (!m_changeValue) {
        m_changeValue = value;
        m_shownSymbol = m_symbol;
        m_shownColor = m_color;
        return;
    }
    if (*m_changeValue == value)
        return;
    m_changeValue = value;
    m_oldSymbol = m_shownSymbol;
    m_oldColor = m_shownColor;
    m_shownSymbol = m_symbol;
    m_shownColor = m_color;
    const MotionContext context = MotionContextProvider::shared().context();
    m_replace = context.allowsMotion();
    const MotionAnimation animation = MotionRule::animation(MotionSpring::snappy(), MotionSpring::snappyVivid(), context);
    m_lastChange = animation;
    if (m_change)
        m_change->stop();
    auto* change = new QVariantAnimation(this);
    animation.apply(change);
    change->setStartValue(0.0);
    change->setEndValue(1.0);
    connect(change, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        m_changeProgress = progress.toDouble();
        update();
    });
    connect(change, &QVariantAnimation::finished, this, [this] {
        m_changeProgress = 1;
        m_oldSymbol.clear();
        update();
    });
    m_change = change;
    m_changeProgress = 0;
    change->start(QAbstractAnimation::DeleteWhenStopped);
    update();
}

void SymbolPulseView::setPulsing(bool pulsing)
{
    if (m_pulsing == pulsing)
        return;
    m_pulsing = pulsing;
    refreshAnimation();
}

bool SymbolPulseView::isAnimating() const
{
    return m_pulsing && MotionContextProvider::shared().context().allowsMotion();
}

double SymbolPulseView::pulseOpacityAt(double seconds)
{
    const double phase = seconds - std::floor(seconds);
    return 0.675 + 0.325 * std::cos(2 * std::numbers::pi * phase);
}

void SymbolPulseView::paintEvent(QPaintEvent*)
{
    if (m_symbol.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double base = isAnimating() ? pulseOpacityAt(WorkingEffectTicker::shared().now()) : 1.0;
    const auto drawGlyph = [&](const QString& symbol, const QColor& color, double scale, double opacity) {
        painter.save();
        painter.setOpacity(base * std::clamp(opacity, 0.0, 1.0));
        painter.translate(QRectF(rect()).center());
        painter.scale(scale, scale);
        painter.translate(-QRectF(rect()).center());
        painter.drawPixmap(rect(), SymbolIcon::pixmap(symbol, color, m_size, devicePixelRatioF()));
        painter.restore();
    };
    const double p = m_changeProgress;
    if (p >= 1 || m_oldSymbol.isEmpty()) {
        drawGlyph(m_symbol, m_color, 1.0, 1.0);
        return;
    }
    constexpr double kReplaceScale = 0.6;
    const double fade = std::clamp(p, 0.0, 1.0);
    if (m_replace) {
        drawGlyph(m_oldSymbol, m_oldColor, 1.0 - (1.0 - kReplaceScale) * fade, 1.0 - fade);
        drawGlyph(m_symbol, m_color, kReplaceScale + (1.0 - kReplaceScale) * p, fade);
    } else {
        drawGlyph(m_oldSymbol, m_oldColor, 1.0, 1.0 - fade);
        drawGlyph(m_symbol, m_color, 1.0, fade);
    }
}

void SymbolPulseView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshAnimation();
}

void SymbolPulseView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    WorkingEffectTicker::shared().unsubscribe(this);
}

void SymbolPulseView::refreshAnimation()
{
    WorkingEffectTicker::shared().follow(this, isAnimating());
    update();
}
