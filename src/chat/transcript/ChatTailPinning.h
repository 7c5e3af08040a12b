#pragma once

#include "chat/transcript/ChatTailPinState.h"

#include <QObject>

#include <functional>

// Keeps the transcript on its newest content while the user has not scrolled away from the
// end: follows the live tail, stops when the user scrolls up by more than a few points, and
// resumes once the list is back within reach of its end. Knows nothing of widgets: the list
// reports its measured geometry and performs the moves it is asked for. GUI thread only.
class ChatTailPinning : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal kScrollUpTolerance = 4;
    static constexpr qreal kTopFadeDivisor = 26;

    explicit ChatTailPinning(QObject* parent = nullptr);
    ~ChatTailPinning() override;

    // What the list provides. `transcriptReady`: there are messages and no thread switch is
    // under way. `moveToBottom`: puts the visible bottom at the end of the content.
    std::function<bool()> transcriptReady;
    std::function<void(bool animated)> moveToBottom;
    std::function<bool()> composerHasFocus;
    // Whether a control outside the transcript holds the keys: one the user moved them to while
    // the tail was followed, which keeps them.
    std::function<bool()> keysHeldOutside;
    // Whether an animated scroll to the end is allowed at all (setting, reduce motion, calm).
    std::function<bool()> inertiaAllowed;

    bool followLiveTail() const { return m_followLiveTail; }
    bool isChasingTail() const { return m_isChasingTail; }
    qreal topFadeProgress() const { return m_topFadeProgress; }
    bool hasTailTask() const { return m_taskPending; }
    int inputFocusTrigger() const { return m_inputFocusTrigger; }
    const ChatTailPinState& lastState() const { return m_state; }

    // Feeds a newly measured state; runs the change handler when it differs from the last one.
    void updateGeometry(const ChatTailPinState& state);
    // The change handler proper, given the old and the new state.
    void handleScrollGeometryChange(const ChatTailPinState& oldState, const ChatTailPinState& newState);
    // `force` acts even while not following; `inertia` allows the animated scroll.
    void scrollToTail(bool force, bool inertia);

    void transcriptAppeared();
    void transcriptDisappeared();
    void threadSwitchEnded();
    // The turn status text or the view model's scroll-to-end counter changed.
    void followIfPinnedRequest();

    // The settings read by the default `inertiaAllowed`.
    static bool useInertia(bool inertiaSetting, bool reduceMotion, bool calm);
    static bool inertiaAllowedNow();

signals:
    void followLiveTailChanged(bool follow);
    void topFadeProgressChanged(qreal progress);
    // Keyboard focus should go back into the composer.
    void composerFocusRequested();

private:
    void setFollowLiveTail(bool follow);
    void cancelTailTask();
    void runTailTask(quint64 generation, bool animated, bool composerWasFocused, int step);

    ChatTailPinState m_state;
    bool m_followLiveTail = true;
    bool m_isChasingTail = false;
    qreal m_topFadeProgress = 0;
    int m_inputFocusTrigger = 0;
    quint64 m_taskGeneration = 0;
    bool m_taskPending = false;
};
