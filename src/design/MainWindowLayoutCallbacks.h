#pragma once

#include <QtGlobal>

#include <functional>

// What the main window's layouts report to their owner; widths in points.
struct MainWindowLayoutCallbacks
{
    std::function<void()> onRightPaneCollapsed;
    std::function<void(qreal)> onRightPaneWidthChanged;
    std::function<void(qreal)> onFirstColumnWidthChanged;
};
