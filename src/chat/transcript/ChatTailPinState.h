#pragma once

#include <QtGlobal>

// Where the transcript sits relative to the end of its content, measured from its scroll
// geometry.
struct ChatTailPinState
{
    // The visible bottom is within this many points of the end of the content.
    static constexpr qreal kPinnedThreshold = 48;

    bool pinned = true;
    qreal contentHeight = 0;
    qreal offsetY = 0;

    bool operator==(const ChatTailPinState&) const = default;

    // From the content offset, the viewport height, the content height and the bottom inset.
    static ChatTailPinState measure(qreal offsetY, qreal containerHeight, qreal contentHeight, qreal bottomInset = 0);
};
