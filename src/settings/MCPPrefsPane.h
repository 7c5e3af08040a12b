#pragma once

#include "app/PreferencesEnvironment.h"
#include "app/PreferencesPage.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <utility>

class MCPAddServerWizard;
class MCPDiscoverSheet;
class MCPImportPreviewSheet;
class MCPPrefsModel;
class MCPPresetSheet;
class PreferencesViewModel;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class InlineSpinner;
class SegmentedPicker;

// Settings pane of the "mcp" entry: connected tools (MCP servers). Built anew each time the
// entry is shown; it loads the status, then the configuration, and listens for add-server
// links and the setup wizard's Cursor import from construction on.
class MCPPrefsPane : public PreferencesPage
{
    Q_OBJECT
public:
    MCPPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment,
        QWidget* parent = nullptr);

    MCPPrefsModel* model() const { return m_model; }

    // For tests.
    QCheckBox* enableSwitch() const { return m_enableSwitch; }
    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* configErrorLabel() const { return m_configError; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* reloadButton() const { return m_reloadButton; }
    QToolButton* commonLocationButton() const { return m_commonLocation; }
    QLabel* validateStatusLabel() const { return m_validateStatus; }
    QWidget* serverRows() const { return m_serverRows; }
    MCPAddServerWizard* wizard() const { return m_wizard; }
    MCPDiscoverSheet* discoverSheet() const { return m_discoverSheet; }
    MCPImportPreviewSheet* importPreviewSheet() const { return m_importSheet; }
    MCPPresetSheet* presetSheet() const { return m_presetSheet; }

private:
    QWidget* buildAgentSection();
    QWidget* buildServersHeader();
    QWidget* buildStatusSection();
    QWidget* buildDiscoverSection();
    QWidget* buildEditorSection();
    // Keeps `label` in `ink`, following theme changes.
    QLabel* inked(QLabel* label, QColor (*ink)());
    void refresh();
    void rebuildServerRows();
    void refreshCommonLocationMenu();
    void syncSheets();
    void exportConfig();
    void importConfigFromFile();

    MCPPrefsModel* m_model = nullptr;

    QCheckBox* m_enableSwitch = nullptr;
    QLabel* m_statusError = nullptr;
    QLabel* m_sdkNotice = nullptr;
    QLabel* m_disabledNotice = nullptr;
    QLabel* m_invalidNotice = nullptr;
    QLabel* m_sdkValue = nullptr;
    QLabel* m_existsValue = nullptr;
    QLabel* m_cachedValue = nullptr;
    QLabel* m_healthLabel = nullptr;
    QLabel* m_healthValue = nullptr;
    QLabel* m_noServers = nullptr;
    QWidget* m_serverRows = nullptr;
    QVBoxLayout* m_serverRowsLayout = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_healthButton = nullptr;
    QPushButton* m_discoverButton = nullptr;
    InlineSpinner* m_discoverSpinner = nullptr;
    QLabel* m_configError = nullptr;
    SegmentedPicker* m_policyPicker = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_validateButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_importFileButton = nullptr;
    QToolButton* m_commonLocation = nullptr;
    QPushButton* m_presetButton = nullptr;
    QPushButton* m_addServerButton = nullptr;
    QLabel* m_validateStatus = nullptr;
    // Labels coloured on each refresh, in the ink each names.
    QList<std::pair<QLabel*, QColor (*)()>> m_inkedLabels;
    QString m_shownServerKey;

    // Children of the pane, made while their flag is set.
    MCPDiscoverSheet* m_discoverSheet = nullptr;
    MCPImportPreviewSheet* m_importSheet = nullptr;
    MCPPresetSheet* m_presetSheet = nullptr;
    MCPAddServerWizard* m_wizard = nullptr;
};
