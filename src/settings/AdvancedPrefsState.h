#pragma once

#include "app/PaneAlert.h"
#include "settings/AdvancedPrefsFormats.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// Everything the Advanced pane shows, with the values it shows before the stored preferences and
// the backend's status have been read. One lives in its model; it is not copied.
struct AdvancedPrefsState
{
    AdvancedPrefsState() = default;
    AdvancedPrefsState(const AdvancedPrefsState&) = delete;
    AdvancedPrefsState& operator=(const AdvancedPrefsState&) = delete;

    // Shell execution
    bool shellEnabled = false;
    bool shellEnableInFlight = false;
    std::optional<QString> shellEnableError;
    // Optional capabilities group and its alert (installs, removals and the utility model)
    bool optionalCapabilitiesExpanded = false;
    PaneAlert installAlert;
    // File transcription
    bool localTranscriptionEnabled = false;
    bool transcriptionReady = false;
    bool transcriptionPackageInstalled = false;
    bool transcriptionModelReady = false;
    bool transcriptionInstallingRemote = false;
    QString transcriptionDetail;
    bool transcriptionInstalling = false;
    bool transcriptionAppleSilicon = true;
    bool transcriptionStatusLoaded = false;
    // CLI tools and the private package manager
    bool cliToolsEnabled = false;
    QString brewFormula;
    QString brewTap;
    bool brewInstalling = false;
    // The question that confirms the package manager's command before it runs.
    PaneAlert brewConfirmation;
    // Text recognition and backend packages
    bool krakenInstalling = false;
    bool krakenRemoving = false;
    QString krakenModelPath;
    bool backendSyncInstalling = false;
    // Browser automation
    bool playwrightEnabled = false;
    QString playwrightBrowser = QStringLiteral("chromium");
    bool playwrightAvailable = false;
    bool playwrightBrowsersReady = true;
    bool webActConfigEnabled = true;
    bool webActStatusLoaded = false;
    bool playwrightInstalling = false;
    bool webActScriptsEnabled = false;
    // Utility model
    bool utilityBusy = false;
    bool utilityEnabled = true;
    bool utilityAvailable = false;
    bool utilityLoaded = false;
    QString utilityLastError;
    QString utilityModelRepo = QStringLiteral("mlx-community/gemma-4-E2B-it-qat-8bit");
    QString utilityModelSelection = QStringLiteral("mlx-community/gemma-4-E2B-it-qat-8bit");
    // Active hours (only hour and minute of the two times count)
    QString activeHoursMode = QStringLiteral("always");
    QTime activeHoursStart{8, 0};
    QTime activeHoursEnd{22, 0};
    QSet<int> activeHoursWeekdays{0, 1, 2, 3, 4, 5, 6};
    bool activeHoursSaving = false;
    // Inbound webhooks and the webhook alert
    bool webhooksEnabled = false;
    bool webhooksHasPrimaryToken = false;
    QList<WebhookSourceRow> webhookSources;
    QString webhookNewSourceName;
    bool webhookBusy = false;
    // Webhook secrets and refusals, and refused file-watcher rules
    PaneAlert webhookAlert;
    // Outbound webhooks (targets kept as the backend listed them)
    QList<QJsonObject> outboundWebhooks;
    QString outboundNewSlug;
    QString outboundNewURL;
    QString outboundNewLabel;
    bool outboundBusy = false;
    // File watcher (rules kept whole, so keys this pane does not know survive)
    bool fileWatcherEnabled = false;
    QList<QJsonObject> fileWatcherRules;
    QString fwNewName;
    QString fwNewPath;
    QString fwNewGlob = QStringLiteral("*");
    QString fwNewCapability = QStringLiteral("notify_only");
    bool fwNewRecursive = false;
    double fwNewDebounce = 2.0;
    bool fwBusy = false;
    // Noticing, vault chat and self-review
    bool reflectionEnabled = false;
    QString reflectionLastWeek;
    QString reflectionLastRanAt;
    bool reflectionBusy = false;
    QString reflectionInfoMessage;
    bool personalNoticingEnabled = true;
    bool personalPatternObservationsEnabled = true;
    bool vaultNoticingEnabled = true;
    bool vaultAmbientInjectionEnabled = true;
    // Workflow learning and metrics
    bool textEvolutionEnabled = true;
    qint64 pendingProposalCount = 0;
    bool showPendingSkills = false;
    QList<CapabilitySourceRow> capabilitySourceRows;
    qint64 capabilityMetricsTotal = 0;
    bool capabilityMetricsLoaded = false;
    qint64 capabilityWindowDays = 30;
    // Background fine-tuning (never switched on here)
    bool loraTrainingEnabled = false;
    QString lastBackgroundTrainingAt;
    bool showLoraTrainingConfirm = false;
    // Skills
    bool skillsCuratorEnabled = true;
    bool skillsCuratorDryRun = false;
    qint64 skillsCuratorIntervalHours = 168;
    bool skillsLifecycleEnabled = true;
    bool skillsAllowIdleTickMutations = true;
    qint64 skillsStaleAfterDays = 30;
    qint64 skillsArchiveAfterDays = 90;
    QStringList archivedWorkflowNames;
    QString skillsLifecycleInfoMessage;

    // The alerts' parts, read-only.
    const QString& installAlertTitle = installAlert.title;
    const QString& installAlertMessage = installAlert.text;
    const bool& showInstallAlert = installAlert.shown;
    const QString& webhookInfoAlertTitle = webhookAlert.title;
    const QString& webhookInfoAlertMessage = webhookAlert.text;
    const bool& showWebhookInfoAlert = webhookAlert.shown;

    // Any install, removal, update or utility-model request is running.
    bool isOptionalCapabilityBusy() const
    {
        return transcriptionInstalling || transcriptionInstallingRemote || playwrightInstalling || krakenInstalling
               || krakenRemoving || brewInstalling || backendSyncInstalling || utilityBusy;
    }
};
