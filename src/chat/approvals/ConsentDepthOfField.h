#pragma once

#include "design/MotionAnimation.h"

#include <QGraphicsEffect>
#include <QImage>

class QVariantAnimation;

// What lies behind a consent card recedes: blurred, slightly desaturated and dimmed, animated in
// and out. It only paints, so clicks still reach the content behind it. Set it on the panes with
// QWidget::setGraphicsEffect and switch it with setActive.
class ConsentDepthOfField : public QGraphicsEffect
{
    Q_OBJECT
public:
    struct Values
    {
        qreal blurRadius = 0;
        qreal saturation = 1.0;
        qreal dimmingOpacity = 0;
        bool operator==(const Values&) const = default;
    };

    static constexpr qreal kBlurRadius = 7;
    static constexpr qreal kSaturation = 0.85;
    static constexpr qreal kDimmingOpacity = 0.22;

    explicit ConsentDepthOfField(QObject* parent = nullptr);

    bool isActive() const { return m_active; }
    // Animates towards the active or resting look.
    void setActive(bool active);
    bool reduceTransparency() const { return m_reduceTransparency; }
    void setReduceTransparency(bool reduce);

    // The settled look for a state.
    static Values valuesFor(bool active, bool reduceTransparency);
    // The look now, part-way through a running change.
    Values currentValues() const;
    qreal progress() const { return m_progress; }

    // The change of `active`: ease-out over 0.34 s, or the reduced fallback when motion is
    // reduced or the stored level is "calm" (any other stored text is not calm).
    static MotionAnimation transitionAnimation(bool reduceMotion, const QString& rawMotionPreference);
    const MotionAnimation& lastAnimation() const { return m_lastAnimation; }

    // A blur of about `radius` pixels (three box passes; edges extend outwards).
    static QImage blurred(const QImage& image, qreal radius);
    // Mixes each pixel with its luminance; 1 leaves it unchanged, 0 makes it grey.
    static void adjustSaturation(QImage& image, qreal saturation);

protected:
    void draw(QPainter* painter) override;

private:
    bool m_active = false;
    bool m_reduceTransparency = false;
    qreal m_progress = 0;
    MotionAnimation m_lastAnimation;
    QVariantAnimation* m_animation = nullptr;
};
