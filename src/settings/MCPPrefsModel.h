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
#include <type_traits>

class DeclaredPreferences;
class PaneAction;
class PreferencesViewModel;
struct PaneRequest;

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
        MCPPresetFields preset;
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

    // The enable switch's one declared preference, enabledKey(), shown as the last status reply
    // has it (the store does not hold it); a save reloads the status.
    DeclaredPreferences* enablePreference() const { return m_enablePreference; }
    static QString enabledKey();
    // The switch's edit: saved only while the switch shows a value a status reply gave.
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
    void setImportConflictPolicy(const QString& policy) { assign(&State::importConflictPolicy, policy); }
    void setSelectedPresetID(const QString& id) { assign(&State::selectedPresetID, id); }
    void setPresetFields(const MCPPresetFields& fields) { assign(&State::preset, fields); }
    void setWizardFields(const MCPWizardFields& fields) { assign(&State::wizard, fields); }
    void setShowDiscoverSheet(bool shown) { assign(&State::showDiscoverSheet, shown); }
    void setShowImportPreview(bool shown) { assign(&State::showImportPreview, shown); }
    void setShowPresetSheet(bool shown) { assign(&State::showPresetSheet, shown); }
    void setShowWizard(bool shown) { assign(&State::showWizard, shown); }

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
    struct Exchange
    {
        // The operation's text for a failed exchange; nothing after a 200.
        std::optional<QString> failure;
        BackendReply reply;
        QByteArray body() const { return reply.data.value_or(QByteArray()); }
    };
    QCoro::Task<Exchange> exchange(CancelToken token, PaneAction* action, PaneRequest request, QString unavailable,
                                   QString prefix);
    // The same for an operation that shows its failure in `error`: emptied and shown before the
    // request, then given the failure or, when `parse` finds nothing in the body, `invalid`.
    template<typename Parse>
    QCoro::Task<std::invoke_result_t<Parse, const QByteArray&>> parsedExchange(CancelToken token, PaneAction* action,
                                                                              PaneRequest request, QString unavailable,
                                                                              QString prefix, std::optional<QString> State::*error,
                                                                              Parse parse, QString invalid);
    QCoro::Task<> loadStatusBody(CancelToken token);
    QCoro::Task<> checkHealthBody(CancelToken token);
    QCoro::Task<> loadConfigBody(CancelToken token);
    QCoro::Task<bool> preflightWizardServer(CancelToken token);
    QCoro::Task<QString> wizardTestOutcome(CancelToken token);
    void update();
    template<typename T>
    void assign(T State::*field, const T& value)
    {
        m_state.*field = value;
        update();
    }

    QPointer<PreferencesViewModel> m_viewModel;
    State m_state;
    // "mcp_enabled" as the last status reply gave it.
    bool m_reportedEnabled = true;
    DeclaredPreferences* m_enablePreference = nullptr;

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
