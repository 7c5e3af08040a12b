#include "settings/LLMsPrefsPane.h"

#include "app/AppState.h"
#include "app/DeclaredPreferenceControls.h"
#include "app/BackendEndpointCalls.h"
#include "app/ModalDialogs.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesPane.h"
#include "app/PreferencesViewModel.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/LayoutClearing.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/LLMsAdaptersGroup.h"
#include "settings/LLMsEnginePanels.h"
#include "settings/LLMsMemoryTab.h"
#include "settings/LLMsPaneWidgets.h"
#include "settings/LLMsParametersTab.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/PreferenceHelpButton.h"
#include "settings/SegmentedPicker.h"
#include "settings/ToolAdapterTrainSheet.h"
#include "setup/MlxReply.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>


namespace {

const QList<LLMPrefsPrimaryTab> kLLMsTabs{LLMPrefsPrimaryTab::engines, LLMPrefsPrimaryTab::parameters,
                                          LLMPrefsPrimaryTab::memoryRecall};

// A status dot at the start of `row`.
QLabel* llmsStatusDot(QHBoxLayout* row, QWidget* parent)
{
    auto* dot = new QLabel(parent);
    dot->setFixedSize(8, 8);
    row->addWidget(dot);
    return dot;
}

void paintLLMsDot(QLabel* dot, const QColor& color)
{
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(color.name(QColor::HexArgb)));
}

// Buttons in rows of adaptive columns at least 200 points wide, as the boxes lay out actions.
QWidget* llmsActionGrid(const QList<QWidget*>& items, QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(10);
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setParent(grid);
        items[i]->setMinimumWidth(200);
        layout->addWidget(items[i], i / 2, i % 2, Qt::AlignLeft);
    }
    layout->setColumnStretch(2, 1);
    return grid;
}

} // namespace

LLMsPrefsPane::LLMsPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::LLMs, parent), m_viewModel(viewModel)
{
    m_model = new LLMsPrefsPaneModel(viewModel, environment.appState, this);
    // The status strip and the tab picker stand between the title and the scrolling tab.
    const PreferencesPageFrame page =
        makePreferencesPageFrame(this, {.spacing = -1, .margins = QMargins()});
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->setSpacing(12);
    layout->insertWidget(1, buildStatusStrip());

    QList<QPair<QString, QString>> tabs;
    for (LLMPrefsPrimaryTab tab : kLLMsTabs)
        tabs.append({llmPrefsTabRawValue(tab), llmPrefsTabLabel(tab)});
    m_tabPicker = new SegmentedPicker(tabs, this);
    m_tabPicker->setObjectName(QStringLiteral("LLMsTabPicker"));
    m_tabPicker->setAccessibleName(tr("LLM preference sections"));
    m_tabPicker->setAccessibleDescription(tr("Chooses Engines, Parameters, or Memory preference groups"));
    m_tabPicker->showAsPageTabs();
    m_tabPicker->setValue(llmPrefsTabRawValue(m_model->llmPrefsTab));
    layout->insertWidget(2, m_tabPicker, 0, Qt::AlignHCenter);
    connect(m_tabPicker, &SegmentedPicker::picked, this, [this](const QString& value) {
        for (int i = 0; i < kLLMsTabs.size(); ++i) {
            if (llmPrefsTabRawValue(kLLMsTabs[i]) == value)
                showTab(i);
        }
    });

    m_tabHost = page.column;
    m_tabHost->addStretch(1);

    connect(m_model, &LLMsPrefsPaneModel::changed, this, &LLMsPrefsPane::refresh);
    connect(m_model, &LLMsPrefsPaneModel::alertRequested, this, &LLMsPrefsPane::presentAlert);
    connect(m_model, &LLMsPrefsPaneModel::trainSheetRequested, this, &LLMsPrefsPane::presentTrainSheet);
    if (m_viewModel) {
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this,
                &LLMsPrefsPane::updateEnginesRefreshBinding);
        connect(m_viewModel, &PreferencesViewModel::backendChanged, this, &LLMsPrefsPane::updateEnginesRefreshBinding);
        if (BackendEndpoint* endpoint = m_viewModel->backend())
            observeEndpointConnection(endpoint, this, [this] { updateEnginesRefreshBinding(); });
    }
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    showTab(0);
}

