#include "settings/MCPPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesPageFrame.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/FlowLayout.h"
#include "design/KavoFonts.h"
#include "design/LayoutClearing.h"
#include "design/StatusDot.h"
#include "design/ThemeLookup.h"
#include "platform/NotificationCenter.h"
#include "settings/MCPAddServerWizard.h"
#include "settings/MCPDiscoverSheet.h"
#include "settings/MCPImportPreviewSheet.h"
#include "settings/MCPPaneText.h"
#include "settings/MCPPrefsModel.h"
#include "settings/MCPPresetSheet.h"
#include "settings/SegmentedPicker.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

QGroupBox* mcpSectionBox(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    return box;
}

QColor mcpDotColor(MCPServerSummary::Dot dot)
{
    switch (dot) {
    case MCPServerSummary::Dot::Gray:
        return QColor(142, 142, 147);
    case MCPServerSummary::Dot::Green:
        return MCPPaneText::green();
    case MCPServerSummary::Dot::Orange:
        return MCPPaneText::orange();
    case MCPServerSummary::Dot::Red:
        return MCPPaneText::red();
    }
    return MCPPaneText::green();
}

QString mcpServerRowsKey(const QList<MCPServerSummary>& servers)
{
    QString key;
    for (const MCPServerSummary& s : servers) {
        key += s.id + u'\x1f' + QString::number(s.enabled) + s.transport + u'\x1f' + s.summary + u'\x1f'
               + (s.toolCount ? QString::number(*s.toolCount) : QStringLiteral("-")) + u'\x1f'
               + s.healthError.value_or(QStringLiteral("\x1e")) + u'\x1f'
               + (s.reachable ? QString::number(*s.reachable) : QStringLiteral("-")) + u'\x1d';
    }
    return key;
}

} // namespace

MCPPrefsPane::MCPPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent) : PreferencesPage(PreferencesPane::MCP, parent)
{
    setObjectName(QStringLiteral("MCPPrefsPane"));
    m_model = new MCPPrefsModel(viewModel, this);

    const PreferencesPageFrame page = makePreferencesPageFrame(this);
    page.column->addWidget(buildAgentSection());
    page.column->addWidget(buildServersHeader());
    page.column->addWidget(buildStatusSection());
    page.column->addWidget(buildDiscoverSection());
    page.column->addWidget(buildEditorSection());
    page.column->addStretch(1);

    connect(m_model, &MCPPrefsModel::changed, this, &MCPPrefsPane::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        m_shownServerKey.clear();
        refresh();
    });

    // The pane exists only while its entry is shown, so these reach it only then.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(KavoNotification::openMCPAddServer, this,
                       [this](const Notification& notification) { m_model->applyAddServerRequest(notification.userInfo); });
    center.addObserver(KavoNotification::importCursorMCPConfig, this,
                       [this](const Notification&) { m_model->importCursorConfig(); });

    refresh();
    m_model->appear();
}

QWidget* MCPPrefsPane::buildAgentSection()
{
    auto* box = mcpSectionBox(tr("Agent"), this);
    m_enableSwitch = declaredCheckBox(m_model->enablePreference(), MCPPrefsModel::enabledKey(), box,
                                      {.edited = [this](const QJsonValue& on) { m_model->enableSwitchChanged(on.toBool()); }});
    box->layout()->addWidget(m_enableSwitch);
    box->layout()->addWidget(inked(MCPPaneText::label(tr("When off, your connected-tools config stays on disk but the assistant "
                                                         "will not load or call those tools. Discovery and health checks below "
                                                         "still run."),
                                                      MCPPaneText::Style::Caption, box),
                                   MCPPaneText::secondary));
    return box;
}

QWidget* MCPPrefsPane::buildServersHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(8);
    column->addWidget(MCPPaneText::label(tr("Servers"), MCPPaneText::Style::Headline, header));
    column->addWidget(MCPPaneText::label(tr("Connected-tool servers can run arbitrary code as your user. Only add servers you "
                                            "trust. This configuration is as sensitive as your shell profile."),
                                         MCPPaneText::Style::Subheadline, header));
    column->addWidget(inked(MCPPaneText::label(tr("Config file: ~/.kavo/mcp_servers.json"), MCPPaneText::Style::Caption, header),
                            MCPPaneText::secondary));
    return header;
}

