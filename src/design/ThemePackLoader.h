#pragma once

#include "design/KavoTheme.h"

#include <QHash>
#include <QString>

// Loads theme packs and keeps the loaded ones. One shared instance serves the whole process.
class ThemePackLoader
{
public:
    ThemePackLoader() = default;
    ThemePackLoader(const ThemePackLoader&) = delete;
    ThemePackLoader& operator=(const ThemePackLoader&) = delete;

    // Created on first use with an empty cache.
    static ThemePackLoader& shared();

    bool isCacheEmpty() const { return m_cache.isEmpty(); }
    void clearCache() { m_cache.clear(); }

private:
    QHash<QString, KavoTheme> m_cache;
};
