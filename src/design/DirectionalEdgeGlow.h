#pragma once

#include "design/MotionAnimation.h"
#include "design/MotionEffectInputs.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A 6-point glow along the leading or trailing edge of a row, laid over it and transparent to
// clicks. Under reduce motion or the calm level it still shows, dimmer (0.18 instead of 0.55) and
// quicker (0.3 s instead of 0.8 s).
class DirectionalEdgeGlow : public QWidget
{
    Q_OBJECT
public:
    enum class Edge { Leading, Trailing };

    static constexpr int width = 6;

    DirectionalEdgeGlow(QWidget* target, Edge edge, const QColor& tint, const MotionEffectInputs& inputs = {});

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setTint(const QColor& tint);
    // Flat fill instead of the gradient; the window sets it from the desktop's setting.
    void setReduceTransparency(bool reduce);

    // The intensity the glow is heading to (0 inactive, 0.18 suppressed, 0.55 otherwise) and its
    // value now.
    double targetIntensity() const;
    double intensity() const { return m_intensity; }
    // The animation of the last change of `active`.
    std::optional<MotionAnimation> lastAnimation() const { return m_lastAnimation; }
    QVariantAnimation* animation() const { return m_animation; }

    // The strip's rectangle inside the target.
    QRect stripRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    Edge m_edge;
    QColor m_tint;
    MotionEffectInputs m_inputs;
    bool m_active = false;
    bool m_reduceTransparency = false;
    double m_intensity = 0;
    std::optional<MotionAnimation> m_lastAnimation;
    QVariantAnimation* m_animation = nullptr;
};

DirectionalEdgeGlow* directionalEdgeGlow(QWidget* target, DirectionalEdgeGlow::Edge edge, bool active,
                                         const QColor& tint);
