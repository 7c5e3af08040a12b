#pragma once

#include "app/Conversation.h"
#include "app/PendingResultsDeliverable.h"
#include "app/ToolAdapterTrainingAlert.h"
#include "app/ToolAdapterTrainingOverlayState.h"
#include "app/VaultLibrarySearchPending.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class AppCommands;
class PythonBackend;

// The one state hub every window, panel, menu and system entry point shares. It carries the
// application's command bus (`commands()`, its own object so that what only invokes commands
// does not depend on this header). GUI thread only.
//
// Plain fields are public members: assigning them notifies nobody. Published fields have a
// getter, a setter and a change signal.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dashboardPresented READ dashboardPresented WRITE setDashboardPresented NOTIFY dashboardPresentedChanged)
    Q_PROPERTY(bool kanbanPresented READ kanbanPresented WRITE setKanbanPresented NOTIFY kanbanPresentedChanged)
    Q_PROPERTY(bool missionControlPresented READ missionControlPresented WRITE setMissionControlPresented NOTIFY missionControlPresentedChanged)
    Q_PROPERTY(bool memoryAtlasPresented READ memoryAtlasPresented WRITE setMemoryAtlasPresented NOTIFY memoryAtlasPresentedChanged)
    Q_PROPERTY(QStringList memoryAtlasHighlightPaths READ memoryAtlasHighlightPaths WRITE setMemoryAtlasHighlightPaths NOTIFY memoryAtlasHighlightPathsChanged)
    Q_PROPERTY(bool mlxServerStalled READ mlxServerStalled WRITE setMlxServerStalled NOTIFY mlxServerStalledChanged)
    Q_PROPERTY(QString mlxStallReason READ mlxStallReason WRITE setMlxStallReason NOTIFY mlxStallReasonChanged)
    Q_PROPERTY(bool canCycleConversationTabs READ canCycleConversationTabs WRITE setCanCycleConversationTabs NOTIFY canCycleConversationTabsChanged)
    Q_PROPERTY(bool hasPendingShellConfirmation READ hasPendingShellConfirmation WRITE setHasPendingShellConfirmation NOTIFY hasPendingShellConfirmationChanged)
    Q_PROPERTY(bool canReopenClosedTab READ canReopenClosedTab WRITE setCanReopenClosedTab NOTIFY canReopenClosedTabChanged)
    Q_PROPERTY(bool canDuplicateTab READ canDuplicateTab WRITE setCanDuplicateTab NOTIFY canDuplicateTabChanged)
    Q_PROPERTY(int activeSubagentCount READ activeSubagentCount WRITE setActiveSubagentCount NOTIFY activeSubagentCountChanged)

