#pragma once

#include <QHashFunctions>

#include <cstddef>
#include <optional>

// Builds a memberwise hash, field by field. An optional feeds a presence flag first, so an
// absent value and an empty or zero one hash apart.
class HashCombiner
{
public:
    explicit HashCombiner(size_t seed) : m_seed(seed) {}

    template<typename T>
    HashCombiner& add(const T& value)
    {
        m_seed = QtPrivate::QHashCombine{}(m_seed, value);
        return *this;
    }

    template<typename T>
    HashCombiner& add(const std::optional<T>& value)
    {
        add(value.has_value());
        if (value)
            add(*value);
        return *this;
    }

    size_t value() const { return m_seed; }

private:
    size_t m_seed;
};
