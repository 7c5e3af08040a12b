#pragma once

#include "design/ModernCanvasLayout.h"

#include <QLabel>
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
