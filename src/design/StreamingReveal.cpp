#include "design/StreamingReveal.h"

#include "design/MotionContextProvider.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

StreamingReveal::StreamingReveal(QWidget* target, Edge edge, const MotionEffectInputs& inputs)
    : NestingSafeEffect(target)
    , m_target(target)
    , m_edge(edge)
    , m_inputs(inputs)
{
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    target->setGraphicsEffect(this);
}

StreamingReveal* streamingReveal(QWidget* target, StreamingReveal::Edge edge)
{
    return new StreamingReveal(target, edge);
}

bool StreamingReveal::movesContent() const
{
    return !m_inputs.context().isSuppressed();
}

void StreamingReveal::insert(const MotionAnimation& animation)
{
    // Hidden content comes in from fully out; content on its way out turns back where it is.
    if (m_target->isHidden())
        m_progress = 0.0;
    disconnect(m_finished);
    m_target->show();
    run(animation, 1.0);
}

void StreamingReveal::remove(const MotionAnimation& animation, std::function<void()> done)
{
    disconnect(m_finished);
    m_finished = connect(m_animation, &QVariantAnimation::finished, this, [this, done = std::move(done)] {
        disconnect(m_finished);
        m_target->hide();
        if (done)
            done();
    });
    run(animation, 0.0);
}

void StreamingReveal::run(const MotionAnimation& animation, qreal to)
{
    m_moving = movesContent();
    m_animation->stop();
    animation.apply(m_animation);
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(to);
    m_animation->start();
}

QPointF StreamingReveal::contentOffset() const
{
    if (!m_moving)
        return {};
    const qreal away = 1.0 - m_progress;
    const QSizeF size = m_target->size();
    const bool rtl = m_target->layoutDirection() == Qt::RightToLeft;
    switch (m_edge) {
    case Edge::Top:
        return {0, -size.height() * away};
    case Edge::Bottom:
        return {0, size.height() * away};
    case Edge::Leading:
        return {(rtl ? 1 : -1) * size.width() * away, 0};
    case Edge::Trailing:
        return {(rtl ? -1 : 1) * size.width() * away, 0};
    }
    return {};
}

QRectF StreamingReveal::boundingRectFor(const QRectF& rect) const
{
    return rect.translated(contentOffset()).united(rect);
}

void StreamingReveal::draw(QPainter* painter)
{
    if (m_progress >= 1.0) {
        drawSourceSafely(painter);
        return;
    }
    painter->save();
    painter->setOpacity(painter->opacity() * std::clamp(m_progress, 0.0, 1.0));
    painter->translate(contentOffset());
    drawSourceSafely(painter);
    painter->restore();
}
