#pragma once

#include <QLibrary>
#include <QString>

// A shared library opened the first time one of its functions is needed instead of being linked,
// so a process that never needs it never maps it. FUNCTIONS is an X-macro naming the functions:
// `Type` gets one pointer per function, named as the function, and `loaded`, true when every one
// resolved; `accessor()` opens the library once, and on a failure runs `onFailure` with the
// loader's error text.
#define KAVO_ON_DEMAND_MEMBER(name) decltype(&::name) name = nullptr;
#define KAVO_ON_DEMAND_RESOLVE(name)                                                                                   \
    resolved.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                                       \
    resolved.loaded = resolved.loaded && resolved.name;
#define KAVO_ON_DEMAND_LIBRARY(Type, accessor, libraryName, majorVersion, FUNCTIONS, onFailure)                        \
    struct Type                                                                                                        \
    {                                                                                                                  \
        FUNCTIONS(KAVO_ON_DEMAND_MEMBER)                                                                               \
        bool loaded = false;                                                                                           \
    };                                                                                                                 \
    const Type& accessor()                                                                                             \
    {                                                                                                                  \
        static const Type opened = [] {                                                                                \
            Type resolved;                                                                                             \
            QLibrary library(QStringLiteral(libraryName), majorVersion);                                               \
            resolved.loaded = true;                                                                                    \
            FUNCTIONS(KAVO_ON_DEMAND_RESOLVE)                                                                          \
            if (!resolved.loaded)                                                                                      \
                (onFailure)(library.errorString());                                                                    \
            return resolved;                                                                                           \
        }();                                                                                                           \
        return opened;                                                                                                 \
    }