LLMsPrefsPane::~LLMsPrefsPane()
{
    m_model->stopEnginesRefresh();
    // A field that loses the focus as the pane goes saves through the model: the pane is no
    // longer there to show it.
    disconnect(m_model, nullptr, this, nullptr);
}

QWidget* LLMsPrefsPane::buildStatusStrip()
{
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("llmsStatusStrip"));
    m_strip->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(m_strip);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_stripSpinner = new InlineSpinner(m_strip);
    row->addWidget(m_stripSpinner);
    m_stripText = llmsPaneCaption(QString(), m_strip, LLMsInk::secondary);
    row->addWidget(m_stripText, 1);
    column->addLayout(row);
    m_stripBar = new QProgressBar(m_strip);
    m_stripBar->setRange(0, 1000);
    m_stripBar->setTextVisible(false);
    column->addWidget(m_stripBar);
    m_strip->hide();
    return m_strip;
}

void LLMsPrefsPane::showTab(int tabIndex)
{
    m_model->stopEnginesRefresh();
    m_model->llmPrefsTab = kLLMsTabs.value(tabIndex, LLMPrefsPrimaryTab::engines);
    m_tabPicker->setValue(llmPrefsTabRawValue(m_model->llmPrefsTab));
    m_local = LocalPanel{};
    m_serveButtons.clear();
    m_enginePicker = nullptr;
    m_exoPanel = nullptr;
    m_externalPanel = nullptr;
    m_parametersTab = nullptr;
    m_memoryTab = nullptr;
    if (m_trainSheet) {
        // The sheet belongs to the local engine panel, which goes with the tab.
        m_model->closeToolAdapterTrainSheet();
        delete m_trainSheet.data();
    }
    delete m_tabContent;
    switch (m_model->llmPrefsTab) {
    case LLMPrefsPrimaryTab::engines: m_tabContent = buildEnginesTab(); break;
    case LLMPrefsPrimaryTab::parameters: m_tabContent = m_parametersTab = new LLMsParametersTab(m_model); break;
    case LLMPrefsPrimaryTab::memoryRecall: m_tabContent = m_memoryTab = new LLMsMemoryTab(m_model); break;
    }
    m_tabHost->insertWidget(0, m_tabContent);
    applyTheme();
    refresh();
    updateEnginesRefreshBinding();
}

QWidget* LLMsPrefsPane::buildEnginesTab()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = llmsColumn(page, 12);
    QList<QPair<QString, QString>> engines;
    for (InferenceEngineChoice choice : kInferenceEngineChoices)
        engines.append({inferenceEngineRawValue(choice), inferenceEngineLabel(choice)});
    QGroupBox* engineSection = llmsPaneSection(tr("Engine"), page);
    m_enginePicker = new SegmentedPicker(engines, engineSection);
    m_enginePicker->setAccessibleName(tr("Chat engine"));
    llmsSectionLayout(engineSection)->addWidget(m_enginePicker, 0, Qt::AlignLeft);
    layout->addWidget(engineSection);
    // Choosing an engine here only changes the panel shown.
    connect(m_enginePicker, &SegmentedPicker::picked, this, [this](const QString& value) {
        if (const std::optional<InferenceEngineChoice> choice = inferenceEngineFromRawValue(value)) {
            m_model->engineChoice.enginePanelSelection = *choice;
            // The training sheet belongs to the local engine panel.
            if (*choice != InferenceEngineChoice::mlx)
                m_model->closeToolAdapterTrainSheet();
            refresh();
            updateEnginesRefreshBinding();
        }
    });
    layout->addWidget(buildLocalPanel());
    m_exoPanel = new LLMsExoPanel(m_model, page);
    layout->addWidget(m_exoPanel);
    m_externalPanel = new LLMsExternalAPIPanel(m_model, page);
    layout->addWidget(m_externalPanel);
    return page;
}

