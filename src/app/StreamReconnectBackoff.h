#pragma once

#include <algorithm>
#include <chrono>

// The pause before a long-lived event stream connects again: `first`, doubling after each
// further failed or short-lived connection up to `limit`. A connection that stayed open a while
// calls reset(), so a stream that drops now and then reconnects quickly while one that keeps
// failing never loops tightly.
class StreamReconnectBackoff
{
public:
    StreamReconnectBackoff(std::chrono::milliseconds first, std::chrono::milliseconds limit)
        : m_first(first), m_limit(std::max(first, limit)), m_next(first)
    {
    }

    // The pause to take now; the one after it is twice as long (at most the limit).
    std::chrono::milliseconds next()
    {
        const std::chrono::milliseconds delay = m_next;
        m_next = std::min(m_limit, m_next * 2);
        return delay;
    }

    void reset() { m_next = m_first; }

private:
    std::chrono::milliseconds m_first;
    std::chrono::milliseconds m_limit;
    std::chrono::milliseconds m_next;
};
