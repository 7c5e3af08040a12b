#include "chat/composer/ComposerAuraModifier.h"

#include "design/ColorAlpha.h"
#include "design/MotionPreference.h"
#include "design/ThemeLookup.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr double kTallestFactor = 2.6;

} // namespace

ComposerAuraModifier::ComposerAuraModifier(QWidget* target, ComposerAura::State state, bool enabled)
    : QWidget(target ? target->parentWidget() : nullptr)
    , m_target(target)
    , m_state(state)
    , m_fromState(state)
    , m_enabled(enabled)
    , m_theme(ThemeLookup::currentTheme())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    if (m_target) {
        m_target->installEventFilter(this);
        followTarget();
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
}

void ComposerAuraModifier::setState(ComposerAura::State state)
{
    if (state == m_state)
        return;
    // Start from what is on screen now, even in the middle of a transition.
    m_fromState = m_progress >= 1 ? m_state : m_fromState;
    m_state = state;
    bool reduceMotion = ReduceMotion::isEnabled();
    QString preference = MotionPreferenceStorage::storedRawValue(UserDefaults::standard());
    if (m_motionOverride) {
        reduceMotion = m_motionOverride->first;
        preference = m_motionOverride->second;
    }
    const ComposerAura::Transition transition = ComposerAura::transition(reduceMotion, preference);
    m_animation->stop();
    m_animation->setDuration(transition.durationMs);
    m_animation->setEasingCurve(transition.curve);
    m_progress = 0;
    m_animation->start();
    update();
}

void ComposerAuraModifier::setGlowEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    update();
}

void ComposerAuraModifier::setReduceTransparency(bool reduce)
{
    if (m_reduceTransparency == reduce)
        return;
    m_reduceTransparency = reduce;
    update();
}

void ComposerAuraModifier::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    update();
}

void ComposerAuraModifier::setMotionInputs(bool reduceMotion, const QString& rawMotionPreference)
{
    m_motionOverride = std::make_pair(reduceMotion, rawMotionPreference);
}

bool ComposerAuraModifier::drawsGlow() const
{
    return m_enabled && !m_reduceTransparency;
}

QRectF ComposerAuraModifier::measuredArea() const
{
    if (!m_target)
        return {};
    const qreal h = m_target->height();
    return QRectF(0, (height() - h) / 2, width(), h);
}

QColor ComposerAuraModifier::currentColor() const
{
    QColor from = ComposerAura::color(m_fromState, m_theme);
    from.setAlphaF(float(ComposerAura::centerOpacity(m_fromState)));
    QColor to = ComposerAura::color(m_state, m_theme);
    to.setAlphaF(float(ComposerAura::centerOpacity(m_state)));
    return mixedColor(from, to, m_progress);
}

double ComposerAuraModifier::currentOpacity() const
{
    return currentColor().alphaF();
}

double ComposerAuraModifier::currentHeightFactor() const
{
    const double from = ComposerAura::heightFactor(m_fromState);
    return from + (ComposerAura::heightFactor(m_state) - from) * m_progress;
}

void ComposerAuraModifier::followTarget()
{
    if (!m_target)
        return;
    const QRect target = m_target->geometry();
    const int tall = std::max(target.height(), int(std::ceil(std::max(1.0, target.height() * kTallestFactor))));
    setGeometry(target.x() - ComposerAura::kHorizontalOverflow, target.y() + (target.height() - tall) / 2,
                target.width() + 2 * ComposerAura::kHorizontalOverflow, tall);
    setVisible(m_target->isVisible());
    stackUnder(m_target);
}

bool ComposerAuraModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            followTarget();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ComposerAuraModifier::paintEvent(QPaintEvent*)
{
    if (!drawsGlow())
        return;
    const QRectF area = measuredArea();
    const qreal diameter = std::max<qreal>(1, area.width());
    const qreal scale = std::max<qreal>(1, area.height() * currentHeightFactor()) / diameter;
    const QColor centre = currentColor();
    QColor edge = centre;
    edge.setAlphaF(0);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.center());
    painter.scale(1, scale);
    QRadialGradient gradient(QPointF(0, 0), diameter / 2);
    gradient.setColorAt(0, centre);
    gradient.setColorAt(1, edge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QPointF(0, 0), diameter / 2, diameter / 2);
}