QWidget* LLMsPrefsPane::buildLocalPanel()
{
    LocalPanel& p = m_local;
    p.root = new QWidget;
    QVBoxLayout* layout = llmsColumn(p.root, 12);

    auto* header = new QHBoxLayout;
    header->addWidget(llmsHeading(tr("Local (mlx-serve)"), p.root), 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(new PreferenceHelpButton(
        tr("About mlx-serve"),
        tr("On-device chat on this computer via the mlx-serve engine."), p.root));
    layout->addLayout(header);

    DeclaredPreferences& preferences = m_model->preferences();
    p.toggle = declaredCheckBox(&preferences, preferences.nameOf(m_model->localServer.mlxEnabled), p.root);
    layout->addWidget(p.toggle);

    // mlx-serve
    QGroupBox* serveBox = llmsFramedBox(QStringLiteral("mlx-serve"), p.root, 10);
    QVBoxLayout* serve = llmsSectionLayout(serveBox);
    auto* statusRow = new QHBoxLayout;
    p.serveDot = llmsStatusDot(statusRow, serveBox);
    p.serveStatus = new QLabel(serveBox);
    p.serveStatus->setTextFormat(Qt::PlainText);
    statusRow->addWidget(p.serveStatus);
    statusRow->addStretch(1);
    p.serveSpinner = llmsSpinner(serveBox);
    statusRow->addWidget(p.serveSpinner);
    serve->addLayout(statusRow);
    p.serveError = llmsPaneCaption(QString(), serveBox, LLMsInk::warning);
    serve->addWidget(p.serveError);
    p.serveActions = new QWidget(serveBox);
    llmsColumn(p.serveActions);
    serve->addWidget(p.serveActions);
    p.stack = llmsPaneCaption(QString(), serveBox, LLMsInk::secondary);
    p.stack->setFont(KavoFonts::caption(KavoFonts::monospaced()));
    serve->addWidget(p.stack);
    layout->addWidget(serveBox);

    // MLX Server
    p.serverBox = llmsFramedBox(tr("MLX Server"), p.root);
    QVBoxLayout* server = llmsSectionLayout(p.serverBox);
    auto* runningRow = new QHBoxLayout;
    p.runningDot = llmsStatusDot(runningRow, p.serverBox);
    p.running = new QLabel(p.serverBox);
    runningRow->addWidget(p.running);
    runningRow->addStretch(1);
    server->addLayout(runningRow);
    p.portConflict = llmsPaneCaption(QString(), p.serverBox, LLMsInk::warning);
    server->addWidget(p.portConflict);
    p.start = new QPushButton(tr("Start"));
    p.stop = new QPushButton(tr("Stop"));
    connect(p.start, &QPushButton::clicked, m_model, &LLMsPrefsPaneModel::startMLXServerInTask);
    llmsRunOnClick(p.stop, m_model, &LLMsPrefsPaneModel::stopMLXServer);
    server->addWidget(llmsActionGrid({p.start, p.stop}, p.serverBox));
    p.probeHelp = llmsPaneCaption(QString(), p.serverBox, LLMsInk::secondary);
    server->addWidget(p.probeHelp);
    p.probe = new QPushButton(tr("Probe native tool calls"));
    connect(p.probe, &QPushButton::clicked, m_model, &LLMsPrefsPaneModel::probeMLXToolCallsInTask);
    p.probeSpinner = llmsSpinner(nullptr);
    server->addWidget(llmsActionGrid({p.probe, p.probeSpinner}, p.serverBox));
    p.toolStatus = llmsPaneCaption(QString(), p.serverBox);
    server->addWidget(p.toolStatus);
    layout->addWidget(p.serverBox);

    // MLX Model
    p.modelBox = llmsFramedBox(tr("MLX Model"), p.root);
    QVBoxLayout* modelColumn = llmsSectionLayout(p.modelBox);
    p.modelMessage = llmsPaneCaption(QString(), p.modelBox);
    modelColumn->addWidget(p.modelMessage);
    auto* pickerRow = new QHBoxLayout;
    p.modelPickerLabel = new QLabel(tr("Active Model"), p.modelBox);
    pickerRow->addWidget(p.modelPickerLabel);
    p.modelPicker = new QComboBox(p.modelBox);
    p.modelPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerRow->addWidget(p.modelPicker, 1);
    modelColumn->addLayout(pickerRow);
    connect(p.modelPicker, &QComboBox::activated, this, [this](int index) {
        m_model->chooseMLXModel(m_local.modelPicker->itemData(index).toString());
    });
    p.modelHint = llmsPaneCaption(
        tr("No local MLX scan results yet; the menu keeps your saved selection until Refresh Models finds files."),
        p.modelBox, LLMsInk::secondary);
    modelColumn->addWidget(p.modelHint);
    p.switchingRow = new QWidget(p.modelBox);
    QHBoxLayout* switching = llmsRow(p.switchingRow, 6);
    switching->addWidget(llmsSpinner(p.switchingRow, 12));
    switching->addWidget(llmsPaneCaption(tr("Switching model…"), p.switchingRow, LLMsInk::secondary), 1);
    modelColumn->addWidget(p.switchingRow);
    auto* refreshModels = new QPushButton(tr("Refresh Models"), p.modelBox);
    llmsRunOnClick(refreshModels, m_model, &LLMsPrefsPaneModel::refreshMLXModels);
    modelColumn->addWidget(refreshModels, 0, Qt::AlignLeft);
    layout->addWidget(p.modelBox);

    // Download MLX Models
    p.downloadBox = llmsFramedBox(tr("Download MLX Models"), p.root);
    QVBoxLayout* download = llmsSectionLayout(p.downloadBox);
    p.recommendedLoading = llmsPaneCaption(tr("Loading…"), p.downloadBox, LLMsInk::secondary);
    download->addWidget(p.recommendedLoading);
    p.recommended = new QListWidget(p.downloadBox);
    p.recommended->setMinimumHeight(120);
    p.recommended->setMaximumHeight(200);
    p.recommended->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(p.recommended, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_model->selectRecommendedIndex(m_local.recommended->row(item)); });
    download->addWidget(p.recommended);
    p.downloadSelected = new QPushButton(tr("Download selected"));
    connect(p.downloadSelected, &QPushButton::clicked, m_model,
            &LLMsPrefsPaneModel::downloadSelectedRecommendedModelInTask);
    download->addWidget(llmsActionGrid({p.downloadSelected}, p.downloadBox));

    p.progressRow = new QWidget(p.downloadBox);
    QHBoxLayout* progress = llmsRow(p.progressRow, 8);
    progress->addWidget(llmsSpinner(p.progressRow));
    QVBoxLayout* progressColumn = llmsColumn(nullptr, 4);
    p.progressText = llmsPaneCaption(QString(), p.progressRow, LLMsInk::secondary);
    progressColumn->addWidget(p.progressText);
    p.progressBar = new QProgressBar(p.progressRow);
    p.progressBar->setRange(0, 1000);
    p.progressBar->setTextVisible(false);
    p.progressBar->setMaximumWidth(280);
    progressColumn->addWidget(p.progressBar);
    p.progressBytes = llmsSmallNote(p.progressRow);
    progressColumn->addWidget(p.progressBytes);
    progress->addLayout(progressColumn, 1);
    p.progressStop = new QPushButton(tr("Stop"), p.progressRow);
    llmsRunOnClick(p.progressStop, m_model, &LLMsPrefsPaneModel::cancelMLXDownload);
    progress->addWidget(p.progressStop);
    download->addWidget(p.progressRow);

    auto* divider = new QFrame(p.downloadBox);
    divider->setFrameShape(QFrame::HLine);
    download->addWidget(divider);
    download->addWidget(llmsHeading(tr("Install from Hugging Face"), p.downloadBox));
    download->addWidget(llmsPaneCaption(tr("Paste a huggingface.co model link or a repository id like org/name. Kavo "
                                           "checks compatibility with this computer before downloading."),
                                        p.downloadBox, LLMsInk::secondary));
    p.hfField = new QLineEdit(p.downloadBox);
    p.hfField->setPlaceholderText(tr("Hugging Face model link or org/name"));
    connect(p.hfField, &QLineEdit::textEdited, m_model, &LLMsPrefsPaneModel::setCustomHfInput);
    download->addWidget(p.hfField);
    p.checkCompatibility = new QPushButton(tr("Check compatibility"));
    llmsRunOnClick(p.checkCompatibility, m_model, &LLMsPrefsPaneModel::checkCustomHFCompatibility);
    p.hfDownload = new QPushButton(tr("Download"));
    p.hfDownload->setDefault(true);
    connect(p.hfDownload, &QPushButton::clicked, this, [this] {
        const bool warnings = m_model->models.customHfPreflight
            && LLMsModelsState::preflightHasWarnings(*m_model->models.customHfPreflight);
        m_model->downloadCustomHFModelInTask(warnings);
    });
    download->addWidget(llmsActionGrid({p.checkCompatibility, p.hfDownload}, p.downloadBox));
    p.preflightResult = llmsPaneCaption(QString(), p.downloadBox);
    download->addWidget(p.preflightResult);
    p.preflightSize = llmsSmallNote(p.downloadBox);
    download->addWidget(p.preflightSize);
    p.preflightWarnings = llmsSmallNote(p.downloadBox, LLMsInk::byCaller);
    p.preflightWarnings->setTextFormat(Qt::PlainText);
    p.preflightWarnings->setWordWrap(true);
    download->addWidget(p.preflightWarnings);
    layout->addWidget(p.downloadBox);

    p.adapters = new LLMsAdaptersGroup(m_model, p.root);
    layout->addWidget(p.adapters);
    return p.root;
}

