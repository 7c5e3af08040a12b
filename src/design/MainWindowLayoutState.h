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
    // What the views shown need at their narrowest (0: nothing of their own): the main column's
    // workspace, the sidebar's content and the inspector's content. The side panels give way to
    // the main column down to theirs.
    qreal mainColumnMinWidth = 0;
    qreal sidebarMinWidth = 0;
    qreal auxiliaryMinWidth = 0;
    QString autosaveBaseName;
    bool suppressAuxiliaryCollapseCallbacks = false;

    bool operator==(const MainWindowLayoutState&) const = default;
};
