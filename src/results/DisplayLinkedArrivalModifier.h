#pragma once

#include "design/MotionContext.h"
#include "design/OffsetOpacityEffect.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QVariantAnimation;
class QWidget;

// Who a newly arrived transcript item belongs to.
enum class DisplayLinkedArrivalRole { agent, user, other, feed };

// How a newly arrived item comes into view: a fade and, unless only the opacity is animated or
// motion is suppressed, a short rise into place. When the arrival is complete it reports once
// through onMaterialized; a disabled one shows the content at once and reports nothing. The content keeps its layout place the whole
// time; only its drawing moves, so the transcript never jumps.
class DisplayLinkedArrivalModifier : public QObject
{
    Q_OBJECT
public:
    // Points the content rises through.
    static constexpr qreal kRise = 8;

    DisplayLinkedArrivalModifier(QWidget* target, DisplayLinkedArrivalRole role, bool enabled, bool opacityOnly,
                                 const MotionContext& context, std::function<void()> onMaterialized = {});

    DisplayLinkedArrivalRole role() const { return m_role; }
    bool isEnabled() const { return m_enabled; }
    bool isOpacityOnly() const { return m_opacityOnly; }
    bool isCompleted() const { return m_completed; }
    // Progress from 0 (just arrived) to 1 (in place).
    qreal progress() const { return m_progress; }
    qreal contentOpacity() const { return m_completed ? 1.0 : m_progress; }
    // Downward offset the content is drawn at now.
    qreal contentOffset() const;
    // Duration of the arrival in seconds for the context.
    static double duration(const MotionContext& context);
    // Whether the content rises or only fades.
    static bool rises(bool opacityOnly, const MotionContext& context);

    // Ends the arrival at once (the content is shown in place and the report is made).
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void apply();

    QPointer<QWidget> m_target;
    DisplayLinkedArrivalRole m_role;
    bool m_enabled;
    bool m_opacityOnly;
    MotionContext m_context;
    std::function<void()> m_onMaterialized;
    qreal m_progress = 0;
    bool m_started = false;
    bool m_completed = false;
    QPointer<OffsetOpacityEffect> m_effect;
    QPointer<QVariantAnimation> m_animation;
};
