#include "design/ClaimedPulse.h"

#include "design/BreathingOpacity.h"
#include "design/MotionContextProvider.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

ClaimedPulse::ClaimedPulse(QWidget* target, const QColor& accent, const MotionEffectInputs& inputs)
    : QWidget(target)
    , m_target(target)
    , m_accent(accent)
    , m_inputs(inputs)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_breathing = new BreathingOpacity(this, inputs);
    connect(&m_inputs.context(), &MotionContextProvider::contextChanged, this, [this] { refresh(); });
    target->installEventFilter(this);
    setGeometry(target->rect());
    raise();
    show();
}

ClaimedPulse* claimedPulse(QWidget* target, bool active, const QColor& accent)
{
    auto* pulse = new ClaimedPulse(target, accent);
    pulse->setActive(active);
    return pulse;
}

void ClaimedPulse::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    refresh();
}

void ClaimedPulse::setAccent(const QColor& accent)
{
    m_accent = accent;
    update();
}

bool ClaimedPulse::isBreathing() const
{
    return m_active && !m_inputs.context().isSuppressed();
}

qreal ClaimedPulse::outlineOpacity() const
{
    if (!m_active)
        return 0.0;
    return isBreathing() ? 0.55 : 0.25;
}

void ClaimedPulse::refresh()
{
    m_breathing->setActive(isBreathing());
    update();
}

bool ClaimedPulse::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(m_target->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void ClaimedPulse::paintEvent(QPaintEvent*)
{
    const qreal opacity = outlineOpacity();
    if (opacity <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_accent;
    color.setAlphaF(float(m_accent.alphaF() * opacity));
    // Stroked inside the bounds.
    const qreal inset = lineWidth / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                        cornerRadius - inset);
    painter.setPen(QPen(color, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}
