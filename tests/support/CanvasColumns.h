#pragma once

#include "design/ModernCanvasLayout.h"

#include <QLabel>
#include <QWidget>
#include <QString>

// A canvas's columns as labels, the rail and top controls at their real sizes; the caller owns them.
inline MainWindowColumns labelledCanvasColumns()
{
    MainWindowColumns columns;
    columns.modeRail = new QLabel(QStringLiteral("rail"));
    columns.modeRail->setMinimumSize(52, 300);
    columns.sidebar = new QLabel(QStringLiteral("sidebar"));
    columns.main = new QLabel(QStringLiteral("main"));
    columns.auxiliary = new QLabel(QStringLiteral("inspector"));
    columns.branchTabs = new QLabel(QStringLiteral("tabs"));
    columns.topControls = new QLabel(QStringLiteral("top"));
    columns.topControls->setFixedSize(120, 28);
    columns.auxiliaryPeek = new QLabel(QStringLiteral("peek"));
    columns.consent = new QLabel(QStringLiteral("Allow this command?"));
    return columns;
}

// A window around `main` whose workspace chat pane (with its width range) shows on the right,
// with the narrowest sidebar the window measures: a narrow canvas floats the pane over `main`.
struct WorkspacePaneCanvas
{
    MainWindowColumns columns;
    MainWindowLayoutState state;
};

inline WorkspacePaneCanvas workspacePaneCanvas(QWidget* main)
{
    WorkspacePaneCanvas canvas{labelledCanvasColumns(), {}};
    delete canvas.columns.main;
    canvas.columns.main = main;
    canvas.state.rightPaneVisible = true;
    canvas.state.inspectorWidthRange = MainWindowLayoutState::WidthRange(400, 760);
    canvas.state.sidebarMinWidth = 280;
    canvas.state.mainColumnMinWidth = main->minimumSizeHint().width();
    return canvas;
}
