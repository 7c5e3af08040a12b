#include "app/AppState.h"

#include "app/AppCommands.h"
#include "app/BackendEndpointCalls.h"
#include "app/PythonBackend.h"
#include "app/ToolAdapterTraining.h"

namespace {

template<typename T>
bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

AppState::AppState(QObject* parent) : QObject(parent), m_commands(new AppCommands(this))
{
    resumeToolAdapterTrainingIfRunning = [this](PythonBackend* backend) {
        return ::resumeToolAdapterTrainingIfRunning(this, endpointOf(backend));
    };
}

AppState::~AppState() = default;

#define KAVO_APPSTATE_SETTER(Type, name, Name)                                                                         \
    void AppState::set##Name(Type value)                                                                               \
    {                                                                                                                  \
        if (assign(m_##name, value))                                                                                   \
            emit name##Changed();                                                                                      \
    }

KAVO_APPSTATE_SETTER(bool, dashboardPresented, DashboardPresented)
KAVO_APPSTATE_SETTER(bool, kanbanPresented, KanbanPresented)
KAVO_APPSTATE_SETTER(bool, missionControlPresented, MissionControlPresented)
KAVO_APPSTATE_SETTER(bool, memoryAtlasPresented, MemoryAtlasPresented)
KAVO_APPSTATE_SETTER(const std::optional<QString>&, memoryAtlasPendingSelection, MemoryAtlasPendingSelection)
KAVO_APPSTATE_SETTER(const QStringList&, memoryAtlasHighlightPaths, MemoryAtlasHighlightPaths)
KAVO_APPSTATE_SETTER(const std::optional<VaultLibrarySearchPending>&, vaultLibrarySearchPending,
                     VaultLibrarySearchPending)
KAVO_APPSTATE_SETTER(bool, mlxServerStalled, MlxServerStalled)
KAVO_APPSTATE_SETTER(const QString&, mlxStallReason, MlxStallReason)
KAVO_APPSTATE_SETTER(bool, canCycleConversationTabs, CanCycleConversationTabs)
KAVO_APPSTATE_SETTER(bool, hasPendingShellConfirmation, HasPendingShellConfirmation)
KAVO_APPSTATE_SETTER(bool, canReopenClosedTab, CanReopenClosedTab)
KAVO_APPSTATE_SETTER(bool, canDuplicateTab, CanDuplicateTab)
KAVO_APPSTATE_SETTER(int, activeSubagentCount, ActiveSubagentCount)
KAVO_APPSTATE_SETTER(const std::optional<ToolAdapterTrainingOverlayState>&, toolAdapterTrainingOverlay,
                     ToolAdapterTrainingOverlay)
KAVO_APPSTATE_SETTER(const std::optional<ToolAdapterTrainingAlert>&, toolAdapterTrainingAlert,
                     ToolAdapterTrainingAlert)

#undef KAVO_APPSTATE_SETTER

bool AppState::presentationFlag(PresentationFlag flag) const
{
    switch (flag) {
    case PresentationFlag::Dashboard:
        return m_dashboardPresented;
    case PresentationFlag::Kanban:
        return m_kanbanPresented;
    case PresentationFlag::MissionControl:
        return m_missionControlPresented;
    case PresentationFlag::MemoryAtlas:
        return m_memoryAtlasPresented;
    }
    return false;
}

void AppState::setPresentationFlag(PresentationFlag flag, bool value)
{
    switch (flag) {
    case PresentationFlag::Dashboard:
        setDashboardPresented(value);
        break;
    case PresentationFlag::Kanban:
        setKanbanPresented(value);
        break;
    case PresentationFlag::MissionControl:
        setMissionControlPresented(value);
        break;
    case PresentationFlag::MemoryAtlas:
        setMemoryAtlasPresented(value);
        break;
    }
}

void AppState::toggleKanban()
{
    toggleOverlay(PresentationFlag::Kanban, PresentationFlag::MissionControl);
}

void AppState::toggleMissionControl()
{
    toggleOverlay(PresentationFlag::MissionControl, PresentationFlag::Kanban);
}

void AppState::toggleOverlay(PresentationFlag target, PresentationFlag other)
{
    if (presentationFlag(target)) {
        setPresentationFlag(target, false);
        return;
    }
    setDashboardPresented(false);
    setPresentationFlag(other, false);
    setPresentationFlag(target, true);
}

void AppState::requestVaultLibrarySearch(const QString& noteID, const std::optional<QString>& projectID)
{
    const QString note = noteID.trimmed();
    if (note.isEmpty())
        return;
    const QString project = projectID.value_or(QString()).trimmed();
    setVaultLibrarySearchPending(VaultLibrarySearchPending{note, project});
    AppCommands::invoke(m_commands->onSelectWorkspaceMode, MainWorkspaceMode::Vault);
}

void AppState::holdResultsDeliverable(const PendingResultsDeliverable& deliverable)
{
    pendingResultsDeliverable = deliverable;
}

std::optional<PendingResultsDeliverable> AppState::takePendingResultsDeliverable()
{
    return std::exchange(pendingResultsDeliverable, std::nullopt);
}
