#pragma once

#include "app/PluginInfo.h"
#include "app/PreferencesEnvironment.h"
#include "platform/OwnedTask.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class HotkeyManager;
class PluginApprovalSheet;
class PluginSettingsForm;
class HotkeyPreferenceRecorder;
class PreferencesViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The "Dashboard" settings pane: the global shortcut that summons the floating dashboard, and
// the dashboard plug-ins under ~/.kavo/dashboard_plugins (reload, enable or disable, show the
// folder, remove). A plug-in awaiting review is enabled only from the review of its files.
class DashboardPluginsPrefsPane : public QWidget
{
    Q_OBJECT
public:
    DashboardPluginsPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* dashboardHotkeyManager,
        const PreferencesEnvironment& environment, QWidget* parent = nullptr);

    HotkeyManager* dashboardHotkeyManager() const { return m_dashboardHotkeyManager; }
    const QList<PluginInfo>& plugins() const { return m_plugins; }
    std::optional<QString> listError() const { return m_listError; }
    bool isLoading() const { return m_isLoading; }
    bool isToggling() const { return m_isToggling; }
    PluginApprovalSheet* approvalSheet() const;
    std::optional<QString> selectedSlug() const;
    // The settings form of the expanded plug-in, if one is shown.
    PluginSettingsForm* settingsForm() const;
    QString hotkeyNoteText() const;

    void loadPlugins(bool showErrors);
    void reloadPlugins();
    void togglePlugin(const PluginInfo& plugin);
    void removePlugin(const QString& slug);
    void selectPlugin(const std::optional<QString>& slug);
    void retryHotkeyRegistration();

    // The plug-ins folder, and whether `path` is a plug-in folder inside it (links resolved).
    static QString dashboardPluginsPath();
    static bool isDashboardPluginFolder(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> fetchPlugins(CancelToken token, bool showErrors);
    void setListError(const std::optional<QString>& error);
    void rebuildRows();
    void updateHotkeyNote();
    void confirmRemoval(const PluginInfo& plugin);
    void openApprovalSheet(const PluginInfo& plugin);
    QCoro::Task<> finishApproval(CancelToken token, QString slug);
    void closeApprovalSheet();
    // One form for the expanded plug-in, kept across row rebuilds so unsaved edits survive reloads.
    PluginSettingsForm* settingsFormFor(const PluginInfo& plugin);

    PreferencesViewModel* m_viewModel;
    HotkeyManager* m_dashboardHotkeyManager;
    PreferencesEnvironment m_environment;
    QList<PluginInfo> m_plugins;
    std::optional<PluginInfo> m_selectedPlugin;
    std::optional<QString> m_listError;
    bool m_isLoading = true;
    bool m_isReloading = false;
    bool m_isToggling = false;

    HotkeyPreferenceRecorder* m_recorder = nullptr;
    QLabel* m_hotkeyNote = nullptr;
    QWidget* m_hotkeyWarning = nullptr;
    QPushButton* m_reload = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_listBox = nullptr;
    QPointer<QWidget> m_rowsHost;
    QPointer<PluginSettingsForm> m_settingsForm;
    QPointer<PluginApprovalSheet> m_approvalSheet;
    QVBoxLayout* m_rows = nullptr;

    OwnedTask m_reloadTask;
    OwnedTask m_toggleTask;
    OwnedTask m_removeTask;
    OwnedTask m_loadTask;
};
