#pragma once

#include "design/MotionAnimation.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The live view's "Active" capsule: a pulsing wand, "Active" and the number of running subagents.
// It is painted in one widget so that it can grow in from its top-trailing corner: entering and
// leaving scale from 0.92 while fading, and a new count rolls in over the old one, both with the
// spring (0.22 s, 0.8); under reduce motion or the calm level both only fade, linearly in 0.08 s.
// The mouse passes through it to the page.
class LiveViewActivityBadge : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kInsertionScale = 0.92;
    static constexpr int kHorizontalPadding = 10;
    static constexpr int kVerticalPadding = 5;
    static constexpr int kSpacing = 6;

    explicit LiveViewActivityBadge(QWidget* parent = nullptr);

    // 0 takes the badge away; any other count shows it. Animated as the motion context says now.
    void setCount(int count);
    int count() const { return m_count; }
    // Whether the badge is meant to be on screen (it may still be fading out when false).
    bool isPresented() const { return m_count > 0; }

    // The animation of entering, leaving and count changes for the reduce-motion flag and the
    // stored motion level ("calm" reduces; any other text counts as standard).
    static MotionAnimation animationFor(bool reduceMotion, const QString& rawPreference);
    // Whether entering and leaving scale (otherwise they only fade).
    static bool scalesFor(bool reduceMotion, const QString& rawPreference);

    // --- drawing state, for tests ----------------------------------------------------------------
    // 0 away, 1 fully shown.
    double presence() const { return m_presence; }
    // The scale the capsule is drawn at now, about its top-trailing corner.
    double drawnScale() const;
    // 0 when a count change starts, 1 when the new count has settled.
    double countProgress() const { return m_countProgress; }
    const MotionAnimation& lastAnimation() const { return m_lastAnimation; }
    bool isPulsing() const;
    QString accessibleText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animatePresence(double to);
    void animateCount();
    void syncPulse();
    QString countText(int count) const;

    int m_count = 0;
    int m_shownCount = 0;    // the count drawn (kept while the badge fades out)
    int m_previousCount = 0; // the count rolling out
    double m_presence = 0.0;
    double m_countProgress = 1.0;
    double m_pulse = 1.0;
    bool m_scales = true;
    MotionAnimation m_lastAnimation;
    QPointer<QVariantAnimation> m_presenceAnimation;
    QPointer<QVariantAnimation> m_countAnimation;
    QVariantAnimation* m_pulseAnimation;
};