QWidget* MCPPrefsPane::buildStatusSection()
{
    auto* box = mcpSectionBox(tr("Status"), this);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    m_statusError = inked(MCPPaneText::label(QString(), MCPPaneText::Style::Body, box), MCPPaneText::orange);
    m_sdkNotice = inked(MCPPaneText::label(tr("MCP Python SDK is not installed in the backend environment, so discovery and "
                                              "tool calls will fail until it is installed."),
                                           MCPPaneText::Style::Caption, box),
                        MCPPaneText::orange);
    m_disabledNotice = inked(MCPPaneText::label(tr("Connected tools are disabled in settings. You can still edit configuration "
                                                   "and it will apply after re-enabling."),
                                                MCPPaneText::Style::Caption, box),
                             MCPPaneText::orange);
    m_invalidNotice = inked(MCPPaneText::label(tr("The config file exists but has invalid JSON on disk."), MCPPaneText::Style::Body, box),
                            MCPPaneText::red);
    for (QLabel* label : {m_statusError, m_sdkNotice, m_disabledNotice, m_invalidNotice})
        column->addWidget(label);

    auto* form = new QFormLayout();
    m_sdkValue = MCPPaneText::label(QString(), MCPPaneText::Style::Body, box);
    m_existsValue = MCPPaneText::label(QString(), MCPPaneText::Style::Body, box);
    m_cachedValue = MCPPaneText::label(QString(), MCPPaneText::Style::Body, box);
    m_healthValue = MCPPaneText::label(QString(), MCPPaneText::Style::Body, box);
    form->addRow(tr("SDK installed"), m_sdkValue);
    form->addRow(tr("Config exists"), m_existsValue);
    form->addRow(tr("Cached tools"), m_cachedValue);
    m_healthLabel = MCPPaneText::label(tr("Health checked"), MCPPaneText::Style::Body, box);
    form->addRow(m_healthLabel, m_healthValue);
    column->addLayout(form);

    m_noServers = inked(MCPPaneText::label(tr("No configured servers."), MCPPaneText::Style::Body, box), MCPPaneText::secondary);
    column->addWidget(m_noServers);
    m_serverRows = new QWidget(box);
    m_serverRowsLayout = new QVBoxLayout(m_serverRows);
    m_serverRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_serverRowsLayout->setSpacing(10);
    column->addWidget(m_serverRows);

    // The buttons wrap to a second line where the window is narrow (large text) rather than
    // widen the pane past it.
    auto* buttons = new FlowLayout(10);
    m_refreshButton = new QPushButton(box);
    m_healthButton = new QPushButton(box);
    auto* folderButton = new QPushButton(tr("Open .kavo Folder"), box);
    buttons->addWidget(m_refreshButton);
    buttons->addWidget(m_healthButton);
    buttons->addWidget(folderButton);
    column->addLayout(buttons);
    connect(m_refreshButton, &QPushButton::clicked, m_model, &MCPPrefsModel::loadStatus);
    connect(m_healthButton, &QPushButton::clicked, m_model, &MCPPrefsModel::checkHealth);
    connect(folderButton, &QPushButton::clicked, this, [] { MCPPrefsModel::openDataFolder(); });
    return box;
}

QWidget* MCPPrefsPane::buildDiscoverSection()
{
    auto* box = mcpSectionBox(tr("Discover Tools"), this);
    box->layout()->addWidget(inked(MCPPaneText::label(tr("Discovery starts each configured stdio server process and also checks "
                                                         "URL-based MCP servers. First runs (for example via npx) can be slow, "
                                                         "and failures will be listed below."),
                                                      MCPPaneText::Style::Caption, box),
                                   MCPPaneText::secondary));
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    m_discoverButton = new QPushButton(box);
    m_discoverSpinner = new InlineSpinner(box);
    row->addWidget(m_discoverButton);
    row->addWidget(m_discoverSpinner);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
    connect(m_discoverButton, &QPushButton::clicked, m_model, &MCPPrefsModel::discoverTools);
    return box;
}

