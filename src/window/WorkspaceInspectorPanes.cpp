#include "window/WorkspaceInspectorPanes.h"

#include "knowledge/KnowledgeSidePane.h"
#include "platform/UserDefaults.h"

namespace {

struct WorkspaceInspectorPaneKeys
{
    QString kind;
    QString visible;
};

WorkspaceInspectorPaneKeys workspaceInspectorPaneKeys(MainWorkspaceMode mode)
{
    switch (mode) {
    case MainWorkspaceMode::Knowledge:
        return {QStringLiteral("kavo_knowledge_right_pane_v1"), KnowledgeSidePane::visibleKey};
    case MainWorkspaceMode::Results:
        return {QStringLiteral("kavo_results_right_pane_v1"), QStringLiteral("kavo_results_right_pane_visible_v1")};
    default:
        return {QStringLiteral("kavo_vault_right_pane_v1"), QStringLiteral("kavo_vault_right_pane_visible_v1")};
    }
}

} // namespace

QString WorkspaceInspectorPanes::kind(MainWorkspaceMode mode)
{
    const QString stored =
        UserDefaults::standard().stringValue(workspaceInspectorPaneKeys(mode).kind, QStringLiteral("chat"));
    if (stored == QLatin1String("activity"))
        return stored;
    if (mode == MainWorkspaceMode::Knowledge && stored == QLatin1String("related"))
        return stored;
    return QStringLiteral("chat");
}

bool WorkspaceInspectorPanes::isVisible(MainWorkspaceMode mode)
{
    return UserDefaults::standard().boolValue(workspaceInspectorPaneKeys(mode).visible, true);
}

void WorkspaceInspectorPanes::setVisible(MainWorkspaceMode mode, bool visible)
{
    UserDefaults::standard().setValue(workspaceInspectorPaneKeys(mode).visible, visible);
}

void WorkspaceInspectorPanes::toggle(MainWorkspaceMode mode, const QString& requested)
{
    const QString current = kind(mode);
    const bool visible = isVisible(mode);
    const WorkspaceInspectorPaneKeys keys = workspaceInspectorPaneKeys(mode);
    UserDefaults::standard().setValue(keys.kind, requested);
    UserDefaults::standard().setValue(keys.visible, visibleAfterToggle(current, visible, requested));
}

bool WorkspaceInspectorPanes::visibleAfterToggle(const QString& current, bool visible, const QString& requested)
{
    return current != requested || !visible;
}
