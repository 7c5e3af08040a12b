#include "settings/AdvancedPrefsPane.h"

#include "app/BackendEndpointCalls.h"
#include "app/ModalDialogs.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesPane.h"
#include "app/PreferencesViewModel.h"
#include "app/PythonBackend.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/BusyButtonFocus.h"
#include "design/KavoFonts.h"
#include "design/LayoutClearing.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/HotkeyManager.h"
#include "platform/Notifications.h"
#include "settings/AdvancedPrefsModel.h"
#include "settings/AdvancedPrefsWidgets.h"
#include "settings/PendingSkillsView.h"
#include "settings/SegmentedPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AdvancedPrefsWidgets;

namespace {

void setAdvancedLineText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

void setAdvancedCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// Widgets side by side in a line of `column`, then a stretch; a spacing of -1 is the style's.
void addAdvancedLine(QBoxLayout* column, const QList<QWidget*>& items, int spacing = -1)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(spacing);
    for (QWidget* item : items)
        line->addWidget(item);
    line->addStretch(1);
    column->addLayout(line);
}

// Builds the rows of `items` into `rows` again only when they differ from the ones it shows,
// and shows `none` instead while there are none.
template<typename Item, typename BuildRow>
void showAdvancedRows(QVBoxLayout* rows, QList<Item>& shown, const QList<Item>& items, QWidget* none, BuildRow buildRow)
{
    none->setVisible(items.isEmpty());
    if (items == shown)
        return;
    shown = items;
    clearLayoutLater(rows);
    for (qsizetype index = 0; index < items.size(); ++index)
        rows->addWidget(buildRow(items.at(index), int(index), rows->parentWidget()));
}

// The rows' buttons and pickers take clicks only while `enabled`; a source without a name has
// no URL to copy.
void enableAdvancedRowControls(QVBoxLayout* rows, bool enabled)
{
    for (QPushButton* shownButton : rows->parentWidget()->findChildren<QPushButton*>())
        shownButton->setEnabled(enabled && !shownButton->property("emptyName").toBool());
    for (QComboBox* picker : rows->parentWidget()->findChildren<QComboBox*>())
        picker->setEnabled(enabled);
}

QString advancedDayCount(const char* singular, qint64 count)
{
    return QString::fromLatin1(singular).arg(count) + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

AdvancedPrefsPane::AdvancedPrefsPane(PreferencesViewModel* viewModel, HotkeyManager* screenContextHotkeyManager,
    const QString& sidebarSearchQuery, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::Advanced, parent), m_viewModel(viewModel), m_screenContextHotkeyManager(screenContextHotkeyManager),
      m_sidebarSearchQuery(sidebarSearchQuery), m_environment(environment)
{
    setObjectName(QStringLiteral("AdvancedPrefsPane"));
    BackendEndpoint* direct = environment.backend ? endpointOf(environment.backend) : nullptr;
    m_model = AdvancedPrefsModel::forStore(viewModel, direct);
    if (!m_model)
        m_model = new AdvancedPrefsModel(nullptr, direct, this);

    const PreferencesPageFrame page = makePreferencesPageFrame(this);
    const QList<TitledRows> sections{
        {tr("Screen context"), &AdvancedPrefsPane::screenContextRows},
        {tr("Shell Execution"), &AdvancedPrefsPane::shellRows},
        {QString(), &AdvancedPrefsPane::optionalCapabilitiesRows},
        {tr("Active Hours"), &AdvancedPrefsPane::activeHoursRows},
        {tr("Inbound Webhooks"), &AdvancedPrefsPane::inboundWebhooksRows},
        {tr("Outbound Webhooks"), &AdvancedPrefsPane::outboundWebhooksRows},
        {tr("File Watcher"), &AdvancedPrefsPane::fileWatcherRows},
        {tr("Personal noticing"), &AdvancedPrefsPane::noticingRows},
        {tr("Vault chat"), &AdvancedPrefsPane::vaultChatRows},
        {tr("Weekly self-review"), &AdvancedPrefsPane::selfReviewRows},
        {tr("Workflow learning"), &AdvancedPrefsPane::workflowLearningRows},
        {tr("Background model fine-tuning"), &AdvancedPrefsPane::fineTuningRows},
        {tr("Skills"), &AdvancedPrefsPane::skillsRows},
    };
    for (const TitledRows& part : sections) {
        const auto [box, layout] = section(part.title, page.content);
        (this->*part.rows)(box, layout);
        page.column->addWidget(box);
    }
    page.column->addStretch(1);

    connect(m_model, &AdvancedPrefsModel::changed, this, &AdvancedPrefsPane::refresh);
    connect(m_model, &AdvancedPrefsModel::utilityModelPathRequested, this, &AdvancedPrefsPane::chooseUtilityModelPath);
    if (m_viewModel)
        connect(m_viewModel, &PreferencesViewModel::isLoadingChanged, this, [this] {
            if (m_appeared && m_viewModel && !m_viewModel->isLoading())
                m_model->loadFromPreferences();
        });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { refresh(); });
    refreshScreenContext();
    refresh();
}

