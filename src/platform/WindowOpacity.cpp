#include "platform/WindowOpacity.h"

#include <QGuiApplication>
#include <QWidget>

bool WindowOpacity::isSupported()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void WindowOpacity::set(QWidget* window, qreal opacity)
{
    if (window && isSupported())
        window->setWindowOpacity(opacity);
}
