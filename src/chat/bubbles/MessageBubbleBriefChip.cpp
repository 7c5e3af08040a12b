#include "chat/bubbles/MessageBubbleBriefChip.h"

#include "chat/bubbles/ToolViewStyle.h"
#include "design/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int kPadX = 9;
constexpr int kPadY = 5;
constexpr int kGap = 5;

int glyphSize(const QFont& font)
{
    return QFontMetrics(font).height();
}

} // namespace

MessageBubbleBriefChip::MessageBubbleBriefChip(const QString& symbol, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setText(text);
    setFont(ToolViewStyle::caption());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    setAccent(colors.accent, colors.primary);
}

void MessageBubbleBriefChip::setAccent(const QColor& accent, const QColor& textColor)
{
    m_accent = accent;
    m_textColor = textColor;
    update();
}

QSize MessageBubbleBriefChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int icon = glyphSize(font());
    // Rounded up, so the whole text fits at the ideal width without being cut.
    const int textWidth = qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 1;
    return QSize(kPadX + icon + kGap + textWidth + kPadX,
                 kPadY + std::max(icon, metrics.height()) + kPadY);
}

QSize MessageBubbleBriefChip::minimumSizeHint() const
{
    const int icon = glyphSize(font());
    return QSize(kPadX + icon + kGap + QFontMetrics(font()).horizontalAdvance(QStringLiteral("\u2026")) + kPadX,
                 sizeHint().height());
}

QString MessageBubbleBriefChip::visibleText() const
{
    const int available = width() - 2 * kPadX - glyphSize(font()) - kGap;
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, std::max(0, available));
}

bool MessageBubbleBriefChip::hitButton(const QPoint& pos) const
{
    QPainterPath capsule;
    const QRectF bounds = rect();
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    return capsule.contains(pos);
}

void MessageBubbleBriefChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal radius = bounds.height() / 2;
    QColor fill = m_accent;
    fill.setAlphaF(isDown() ? 0.2f : 0.12f);
    QColor stroke = m_accent;
    stroke.setAlphaF(0.35f);
    painter.setPen(QPen(stroke, 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);

    const int icon = glyphSize(font());
    const int top = (height() - icon) / 2;
    painter.drawPixmap(QRect(kPadX, top, icon, icon),
                       SymbolIcon::pixmap(m_symbol, m_textColor, icon, devicePixelRatioF()));
    painter.setPen(m_textColor);
    painter.setFont(font());
    const QRect textRect(kPadX + icon + kGap, 0, width() - 2 * kPadX - icon - kGap, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, visibleText());
}
