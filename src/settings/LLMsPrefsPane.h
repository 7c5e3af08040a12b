#pragma once

#include "app/PaneAlert.h"
#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class InlineSpinner;
class LLMsAdaptersGroup;
class LLMsExoPanel;
class LLMsExternalAPIPanel;
class LLMsMemoryTab;
class LLMsParametersTab;
class LLMsPrefsPaneModel;
class PreferencesViewModel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SegmentedPicker;
class ToolAdapterTrainSheet;

// Settings pane of the "llms" entry ("Models"): the status strip, the tab picker and the
// selected tab. The state and every request live in LLMsPrefsPaneModel; this view shows it.
class LLMsPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    LLMsPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);
    ~LLMsPrefsPane() override;

    LLMsPrefsPaneModel* model() const { return m_model; }

    // Widgets tests reach.
    SegmentedPicker* tabPicker() const { return m_tabPicker; }
    QLabel* statusStripText() const { return m_stripText; }
    QWidget* statusStrip() const { return m_strip; }
    QCheckBox* localEngineToggle() const { return m_local.toggle; }
    QLabel* mlxServeStatusLabel() const { return m_local.serveStatus; }
    QPushButton* actionButton(const QString& text) const;
    QComboBox* activeModelPicker() const { return m_local.modelPicker; }
    QListWidget* recommendedList() const { return m_local.recommended; }
    QLineEdit* customHfField() const { return m_local.hfField; }
    QLabel* preflightResultLabel() const { return m_local.preflightResult; }
    QWidget* downloadProgressRow() const { return m_local.progressRow; }
    QLabel* downloadProgressText() const { return m_local.progressText; }
    QMessageBox* alertBox() const { return m_alertBox.box(); }
    SegmentedPicker* enginePicker() const { return m_enginePicker; }
    LLMsExoPanel* exoPanel() const { return m_exoPanel; }
    LLMsExternalAPIPanel* externalPanel() const { return m_externalPanel; }
    LLMsParametersTab* parametersTab() const { return m_parametersTab; }
    LLMsMemoryTab* memoryTab() const { return m_memoryTab; }
    LLMsAdaptersGroup* adaptersGroup() const { return m_local.adapters; }
    ToolAdapterTrainSheet* trainSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct LocalPanel
    {
        QWidget* root = nullptr;
        QCheckBox* toggle = nullptr;
        QLabel* serveDot = nullptr;
        QLabel* serveStatus = nullptr;
        InlineSpinner* serveSpinner = nullptr;
        QLabel* serveError = nullptr;
        QWidget* serveActions = nullptr;
        QLabel* stack = nullptr;
        QGroupBox* serverBox = nullptr;
        QLabel* runningDot = nullptr;
        QLabel* running = nullptr;
        QLabel* portConflict = nullptr;
        QPushButton* start = nullptr;
        QPushButton* stop = nullptr;
        QLabel* probeHelp = nullptr;
        QPushButton* probe = nullptr;
        InlineSpinner* probeSpinner = nullptr;
        QLabel* toolStatus = nullptr;
        QGroupBox* modelBox = nullptr;
        QLabel* modelMessage = nullptr;
        QLabel* modelPickerLabel = nullptr;
        QComboBox* modelPicker = nullptr;
        QLabel* modelHint = nullptr;
        QWidget* switchingRow = nullptr;
        QGroupBox* downloadBox = nullptr;
        QLabel* recommendedLoading = nullptr;
        QListWidget* recommended = nullptr;
        QPushButton* downloadSelected = nullptr;
        QWidget* progressRow = nullptr;
        QLabel* progressText = nullptr;
        QProgressBar* progressBar = nullptr;
        QLabel* progressBytes = nullptr;
        QPushButton* progressStop = nullptr;
        QLineEdit* hfField = nullptr;
        QPushButton* checkCompatibility = nullptr;
        QPushButton* hfDownload = nullptr;
        QLabel* preflightResult = nullptr;
        QLabel* preflightSize = nullptr;
        QLabel* preflightWarnings = nullptr;
        LLMsAdaptersGroup* adapters = nullptr;
    };

    QWidget* buildStatusStrip();
    QWidget* buildEnginesTab();
    QWidget* buildLocalPanel();
    void showTab(int tabIndex);
    void refresh();
    void refreshLocalPanel();
    void refreshServeActions();
    void refreshModelPicker();
    void refreshRecommended();
    void refreshPreflight();
    void applyTheme();
    void presentAlert();
    void presentReinstallConfirm();
    void presentTrainSheet();
    void updateEnginesRefreshBinding();

    QPointer<PreferencesViewModel> m_viewModel;
    LLMsPrefsPaneModel* m_model = nullptr;

    QWidget* m_strip = nullptr;
    InlineSpinner* m_stripSpinner = nullptr;
    QLabel* m_stripText = nullptr;
    QProgressBar* m_stripBar = nullptr;
    SegmentedPicker* m_tabPicker = nullptr;
    QVBoxLayout* m_tabHost = nullptr;
    QWidget* m_tabContent = nullptr;
    SegmentedPicker* m_enginePicker = nullptr;
    LLMsExoPanel* m_exoPanel = nullptr;
    LLMsExternalAPIPanel* m_externalPanel = nullptr;
    LLMsParametersTab* m_parametersTab = nullptr;
    LLMsMemoryTab* m_memoryTab = nullptr;
    QPointer<ToolAdapterTrainSheet> m_trainSheet;
    LocalPanel m_local;
    QList<QPushButton*> m_serveButtons;
    PaneAlertPresenter m_alertBox{QStringLiteral("llmsAlert")};
    PaneAlertPresenter m_reinstallBox{QStringLiteral("llmsReinstallConfirm")};
    QString m_enginesIdentity;
    bool m_refreshing = false;
};
