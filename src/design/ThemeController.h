#pragma once

#include "design/KavoTheme.h"

#include <QObject>

class ThemePackLoader;

// Holds the current theme; views restyle when it changes.
class ThemeController : public QObject
{
    Q_OBJECT
public:
    explicit ThemeController(ThemePackLoader& loader, QObject* parent = nullptr);

    const KavoTheme& theme() const { return m_theme; }
    void setTheme(const KavoTheme& theme);

    ThemePackLoader& loader() const { return m_loader; }

signals:
    void themeChanged();

private:
    ThemePackLoader& m_loader;
    KavoTheme m_theme = KavoTheme::defaultTheme();
};
