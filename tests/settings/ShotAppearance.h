#pragma once

#include "design/KavoTheme.h"

#include <QCoreApplication>
#include <QPalette>
#include <QWidget>

// Screenshots of settings views: the window palette of the row's appearance (the offscreen
// platform has no dark palette of its own), with pending layout work done first.
inline void prepareShot(QWidget* top, KavoAppearance look)
{
    QPalette palette = top->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, KavoSystemColors::windowBackground(look));
        palette.setColor(group, QPalette::Base, KavoSystemColors::controlBackground(look));
        palette.setColor(group, QPalette::Button, KavoSystemColors::controlBackground(look));
        // Disabled text keeps half the ink, as the desktop draws it.
        QColor ink = KavoSystemColors::primaryLabel(look);
        if (group == QPalette::Disabled)
            ink.setAlphaF(0.4);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, ink);
    }
    top->setPalette(palette);
    top->setAutoFillBackground(true);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