QPushButton* LLMsPrefsPane::actionButton(const QString& text) const
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void LLMsPrefsPane::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    const std::optional<QString> text = m_model->toolbarStatusText();
    const bool busy = m_model->isToolbarBusy();
    const std::optional<double> fraction = m_model->toolbarProgressFraction();
    m_strip->setVisible(busy || text);
    m_stripSpinner->setVisible(busy && !fraction);
    m_stripText->setText(text.value_or(QString()));
    m_stripText->setVisible(text.has_value());
    m_stripBar->setVisible(fraction.has_value());
    m_stripBar->setValue(int(fraction.value_or(0) * 1000));
    if (m_enginePicker)
        m_enginePicker->setValue(inferenceEngineRawValue(m_model->engineChoice.enginePanelSelection));
    if (m_local.root) {
        m_local.root->setVisible(m_model->engineChoice.enginePanelSelection == InferenceEngineChoice::mlx);
        refreshLocalPanel();
    }
    if (m_exoPanel)
        m_exoPanel->setVisible(m_model->engineChoice.enginePanelSelection == InferenceEngineChoice::exo);
    if (m_externalPanel)
        m_externalPanel->setVisible(m_model->engineChoice.enginePanelSelection == InferenceEngineChoice::external);
    m_refreshing = false;
}

