#pragma once

#include "app/PaneAlert.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"
#include "settings/AdvancedPrefsFormats.h"
#include "settings/AdvancedPrefsState.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>


class AdvancedPrefsModel;
class HotkeyManager;
class HotkeyPreferenceRecorder;
class AccessibleAnnouncement;
class InlineSpinner;
class PreferencesViewModel;
class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;
class SegmentedPicker;

// Settings pane of the "advanced" entry: the screen-context shortcut, shell access, the optional
// capabilities' installers, active hours, webhooks in and out, the file watcher and the switches
// of the backend's noticing, self-review, learning and skills jobs. It only shows and forwards:
// its state and requests live in the store's AdvancedPrefsModel.
class AdvancedPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    AdvancedPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* screenContextHotkeyManager,
        const QString& sidebarSearchQuery, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);
    ~AdvancedPrefsPane() override;

    AdvancedPrefsModel* model() const;
    HotkeyManager* screenContextHotkeyManager() const;
    // The settings window's search text as typed, handed over on each change.
    QString sidebarSearchQuery() const { return m_sidebarSearchQuery; }
    void setSidebarSearchQuery(const QString& query);

    // The screen-context section's actions.
    void setScreenContextEnabled(bool on);
    void retryScreenContextHotkey();
    bool showsShortcutFailureBox() const;

    // The open alerts and sheets (null when none is open).
    QMessageBox* installAlert() const;
    QMessageBox* webhookAlert() const;
    QMessageBox* brewConfirmation() const;
    QDialog* pendingSkillsSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The model's switch declared for `field` of its state added to `layout`, in its widget;
    // `edited` takes the user's change instead of the plain save.
    QCheckBox* addSwitch(QVBoxLayout* layout, const bool& field, const QString& objectName,
                         std::function<void(const QJsonValue&)> edited = nullptr);
    // A named button that runs the model's `slot`.
    QPushButton* modelButton(const QString& text, const char* objectName, QWidget* parent, void (AdvancedPrefsModel::*slot)());
    // A named field that edits the model's `draft` and shows it; a maximum width of 0 leaves it free.
    QLineEdit* draftField(const char* objectName, const QString& name, const QString& placeholder, QWidget* parent,
                          QString AdvancedPrefsState::*draft, int maximumWidth = 0);
    // The rows of each section and subsection, in the column `layout` of `box`; the constructor
    // and the optional capabilities list them with their titles, in the order they show.
    using SectionRows = void (AdvancedPrefsPane::*)(QWidget* box, QVBoxLayout* layout);
    struct TitledRows
    {
        QString title;
        SectionRows rows;
    };
    void screenContextRows(QWidget* box, QVBoxLayout* layout);
    void shellRows(QWidget* box, QVBoxLayout* layout);
    void optionalCapabilitiesRows(QWidget* box, QVBoxLayout* layout);
    void transcriptionRows(QWidget* box, QVBoxLayout* layout);
    void cliToolsRows(QWidget* box, QVBoxLayout* layout);
    void krakenRows(QWidget* box, QVBoxLayout* layout);
    void browserAutomationRows(QWidget* box, QVBoxLayout* layout);
    void backendEnvironmentRows(QWidget* box, QVBoxLayout* layout);
    void utilityModelRows(QWidget* box, QVBoxLayout* layout);
    void activeHoursRows(QWidget* box, QVBoxLayout* layout);
    void inboundWebhooksRows(QWidget* box, QVBoxLayout* layout);
    void outboundWebhooksRows(QWidget* box, QVBoxLayout* layout);
    void fileWatcherRows(QWidget* box, QVBoxLayout* layout);
    void noticingRows(QWidget* box, QVBoxLayout* layout);
    void vaultChatRows(QWidget* box, QVBoxLayout* layout);
    void selfReviewRows(QWidget* box, QVBoxLayout* layout);
    void workflowLearningRows(QWidget* box, QVBoxLayout* layout);
    void fineTuningRows(QWidget* box, QVBoxLayout* layout);
    void skillsRows(QWidget* box, QVBoxLayout* layout);

    void refresh();
    void refreshScreenContext();
    // A button of a list row whose click runs `clicked` while the model lives.
    QPushButton* rowButton(const QString& text, QWidget* row, std::function<void()> clicked);
    // One row of each list, built into `host`.
    QWidget* sourceRow(const WebhookSourceRow& source, QWidget* host);
    QWidget* targetRow(const QJsonObject& target, QWidget* host);
    QWidget* ruleRow(const QJsonObject& rule, int index, QWidget* host);
    void refreshMetrics();
    void openSearchMatches();
    void presentAlerts();
    void presentPendingSkills();
    // A window-modal, non-native dialog that picks a model in the home folder.
    QFileDialog* modelFileDialog(const QString& title, const QString& filter = QString());
    void chooseUtilityModelPath();
    void chooseKrakenModel();

    QPointer<PreferencesViewModel> m_viewModel;
    QPointer<HotkeyManager> m_screenContextHotkeyManager;
    QString m_sidebarSearchQuery;
    PreferencesEnvironment m_environment;
    QPointer<AdvancedPrefsModel> m_model;
    bool m_appeared = false;
    QMetaObject::Connection m_capabilityObserver;
    // The declared switches: a status reply may change what one shows without a load or a save,
    // so each model change shows them again.
    QList<QPair<QCheckBox*, QString>> m_declaredSwitches;
    // The editors' fields and the drafts they show.
    QList<QPair<QLineEdit*, QString AdvancedPrefsState::*>> m_draftFields;

    // Screen context
    QCheckBox* m_screenContextSwitch = nullptr;
    QWidget* m_shortcutRow = nullptr;
    HotkeyPreferenceRecorder* m_shortcutRecorder = nullptr;
    QWidget* m_shortcutFailureBox = nullptr;
    // Shell
    QCheckBox* m_shellSwitch = nullptr;
    // Holds the keys while the switch is off limits, asking for the password.
    InlineSpinner* m_shellSpinner = nullptr;
    QLabel* m_shellError = nullptr;
    // The reason the switch stays off is heard when it shows.
    AccessibleAnnouncement* m_shellErrorAnnouncement = nullptr;
    // Optional capabilities
    QToolButton* m_optionalDisclosure = nullptr;
    QWidget* m_optionalContent = nullptr;
    QCheckBox* m_transcriptionSwitch = nullptr;
    QLabel* m_transcriptionStatus = nullptr;
    QWidget* m_transcriptionProgress = nullptr;
    QPushButton* m_transcriptionInstall = nullptr;
    QPushButton* m_brewInstall = nullptr;
    InlineSpinner* m_brewSpinner = nullptr;
    QLabel* m_brewCaption = nullptr;
    QPushButton* m_krakenInstall = nullptr;
    QPushButton* m_krakenRemove = nullptr;
    QProgressBar* m_krakenProgress = nullptr;
    QLineEdit* m_krakenPath = nullptr;
    QLabel* m_playwrightStatus = nullptr;
    QLabel* m_playwrightBrowsersNote = nullptr;
    QPushButton* m_playwrightInstall = nullptr;
    QCheckBox* m_webActSwitch = nullptr;
    QLabel* m_webActConfigNote = nullptr;
    QPushButton* m_backendSync = nullptr;
    QCheckBox* m_utilitySwitch = nullptr;
    QComboBox* m_utilityPicker = nullptr;
    QLabel* m_utilityStatus = nullptr;
    InlineSpinner* m_utilitySpinner = nullptr;
    QLabel* m_utilityModelLine = nullptr;
    QLabel* m_utilityError = nullptr;
    QPushButton* m_utilityDownload = nullptr;
    QPushButton* m_utilityRefresh = nullptr;
    QPushButton* m_utilityUnload = nullptr;
    // Active hours
    SegmentedPicker* m_activeHoursMode = nullptr;
    QWidget* m_activeHoursCustom = nullptr;
    QTimeEdit* m_activeHoursStart = nullptr;
    QTimeEdit* m_activeHoursEnd = nullptr;
    QList<QPushButton*> m_dayButtons;
    InlineSpinner* m_activeHoursSpinner = nullptr;
    // Inbound webhooks
    QPushButton* m_copyTemplate = nullptr;
    QPushButton* m_primaryToken = nullptr;
    QWidget* m_webhookBusyRow = nullptr;
    QLabel* m_primaryTokenCaption = nullptr;
    QPushButton* m_addSource = nullptr;
    QVBoxLayout* m_sourceRows = nullptr;
    QLabel* m_noSources = nullptr;
    QList<WebhookSourceRow> m_shownSources;
    // Outbound webhooks
    QPushButton* m_addTarget = nullptr;
    InlineSpinner* m_outboundSpinner = nullptr;
    QVBoxLayout* m_targetRows = nullptr;
    QLabel* m_noTargets = nullptr;
    QList<QJsonObject> m_shownTargets;
    // File watcher
    QVBoxLayout* m_ruleRows = nullptr;
    QLabel* m_noRules = nullptr;
    QList<QJsonObject> m_shownRules;
    QComboBox* m_fwCapability = nullptr;
    QCheckBox* m_fwRecursive = nullptr;
    QSpinBox* m_fwDebounce = nullptr;
    QPushButton* m_addRule = nullptr;
    InlineSpinner* m_fwSpinner = nullptr;
    // Noticing, vault chat, self-review
    QCheckBox* m_patternObservations = nullptr;
    QCheckBox* m_vaultNoticing = nullptr;
    QPushButton* m_runNow = nullptr;
    InlineSpinner* m_reflectionSpinner = nullptr;
    QLabel* m_reflectionLastRun = nullptr;
    QLabel* m_reflectionResult = nullptr;
    // Workflow learning
    QWidget* m_pendingRow = nullptr;
    QLabel* m_pendingCount = nullptr;
    QPushButton* m_reviewButton = nullptr;
    QWidget* m_metricsBlock = nullptr;
    QLabel* m_metricsHeading = nullptr;
    QVBoxLayout* m_metricsRows = nullptr;
    // Fine-tuning
    QLabel* m_lastTraining = nullptr;
    // Skills
    QCheckBox* m_dryRunSwitch = nullptr;
    QWidget* m_intervalRow = nullptr;
    QLabel* m_intervalLabel = nullptr;
    QLabel* m_staleLabel = nullptr;
    QLabel* m_archiveLabel = nullptr;
    QLabel* m_archivedLine = nullptr;
    QLabel* m_lifecycleLine = nullptr;

    PaneAlertPresenter m_installAlert{QStringLiteral("advancedInstallAlert")};
    PaneAlertPresenter m_brewConfirmation{QStringLiteral("brewConfirmation")};
    PaneAlertPresenter m_webhookAlert{QStringLiteral("advancedWebhookAlert")};
    QPointer<QDialog> m_pendingSheet;
};