AdvancedPrefsPane::~AdvancedPrefsPane() = default;

AdvancedPrefsModel* AdvancedPrefsPane::model() const
{
    return m_model;
}

QMessageBox* AdvancedPrefsPane::installAlert() const
{
    return m_installAlert.box();
}

QMessageBox* AdvancedPrefsPane::webhookAlert() const
{
    return m_webhookAlert.box();
}

QMessageBox* AdvancedPrefsPane::brewConfirmation() const
{
    return m_brewConfirmation.box();
}

QDialog* AdvancedPrefsPane::pendingSkillsSheet() const
{
    return m_pendingSheet;
}

HotkeyManager* AdvancedPrefsPane::screenContextHotkeyManager() const
{
    return m_screenContextHotkeyManager;
}

void AdvancedPrefsPane::setSidebarSearchQuery(const QString& query)
{
    if (query == m_sidebarSearchQuery)
        return;
    m_sidebarSearchQuery = query;
    if (m_appeared)
        openSearchMatches();
}

void AdvancedPrefsPane::openSearchMatches()
{
    // A matching query opens the group; nothing but the user closes it.
    if (optionalCapabilitiesSearchMatches(m_sidebarSearchQuery))
        m_model->setOptionalCapabilitiesExpanded(true);
}

void AdvancedPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // The subscription lasts while the pane is on screen.
    m_capabilityObserver = Notifications::addObserver(
        QString::fromLatin1(kCapabilityPrefsDidChange), this, [this](const auto&) { m_model->reloadPreferences(); });
    openSearchMatches();
    m_model->loadFromPreferencesIfIdle();
}

void AdvancedPrefsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_appeared)
        return;
    m_appeared = false;
    Notifications::removeObserver(m_capabilityObserver);
}

