#pragma once

#include "design/MotionAnimation.h"
#include "design/MotionEffectInputs.h"
#include "design/NestingSafeEffect.h"

#include <functional>

class QVariantAnimation;

// The insertion and removal transition of content that streams in: a move in from one edge with
// a fade, or only the fade under reduce motion or the calm level. The effect starts nothing by
// itself; the caller inserts or removes the content with the animation of its change. Installs
// itself as the widget's graphics effect.
class StreamingReveal : public NestingSafeEffect
{
    Q_OBJECT
public:
    enum class Edge { Top, Leading, Bottom, Trailing };

    StreamingReveal(QWidget* target, Edge edge, const MotionEffectInputs& inputs = {});

    Edge edge() const { return m_edge; }
    // Whether the transition moves the content now (motion allowed) or only fades it.
    bool movesContent() const;

    // Shows the content, running the transition with `animation`.
    void insert(const MotionAnimation& animation);
    // Runs the transition backwards with `animation`, then hides the content and calls `done`.
    void remove(const MotionAnimation& animation, std::function<void()> done = {});

    // 0 fully out, 1 fully in.
    qreal progress() const { return m_progress; }
    QPointF contentOffset() const;
    QVariantAnimation* animation() const { return m_animation; }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    void run(const MotionAnimation& animation, qreal to);

    QWidget* m_target;
    Edge m_edge;
    MotionEffectInputs m_inputs;
    qreal m_progress = 1;
    bool m_moving = false; // decided when the transition starts
    QVariantAnimation* m_animation = nullptr;
    QMetaObject::Connection m_finished;
};

StreamingReveal* streamingReveal(QWidget* target, StreamingReveal::Edge edge);
