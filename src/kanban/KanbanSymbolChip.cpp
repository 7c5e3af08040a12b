#include "kanban/KanbanSymbolChip.h"

#include "design/ColorAlpha.h"
#include "design/SymbolIcon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

KanbanSymbolChip::KanbanSymbolChip(int horizontalPadding, int verticalPadding, int spacing, QWidget* parent)
    : QWidget(parent)
    , m_horizontalPadding(horizontalPadding)
    , m_verticalPadding(verticalPadding)
    , m_spacing(spacing)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_progress = 1.0;
        m_previousSymbol.clear();
        m_previousText.clear();
        update();
    });
}

void KanbanSymbolChip::setFonts(const QFont& symbolFont, const QFont& textFont)
{
    setFont(symbolFont);
    // The painter fills what the text font leaves open (its weight) from the symbol's font:
    // measured the same way, the capsule holds the word it paints.
    m_textFont = textFont.resolve(symbolFont);
    updateGeometry();
    update();
}

void KanbanSymbolChip::setContent(const QString& symbol, const QString& text, const QColor& color, double fillOpacity,
                                  const std::optional<MotionAnimation>& motion)
{
    const bool first = m_symbol.isEmpty() && m_text.isEmpty();
    const bool changed = symbol != m_symbol || text != m_text;
    m_color = color;
    m_fillOpacity = fillOpacity;
    setAccessibleName(text);
    if (!changed) {
        update();
        return;
    }
    m_animation->stop();
    m_previousSymbol = first || !motion ? QString() : m_symbol;
    m_previousText = first || !motion ? QString() : m_text;
    m_symbol = symbol;
    m_text = text;
    updateGeometry();
    if (first || !motion) {
        m_progress = 1.0;
        update();
        return;
    }
    m_progress = 0.0;
    motion->apply(m_animation);
    m_animation->start();
    update();
}

bool KanbanSymbolChip::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

int KanbanSymbolChip::symbolSize() const
{
    return QFontMetrics(font()).height();
}

QSize KanbanSymbolChip::sizeHint() const
{
    const QFontMetrics metrics(m_textFont);
    const int textWidth = std::max(metrics.horizontalAdvance(m_text), metrics.horizontalAdvance(m_previousText));
    const int height = std::max(metrics.height(), symbolSize()) + 2 * m_verticalPadding;
    return {2 * m_horizontalPadding + symbolSize() + m_spacing + textWidth, height};
}

void KanbanSymbolChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, withAlpha(m_color, m_fillOpacity));

    const int size = symbolSize();
    const QRectF symbolBox(m_horizontalPadding, (height() - size) / 2.0, size, size);
    const qreal dpr = devicePixelRatioF();
    // The symbol swap: the old one shrinks to half and fades in the first half of the run, the
    // new one grows from half in the second (a spring's overshoot only swells it a little).
    const auto drawSymbol = [&](const QString& name, double scale, double opacity) {
        if (name.isEmpty() || opacity <= 0)
            return;
        const QPixmap pixmap = SymbolIcon::pixmap(name, m_color, size, dpr);
        const QSizeF scaled = symbolBox.size() * scale;
        const QRectF target(symbolBox.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
        painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
    };
    const double t = m_progress;
    if (!m_previousSymbol.isEmpty() && m_previousSymbol != m_symbol && t < 0.5) {
        const double out = t / 0.5;
        drawSymbol(m_previousSymbol, 1.0 - 0.5 * out, 1.0 - out);
    } else if (!m_previousSymbol.isEmpty() && m_previousSymbol != m_symbol) {
        const double in = (t - 0.5) / 0.5;
        drawSymbol(m_symbol, 0.5 + 0.5 * in, in);
    } else {
        drawSymbol(m_symbol, 1.0, 1.0);
    }

    painter.setFont(m_textFont);
    painter.setPen(m_color);
    const QRectF textBox(symbolBox.right() + m_spacing, 0, width() - symbolBox.right() - m_spacing - m_horizontalPadding, height());
    const double textIn = m_previousText.isEmpty() || m_previousText == m_text ? 1.0 : std::clamp(t, 0.0, 1.0);
    if (textIn < 1.0) {
        painter.setOpacity(1.0 - textIn);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, m_previousText);
    }
    painter.setOpacity(textIn);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