void LLMsPrefsPane::refreshLocalPanel()
{
    LocalPanel& p = m_local;
    const KavoTheme theme = ThemeLookup::currentTheme();
    LLMsPrefsPaneModel& m = *m_model;
    llmsShowChecked(p.toggle, m.localServer.mlxEnabled);
    p.toggle->setEnabled(!m.engineChoice.useExternalBackend && !m.engineChoice.exoEnabled);
    paintLLMsDot(p.serveDot, m.localServer.mlxVenvInstalled ? theme.status.ok : withAlpha(theme.ink.secondary, 0.45));
    p.serveStatus->setText(m.mlxServeStatusText());
    p.serveSpinner->setVisible(m.localServer.mlxBusy);
    llmsShowText(p.serveError, m.localServer.mlxStatusFetchError);
    refreshServeActions();
    QStringList stack;
    for (const MLXStackPackage& package : std::as_const(m.localServer.mlxStackPackages))
        stack << package.package + QStringLiteral("  ")
                + (package.installed.isEmpty() ? tr("not installed") : package.installed);
    p.stack->setText(stack.join(u'\n'));
    p.stack->setVisible(m.localServer.mlxVenvInstalled && !stack.isEmpty());

    p.serverBox->setVisible(m.localServer.mlxVenvInstalled);
    p.modelBox->setVisible(m.localServer.mlxVenvInstalled);
    p.downloadBox->setVisible(m.localServer.mlxVenvInstalled);
    p.adapters->setVisible(m.localServer.mlxVenvInstalled);
    paintLLMsDot(p.runningDot, m.localServer.mlxServerRunning ? theme.status.ok : theme.status.warn);
    p.running->setText(m.localServer.mlxServerRunning ? tr("Running") : tr("Stopped"));
    const bool conflict = m.localServer.mlxPortConflict && !m.localServer.mlxServerRunning;
    p.portConflict->setVisible(conflict);
    p.portConflict->setText(
        m.localServer.mlxPortConflictProcess.isEmpty()
            ? tr("Another app is using the local model port. Quit it, or Kavo's server can't start.")
            : tr("Another app is using the local model port (%1). Quit it, or Kavo's server can't start.")
                  .arg(m.localServer.mlxPortConflictProcess));
    p.start->setEnabled(!m.localServer.mlxBusy && !m.models.mlxSelectedModel.isEmpty());
    QString local = m.mlxLocalBaseURL();
    local.chop(3);
    p.probeHelp->setText(
        tr("Streams a test completion through mlx-serve on %1. If this fails with xml_only, the server is emitting tool "
           "markup in text instead of delta.tool_calls — the parser is auto-inferred from the model's chat template, so "
           "try a different model (restart after changes).")
            .arg(local));
    p.stop->setEnabled(!m.localServer.mlxBusy);
    p.probe->setEnabled(!m.localServer.mlxBusy && !m.localServer.mlxToolProbeBusy && m.localServer.mlxServerRunning);
    p.probeSpinner->setVisible(m.localServer.mlxToolProbeBusy);
    llmsShowText(p.toolStatus, m.localServer.mlxToolStatusText);
    setTextColor(p.toolStatus, m.localServer.mlxToolStatusWarning ? theme.status.warn : theme.ink.secondary);

    refreshModelPicker();
    p.switchingRow->setVisible(m.models.mlxModelSwitchInProgress);
    refreshRecommended();
    p.progressRow->setVisible(m.models.mlxIsDownloading);
    p.progressText->setText(m.models.mlxDownloadProgress);
    p.progressBar->setVisible(m.models.mlxDownloadBarFraction > 0);
    p.progressBar->setValue(int(m.models.mlxDownloadBarFraction * 1000));
    llmsShowText(p.progressBytes, m.models.mlxDownloadBytesLabel);
    p.progressStop->setEnabled(!m.models.mlxDownloadJobId.isEmpty());
    refreshPreflight();
}

