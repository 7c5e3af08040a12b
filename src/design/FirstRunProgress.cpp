#include "design/FirstRunProgress.h"

#include "design/ColorAlpha.h"
#include "design/ThemeLookup.h"

#include <QPainter>

namespace {
constexpr int kFirstRunDotGap = 6;
constexpr int kFirstRunLargeDot = 7;
constexpr int kFirstRunSmallDot = 5;
} // namespace

FirstRunProgress::FirstRunProgress(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FirstRunProgress"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { update(); });
}

void FirstRunProgress::setPosition(int ordinal, int total)
{
    if (m_ordinal == ordinal && m_total == total)
        return;
    m_ordinal = ordinal;
    m_total = total;
    updateGeometry();
    setFixedSize(sizeHint());
    update();
}

QSize FirstRunProgress::sizeHint() const
{
    const int count = dotCount();
    const bool large = m_ordinal >= 1 && m_ordinal <= count;
    const int width = count * kFirstRunSmallDot + (large ? kFirstRunLargeDot - kFirstRunSmallDot : 0)
                      + (count - 1) * kFirstRunDotGap;
    return QSize(width, kFirstRunLargeDot);
}

void FirstRunProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor later = withAlpha(theme.ink.secondary, 0.25);
    qreal x = 0;
    const qreal middle = height() / 2.0;
    for (int number = 1; number <= dotCount(); ++number) {
        const qreal diameter = dotDiameter(number);
        painter.setBrush(dotIsAccent(number) ? theme.accent.base : later);
        painter.drawEllipse(QRectF(x, middle - diameter / 2, diameter, diameter));
        x += diameter + kFirstRunDotGap;
    }
}
