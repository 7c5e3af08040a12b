#include "chat/bubbles/InlineSpinner.h"

#include "chat/bubbles/WorkingEffectTicker.h"
#include "design/ThemeLookup.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qint64 kTurnMs = 900;

} // namespace

InlineSpinner::InlineSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(tr("Loading"));
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setColor(theme.ink.secondary); });
}

qreal InlineSpinner::phaseAt(qint64 msecsSinceEpoch)
{
    return 360.0 * qreal(msecsSinceEpoch % kTurnMs) / qreal(kTurnMs);
}

bool InlineSpinner::isTurning() const
{
    return WorkingEffectTicker::shared().isSubscribed(this);
}

void InlineSpinner::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void InlineSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    WorkingEffectTicker::shared().subscribe(this);
}

void InlineSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    WorkingEffectTicker::shared().unsubscribe(this);
}

void InlineSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track = ink;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(box);
    QPen head(ink, 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(head);
    // Qt counts arc angles counter-clockwise in 1/16 degrees; the arc turns clockwise.
    const qreal phase = phaseAt(QDateTime::currentMSecsSinceEpoch());
    painter.drawArc(box, int((90.0 - phase) * 16), -100 * 16);
}
