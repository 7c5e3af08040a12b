#pragma once

#include "app/BackendReply.h"
#include "platform/OwnedTask.h"
#include "settings/MCPConfigDocument.h"
#include "settings/MCPReplies.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class PaneAction;
class PreferencesViewModel;

// The connected-tools pane's state and operations: status and health, discovery, the
// configuration editor, preflight, import preview, presets and the add-server wizard. The
// widgets show `state()` and forward the user's actions; every change emits changed().
class MCPPrefsModel : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        bool isLoadingStatus = false;
        bool isLoadingConfig = false;
        bool isSavingConfig = false;
        bool isDiscovering = false;
        bool isCheckingHealth = false;
        bool isLoadingPresets = false;
        bool isPreflighting = false;
        std::optional<QString> statusError;
        std::optional<QString> configError;
        QString configText = MCPConfigDocument::defaultConfigText();
        QString originalConfigText = MCPConfigDocument::defaultConfigText();
        bool sdkInstalled = false;
        bool configExists = false;
        bool configValid = true;
        bool mcpEnabled = true;
        bool mcpPersistEnabled = false;
        int cachedToolCount = 0;
        QList<MCPServerSummary> servers;
        std::optional<QDateTime> lastHealthCheckedAt;
        std::optional<MCPDiscoverResult> discoverResult;
        bool showDiscoverSheet = false;
        QString importConflictPolicy = QStringLiteral("rename");
        std::optional<MCPImportPreviewState> importPreview;
        std::optional<QString> importSourcePath;
        bool showImportPreview = false;
        QList<MCPPresetItem> presets;
        bool showPresetSheet = false;
        QString selectedPresetID;
        QString presetServerID;
        QString presetURL;
        QString presetToken;
        QString presetPackageName;
        QString presetModuleName;
        bool showWizard = false;
        int wizardStep = 1;
        MCPWizardFields wizard;
        QString wizardTestStatus;
        bool wizardIsTesting = false;
        QStringList wizardPreflightIssues;
        // The wizard was filled from an add-server link, not by the user.
        bool wizardFromLink = false;
        QString validateDraftStatus;

        bool isBusy() const;
        bool isConfigChanged() const { return configText != originalConfigText; }
        std::optional<MCPPresetItem> selectedPreset() const;
    };

    explicit MCPPrefsModel(PreferencesViewModel* viewModel, QObject* parent = nullptr);

    const State& state() const { return m_state; }

    // The appear task: the status, then the configuration.
    void appear();

    // Enable switch: saved (then the status reloaded) only while the switch shows a loaded value.
    void enableSwitchChanged(bool enabled);

    void loadStatus();
    void checkHealth();
    void discoverTools();
    void loadConfig();
    void saveConfig();
    void validateDraft();
    void copyConfig() const;
    // Writes the editor text to `path` atomically; a failure lands in configError.
    void exportConfig(const QString& path);
    void previewImport(const QString& path);
    void recomputeImportPreview();
    void applyImportPreview();
    void importCursorConfig();
    void loadPresets();
    void insertPreset();
    void openAddServerWizard();
    // Prefills the wizard from an add-server link's user info; nothing for other values.
    void applyAddServerRequest(const QVariantMap& userInfo);
    void wizardBack();
    void wizardNext();
    void testWizardServer();
    void insertWizardServer();

    static void copyHealthError(const QString& error);
    static void openDataFolder();
    // Those of the three known client configuration files that exist, in fixed order.
    static QStringList knownConfigPaths();
    static QString healthTime(const QDateTime& when);

    // Fields the widgets edit.
    void setConfigText(const QString& text);
    void setImportConflictPolicy(const QString& policy);
    void setSelectedPresetID(const QString& id);
    void setPresetFields(const QString& serverID, const QString& url, const QString& token, const QString& packageName,
                         const QString& moduleName);
    void setWizardFields(const MCPWizardFields& fields);
    void setShowDiscoverSheet(bool shown);
    void setShowImportPreview(bool shown);
    void setShowPresetSheet(bool shown);
    void setShowWizard(bool shown);

signals:
    void changed();
    // A started operation has ended (tests wait on these).
    void statusLoaded();
    void healthChecked();
    void configLoaded();
    void configSaved();
    void draftValidated();
    void discoveryEnded();
    void importPreviewEnded();
    void presetsLoaded();
    void wizardPreflightEnded(bool passed);
    void wizardTestEnded();

private:
    QCoro::Task<> loadStatusBody(CancelToken token);
    QCoro::Task<> checkHealthBody(CancelToken token);
    QCoro::Task<> loadConfigBody(CancelToken token);
    QCoro::Task<> saveConfigBody(CancelToken token);
    QCoro::Task<> validateDraftBody(CancelToken token);
    QCoro::Task<> discoverBody(CancelToken token);
    QCoro::Task<> previewImportBody(CancelToken token, QString path);
    QCoro::Task<> loadPresetsBody(CancelToken token);
    QCoro::Task<bool> preflightWizardServer(CancelToken token);
    QCoro::Task<> testWizardBody(CancelToken token);
    QCoro::Task<QString> wizardTestOutcome(CancelToken token);
    void update();

    QPointer<PreferencesViewModel> m_viewModel;
    State m_state;

    PaneAction* m_appear = nullptr;
    PaneAction* m_status = nullptr;
    PaneAction* m_health = nullptr;
    PaneAction* m_enable = nullptr;
    PaneAction* m_config = nullptr;
    PaneAction* m_save = nullptr;
    PaneAction* m_validate = nullptr;
    PaneAction* m_discover = nullptr;
    PaneAction* m_preview = nullptr;
    PaneAction* m_presets = nullptr;
    PaneAction* m_wizardNext = nullptr;
    PaneAction* m_wizardTest = nullptr;
};
