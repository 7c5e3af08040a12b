#include "chat/transcript/ChatTailPinState.h"

ChatTailPinState ChatTailPinState::measure(qreal offsetY, qreal containerHeight, qreal contentHeight, qreal bottomInset)
{
    const qreal distance = bottomInset + contentHeight - (containerHeight + offsetY);
    return ChatTailPinState{distance <= kPinnedThreshold, contentHeight, offsetY};
}