void AdvancedPrefsPane::refresh()
{
    if (!m_model)
        return;
    const AdvancedPrefsState& s = m_model->state();
    const QSignalBlocker blockStart(m_activeHoursStart);
    const QSignalBlocker blockEnd(m_activeHoursEnd);
    const QSignalBlocker blockDebounce(m_fwDebounce);

    for (const auto& [box, key] : m_declaredSwitches) {
        const QSignalBlocker block(box);
        box->setChecked(m_model->preferences()->value(key).toBool());
    }
    // Fields follow the drafts without moving the cursor of the one being typed in.
    for (const auto& [field, draft] : m_draftFields)
        setAdvancedLineText(field, s.*draft);

    // Shell
    m_shellSwitch->setChecked(s.shellEnabled);
    if (s.shellEnableInFlight)
        m_shellSpinner->setVisible(true);
    BusyButtonFocus::setBusy(m_shellSwitch, s.shellEnableInFlight, m_shellSpinner);
    m_shellSpinner->setVisible(s.shellEnableInFlight);
    const QString shellError = s.shellEnableError.value_or(QString());
    const bool newShellError = shellError != m_shellError->text();
    setAdvancedCaption(m_shellError, shellError);
    if (newShellError)
        m_shellErrorAnnouncement->announce(shellError);

    // Optional capabilities
    m_optionalDisclosure->setArrowType(s.optionalCapabilitiesExpanded ? Qt::DownArrow : Qt::RightArrow);
    m_optionalContent->setVisible(s.optionalCapabilitiesExpanded);
    m_transcriptionStatus->setText(m_model->transcriptionStatusText());
    setTextColor(m_transcriptionStatus, m_model->transcriptionStatusIsWarning() ? orange() : secondary());
    m_transcriptionProgress->setVisible(s.transcriptionInstalling || s.transcriptionInstallingRemote);
    m_transcriptionInstall->setText(m_model->transcriptionInstallButtonTitle());
    m_transcriptionInstall->setEnabled(m_model->canInstallTranscription());
    m_transcriptionInstall->setAccessibleName(s.transcriptionPackageInstalled && s.transcriptionModelReady
                                                  ? tr("Reinstall file transcription")
                                                  : tr("Install file transcription"));
    m_brewInstall->setText(s.brewInstalling ? tr("Installing\u2026") : tr("Install Formula"));
    m_brewInstall->setEnabled(m_model->canInstallBrewFormula());
    m_brewSpinner->setVisible(s.brewInstalling);
    if (s.shellEnabled) {
        m_brewCaption->setText(tr("Binaries will be available under ~/.kavo/homebrew/bin for MCP command paths."));
        setTextColor(m_brewCaption, secondary());
    } else {
        m_brewCaption->setText(tr("Enable \"Allow shell command execution\" above to install formulas from Preferences."));
        setTextColor(m_brewCaption, orange());
    }
    m_krakenInstall->setText(s.krakenInstalling ? tr("Installing\u2026") : tr("Install Kraken OCR environment"));
    m_krakenRemove->setText(s.krakenRemoving ? tr("Removing\u2026") : tr("Remove Kraken OCR environment"));
    m_krakenInstall->setEnabled(!s.krakenInstalling && !s.krakenRemoving);
    m_krakenRemove->setEnabled(!s.krakenInstalling && !s.krakenRemoving);
    m_krakenProgress->setVisible(s.krakenInstalling || s.krakenRemoving);
    setAdvancedLineText(m_krakenPath, s.krakenModelPath);
    m_playwrightStatus->setText(s.playwrightAvailable ? tr("Installed") : tr("Not installed"));
    setTextColor(m_playwrightStatus, s.playwrightAvailable ? secondary() : orange());
    m_playwrightBrowsersNote->setVisible(s.playwrightAvailable && !s.playwrightBrowsersReady);
    m_playwrightInstall->setText(s.playwrightInstalling ? tr("Installing\u2026")
                                                        : (s.playwrightAvailable ? tr("Reinstall Playwright") : tr("Install Playwright")));
    m_playwrightInstall->setEnabled(!s.playwrightInstalling);
    m_webActSwitch->setEnabled(m_model->webActSwitchEnabled());
    m_webActConfigNote->setVisible(!s.webActConfigEnabled);
    m_backendSync->setText(s.backendSyncInstalling ? tr("Updating\u2026") : tr("Update backend packages"));
    m_backendSync->setEnabled(!s.backendSyncInstalling);
    m_utilitySwitch->setChecked(s.utilityEnabled);
    QList<QPair<QString, QString>> utilityEntries = utilityModelCandidates();
    if (m_model->showsCustomUtilityEntry())
        utilityEntries.append({QString::fromLatin1(kCustomUtilityModelTag), tr("Current: %1").arg(s.utilityModelRepo)});
    utilityEntries.append({QString::fromLatin1(kSelectUtilityModelTag), tr("Select model...")});
    bool sameEntries = m_utilityPicker->count() == utilityEntries.size();
    for (int i = 0; sameEntries && i < utilityEntries.size(); ++i)
        sameEntries = m_utilityPicker->itemData(i).toString() == utilityEntries.at(i).first
                      && m_utilityPicker->itemText(i) == utilityEntries.at(i).second;
    if (!sameEntries) {
        m_utilityPicker->clear();
        for (const auto& entry : utilityEntries)
            m_utilityPicker->addItem(entry.second, entry.first);
    }
    m_utilityPicker->setCurrentIndex(m_utilityPicker->findData(s.utilityModelSelection));
    m_utilityStatus->setText(s.utilityLoaded ? tr("Running") : (s.utilityAvailable ? tr("Available") : tr("Not installed")));
    setTextColor(m_utilityStatus, (s.utilityLoaded || s.utilityAvailable) ? green() : orange());
    m_utilitySpinner->setVisible(s.utilityBusy);
    m_utilityModelLine->setText(tr("Model: %1").arg(s.utilityModelRepo));
    setAdvancedCaption(m_utilityError, s.utilityLastError.isEmpty() ? QString() : tr("Utility load error: %1").arg(s.utilityLastError));
    m_utilityDownload->setText(s.utilityBusy ? tr("Downloading...") : tr("Download model"));
    m_utilityDownload->setEnabled(!s.utilityBusy);
    m_utilityRefresh->setEnabled(!s.utilityBusy);
    m_utilityUnload->setEnabled(s.utilityLoaded && !s.utilityBusy);

    // Active hours
    m_activeHoursMode->setValue(s.activeHoursMode == QLatin1String("always") ? QStringLiteral("always") : QStringLiteral("custom"));
    m_activeHoursCustom->setVisible(s.activeHoursMode != QLatin1String("always"));
    m_activeHoursStart->setTime(s.activeHoursStart);
    m_activeHoursEnd->setTime(s.activeHoursEnd);
    for (int day = 0; day < m_dayButtons.size(); ++day)
        m_dayButtons.at(day)->setChecked(s.activeHoursWeekdays.contains(day));
    m_activeHoursSpinner->setVisible(s.activeHoursSaving);

    // Inbound webhooks
    const bool hasBase = m_model->directBaseURL().has_value();
    m_copyTemplate->setEnabled(s.webhooksEnabled);
    m_primaryToken->setText(s.webhooksHasPrimaryToken ? tr("Rotate primary token") : tr("Generate primary token"));
    m_primaryToken->setEnabled(!s.webhookBusy && s.webhooksEnabled);
    m_webhookBusyRow->setVisible(s.webhookBusy && hasBase);
    m_primaryTokenCaption->setText(s.webhooksHasPrimaryToken
                                       ? tr("A primary token is stored by the backend. Rotate it after sharing with a new service.")
                                       : tr("Generate a primary token first \u2014 services must send it in the "
                                            "X-Kavo-Webhook-Token header."));
    m_addSource->setEnabled(!s.webhookBusy && !s.webhookNewSourceName.trimmed().isEmpty() && s.webhooksEnabled);
    showAdvancedRows(m_sourceRows, m_shownSources, s.webhookSources, m_noSources,
                     [this](const WebhookSourceRow& source, int, QWidget* host) { return sourceRow(source, host); });
    enableAdvancedRowControls(m_sourceRows, !s.webhookBusy);

    // Outbound webhooks
    m_addTarget->setEnabled(!s.outboundBusy && !s.outboundNewSlug.trimmed().isEmpty() && !s.outboundNewURL.trimmed().isEmpty());
    m_outboundSpinner->setVisible(s.outboundBusy);
    showAdvancedRows(m_targetRows, m_shownTargets, s.outboundWebhooks, m_noTargets,
                     [this](const QJsonObject& target, int, QWidget* host) { return targetRow(target, host); });
    enableAdvancedRowControls(m_targetRows, !s.outboundBusy);

    // File watcher
    m_fwCapability->setCurrentIndex(std::max(0, m_fwCapability->findData(s.fwNewCapability)));
    m_fwRecursive->setChecked(s.fwNewRecursive);
    m_fwDebounce->setValue(int(s.fwNewDebounce));
    const auto blankOfSpaces = [](const QString& text) {
        QString stripped = text;
        stripped.remove(u' ');
        stripped.remove(u'\t');
        return stripped.isEmpty();
    };
    m_addRule->setEnabled(!s.fwBusy && !blankOfSpaces(s.fwNewName) && !blankOfSpaces(s.fwNewPath));
    m_fwSpinner->setVisible(s.fwBusy);
    showAdvancedRows(m_ruleRows, m_shownRules, s.fileWatcherRules, m_noRules,
                     [this](const QJsonObject& rule, int index, QWidget* host) { return ruleRow(rule, index, host); });
    enableAdvancedRowControls(m_ruleRows, !s.fwBusy);

    // Noticing, vault chat, self-review
    m_patternObservations->setEnabled(s.personalNoticingEnabled);
    m_vaultNoticing->setEnabled(s.personalNoticingEnabled);
    m_runNow->setEnabled(!s.reflectionBusy);
    m_reflectionSpinner->setVisible(s.reflectionBusy);
    QString lastRun;
    if (!s.reflectionLastWeek.isEmpty()) {
        lastRun = tr("Last run: %1").arg(s.reflectionLastWeek);
        if (!s.reflectionLastRanAt.isEmpty())
            lastRun += QStringLiteral(" (%1)").arg(s.reflectionLastRanAt);
    }
    setAdvancedCaption(m_reflectionLastRun, lastRun);
    setAdvancedCaption(m_reflectionResult, s.reflectionInfoMessage);

    // Workflow learning
    const bool pendingShown = s.textEvolutionEnabled || s.pendingProposalCount >= 1;
    m_pendingRow->setVisible(pendingShown);
    m_pendingCount->setText(QString::number(s.pendingProposalCount));
    setTextColor(m_pendingCount, (s.pendingProposalCount >= 1 || !s.textEvolutionEnabled) ? blue() : secondary());
    m_reviewButton->setEnabled(!s.textEvolutionEnabled || s.pendingProposalCount != 0);
    refreshMetrics();

    // Fine-tuning
    m_lastTraining->setText(lastBackgroundTrainingText(s.lastBackgroundTrainingAt, QDateTime::currentDateTime()));

    // Skills
    m_dryRunSwitch->setVisible(s.skillsCuratorEnabled);
    m_intervalRow->setVisible(s.skillsCuratorEnabled);
    m_intervalLabel->setText(tr("Curator interval: %1 hours").arg(s.skillsCuratorIntervalHours));
    m_staleLabel->setText(advancedDayCount("Mark stale after %1 day", s.skillsStaleAfterDays));
    m_archiveLabel->setText(advancedDayCount("Archive after %1 day", s.skillsArchiveAfterDays));
    QString archived;
    if (!s.archivedWorkflowNames.isEmpty())
        archived = tr("Archived workflows (%1): %2")
                       .arg(s.archivedWorkflowNames.size())
                       .arg(s.archivedWorkflowNames.mid(0, 6).join(QStringLiteral(", ")));
    setAdvancedCaption(m_archivedLine, archived);
    setAdvancedCaption(m_lifecycleLine, s.skillsLifecycleInfoMessage);

    presentAlerts();
    presentPendingSkills();
}

