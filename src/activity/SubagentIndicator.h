#pragma once

#include "activity/SubagentTracker.h"
#include "design/MotionAnimation.h"
#include "design/MotionContext.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The badge of one or more subagents: a ring with the tier's symbol (single), an overlapping row
// of rings with an overflow count (stacked), a small dot (inline) or a completed ring with a check
// (finishing). It only draws; motion follows the application's motion context.
class SubagentIndicator : public QWidget
{
    Q_OBJECT
public:
    struct Variant
    {
        enum class Kind { single, stacked, inline_, finishing };
        Kind kind = Kind::single;
        QList<SubagentTracker::ActiveSubagent> entries; // one, except for stacked

        static Variant single(const SubagentTracker::ActiveSubagent& entry) { return {Kind::single, {entry}}; }
        static Variant stacked(const QList<SubagentTracker::ActiveSubagent>& entries) { return {Kind::stacked, entries}; }
        static Variant inlineDot(const SubagentTracker::ActiveSubagent& entry) { return {Kind::inline_, {entry}}; }
        static Variant finishing(const SubagentTracker::ActiveSubagent& entry) { return {Kind::finishing, {entry}}; }
    };

    static constexpr int stackedVisibleLimit = 3;
    static constexpr double inlineGlyphSize = 8;

    SubagentIndicator(const Variant& variant, double size, bool showLabel, QWidget* parent = nullptr);

    // The owner hands over a new variant on each change; a finishing badge whose entry changes bounces.
    void setVariant(const Variant& variant);
    const Variant& variant() const { return m_variant; }
    double badgeSize() const { return m_size; }
    void setMotionContext(const MotionContext& context);
    MotionContext motionContext() const { return m_motion; }

    // Entries drawn as rings of a stacked badge, and the "+N" count (0: none).
    static int stackedVisibleCount(int total);
    static int stackedOverflow(int total);
    // The spoken label of each variant, e.g. "Subagent Researcher running" or "4 subagents running".
    static QString accessibilityLabel(const Variant& variant);
    static QString tierSymbol(SubagentTracker::Tier tier);
    static QColor tierColor(SubagentTracker::Tier tier);
    // Ease-out 0.6 s while motion is allowed, else the linear 0.08 s fallback.
    static MotionAnimation ringAnimation(const MotionContext& context);

    bool isPulsing() const;
    bool isBouncing() const;
    // The whole badge drawn scaled about its centre, so it can grow and shrink with a capsule
    // its owner paints around it.
    void setDrawScale(double scale);
    double drawScale() const { return m_drawScale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshMotion();
    void paintRing(QPainter& painter, const QRectF& square, const SubagentTracker::ActiveSubagent& entry, double symbolFactor) const;
    void paintFinishing(QPainter& painter, const QRectF& square) const;
    QString labelText() const;

    Variant m_variant;
    double m_size;
    bool m_showLabel;
    MotionContext m_motion;
    double m_pulseOpacity = 1.0;
    double m_bounceScale = 1.0;
    double m_drawScale = 1.0;
    QColor m_ringColor;
    QVariantAnimation* m_pulse;
    QVariantAnimation* m_bounce;
    QVariantAnimation* m_ringColorChange;
};
