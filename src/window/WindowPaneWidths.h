#pragma once

#include "app/MainWorkspaceMode.h"

#include <QString>
#include <QtGlobal>

// The widths the main window remembers: the chat inspector's, each workspace inspector's and the
// sidebar column's. Read from the stored values once, stored again as the user drags a divider.
class WindowPaneWidths
{
public:
    static constexpr const char* inspectorWidthKey = "kavo_inspector_width";
    static constexpr const char* knowledgeInspectorWidthKey = "kavo_knowledge_inspector_width_v1";
    static constexpr const char* resultsInspectorWidthKey = "kavo_results_inspector_width_v1";
    static constexpr const char* vaultInspectorWidthKey = "kavo_vault_inspector_width_v1";
    static constexpr const char* sidebarColumnWidthKey = "kavo_sidebar_column_width_v1";

    // Width readers of the stored values, with their clamps.
    static qreal storedRightPaneWidth();
    static qreal storedWorkspaceInspectorWidth(const QString& key);
    static qreal storedSidebarColumnWidth();
    static qreal firstColumnMinWidth(MainWorkspaceMode mode);
    // What "Balance Chat and Inspector" gives for a window `windowWidth` wide.
    static qreal balancedInspectorWidth(qreal windowWidth);

    // Takes every width from its stored value.
    void load();

    qreal rightPaneWidth() const { return m_rightPaneWidth; }
    qreal knowledgeRightPaneWidth() const { return m_knowledgeRightPaneWidth; }
    qreal resultsRightPaneWidth() const { return m_resultsRightPaneWidth; }
    qreal vaultRightPaneWidth() const { return m_vaultRightPaneWidth; }
    qreal sidebarColumnWidth() const { return m_sidebarColumnWidth; }

    // The inspector of the workspace in front: its own for knowledge, results and the vault, the
    // chat inspector for the rest.
    qreal inspectorWidth(MainWorkspaceMode mode) const;
    void saveInspectorWidth(MainWorkspaceMode mode, qreal width);
    void saveSidebarColumnWidth(qreal width);
    // The chat inspector opening from closed takes its stored width again (up to 1200).
    void reloadChatInspectorWidth();
    // Balances the chat inspector for a window `windowWidth` wide and stores the width.
    void balanceChatInspector(qreal windowWidth);

private:
    qreal m_rightPaneWidth = 420;
    qreal m_knowledgeRightPaneWidth = 560;
    qreal m_resultsRightPaneWidth = 560;
    qreal m_vaultRightPaneWidth = 560;
    qreal m_sidebarColumnWidth = 0;
};