QPushButton* AdvancedPrefsPane::rowButton(const QString& text, QWidget* row, std::function<void()> clicked)
{
    QPushButton* rowAction = button(text, row);
    connect(rowAction, &QPushButton::clicked, m_model, std::move(clicked));
    return rowAction;
}

QWidget* AdvancedPrefsPane::sourceRow(const WebhookSourceRow& source, QWidget* host)
{
    auto* row = new QWidget(host);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    QList<QWidget*> name{monospacedName(source.source, row)};
    if (!source.createdAt.isEmpty()) {
        name.append(rowCaption(source.createdAt, row));
        static_cast<QLabel*>(name.last())->setWordWrap(false);
    }
    addAdvancedLine(layout, name);
    const QString sourceName = source.source;
    QPushButton* copy = rowButton(tr("Copy URL"), row, [this, sourceName] { m_model->copyWebhookURL(sourceName); });
    copy->setEnabled(!source.source.isEmpty());
    copy->setProperty("emptyName", source.source.isEmpty());
    QPushButton* rotate = rowButton(tr("Rotate HMAC"), row, [this, sourceName] { m_model->rotateWebhookSource(sourceName); });
    QPushButton* remove = rowButton(tr("Remove"), row, [this, sourceName] { m_model->removeWebhookSource(sourceName); });
    setTextColor(remove, red());
    addAdvancedLine(layout, {copy, rotate, remove}, 10);
    auto* picker = new QComboBox(row);
    picker->addItem(tr("Notify only (no agent turn)"), QStringLiteral("notify_only"));
    picker->addItem(tr("Full turn (wake agent)"), QStringLiteral("full_turn"));
    picker->setCurrentIndex(picker->findData(source.capability));
    connect(picker, &QComboBox::activated, m_model, [this, picker, sourceName](int index) {
        m_model->setWebhookSourceCapability(sourceName, picker->itemData(index).toString());
    });
    addAdvancedLine(layout, {caption(tr("Capability:"), row), picker}, 6);
    return row;
}