void LLMsPrefsPane::refreshServeActions()
{
    LLMsPrefsPaneModel& m = *m_model;
    QStringList wanted;
    if (!m.localServer.mlxStatusKnown)
        wanted = {tr("Retry")};
    else if (m.localServer.mlxVenvInstalled)
        wanted = {tr("Reinstall mlx-serve"), tr("Remove mlx-serve")};
    else
        wanted = {tr("Install mlx-serve")};
    QStringList shown;
    for (QPushButton* button : std::as_const(m_serveButtons))
        shown << button->text();
    if (shown != wanted) {
        // The old grid goes with its buttons.
        clearLayoutLater(m_local.serveActions->layout());
        m_serveButtons.clear();
        QList<QWidget*> buttons;
        for (const QString& text : wanted) {
            auto* button = new QPushButton(text);
            if (text == tr("Retry"))
                llmsRunOnClick(button, m_model, &LLMsPrefsPaneModel::refreshMLXStatus);
            else if (text == tr("Reinstall mlx-serve"))
                connect(button, &QPushButton::clicked, this, &LLMsPrefsPane::presentReinstallConfirm);
            else if (text == tr("Remove mlx-serve"))
                llmsRunOnClick(button, m_model, &LLMsPrefsPaneModel::removeMLXServe);
            else
                llmsRunOnClick(button, m_model, &LLMsPrefsPaneModel::installMLXServe);
            m_serveButtons.append(button);
            buttons.append(button);
        }
        m_local.serveActions->layout()->addWidget(llmsActionGrid(buttons, m_local.serveActions));
    }
    for (QPushButton* button : std::as_const(m_serveButtons))
        button->setEnabled(!m.localServer.mlxBusy);
}