QWidget* MCPPrefsPane::buildEditorSection()
{
    auto* box = mcpSectionBox(tr("Config Editor"), this);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    m_configError = inked(MCPPaneText::label(QString(), MCPPaneText::Style::Body, box), MCPPaneText::orange);
    column->addWidget(m_configError);

    auto* policyRow = new QHBoxLayout();
    QLabel* policyLabel = MCPPaneText::label(tr("Import conflict policy"), MCPPaneText::Style::Body, box);
    policyLabel->setWordWrap(false);
    policyRow->addWidget(policyLabel);
    m_policyPicker = new SegmentedPicker({{QStringLiteral("rename"), tr("Rename")},
                                          {QStringLiteral("skip"), tr("Skip")},
                                          {QStringLiteral("overwrite"), tr("Overwrite")}},
                                         box);
    policyRow->addWidget(m_policyPicker);
    policyRow->addStretch(1);
    column->addLayout(policyRow);
    connect(m_policyPicker, &SegmentedPicker::picked, m_model,
            [this](const QString& value, const QString&) { m_model->setImportConflictPolicy(value); });

    m_editor = new QPlainTextEdit(box);
    m_editor->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), KavoFonts::kBodyPixelSize));
    m_editor->setMinimumHeight(260);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setAccessibleName(tr("MCP config JSON"));
    column->addWidget(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, m_model, [this] { m_model->setConfigText(m_editor->toPlainText()); });

    column->addWidget(inked(MCPPaneText::label(tr("Changes apply from the next chat message."), MCPPaneText::Style::Caption, box),
                            MCPPaneText::secondary));
    column->addWidget(inked(MCPPaneText::label(tr("For stdio servers, commands often come from ~/.kavo/homebrew/bin or "
                                                  "~/.kavo/cli-venvs/<tool>/bin."),
                                               MCPPaneText::Style::Caption2, box),
                            MCPPaneText::secondary));

    // Two rows: the controls do not fit one line of a settings window; each wraps again where the
    // window is narrower still.
    auto* firstRow = new FlowLayout(10);
    auto* secondRow = new FlowLayout(10);
    m_reloadButton = new QPushButton(box);
    m_saveButton = new QPushButton(box);
    m_validateButton = new QPushButton(box);
    m_validateButton->setAccessibleName(tr("Validate draft MCP config"));
    m_copyButton = new QPushButton(tr("Copy Config"), box);
    m_copyButton->setObjectName(QStringLiteral("copyConfig"));
    m_exportButton = new QPushButton(tr("Export Config…"), box);
    m_importFileButton = new QPushButton(tr("Import from File…"), box);
    m_commonLocation = new QToolButton(box);
    m_commonLocation->setText(tr("Import from Common Location…"));
    m_commonLocation->setPopupMode(QToolButton::InstantPopup);
    m_commonLocation->setMenu(new QMenu(m_commonLocation));
    m_presetButton = new QPushButton(box);
    m_addServerButton = new QPushButton(tr("Add Server…"), box);
    for (QWidget* control : std::initializer_list<QWidget*>{m_reloadButton, m_saveButton, m_validateButton, m_copyButton, m_exportButton})
        firstRow->addWidget(control);
    for (QWidget* control : std::initializer_list<QWidget*>{m_importFileButton, m_commonLocation, m_presetButton, m_addServerButton})
        secondRow->addWidget(control);
    column->addLayout(firstRow);
    column->addLayout(secondRow);
    connect(m_reloadButton, &QPushButton::clicked, m_model, &MCPPrefsModel::loadConfig);
    connect(m_saveButton, &QPushButton::clicked, m_model, &MCPPrefsModel::saveConfig);
    connect(m_validateButton, &QPushButton::clicked, m_model, &MCPPrefsModel::validateDraft);
    connect(m_copyButton, &QPushButton::clicked, m_model, &MCPPrefsModel::copyConfig);
    connect(m_exportButton, &QPushButton::clicked, this, &MCPPrefsPane::exportConfig);
    connect(m_importFileButton, &QPushButton::clicked, this, &MCPPrefsPane::importConfigFromFile);
    connect(m_presetButton, &QPushButton::clicked, m_model, &MCPPrefsModel::loadPresets);
    connect(m_addServerButton, &QPushButton::clicked, m_model, &MCPPrefsModel::openAddServerWizard);
    connect(m_commonLocation->menu(), &QMenu::aboutToShow, this, &MCPPrefsPane::refreshCommonLocationMenu);

    m_validateStatus = inked(MCPPaneText::label(QString(), MCPPaneText::Style::Caption, box), MCPPaneText::secondary);
    column->addWidget(m_validateStatus);
    return box;
}