QWidget* AdvancedPrefsPane::targetRow(const QJsonObject& target, QWidget* host)
{
    const QString slug = target.value(QStringLiteral("slug")).toString();
    const QString label = target.value(QStringLiteral("label")).toString();
    auto* row = new QWidget(host);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    layout->addWidget(monospacedName(slug, row));
    layout->addWidget(rowCaption(target.value(QStringLiteral("url")).toString(), row));
    if (!label.isEmpty())
        layout->addWidget(rowCaption(label, row));
    if (!target.value(QStringLiteral("has_secret")).toBool(false))
        layout->addWidget(rowCaption(tr("No HMAC secret \u2014 rotate to issue one."), row, orange()));
    QPushButton* rotate = rowButton(tr("Rotate HMAC"), row, [this, slug] { m_model->rotateOutboundWebhook(slug); });
    QPushButton* remove = rowButton(tr("Remove"), row, [this, slug] { m_model->removeOutboundWebhook(slug); });
    setTextColor(remove, red());
    layout->addSpacing(6);
    addAdvancedLine(layout, {rotate, remove}, 10);
    return row;
}

QWidget* AdvancedPrefsPane::ruleRow(const QJsonObject& rule, int index, QWidget* host)
{
    auto* row = new QWidget(host);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(monospacedName(rule.value(QStringLiteral("name")).toString(), row));
    QString details = rule.value(QStringLiteral("path")).toString() + QStringLiteral(" \u2022 ")
                      + rule.value(QStringLiteral("glob")).toString(QStringLiteral("*"));
    if (rule.value(QStringLiteral("recursive")).toBool(false))
        details += QStringLiteral(" \u2022 recursive");
    texts->addWidget(rowCaption(details, row));
    const bool fullTurn = rule.value(QStringLiteral("capability")).toString() == QLatin1String("full_turn");
    const QString capability = fullTurn ? tr("Full turn (wakes agent)") : tr("Notify only");
    texts->addWidget(rowCaption(capability, row, fullTurn ? blue() : secondary()));
    layout->addLayout(texts, 1);
    QPushButton* remove = rowButton(tr("Remove"), row, [this, index] { m_model->removeFileWatcherRule(index); });
    setTextColor(remove, red());
    layout->addWidget(remove, 0, Qt::AlignTop);
    return row;
}

