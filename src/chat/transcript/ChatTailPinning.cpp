#include "chat/transcript/ChatTailPinning.h"

#include "chat/transcript/ChatViewSupport.h"
#include "design/MotionPreference.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"

#include <QTimer>

#include <algorithm>

namespace {
const QString kInertiaKey = QStringLiteral("kavo_motion_chat_auto_scroll_inertia");
}

ChatTailPinning::ChatTailPinning(QObject* parent) : QObject(parent)
{
    composerHasFocus = [] { return ChatViewSupport::composerHasKeyFocus(); };
    inertiaAllowed = [] { return inertiaAllowedNow(); };
}

ChatTailPinning::~ChatTailPinning() = default;

bool ChatTailPinning::useInertia(bool inertiaSetting, bool reduceMotion, bool calm)
{
    return inertiaSetting && !reduceMotion && !calm;
}

bool ChatTailPinning::inertiaAllowedNow()
{
    const bool setting = UserDefaults::standard().boolValue(kInertiaKey, true);
    return useInertia(setting, ReduceMotion::isEnabled(), currentMotionPreference() == MotionPreference::Calm);
}

void ChatTailPinning::updateGeometry(const ChatTailPinState& state)
{
    if (state == m_state)
        return;
    const ChatTailPinState old = m_state;
    m_state = state;
    handleScrollGeometryChange(old, state);
}

void ChatTailPinning::handleScrollGeometryChange(const ChatTailPinState& oldState, const ChatTailPinState& newState)
{
    const qreal fade = std::max<qreal>(newState.offsetY, 0) / kTopFadeDivisor;
    if (fade != m_topFadeProgress) {
        m_topFadeProgress = fade;
        emit topFadeProgressChanged(fade);
    }
    if (newState.pinned) {
        setFollowLiveTail(true);
        m_isChasingTail = false;
        return;
    }
    if (m_isChasingTail)
        return;
    if (newState.offsetY < oldState.offsetY - kScrollUpTolerance) {
        setFollowLiveTail(false);
        return;
    }
    if (newState.contentHeight > oldState.contentHeight && m_followLiveTail)
        scrollToTail(true, false);
}

void ChatTailPinning::scrollToTail(bool force, bool inertia)
{
    if (!transcriptReady || !transcriptReady())
        return;
    if (!force && !m_followLiveTail)
        return;
    const bool animated = inertia && inertiaAllowed && inertiaAllowed();
    const bool composerWasFocused = composerHasFocus && composerHasFocus();
    m_isChasingTail = true;
    cancelTailTask();
    const quint64 generation = m_taskGeneration;
    m_taskPending = true;
    runTailTask(generation, animated, composerWasFocused, 0);
}

// Two turns of the event loop: one before the move so the content has its new size, one after
// so the move has been applied before following is declared again.
void ChatTailPinning::runTailTask(quint64 generation, bool animated, bool composerWasFocused, int step)
{
    QTimer::singleShot(0, this, [this, generation, animated, composerWasFocused, step] {
        if (generation != m_taskGeneration)
            return;
        if (step == 0) {
            if (moveToBottom)
                moveToBottom(animated);
            if (generation == m_taskGeneration)
                runTailTask(generation, animated, composerWasFocused, 1);
            return;
        }
        m_taskPending = false;
        m_isChasingTail = false;
        setFollowLiveTail(true);
        if (composerWasFocused && composerHasFocus && !composerHasFocus() && !(keysHeldOutside && keysHeldOutside())) {
            ++m_inputFocusTrigger;
            emit composerFocusRequested();
        }
    });
}

void ChatTailPinning::cancelTailTask()
{
    ++m_taskGeneration;
    m_taskPending = false;
}

void ChatTailPinning::transcriptAppeared()
{
    setFollowLiveTail(true);
}

void ChatTailPinning::transcriptDisappeared()
{
    cancelTailTask();
}

void ChatTailPinning::threadSwitchEnded()
{
    cancelTailTask();
    m_isChasingTail = false;
    setFollowLiveTail(true);
    if (moveToBottom)
        moveToBottom(false);
}

void ChatTailPinning::followIfPinnedRequest()
{
    if (m_followLiveTail)
        scrollToTail(true, false);
}

void ChatTailPinning::setFollowLiveTail(bool follow)
{
    if (m_followLiveTail == follow)
        return;
    m_followLiveTail = follow;
    emit followLiveTailChanged(follow);
}
