#pragma once

#include <QPointer>
#include <QWidget>

// The views the main window's layouts arrange. The layout that receives them reparents them;
// any of them may be null.
struct MainWindowColumns
{
    QPointer<QWidget> modeRail;
    QPointer<QWidget> sidebar;
    QPointer<QWidget> main;
    QPointer<QWidget> auxiliary;
    QPointer<QWidget> branchTabs;
    QPointer<QWidget> topControls;
    QPointer<QWidget> auxiliaryPeek;
    QPointer<QWidget> consent;
};