void AdvancedPrefsPane::refreshMetrics()
{
    const AdvancedPrefsState& s = m_model->state();
    m_metricsBlock->setVisible(s.capabilityMetricsLoaded);
    if (!s.capabilityMetricsLoaded)
        return;
    m_metricsHeading->setText(tr("Task completion (last %1 days)").arg(s.capabilityWindowDays));
    clearLayoutLater(m_metricsRows);
    QWidget* host = m_metricsRows->parentWidget();
    if (s.capabilityMetricsTotal < 1) {
        m_metricsRows->addWidget(caption(tr("No task outcomes recorded yet. Finish a Kanban task, in-thread plan, or research run "
                                            "\u2014 Kavo logs success and failure automatically."),
                                         host));
        return;
    }
    for (const CapabilitySourceRow& row : s.capabilitySourceRows) {
        auto* label = new QLabel(row.label, host);
        label->setTextFormat(Qt::PlainText);
        auto* rate = new QLabel(row.rateText, host);
        rate->setTextFormat(Qt::PlainText);
        rate->setObjectName(QStringLiteral("rate_") + row.source);
        // Digits of equal width.
        QFont digits = KavoFonts::monospaced();
        digits.setPointSizeF(rate->font().pointSizeF());
        rate->setFont(digits);
        setTextColor(rate, secondary());
        auto* line = new QWidget(host);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label);
        layout->addStretch(1);
        layout->addWidget(rate);
        m_metricsRows->addWidget(line);
    }
    m_metricsRows->addWidget(caption(tr("Aggregates only \u2014 no chat content is stored in these metrics."), host));
}