public:
    // The published presentation flags that toggleOverlay can name.
    enum class PresentationFlag { Dashboard, Kanban, MissionControl, MemoryAtlas };

    explicit AppState(QObject* parent = nullptr);
    ~AppState() override;

    // The command bus; owned by the hub, for its whole life.
    AppCommands* commands() const { return m_commands; }

    // --- Plain fields -------------------------------------------------------------------
    QString selectedThreadID;
    QList<Conversation> conversations;
    QPointer<PythonBackend> backend;
    // The main chat view model (a ChatViewModel), set by the chat view each time it is shown.
    QPointer<QObject> chatViewModel;

    bool vaultEditorFocused = false;
    bool workspaceModeIsVault = false;
    bool workspaceModeIsKnowledge = false;

    QString bgAgentStatus = QStringLiteral("unknown"); // "running", "stopped" or "unknown"
    std::optional<QString> currentScratchpadID;
    bool isModalPresented = false;
    bool isOnboardingActive = false;
    bool isVoiceActive = false;
    bool hasNonEmptyDraft = false;
    bool hasPendingAttachments = false;
    bool isLaunchComplete = false;

    // Restores the training overlay when a tool-adapter job is running (reads "fine-tune/status").
    // The main window awaits it each time the backend becomes ready; the training feature fills it.
    std::function<QCoro::Task<>(PythonBackend*)> resumeToolAdapterTrainingIfRunning;

    std::optional<PendingResultsDeliverable> pendingResultsDeliverable;
    // The apply-when-finished choice of the last tool-adapter training start.
    bool toolAdapterLastApplyWhenFinished = true;
    // A run is being followed and has not been finished yet (it ends exactly once).
    bool toolAdapterRunActive = false;

    // --- Published fields ---------------------------------------------------------------
    bool dashboardPresented() const { return m_dashboardPresented; }
    void setDashboardPresented(bool value);
    bool kanbanPresented() const { return m_kanbanPresented; }
    void setKanbanPresented(bool value);
    bool missionControlPresented() const { return m_missionControlPresented; }
    void setMissionControlPresented(bool value);
    bool memoryAtlasPresented() const { return m_memoryAtlasPresented; }
    void setMemoryAtlasPresented(bool value);
    std::optional<QString> memoryAtlasPendingSelection() const { return m_memoryAtlasPendingSelection; }
    void setMemoryAtlasPendingSelection(const std::optional<QString>& value);
    QStringList memoryAtlasHighlightPaths() const { return m_memoryAtlasHighlightPaths; }
    void setMemoryAtlasHighlightPaths(const QStringList& value);
    std::optional<VaultLibrarySearchPending> vaultLibrarySearchPending() const { return m_vaultLibrarySearchPending; }
    void setVaultLibrarySearchPending(const std::optional<VaultLibrarySearchPending>& value);
    bool mlxServerStalled() const { return m_mlxServerStalled; }
    void setMlxServerStalled(bool value);
    QString mlxStallReason() const { return m_mlxStallReason; }
    void setMlxStallReason(const QString& value);
    bool canCycleConversationTabs() const { return m_canCycleConversationTabs; }
    void setCanCycleConversationTabs(bool value);
    bool hasPendingShellConfirmation() const { return m_hasPendingShellConfirmation; }
    void setHasPendingShellConfirmation(bool value);
    bool canReopenClosedTab() const { return m_canReopenClosedTab; }
    void setCanReopenClosedTab(bool value);
    bool canDuplicateTab() const { return m_canDuplicateTab; }
    void setCanDuplicateTab(bool value);
    int activeSubagentCount() const { return m_activeSubagentCount; }
    void setActiveSubagentCount(int value);
    std::optional<ToolAdapterTrainingOverlayState> toolAdapterTrainingOverlay() const { return m_toolAdapterTrainingOverlay; }
    void setToolAdapterTrainingOverlay(const std::optional<ToolAdapterTrainingOverlayState>& value);
    std::optional<ToolAdapterTrainingAlert> toolAdapterTrainingAlert() const { return m_toolAdapterTrainingAlert; }
    void setToolAdapterTrainingAlert(const std::optional<ToolAdapterTrainingAlert>& value);

    bool presentationFlag(PresentationFlag flag) const;
    void setPresentationFlag(PresentationFlag flag, bool value);

    // --- Operations ---------------------------------------------------------------------
    // Shows the Kanban board, hiding Mission Control and the dashboard; hides it when shown.
    void toggleKanban();
    // Shows Mission Control, hiding the Kanban board and the dashboard; hides it when shown.
    void toggleMissionControl();
    // A shown target is hidden and nothing else changes; otherwise the dashboard and `other`
    // are hidden and the target is shown.
    void toggleOverlay(PresentationFlag target, PresentationFlag other);
    // Records a Vault library search and brings the Vault workspace forward. A note id of
    // blanks only changes nothing.
    void requestVaultLibrarySearch(const QString& noteID, const std::optional<QString>& projectID = std::nullopt);
    // Keeps a deliverable until a window can show it, replacing an earlier one.
    void holdResultsDeliverable(const PendingResultsDeliverable& deliverable);
    // Hands the held deliverable over and forgets it.
    std::optional<PendingResultsDeliverable> takePendingResultsDeliverable();

signals:
    void dashboardPresentedChanged();
    void kanbanPresentedChanged();
    void missionControlPresentedChanged();
    void memoryAtlasPresentedChanged();
    void memoryAtlasPendingSelectionChanged();
    void memoryAtlasHighlightPathsChanged();
    void vaultLibrarySearchPendingChanged();
    void mlxServerStalledChanged();
    void mlxStallReasonChanged();
    void canCycleConversationTabsChanged();
    void hasPendingShellConfirmationChanged();
    void canReopenClosedTabChanged();
    void canDuplicateTabChanged();
    void activeSubagentCountChanged();
    void toolAdapterTrainingOverlayChanged();
    void toolAdapterTrainingAlertChanged();

private:
    AppCommands* const m_commands;
    bool m_dashboardPresented = false;
    bool m_kanbanPresented = false;
    bool m_missionControlPresented = false;
    bool m_memoryAtlasPresented = false;
    std::optional<QString> m_memoryAtlasPendingSelection;
    QStringList m_memoryAtlasHighlightPaths;
    std::optional<VaultLibrarySearchPending> m_vaultLibrarySearchPending;
    bool m_mlxServerStalled = false;
    QString m_mlxStallReason;
    bool m_canCycleConversationTabs = false;
    bool m_hasPendingShellConfirmation = false;
    bool m_canReopenClosedTab = false;
    bool m_canDuplicateTab = false;
    int m_activeSubagentCount = 0;
    std::optional<ToolAdapterTrainingOverlayState> m_toolAdapterTrainingOverlay;
    std::optional<ToolAdapterTrainingAlert> m_toolAdapterTrainingAlert;

public:
    // The task that polls the training status; owned by the hub, cancelled with it.
    OwnedTask toolAdapterPollTask;
};
