#include "chat/transcript/StatusStripFrame.h"

#include "design/ColorAlpha.h"
#include "design/InlineStatusBanner.h"
#include "design/KavoFonts.h"
#include "design/MotionRule.h"
#include "design/RestingOpacityEffect.h"
#include "design/SymbolIcon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {

// The chat view's animation: a spring, or the short linear fade when motion is reduced or calm.
MotionAnimation fadeAnimation()
{
    return MotionRule::animation(MotionAnimation::spring(0.34, 1.0), MotionAnimation::spring(0.425, 0.95));
}

} // namespace

int StatusStripFrame::fadeDurationMs()
{
    return fadeAnimation().durationMs();
}

StatusStripFrame::StatusStripFrame(int horizontalPadding, int verticalPadding, int spacing, QWidget* parent) : QWidget(parent)
{
    // Preferred, not Fixed: a Fixed height is the one-line size hint, which cuts a wrapped text's
    // second line; the layout gives a Preferred strip the height its wrapped lines need.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    m_row->setSpacing(spacing);
    QWidget::setVisible(false);
}

void StatusStripFrame::setPadding(int horizontal, int vertical)
{
    m_row->setContentsMargins(horizontal, vertical, horizontal, vertical);
}

void StatusStripFrame::setFill(const QColor& tone, double opacity)
{
    const QColor fill = tone.isValid() ? withAlpha(tone, opacity) : QColor();
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void StatusStripFrame::present(bool shown)
{
    if (shown == m_presented)
        return;
    m_presented = shown;
    auto* effect = new RestingOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fadeAnimation().apply(fade);
    fade->setStartValue(shown ? 0.0 : 1.0);
    fade->setEndValue(shown ? 1.0 : 0.0);
    if (shown)
        setVisible(true);
    connect(fade, &QAbstractAnimation::finished, this, [this, shown] {
        // A later call may have reversed the direction; only the newest decides.
        if (m_presented != shown)
            return;
        setGraphicsEffect(nullptr);
        if (!shown)
            setVisible(false);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QFont StatusStripFrame::captionFont(const QFont& base, bool semibold)
{
    return KavoFonts::caption(base, semibold);
}

QFont StatusStripFrame::caption2Font(const QFont& base)
{
    return KavoFonts::caption2(base);
}

QString StatusStripFrame::symbolName(TrustSeverity severity)
{
    return InlineStatusBanner::symbolName(severity);
}

QColor StatusStripFrame::tone(const KavoTheme& theme, TrustSeverity severity)
{
    return InlineStatusBanner::tone(theme, severity);
}

void StatusStripFrame::setSymbol(QLabel* label, const QString& symbol, const QColor& color, const QFont& font)
{
    const int size = QFontMetrics(font).height();
    label->setPixmap(SymbolIcon::pixmap(symbol, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
}

void StatusStripFrame::paintEvent(QPaintEvent*)
{
    if (!m_fill.isValid() || m_fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_radius <= 0) {
        painter.fillRect(rect(), m_fill);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_fill);
}
