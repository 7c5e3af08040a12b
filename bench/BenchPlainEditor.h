#pragma once

#include "BenchEventLoop.h"

#include <QFont>
#include <QVBoxLayout>
#include <QWidget>

// A plain Qt editor in a window of its own, the reference the composer benches compare with: the
// composer's 14-pixel font, 800 by 500. Set it up further, then show() it with the keys in it.
template<typename Edit> struct BenchPlainEditor
{
    QWidget window;
    Edit* field = new Edit(&window);

    BenchPlainEditor()
    {
        auto* layout = new QVBoxLayout(&window);
        QFont font = field->font();
        font.setPixelSize(14);
        field->setFont(font);
        layout->addWidget(field);
        window.resize(800, 500);
    }

    void show()
    {
        window.show();
        field->setFocus();
        BenchEventLoop::settle(window);
    }
};
