#pragma once

#include "bridge/BridgeResponse.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>

#include <optional>

// Where work handed off by the bridge's server thread leaves its reply. The waiting side closes
// the slot when it stops waiting; from then on a late reply is refused, and the decision between
// a stored reply and the time-out is taken under the lock, so neither can slip past the other.
struct BridgeReplySlot
{
    QMutex lock;
    QSemaphore done;
    bool closed = false;
    std::optional<BridgeResponse> reply;

    // Stores the reply unless the waiting side has given up; false when refused.
    bool store(const BridgeResponse& response)
    {
        QMutexLocker locker(&lock);
        if (closed)
            return false;
        reply = response;
        return true;
    }

    bool hasGivenUp()
    {
        QMutexLocker locker(&lock);
        return closed;
    }

    // Closes the slot; the stored reply, if one came in time.
    std::optional<BridgeResponse> close()
    {
        QMutexLocker locker(&lock);
        closed = true;
        return reply;
    }
};
