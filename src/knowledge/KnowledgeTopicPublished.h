#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"

#include <concepts>

// Assigns a topic's published field; the library announces the change through the signal of
// the field's group, only when the value changed.
template<typename T>
void assignKnowledgeTopicField(KnowledgeLibraryViewModel& library, T& field, const T& value,
                               void (KnowledgeLibraryViewModel::*changed)())
{
    if constexpr (std::equality_comparable<T>) {
        if (field == value)
            return;
    }
    field = value;
    emit(library.*changed)();
}

// A published property of one of the library's topics: a getter, a setter that announces the
// change through the library's signal of its group, and the field with its initial value. The
// topic holds the library as `m_library`.
#define KAVO_KNOWLEDGE_TOPIC_PUBLISHED(Type, name, setter, group, ...)                              \
public:                                                                                             \
    const Type& name() const { return m_##name; }                                                   \
    void setter(const Type& value)                                                                  \
    {                                                                                               \
        assignKnowledgeTopicField(m_library, m_##name, value, &KnowledgeLibraryViewModel::group);  \
    }                                                                                               \
                                                                                                    \
private:                                                                                            \
    Type m_##name{__VA_ARGS__}