void AdvancedPrefsPane::presentAlerts()
{
    const QPointer<AdvancedPrefsModel> model = m_model;
    m_installAlert.present(m_model->state().installAlert, this, [model](const QString&) {
        if (model)
            model->dismissInstallAlert();
    });
    m_webhookAlert.present(m_model->state().webhookAlert, this, [model](const QString& answer) {
        if (model)
            model->dismissWebhookAlert(answer == QLatin1String("copy"));
    });
    m_brewConfirmation.present(m_model->state().brewConfirmation, this, [model](const QString& answer) {
        if (model)
            model->answerBrewConfirmation(answer);
    });
}

void AdvancedPrefsPane::presentPendingSkills()
{
    if (!m_model->state().showPendingSkills || m_pendingSheet || !isVisible())
        return;
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("pendingSkillsSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(500, 400);
    makeDialogModalOver(sheet, window());
    auto* layout = new QVBoxLayout(sheet);
    // Its "Done" accepts the sheet.
    layout->addWidget(new PendingSkillsView(m_viewModel, sheet));
    connect(sheet, &QDialog::finished, m_model, [model = m_model] {
        if (model)
            model->pendingSkillsDismissed();
    });
    m_pendingSheet = sheet;
    sheet->open();
}

QFileDialog* AdvancedPrefsPane::modelFileDialog(const QString& title, const QString& filter)
{
    auto* dialog = new QFileDialog(window(), title, QDir::homePath(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    makeDialogModalOver(dialog, window());
    return dialog;
}

void AdvancedPrefsPane::chooseUtilityModelPath()
{
    QFileDialog* dialog = modelFileDialog(tr("Select utility model"));
    // Folders and files alike: the non-native dialog accepts a folder when nothing else is chosen.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, tr("Select"));
    dialog->setLabelText(QFileDialog::LookIn, tr("Choose a local model folder or model file."));
    connect(dialog, &QFileDialog::finished, m_model, [model = m_model, dialog](int result) {
        if (!model)
            return;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            model->utilityModelPathChosen(chosen.first());
        else
            model->utilityModelPathChosen(std::nullopt);
    });
    dialog->open();
}

void AdvancedPrefsPane::chooseKrakenModel()
{
    QFileDialog* dialog = modelFileDialog(tr("Select Kraken recognition model"), tr("Kraken models (*.mlmodel)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, m_model, [model = m_model](const QString& path) {
        if (model && !path.isEmpty())
            model->setPreference(QStringLiteral("kraken_recognition_model_path"), path);
    });
    dialog->open();
}
