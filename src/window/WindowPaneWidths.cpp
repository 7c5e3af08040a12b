#include "window/WindowPaneWidths.h"

#include "platform/UserDefaults.h"

#include <algorithm>

qreal WindowPaneWidths::storedRightPaneWidth()
{
    const double stored = UserDefaults::standard().doubleValue(QLatin1String(inspectorWidthKey));
    return stored >= 300 ? stored : 420;
}

qreal WindowPaneWidths::storedWorkspaceInspectorWidth(const QString& key)
{
    const double stored = UserDefaults::standard().doubleValue(key);
    return stored >= 400 ? std::min(stored, 760.0) : 560;
}

qreal WindowPaneWidths::storedSidebarColumnWidth()
{
    const double stored = UserDefaults::standard().doubleValue(QLatin1String(sidebarColumnWidthKey));
    return stored >= 252 ? stored : 0;
}

qreal WindowPaneWidths::firstColumnMinWidth(MainWorkspaceMode mode)
{
    return (mode == MainWorkspaceMode::Vault || mode == MainWorkspaceMode::Knowledge) ? 332 : 252;
}

qreal WindowPaneWidths::balancedInspectorWidth(qreal windowWidth)
{
    const qreal available = windowWidth - 252 - 2;
    if (available >= 300 && available * 0.5 >= 300)
        return std::min(available * 0.5, 1200.0);
    return 300;
}

void WindowPaneWidths::load()
{
    m_rightPaneWidth = storedRightPaneWidth();
    m_knowledgeRightPaneWidth = storedWorkspaceInspectorWidth(QLatin1String(knowledgeInspectorWidthKey));
    m_resultsRightPaneWidth = storedWorkspaceInspectorWidth(QLatin1String(resultsInspectorWidthKey));
    m_vaultRightPaneWidth = storedWorkspaceInspectorWidth(QLatin1String(vaultInspectorWidthKey));
    m_sidebarColumnWidth = storedSidebarColumnWidth();
}

qreal WindowPaneWidths::inspectorWidth(MainWorkspaceMode mode) const
{
    switch (mode) {
    case MainWorkspaceMode::Vault:
        return m_vaultRightPaneWidth;
    case MainWorkspaceMode::Results:
        return m_resultsRightPaneWidth;
    case MainWorkspaceMode::Knowledge:
        return m_knowledgeRightPaneWidth;
    default:
        return m_rightPaneWidth;
    }
}

void WindowPaneWidths::saveInspectorWidth(MainWorkspaceMode mode, qreal width)
{
    UserDefaults& defaults = UserDefaults::standard();
    switch (mode) {
    case MainWorkspaceMode::Vault:
        m_vaultRightPaneWidth = width;
        defaults.setValue(QLatin1String(vaultInspectorWidthKey), double(width));
        return;
    case MainWorkspaceMode::Results:
        m_resultsRightPaneWidth = width;
        defaults.setValue(QLatin1String(resultsInspectorWidthKey), double(width));
        return;
    case MainWorkspaceMode::Knowledge:
        m_knowledgeRightPaneWidth = width;
        defaults.setValue(QLatin1String(knowledgeInspectorWidthKey), double(width));
        return;
    default:
        m_rightPaneWidth = width;
        defaults.setValue(QLatin1String(inspectorWidthKey), double(width));
    }
}

void WindowPaneWidths::saveSidebarColumnWidth(qreal width)
{
    m_sidebarColumnWidth = width;
    UserDefaults::standard().setValue(QLatin1String(sidebarColumnWidthKey), double(width));
}

void WindowPaneWidths::reloadChatInspectorWidth()
{
    const double stored = UserDefaults::standard().doubleValue(QLatin1String(inspectorWidthKey));
    if (stored >= 300)
        m_rightPaneWidth = std::min(stored, 1200.0);
}

void WindowPaneWidths::balanceChatInspector(qreal windowWidth)
{
    m_rightPaneWidth = balancedInspectorWidth(windowWidth);
    UserDefaults::standard().setValue(QLatin1String(inspectorWidthKey), double(m_rightPaneWidth));
}
