#pragma once

#include "design/MotionContext.h"
#include "design/OffsetOpacityEffect.h"
#include "platform/AppClock.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;
class QVariantAnimation;
class QWidget;

// Who a newly arrived row belongs to: a chat bubble (agent, user, other) or a live feed row
// (activity feed, kanban cards, the worker's mission log).
enum class DisplayLinkedArrivalRole { agent, user, other, feed };

// Brings a newly arrived row on screen once: a fade and, when motion is allowed, a 12-point rise
// into place. Chat rows ease out in one animation; feed rows are driven frame by frame (at most
// 60 per second, an ease-in) and redraw only while their arrival runs. When the row has fully
// appeared, or is shown at once because it was disabled, onMaterialized runs exactly once. The
// row keeps its layout place the whole time; only its drawing moves, so lists never jump.
class DisplayLinkedArrivalModifier : public QObject
{
    Q_OBJECT
public:
    // Points the content rises through.
    static constexpr qreal kRise = 12;
    static constexpr int kFeedFrameIntervalMs = 16;

    DisplayLinkedArrivalModifier(QWidget* target, DisplayLinkedArrivalRole role, bool enabled, bool opacityOnly,
                                 const MotionContext& context, std::function<void()> onMaterialized = {});

    DisplayLinkedArrivalRole role() const { return m_role; }
    bool isEnabled() const { return m_enabled; }
    // Turning a row off shows it at once (a running feed arrival is simply drawn plainly).
    void setEnabled(bool enabled);
    bool isOpacityOnly() const { return m_opacityOnly; }
    bool isCompleted() const { return m_completed; }
    bool isFeedRunning() const { return m_feedStarted && !m_completed; }
    // Progress from 0 (just arrived) to 1 (in place).
    qreal progress() const { return m_progress; }
    qreal contentOpacity() const;
    // Downward offset the content is drawn at now.
    qreal contentOffset() const;

    // Duration of a chat arrival in seconds for the context.
    static double duration(const MotionContext& context);
    static double duration(DisplayLinkedArrivalRole role, const MotionContext& context);
    // Whether a chat row rises or only fades.
    static bool rises(bool opacityOnly, const MotionContext& context);
    // A feed frame `elapsed` seconds after the start: the eased progress (opacity) and the offset.
    static qreal feedEasedProgress(double elapsedSeconds, const MotionContext& context);
    static qreal feedOffset(double elapsedSeconds, const MotionContext& context);

    // Ends the arrival at once (the content is shown in place and the report is made).
    void finish();

    // The clock an arrival's length runs on (set before the row comes on screen); tests step their own.
    void setClock(AppClock& clock) { m_clock = &clock; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isFeed() const { return m_role == DisplayLinkedArrivalRole::feed; }
    bool effectiveOpacityOnly() const { return m_hasLatchedOpacityOnly ? m_latchedOpacityOnly : m_opacityOnly; }
    void cameOnScreen();
    void startChat();
    void startFeed();
    void feedFrame();
    void apply();
    void dropEffect();

    QPointer<QWidget> m_target;
    DisplayLinkedArrivalRole m_role;
    bool m_enabled;
    bool m_opacityOnly;
    MotionContext m_context;
    std::function<void()> m_onMaterialized;
    qreal m_progress = 0;
    bool m_chatStarted = false;
    bool m_latchedOpacityOnly = false;
    bool m_hasLatchedOpacityOnly = false;
    bool m_feedStarted = false;
    bool m_completed = false;
    AppClock* m_clock = &AppClock::system();
    qint64 m_feedStartMs = 0;
    QPointer<OffsetOpacityEffect> m_effect;
    QPointer<QVariantAnimation> m_animation;
    QTimer* m_feedTimer = nullptr;
};
