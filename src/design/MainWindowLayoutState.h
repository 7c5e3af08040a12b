#pragma once

#include <QString>

#include <optional>
#include <utility>

// What the main window's owner tells its layout; widths in points.
struct MainWindowLayoutState
{
    using WidthRange = std::pair<qreal, qreal>; // closed range, lower first

    bool rightPaneVisible = false;
    bool sidebarCollapsed = false;
    bool peekAvailable = false;
    bool showsBranchTabs = false;
    bool consentPending = false;
    qreal preferredRightPaneWidth = 0; // 0 or less: none
    bool inspectorResizable = false;
    std::optional<WidthRange> inspectorWidthRange;
    qreal preferredFirstColumnWidth = 0; // 0 or less: none
    qreal firstColumnMinWidth = 0;
    qreal mainColumnMinWidth = 0; // what the workspace shown needs; below the canvas's own minimum: that
    QString autosaveBaseName;
    bool suppressAuxiliaryCollapseCallbacks = false;

    bool operator==(const MainWindowLayoutState&) const = default;
};
