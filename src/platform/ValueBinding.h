#pragma once

#include <functional>
#include <utility>

// A two-way binding to a value its owner keeps: reads and writes go straight to the owner's
// state, so a change made through the binding is visible to the owner at once.
template <typename T>
struct ValueBinding
{
    std::function<T()> get;
    std::function<void(const T&)> set;

    T value() const { return get ? get() : T{}; }
    void setValue(const T& value) const
    {
        if (set)
            set(value);
    }

    // A binding to a variable that outlives it.
    static ValueBinding to(T& storage)
    {
        return {[&storage] { return storage; }, [&storage](const T& value) { storage = value; }};
    }
};
