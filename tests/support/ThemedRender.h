#pragma once

#include "design/EffectiveAppearance.h"
#include "design/KavoLayout.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"

#include <QTest>

#include <optional>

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
    RowAppearance()
        : m_look(KavoAppearance(*static_cast<int*>(QTest::qData("appearance", qMetaTypeId<int>()))))
    {
        m_effective.setSystemAppearance(m_look);
        m_controller.emplace(m_loader, nullptr, &m_effective);
    }

    KavoAppearance look() const { return m_look; }
    // "light" or "dark", for file names.
    QString suffix() const { return m_look == KavoAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light"); }

private:
    KavoAppearance m_look;
    ThemePackLoader m_loader;
    EffectiveAppearance m_effective{false};
    std::optional<ThemeController> m_controller;
};