void LLMsPrefsPane::refreshModelPicker()
{
    LocalPanel& p = m_local;
    LLMsPrefsPaneModel& m = *m_model;
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool failed = m.models.mlxModelsLoadFailed && m.models.mlxModels.isEmpty();
    const bool picker = !failed && (!m.models.mlxModels.isEmpty() || !m.models.mlxSelectedModel.isEmpty());
    if (failed) {
        p.modelMessage->setText(tr("Couldn't load your installed models. The local engine may still be starting — try "
                                   "Refresh Models."));
        setTextColor(p.modelMessage, theme.status.warn);
    } else if (!picker) {
        p.modelMessage->setText(
            tr("No MLX models found locally. Download one below or use LM Studio to download MLX models."));
        setTextColor(p.modelMessage, theme.ink.secondary);
    }
    p.modelMessage->setVisible(!picker);
    p.modelPickerLabel->setVisible(picker);
    p.modelPicker->setVisible(picker);
    p.modelHint->setVisible(picker && m.models.mlxModels.isEmpty());
    const QSignalBlocker blocker(p.modelPicker);
    p.modelPicker->clear();
    p.modelPicker->addItem(tr("(none)"), QString());
    bool found = false;
    for (const MLXLocalModel& model : std::as_const(m.models.mlxModels)) {
        p.modelPicker->addItem(model.display, model.path);
        found = found || model.path == m.models.mlxSelectedModel;
    }
    if (!m.models.mlxSelectedModel.isEmpty() && !found)
        p.modelPicker->addItem(tr("Saved model not found locally"), m.models.mlxSelectedModel);
    p.modelPicker->setCurrentIndex(std::max(0, p.modelPicker->findData(m.models.mlxSelectedModel)));
}

void LLMsPrefsPane::refreshRecommended()
{
    LocalPanel& p = m_local;
    LLMsPrefsPaneModel& m = *m_model;
    p.recommendedLoading->setVisible(m.models.mlxRecommended.isEmpty());
    p.recommended->setVisible(!m.models.mlxRecommended.isEmpty());
    if (p.recommended->count() != m.models.mlxRecommended.size()) {
        p.recommended->clear();
        for (const MLXRecommendedModel& entry : std::as_const(m.models.mlxRecommended)) {
            QStringList badges;
            if (entry.caps.contains(QStringLiteral("tools")))
                badges << tr("Tools");
            if (entry.caps.contains(QStringLiteral("vision")))
                badges << tr("Vision");
            QString first = entry.display;
            if (!badges.isEmpty())
                first += QStringLiteral("   [") + badges.join(QStringLiteral("] [")) + u']';
            p.recommended->addItem(first + u'\n' + entry.size + tr(" storage; ") + entry.ram + tr(" RAM"));
        }
    }
    const int index = m.models.mlxSelectedRecommendedIndex;
    const bool valid = index >= 0 && index < m.models.mlxRecommended.size();
    const QSignalBlocker blocker(p.recommended);
    p.recommended->setCurrentRow(valid ? index : -1);
    p.downloadSelected->setEnabled(!m.models.mlxIsDownloading && valid);
}

