#include "design/CompletionShrink.h"

#include "design/MotionContextProvider.h"
#include "design/MotionRule.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

CompletionShrink::CompletionShrink(QWidget* target, const MotionEffectInputs& inputs)
    : NestingSafeEffect(target)
    , m_inputs(inputs)
{
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    target->setGraphicsEffect(this);
    watch(target);
}

void CompletionShrink::watch(QObject* object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

void CompletionShrink::invalidateSource()
{
    m_sourceValid = false;
    m_source = QPixmap();
}

void CompletionShrink::setSourceCached(bool cached)
{
    m_sourceCached = cached;
    if (!cached)
        invalidateSource();
}

void CompletionShrink::sourceChanged(ChangeFlags flags)
{
    Q_UNUSED(flags);
    invalidateSource();
}

bool CompletionShrink::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Timer:
    case QEvent::MetaCall:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::ChildPolished:
    case QEvent::ToolTip:
    case QEvent::ToolTipChange:
    case QEvent::StatusTip:
    case QEvent::WhatsThis:
    case QEvent::DeferredDelete:
        break;
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent*>(event)->child());
        invalidateSource();
        break;
    default:
        invalidateSource();
        break;
    }
    return NestingSafeEffect::eventFilter(watched, event);
}

CompletionShrink* completionShrink(QWidget* target, bool triggered)
{
    auto* effect = new CompletionShrink(target);
    effect->setTriggered(triggered);
    return effect;
}

void CompletionShrink::setTriggered(bool triggered)
{
    if (triggered == m_triggered)
        return;
    m_triggered = triggered;
    const MotionAnimation animation =
        MotionRule::animation(MotionSpring::smooth(), MotionSpring::smoothVivid(), m_inputs.context().context());
    m_lastAnimation = animation;
    m_animation->stop();
    animation.apply(m_animation);
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(triggered ? 1.0 : 0.0);
    m_animation->start();
}

void CompletionShrink::draw(QPainter* painter)
{
    if (qFuzzyIsNull(m_progress)) {
        drawSourceSafely(painter);
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (!m_sourceCached || !m_sourceValid || m_source.devicePixelRatio() != ratio) {
        ++m_sourceRenderCount;
        m_source = m_sourcePainter ? m_sourcePainter(ratio) : QPixmap();
        m_sourceOffset = QPoint();
        if (m_source.isNull()) {
            ++m_widgetRenderCount;
            m_source = sourcePixmap(Qt::LogicalCoordinates, &m_sourceOffset);
        }
        // Rendering sends its own events to the tree; the picture is current once it is done.
        m_sourceValid = m_sourceCached;
    }
    const QPoint offset = m_sourceOffset;
    const QPixmap& pixmap = m_source;
    const QRectF bounds = boundingRect();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * contentOpacity());
    painter->translate(bounds.center());
    painter->scale(scale(), scale());
    painter->translate(-bounds.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
