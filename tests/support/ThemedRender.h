#pragma once

#include "design/KavoLayout.h"
#include "design/KavoTheme.h"

#include <QString>
#include <QTest>

#include <memory>

class EffectiveAppearance;
class ThemeController;
class ThemePackLoader;

// Render tests run once in the light and once in the dark appearance.
inline void addAppearanceRows()
{
    QTest::addColumn<int>("appearance");
    QTest::newRow("light") << int(KavoAppearance::Light);
    QTest::newRow("dark") << int(KavoAppearance::Dark);
}

// Render tests of layout-aware views: light and dark, each in the classic and modern layout
// (columns "appearance" and "layout", rows "light-classic" ...).
inline void addAppearanceAndLayoutRows()
{
    QTest::addColumn<int>("appearance");
    QTest::addColumn<int>("layout");
    for (int look : {int(KavoAppearance::Light), int(KavoAppearance::Dark)}) {
        for (int layout : {int(KavoLayout::Classic), int(KavoLayout::Modern)}) {
            const QByteArray name = QByteArray(look == int(KavoAppearance::Dark) ? "dark" : "light") + "-"
                                    + (layout == int(KavoLayout::Modern) ? "modern" : "classic");
            QTest::newRow(name.constData()) << look << layout;
        }
    }
}

// The theme of the current row's "appearance", in force while this lives.
class RowAppearance
{
public:
    RowAppearance();
    ~RowAppearance();
    RowAppearance(const RowAppearance&) = delete;
    RowAppearance& operator=(const RowAppearance&) = delete;

    KavoAppearance look() const { return m_look; }
    // "light" or "dark", for file names.
    QString suffix() const { return m_look == KavoAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light"); }

private:
    KavoAppearance m_look;
    std::unique_ptr<ThemePackLoader> m_loader;
    std::unique_ptr<EffectiveAppearance> m_effective;
    std::unique_ptr<ThemeController> m_controller;
};
