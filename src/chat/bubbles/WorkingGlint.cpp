#include "chat/bubbles/WorkingGlint.h"

#include "chat/bubbles/WorkingEffectTicker.h"
#include "design/MotionContextProvider.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QPainterPath roundedShape(const QRectF& rect, qreal radius, qreal inset)
{
    QPainterPath path;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    const qreal r = std::max<qreal>(0, radius - inset);
    path.addRoundedRect(inner, r, r);
    return path;
}

QPen borderPen(const QBrush& brush, qreal width)
{
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

WorkingGlint::WorkingGlint(const Style& style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    raise();
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this,
            [this] { refreshAnimation(); });
}

void WorkingGlint::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    refreshAnimation();
}

void WorkingGlint::setStyle(const Style& style)
{
    m_style = style;
    update();
}

bool WorkingGlint::shouldAnimate() const
{
    return m_active && MotionContextProvider::shared().context().allowsMotion();
}

WorkingGlint::Form WorkingGlint::form() const
{
    if (!m_active)
        return Form::Nothing;
    return shouldAnimate() ? Form::Animated : Form::StillRing;
}

std::pair<double, double> WorkingGlint::stripeAt(double seconds)
{
    const double half = seconds / 2.0;
    const double g = (half - std::floor(half)) * 1.1 - 0.05;
    return {g - 0.05, g + 0.05};
}

void WorkingGlint::paintEvent(QPaintEvent*)
{
    const Form current = form();
    if (current == Form::Nothing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    if (current == Form::StillRing) {
        painter.setPen(borderPen(withOpacity(m_style.strokeColor, m_style.calmStrokeOpacity), m_style.calmStrokeWidth));
        painter.drawPath(roundedShape(bounds, m_style.cornerRadius, m_style.calmStrokeWidth / 2));
        return;
    }

    const auto [from, to] = stripeAt(WorkingEffectTicker::shared().now());
    QLinearGradient stripe(QPointF(from * bounds.width(), 0.45 * bounds.height()),
                           QPointF(to * bounds.width(), 0.55 * bounds.height()));
    const QColor clear(255, 255, 255, 0);
    QColor mid(255, 255, 255);
    mid.setAlphaF(float(m_style.faceMidOpacity));
    QColor peak(255, 255, 255);
    peak.setAlphaF(float(m_style.facePeakOpacity));
    stripe.setColorAt(0, clear);
    stripe.setColorAt(0.25, mid);
    stripe.setColorAt(0.5, peak);
    stripe.setColorAt(0.75, mid);
    stripe.setColorAt(1, clear);

    painter.setPen(borderPen(withOpacity(m_style.strokeColor, m_style.activeStrokeOpacity), m_style.strokeWidth));
    painter.drawPath(roundedShape(bounds, m_style.cornerRadius, m_style.strokeWidth / 2));

    painter.save();
    painter.setOpacity(0.85);
    painter.setPen(Qt::NoPen);
    painter.fillPath(roundedShape(bounds, m_style.cornerRadius, 0), stripe);
    painter.restore();

    const qreal litWidth = m_style.strokeWidth + 0.25;
    painter.setPen(borderPen(QBrush(stripe), litWidth));
    painter.drawPath(roundedShape(bounds, m_style.cornerRadius, litWidth / 2));
}

void WorkingGlint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshAnimation();
}

void WorkingGlint::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    WorkingEffectTicker::shared().unsubscribe(this);
}

bool WorkingGlint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void WorkingGlint::refreshAnimation()
{
    WorkingEffectTicker::shared().follow(this, shouldAnimate());
    update();
}
