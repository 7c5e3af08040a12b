#pragma once

#include <QThreadPool>

#include <type_traits>
#include <utility>

// Frees `value` on a worker thread: dropping the last copy of a large list (ten thousand notes and
// their texts) then costs the GUI thread a hand-over, not the time of freeing every element. Only
// for values whose destruction touches nothing bound to a thread: plain values, Qt's implicitly
// shared containers and texts (their reference counts are atomic), never QObjects.
template <typename T>
void releaseInBackground(T value)
{
    static_assert(!std::is_pointer_v<T>, "hand over the value itself");
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable {
        // Destroyed here, on the worker, rather than with the runnable.
        const T dropped = std::move(held);
    });
}

// Puts `next` in `slot` and frees what the slot held on a worker thread.
template <typename T, typename U>
void replaceReleasingInBackground(T& slot, U&& next)
{
    releaseInBackground(std::exchange(slot, std::forward<U>(next)));
}