QLabel* MCPPrefsPane::inked(QLabel* label, QColor (*ink)())
{
    m_inkedLabels.append({label, ink});
    return label;
}

void MCPPrefsPane::refreshCommonLocationMenu()
{
    QMenu* menu = m_commonLocation->menu();
    menu->clear();
    const QStringList paths = MCPPrefsModel::knownConfigPaths();
    if (paths.isEmpty())
        menu->addAction(tr("No known paths found"))->setEnabled(false);
    for (const QString& path : paths)
        menu->addAction(path, m_model, [this, path] { m_model->previewImport(path); });
}

void MCPPrefsPane::exportConfig()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Config"), QStringLiteral("mcp_servers.json"),
                                                      tr("JSON (*.json)"));
    if (!path.isEmpty())
        m_model->exportConfig(path);
}

void MCPPrefsPane::importConfigFromFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import from File"), QString(), tr("JSON (*.json)"));
    if (!path.isEmpty())
        m_model->previewImport(path);
}

void MCPPrefsPane::rebuildServerRows()
{
    const MCPPrefsModel::State& state = m_model->state();
    const QString key = mcpServerRowsKey(state.servers);
    if (key == m_shownServerKey)
        return;
    m_shownServerKey = key;
    clearLayoutLater(m_serverRowsLayout);
    for (const MCPServerSummary& server : state.servers) {
        auto* row = new QWidget(m_serverRows);
        row->setObjectName(QStringLiteral("serverRow:") + server.id);
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(4);
        auto* first = new QHBoxLayout();
        auto* dot = new StatusDot(mcpDotColor(server.dot()), 8, row);
        dot->setAccessibleName(server.serverStatusLabel());
        first->addWidget(dot);
        auto* name = MCPPaneText::label(server.id, MCPPaneText::Style::Body, row);
        name->setWordWrap(false);
        first->addWidget(name);
        first->addStretch(1);
        const QColor secondary = MCPPaneText::secondary();
        first->addWidget(MCPPaneText::label(server.transport, MCPPaneText::Style::Caption, row, secondary));
        if (server.toolCount) {
            const QString tools = QString::number(*server.toolCount) + tr(" tools");
            first->addWidget(MCPPaneText::label(tools, MCPPaneText::Style::Caption2, row, secondary));
        }
        if (!server.summary.isEmpty()) {
            auto* summary = MCPPaneText::label(server.summary, MCPPaneText::Style::Caption2, row, secondary);
            summary->setWordWrap(false);
            summary->setMaximumWidth(260);
            first->addWidget(summary);
        }
        rowColumn->addLayout(first);
        if (server.healthError && !server.healthError->isEmpty()) {
            auto* second = new QHBoxLayout();
            second->setSpacing(8);
            auto* error = MCPPaneText::label(*server.healthError, MCPPaneText::Style::Caption2, row, MCPPaneText::orange());
            error->setObjectName(QStringLiteral("healthError"));
            error->setMaximumHeight(error->fontMetrics().lineSpacing() * 2 + 2);
            second->addWidget(error, 1);
            auto* copy = new QPushButton(tr("Copy error"), row);
            copy->setFlat(true);
            copy->setFont(KavoFonts::caption2(copy->font()));
            copy->setAccessibleName(tr("Copy health error for ") + server.id);
            const QString text = *server.healthError;
            connect(copy, &QPushButton::clicked, copy, [text] { MCPPrefsModel::copyHealthError(text); });
            second->addWidget(copy);
            rowColumn->addLayout(second);
        }
        m_serverRowsLayout->addWidget(row);
    }
}

