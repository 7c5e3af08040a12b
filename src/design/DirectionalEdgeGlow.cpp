#include "design/DirectionalEdgeGlow.h"

#include "design/MotionContextProvider.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

DirectionalEdgeGlow::DirectionalEdgeGlow(QWidget* target, Edge edge, const QColor& tint,
                                         const MotionEffectInputs& inputs)
    : QWidget(target)
    , m_target(target)
    , m_edge(edge)
    , m_tint(tint)
    , m_inputs(inputs)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_intensity = value.toDouble();
        update();
    });
    // A change of the level moves the glow to its new intensity without animating.
    connect(&m_inputs.context(), &MotionContextProvider::contextChanged, this, [this] {
        if (m_animation->state() == QAbstractAnimation::Running)
            m_animation->setEndValue(targetIntensity());
        else
            m_intensity = targetIntensity();
        update();
    });
    target->installEventFilter(this);
    follow();
    raise();
    show();
}

DirectionalEdgeGlow* directionalEdgeGlow(QWidget* target, DirectionalEdgeGlow::Edge edge, bool active,
                                         const QColor& tint)
{
    auto* glow = new DirectionalEdgeGlow(target, edge, tint);
    glow->setActive(active);
    return glow;
}

double DirectionalEdgeGlow::targetIntensity() const
{
    if (!m_active)
        return 0.0;
    return m_inputs.context().isSuppressed() ? 0.18 : 0.55;
}

void DirectionalEdgeGlow::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    const bool suppressed = m_inputs.context().isSuppressed();
    const MotionAnimation animation = MotionAnimation::easeOut(suppressed ? 0.3 : 0.8);
    m_lastAnimation = animation;
    m_animation->stop();
    animation.apply(m_animation);
    m_animation->setStartValue(m_intensity);
    m_animation->setEndValue(targetIntensity());
    m_animation->start();
}

void DirectionalEdgeGlow::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void DirectionalEdgeGlow::setReduceTransparency(bool reduce)
{
    m_reduceTransparency = reduce;
    update();
}

QRect DirectionalEdgeGlow::stripRect() const
{
    if (!m_target)
        return {};
    const QRect r = m_target->rect();
    const bool leftSide = (m_edge == Edge::Leading) == (m_target->layoutDirection() == Qt::LeftToRight);
    return leftSide ? QRect(r.left(), r.top(), width, r.height())
                    : QRect(r.right() - width + 1, r.top(), width, r.height());
}

void DirectionalEdgeGlow::follow()
{
    setGeometry(stripRect());
}

bool DirectionalEdgeGlow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange
                                || event->type() == QEvent::ChildAdded)) {
        follow();
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void DirectionalEdgeGlow::paintEvent(QPaintEvent*)
{
    if (m_intensity <= 0.0)
        return;
    QPainter painter(this);
    QColor strong = m_tint;
    strong.setAlphaF(float(std::min(1.0, m_tint.alphaF() * m_intensity)));
    if (m_reduceTransparency) {
        painter.fillRect(rect(), strong);
        return;
    }
    QColor clear = m_tint;
    clear.setAlphaF(0.0f);
    const bool leftSide = geometry().left() == 0;
    QLinearGradient gradient(QPointF(leftSide ? 0 : width, 0), QPointF(leftSide ? width : 0, 0));
    gradient.setColorAt(0, strong);
    gradient.setColorAt(1, clear);
    painter.fillRect(rect(), gradient);
}
