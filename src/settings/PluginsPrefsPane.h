#pragma once

#include "app/BackendReply.h"
#include "app/PaneAction.h"
#include "app/PaneAlert.h"
#include "app/PluginInfo.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "app/PreferencesPane.h"
#include "settings/PluginApprovalSheet.h"
#include "settings/PluginRequests.h"
#include "settings/PluginRuntimeSheet.h"
#include "dashboard/PluginSettingsForm.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class InlineSpinner;
class PreferencesViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A settings pane of plug-ins as the backend lists them: its folder's buttons and rescan, and for
// the expanded plug-in its details, enable/disable, settings form, reveal and removal. The
// "plugins" pane lists the agent's plug-ins under ~/.kavo/plugins, with the review of a plug-in's
// sources before it is enabled, their runtime diagnostics, always-visible switch and the X
// account; the "dashboard" pane (`DashboardPluginsPrefsPane`) the dashboard's under
// ~/.kavo/dashboard_plugins, through the same rows on routes and texts of its own.
class PluginsPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    // What one pane lists: its routes, its folder and the texts that name them.
    struct Source
    {
        PreferencesPane::Case pane = PreferencesPane::Plugins;
        QString route;
        // Below the home folder.
        QString folder;
        // A slug without it is refused before anything is sent.
        QString slugPrefix;
        // The review before enabling a plug-in that awaits it, runtime diagnostics, the
        // always-visible switch and the X account's sections.
        bool agentTools = false;
        // The list loads again whenever the backend's preferences have loaded again.
        bool followsPreferenceLoads = false;
        QString openFolderTitle;
        QString reloadTitle;
        QString folderHint;
        QString listTitle;
        QString emptyText;
        QString listLoadFailed;
        QString invalidList;
        // "%1" is the reply's status.
        QString toggleFailed;
        QString removeFailed;
        QString removeTitle;
        QString removeMessage;

        static Source agentPlugins();
        static Source dashboardPlugins();

        QString path() const;
        bool accepts(const QString& slug) const;
        // "<route>/<slug>/<action>"; nothing for a slug this source refuses.
        std::optional<QString> actionRoute(const QString& slug, const QString& action) const;
        // The plug-in's folder when it is a real folder directly inside `path()` (links resolved).
        std::optional<QString> folderInside(const QString& slug) const;
    };

    PluginsPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    const Source& source() const { return m_source; }
    const QList<PluginInfo>& plugins() const { return m_plugins; }
    // The listed plug-in `slug`, a copy: the list is replaced after every fetch.
    std::optional<PluginInfo> plugin(const QString& slug) const;
    std::optional<QString> selectedSlug() const;
    std::optional<QString> listError() const { return m_listError; }
    bool isLoading() const { return m_isLoading; }
    bool isReloading() const { return m_isReloading; }
    bool isToggling() const { return m_isToggling; }
    bool isSavingTier0(const QString& slug) const { return m_tier0SavingSlugs.contains(slug); }
    PluginApprovalSheet* approvalSheet() const { return m_approvalSheet; }
    PluginRuntimeSheet* runtimeSheet() const { return m_runtimeSheet; }
    // The settings form of the expanded plug-in, if one is shown.
    PluginSettingsForm* settingsForm() const;

    void loadPluginList(bool showErrors);
    void reloadPlugins();
    void selectPlugin(const std::optional<QString>& slug);
    void askToRemove(const PluginInfo& plugin);
    void removePlugin(const QString& slug);
    void performPrimaryAction(const PluginInfo& plugin);
    void togglePlugin(const QString& slug);
    void setAlwaysVisible(const QString& slug, bool enabled);
    void revealInFileManager(const QString& slug);
    void openRuntimeSheet(const PluginInfo& plugin);
    void openPluginsFolder();

    // ~/.kavo/plugins.
    static QString pluginsPath();

    static QString primaryActionTitle(const QString& effectiveStatus);
    static QString alwaysVisibleExplanation(const PluginInfo& plugin);

protected:
    PluginsPrefsPane(const Source& source, PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent);
    // A section of the pane's own above the folder's buttons.
    void insertLeadingSection(QWidget* section);
    void showEvent(QShowEvent* event) override;

private:
    void makeActions();
    // Sends `action` of `slug` through `through`.
    QCoro::Task<BackendReply> sendAction(CancelToken token, PaneAction* through, QByteArray method, QString slug,
                                         QString action, std::optional<QJsonObject> body = std::nullopt);
    // After an action's reply: the list fetched again on success (true), else the failure's text
    // shown over a quiet fetch.
    QCoro::Task<bool> fetchAfter(CancelToken token, BackendReply reply, QString fallback,
                                 PluginRequestUnsent unsent = PluginRequestUnsent::WithStatus);
    QCoro::Task<> fetchPluginList(CancelToken token, bool showErrors);
    // The list again after a settings save; the save's warning, when there is one, on the error line.
    QCoro::Task<> reloadAfterSave(CancelToken token, QString warning);
    // Shows a failed action's `text`, then fetches the list quietly.
    QCoro::Task<> failAndFetchQuietly(CancelToken token, QString text);
    void showRemoveAlert();
    void showReloading(bool reloading);
    void setListError(const std::optional<QString>& error);
    void rebuildRows();
    QWidget* pluginDetails(const PluginInfo& plugin, QWidget* parent);
    void openApprovalSheet(const PluginInfo& plugin);
    QCoro::Task<> finishApproval(CancelToken token, QPointer<PluginApprovalSheet> sheet);
    void closeApprovalSheet(QPointer<PluginApprovalSheet> sheet);
    PluginSettingsForm* settingsFormFor(const PluginInfo& plugin);

    Source m_source;
    PreferencesViewModel* m_viewModel;
    QList<PluginInfo> m_plugins;
    std::optional<PluginInfo> m_selectedPlugin;
    bool m_isLoading = true;
    bool m_isReloading = false;
    bool m_isToggling = false;
    QSet<QString> m_tier0SavingSlugs;
    std::optional<QString> m_listError;
    quint64 m_seenLoadToken = 0;

    QVBoxLayout* m_content = nullptr;
    QPushButton* m_reload = nullptr;
    InlineSpinner* m_reloadSpinner = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_listBox = nullptr;
    QPointer<QWidget> m_rowsHost;
    QPointer<PluginSettingsForm> m_settingsForm;
    QPointer<PluginApprovalSheet> m_approvalSheet;
    QPointer<PluginRuntimeSheet> m_runtimeSheet;

    OwnedTask m_loadTask;
    PaneAction* m_reloadAction = nullptr;
    PaneAction* m_toggleAction = nullptr;
    PaneAction* m_removeAction = nullptr;
    // Runs for several plug-ins at once, one per plug-in (m_tier0SavingSlugs).
    PaneAction* m_tier0Action = nullptr;
    // Asks before a removal; its "Remove" answers the plug-in's slug.
    PaneAlert m_removeAlert;
    PaneAlertPresenter m_removeAlertBox{QStringLiteral("PluginRemovalConfirmation")};
};