void MCPPrefsPane::refresh()
{
    const MCPPrefsModel::State& state = m_model->state();
    const bool busy = state.isBusy();
    for (QWidget* control : std::initializer_list<QWidget*>{m_enableSwitch, m_refreshButton, m_healthButton, m_discoverButton,
                                                            m_reloadButton, m_validateButton, m_copyButton, m_exportButton,
                                                            m_importFileButton, m_presetButton, m_addServerButton})
        control->setEnabled(!busy);
    // In the theme's inks of now.
    for (const auto& [label, ink] : std::as_const(m_inkedLabels))
        MCPPaneText::setColor(label, ink());

    m_statusError->setText(state.statusError.value_or(QString()));
    m_statusError->setVisible(state.statusError.has_value());
    m_sdkNotice->setVisible(!state.sdkInstalled);
    m_disabledNotice->setVisible(!state.mcpEnabled);
    m_invalidNotice->setVisible(!state.configValid);
    m_sdkValue->setText(state.sdkInstalled ? tr("Yes") : tr("No"));
    m_existsValue->setText(state.configExists ? tr("Yes") : tr("No"));
    m_cachedValue->setText(QString::number(state.cachedToolCount));
    if (state.lastHealthCheckedAt)
        m_healthValue->setText(MCPPrefsModel::healthTime(*state.lastHealthCheckedAt));
    m_healthValue->setVisible(state.lastHealthCheckedAt.has_value());
    m_healthLabel->setVisible(state.lastHealthCheckedAt.has_value());
    m_noServers->setVisible(state.servers.isEmpty());
    m_serverRows->setVisible(!state.servers.isEmpty());
    rebuildServerRows();
    m_refreshButton->setText(state.isLoadingStatus ? tr("Refreshing…") : tr("Refresh Status"));
    m_healthButton->setText(state.isCheckingHealth ? tr("Checking…") : tr("Check Server Health"));

    m_discoverButton->setText(state.isDiscovering ? tr("Discovering…") : tr("Discover Now"));
    m_discoverSpinner->setVisible(state.isDiscovering);

    m_configError->setText(state.configError.value_or(QString()));
    m_configError->setVisible(state.configError.has_value());
    m_policyPicker->setValue(state.importConflictPolicy);
    if (m_editor->toPlainText() != state.configText) {
        const QSignalBlocker blocker(m_editor);
        m_editor->setPlainText(state.configText);
    }
    m_reloadButton->setText(state.isLoadingConfig ? tr("Reloading…") : tr("Reload Config"));
    m_saveButton->setText(state.isSavingConfig ? tr("Saving…") : tr("Save Config"));
    m_validateButton->setText(state.isPreflighting ? tr("Validating…") : tr("Validate Draft"));
    m_presetButton->setText(state.isLoadingPresets ? tr("Loading Presets…") : tr("Add from Preset…"));
    m_saveButton->setEnabled(!busy && state.isConfigChanged());
    m_commonLocation->setEnabled(!busy && !MCPPrefsModel::knownConfigPaths().isEmpty());
    m_validateStatus->setText(state.validateDraftStatus);
    m_validateStatus->setVisible(!state.validateDraftStatus.isEmpty());

    syncSheets();
}

void MCPPrefsPane::syncSheets()
{
    const MCPPrefsModel::State& state = m_model->state();
    const auto sync = [this](auto& sheet, bool shown, auto make) {
        if (shown && !sheet) {
            sheet = make();
            sheet->open();
        } else if (!shown && sheet) {
            sheet->hide();
            sheet->deleteLater();
            sheet = nullptr;
        }
    };
    sync(m_importSheet, state.showImportPreview, [this] { return new MCPImportPreviewSheet(m_model, this); });
    sync(m_presetSheet, state.showPresetSheet, [this] { return new MCPPresetSheet(m_model, this); });
    sync(m_wizard, state.showWizard, [this] { return new MCPAddServerWizard(m_model, this); });
    sync(m_discoverSheet, state.showDiscoverSheet, [this] { return new MCPDiscoverSheet(m_model, this); });
}