void LLMsPrefsPane::refreshPreflight()
{
    LocalPanel& p = m_local;
    LLMsPrefsPaneModel& m = *m_model;
    const KavoTheme theme = ThemeLookup::currentTheme();
    if (p.hfField->text() != m.models.customHfInput)
        p.hfField->setText(m.models.customHfInput);
    p.checkCompatibility->setEnabled(!m.models.customHfPreflightBusy && !m.models.mlxIsDownloading
                                     && !m.models.customHfInput.trimmed().isEmpty());
    const std::optional<QJsonObject> result = m.models.customHfPreflight;
    const MlxReply reader = MlxReply::fromObject(result.value_or(QJsonObject()));
    const bool offersDownload =
        result && LLMsModelsState::preflightPasses(*result) && !reader.isTrue(QStringLiteral("already_installed"));
    p.hfDownload->setVisible(offersDownload);
    p.hfDownload->setEnabled(!m.models.mlxIsDownloading);
    p.hfDownload->setText(result && LLMsModelsState::preflightHasWarnings(*result) ? tr("Download anyway")
                                                                                   : tr("Download"));
    p.preflightSize->hide();
    p.preflightWarnings->hide();
    p.preflightResult->setVisible(m.models.customHfPreflightBusy || result);
    const auto showResult = [&p](const QString& text, const QColor& color) {
        p.preflightResult->setText(text);
        setTextColor(p.preflightResult, color);
    };
    if (m.models.customHfPreflightBusy) {
        showResult(tr("Checking compatibility…"), theme.ink.secondary);
        return;
    }
    if (!result)
        return;
    const QStringList blockers = reader.strings(QStringLiteral("blockers")).value_or(QStringList());
    if (reader.isTrue(QStringLiteral("already_installed"))) {
        showResult(tr("Already on this computer."), theme.status.ok);
    } else if (!blockers.isEmpty()) {
        showResult(blockers.join(u'\n'), theme.status.warn);
    } else if (reader.isTrue(QStringLiteral("ok"))) {
        showResult(tr("Compatible — ready to download."), theme.status.ok);
        const std::optional<double> size = reader.number(QStringLiteral("estimated_gb"));
        if (size && *size > 0) {
            p.preflightSize->setText(tr("Estimated size: ~%1 GB").arg(llmsFixedDecimals(*size, 1).replace(u',', u'.')));
            p.preflightSize->show();
        }
        const QStringList warnings = reader.strings(QStringLiteral("warnings")).value_or(QStringList());
        if (!warnings.isEmpty()) {
            p.preflightWarnings->setText(warnings.join(u'\n'));
            setTextColor(p.preflightWarnings, theme.status.warn);
            p.preflightWarnings->show();
        }
    } else {
        showResult(reader.string(QStringLiteral("message")).value_or(tr("Compatibility check failed.")),
                   theme.status.warn);
    }
}

void LLMsPrefsPane::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_strip->setStyleSheet(QStringLiteral("#llmsStatusStrip { background: %1; border-radius: 8px; }")
                               .arg(withAlpha(theme.ink.secondary, 0.08).name(QColor::HexArgb)));
    refresh();
}

void LLMsPrefsPane::presentAlert()
{
    const PaneAlert& alert = m_model->alert;
    // One alert: a newer message replaces what the open box shows.
    if (QMessageBox* open = m_alertBox.box(); open && alert.shown) {
        open->setWindowTitle(alert.title);
        setPlainMessageBoxTexts(open, alert.title, alert.text);
        return;
    }
    m_alertBox.present(alert, this, [this](const QString&) { m_model->dismissAlert(); });
}

ToolAdapterTrainSheet* LLMsPrefsPane::trainSheet() const
{
    return m_trainSheet.data();
}

void LLMsPrefsPane::presentTrainSheet()
{
    // The sheet belongs to the local engine panel: it is presented only while that panel is shown.
    if (!m_model->adapters.showToolAdapterTrainSheet || !m_local.root)
        return;
    if (!m_trainSheet) {
        m_trainSheet = new ToolAdapterTrainSheet(m_model, this);
        m_trainSheet->setWindowModality(Qt::WindowModal);
    }
    m_trainSheet->refresh();
    m_trainSheet->open();
}

void LLMsPrefsPane::presentReinstallConfirm()
{
    m_model->askToReinstallMLXServe();
    m_reinstallBox.present(m_model->localServer.reinstallConfirm, this,
                           [this](const QString& answer) { m_model->answerReinstallMLXServe(answer); });
}

void LLMsPrefsPane::updateEnginesRefreshBinding()
{
    const bool localShown = isVisible() && m_local.root && m_model->llmPrefsTab == LLMPrefsPrimaryTab::engines
        && m_model->engineChoice.enginePanelSelection == InferenceEngineChoice::mlx;
    if (!localShown) {
        m_model->stopEnginesRefresh();
        m_enginesIdentity.clear();
        return;
    }
    const QString identity = m_model->enginesRefreshIdentity();
    if (identity == m_enginesIdentity && m_model->isEnginesRefreshRunning())
        return;
    if (identity == m_enginesIdentity && !m_enginesIdentity.isEmpty())
        return;
    m_enginesIdentity = identity;
    m_model->startEnginesRefresh();
}

void LLMsPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_viewModel && !m_viewModel->isLoading())
        m_model->loadFromPreferences();
    updateEnginesRefreshBinding();
    // An alert raised while the pane was hidden shows now.
    presentAlert();
}

void LLMsPrefsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_enginesIdentity.clear();
    m_model->paneDisappeared();
}
