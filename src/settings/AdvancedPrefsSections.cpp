// The Advanced pane's sections, built once; AdvancedPrefsPane::refresh shows the model's state.
#include "settings/AdvancedPrefsPane.h"

#include "app/DeclaredPreferenceControls.h"
#include "app/DeclaredPreferences.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "platform/AccessibleAnnouncement.h"
#include "platform/HotkeyManager.h"
#include "platform/PortalRequest.h"
#include "platform/PortalScreenshot.h"
#include "platform/HotkeyPreferenceRecorder.h"
#include "platform/UserDefaults.h"
#include "settings/AdvancedPrefsFormats.h"
#include "settings/AdvancedPrefsModel.h"
#include "settings/AdvancedPrefsWidgets.h"
#include "settings/SegmentedPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace AdvancedPrefsWidgets;

namespace {

const QString kAdvancedScreenContextEnabledKey = QStringLiteral("kavo_screen_context_enabled");
const QString kAdvancedScreenContextHotkeyKey = QStringLiteral("screen_context_hotkey");

QWidget* advancedRow(const QList<QWidget*>& items, QWidget* parent, int spacing = 8, bool stretch = true)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) {
        item->setParent(row);
        layout->addWidget(item);
    }
    if (stretch)
        layout->addStretch(1);
    return row;
}

// Buttons side by side that wrap as the pane narrows (columns of at least 180 points).
QWidget* advancedButtonGrid(const QList<QWidget*>& items, QWidget* parent)
{
    for (QWidget* item : items)
        item->setMinimumWidth(180);
    return advancedRow(items, parent, 10);
}

} // namespace

void AdvancedPrefsPane::screenContextRows(QWidget* box, QVBoxLayout* layout)
{
    m_screenContextSwitch = toggle(tr("Enable screen context hotkey"), box);
    m_screenContextSwitch->setObjectName(QStringLiteral("screenContextSwitch"));
    connect(m_screenContextSwitch, &QCheckBox::clicked, this, &AdvancedPrefsPane::setScreenContextEnabled);
    layout->addWidget(m_screenContextSwitch);
    addCaption(layout, tr("When on, the shortcut below captures your screen once and asks Kavo what\u2019s on it in "
                          "the current chat. Nothing runs until you press the shortcut."));
    // X11 lets an application read the screen without a permission, so the permission rows
    // show it granted instead of the repair steps; on Wayland the desktop's portal may ask.
    const bool wayland = DesktopPortal::isWaylandSession();
    auto* granted = new QLabel(box);
    granted->setPixmap(SymbolIcon::pixmap(wayland ? QStringLiteral("info.circle") : QStringLiteral("checkmark.circle.fill"),
                                          wayland ? secondary() : green(), 14,
                                          devicePixelRatioF()));
    auto* grantedText = caption(screenCaptureAccessText(wayland ? ScreenCaptureRoute::portal : ScreenCaptureRoute::x11), box);
    grantedText->setObjectName(QStringLiteral("screenCaptureAccess"));
    // A Wayland desktop whose portal has no screenshots says so once the portal has answered.
    if (wayland) {
        PortalScreenshot::askOffered(grantedText, [grantedText](bool offered) {
            if (!offered)
                grantedText->setText(screenCaptureAccessText(ScreenCaptureRoute::none));
        });
    }
    auto* grantedRow = new QHBoxLayout;
    grantedRow->setSpacing(6);
    grantedRow->addWidget(granted, 0, Qt::AlignTop);
    grantedRow->addWidget(grantedText, 1);
    layout->addLayout(grantedRow);

    m_shortcutRow = new QWidget(box);
    auto* form = new QFormLayout(m_shortcutRow);
    form->setContentsMargins(0, 0, 0, 0);
    m_shortcutRecorder = new HotkeyPreferenceRecorder(m_shortcutRow);
    m_shortcutRecorder->setFixedSize(220, 26);
    m_shortcutRecorder->setShortcutString(
        UserDefaults::standard().stringValue(kAdvancedScreenContextHotkeyKey, QStringLiteral("shift+option+s")));
    m_shortcutRecorder->onShortcutCommitted = [this](const QString& text) {
        if (m_screenContextHotkeyManager)
            m_screenContextHotkeyManager->updateShortcut(text);
        refreshScreenContext();
    };
    form->addRow(tr("Global shortcut"), m_shortcutRecorder);
    layout->addWidget(m_shortcutRow);

    const QColor warning = orange();
    m_shortcutFailureBox = new QWidget(box);
    m_shortcutFailureBox->setObjectName(QStringLiteral("ScreenContextFailureBox"));
    m_shortcutFailureBox->setAttribute(Qt::WA_StyledBackground, true);
    m_shortcutFailureBox->setStyleSheet(QStringLiteral("#ScreenContextFailureBox { background: %1; border-radius: 8px; }")
                                            .arg(withAlpha(warning, 0.12).name(QColor::HexArgb)));
    auto* failure = new QVBoxLayout(m_shortcutFailureBox);
    failure->setContentsMargins(10, 10, 10, 10);
    failure->setSpacing(8);
    auto* icon = new QLabel(m_shortcutFailureBox);
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), warning, 14, devicePixelRatioF()));
    auto* title = caption(tr("This shortcut couldn\u2019t be registered"), m_shortcutFailureBox, warning);
    title->setFont(font());
    failure->addWidget(advancedRow({icon, title}, m_shortcutFailureBox, 6));
    failure->addWidget(caption(tr("Another app is probably already using this combination. Pick a different shortcut above."),
                               m_shortcutFailureBox, palette().color(QPalette::WindowText)));
    auto* retry = button(tr("Retry"), m_shortcutFailureBox);
    connect(retry, &QPushButton::clicked, this, &AdvancedPrefsPane::retryScreenContextHotkey);
    failure->addWidget(retry, 0, Qt::AlignLeft);
    layout->addWidget(m_shortcutFailureBox);

    if (m_screenContextHotkeyManager)
        connect(m_screenContextHotkeyManager, &HotkeyManager::registrationStatusChanged, this, &AdvancedPrefsPane::refreshScreenContext);
    UserDefaults::standard().observe(kAdvancedScreenContextEnabledKey, this, [this] { refreshScreenContext(); });
    UserDefaults::standard().observe(kAdvancedScreenContextHotkeyKey, this, [this] { refreshScreenContext(); });
}

void AdvancedPrefsPane::setScreenContextEnabled(bool on)
{
    UserDefaults::standard().setValue(kAdvancedScreenContextEnabledKey, on);
    if (m_screenContextHotkeyManager) {
        // start() unregisters first and registers only while the switch is on.
        if (on)
            m_screenContextHotkeyManager->start();
        else
            m_screenContextHotkeyManager->unregister();
    }
    refreshScreenContext();
}

void AdvancedPrefsPane::retryScreenContextHotkey()
{
    if (!m_screenContextHotkeyManager || !m_screenContextHotkeyManager->didStart())
        return;
    m_screenContextHotkeyManager->installLocalKeyMonitor();
    if (m_screenContextHotkeyManager->registrationStatus().kind() != HotkeyManager::RegistrationStatus::Kind::registered)
        m_screenContextHotkeyManager->registerHotKey();
    refreshScreenContext();
}

bool AdvancedPrefsPane::showsShortcutFailureBox() const
{
    return !m_shortcutFailureBox->isHidden();
}

void AdvancedPrefsPane::refreshScreenContext()
{
    const bool enabled = UserDefaults::standard().boolValue(kAdvancedScreenContextEnabledKey, false);
    m_screenContextSwitch->setChecked(enabled);
    m_shortcutRecorder->setShortcutString(
        UserDefaults::standard().stringValue(kAdvancedScreenContextHotkeyKey, QStringLiteral("shift+option+s")));
    m_shortcutRow->setVisible(enabled);
    const bool unavailable = m_screenContextHotkeyManager
                             && m_screenContextHotkeyManager->registrationStatus().kind()
                                    == HotkeyManager::RegistrationStatus::Kind::unavailable;
    m_shortcutFailureBox->setVisible(enabled && unavailable);
}

void AdvancedPrefsPane::shellRows(QWidget* box, QVBoxLayout* layout)
{
    m_shellSwitch = toggle(tr("Allow shell command execution"), box);
    m_shellSwitch->setObjectName(QStringLiteral("shellSwitch"));
    connect(m_shellSwitch, &QCheckBox::clicked, m_model, &AdvancedPrefsModel::setShellEnabled);
    m_shellSpinner = new InlineSpinner(box);
    m_shellSpinner->setVisible(false);
    layout->addWidget(advancedRow({m_shellSwitch, m_shellSpinner}, box, 12));
    m_shellError = addCaptionLine(layout, QString(), red());
    m_shellErrorAnnouncement = new AccessibleAnnouncement(m_shellError);
}

void AdvancedPrefsPane::optionalCapabilitiesRows(QWidget* box, QVBoxLayout* layout)
{
    m_optionalDisclosure = new QToolButton(box);
    m_optionalDisclosure->setObjectName(QStringLiteral("optionalCapabilitiesDisclosure"));
    m_optionalDisclosure->setText(tr("Optional capabilities"));
    m_optionalDisclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_optionalDisclosure->setAutoRaise(true);
    connect(m_optionalDisclosure, &QToolButton::clicked, m_model,
            [this] { m_model->setOptionalCapabilitiesExpanded(!m_model->state().optionalCapabilitiesExpanded); });
    layout->addWidget(m_optionalDisclosure);
    m_optionalContent = new QWidget(box);
    auto* content = new QVBoxLayout(m_optionalContent);
    content->setContentsMargins(16, 0, 0, 0);
    content->setSpacing(8);
    const QList<TitledRows> subsections{
        {tr("File transcription"), &AdvancedPrefsPane::transcriptionRows},
        {tr("CLI Tools"), &AdvancedPrefsPane::cliToolsRows},
        {tr("Kraken OCR"), &AdvancedPrefsPane::krakenRows},
        {tr("Browser Automation"), &AdvancedPrefsPane::browserAutomationRows},
        {tr("Backend environment"), &AdvancedPrefsPane::backendEnvironmentRows},
        {tr("Parallel utility model"), &AdvancedPrefsPane::utilityModelRows},
    };
    for (qsizetype i = 0; i < subsections.size(); ++i) {
        const auto [part, partLayout] = subsection(subsections.at(i).title, m_optionalContent);
        (this->*subsections.at(i).rows)(part, partLayout);
        content->addWidget(part);
        if (i + 1 < subsections.size())
            content->addWidget(divider(m_optionalContent));
    }
    layout->addWidget(m_optionalContent);
    addCaption(layout, tr("Installers and optional local runtimes. Shell access stays above; system permissions stay in "
                          "Access."));
}

void AdvancedPrefsPane::transcriptionRows(QWidget* part, QVBoxLayout* layout)
{
    m_transcriptionSwitch = addSwitch(layout, m_model->state().localTranscriptionEnabled, QStringLiteral("transcriptionSwitch"));
    m_transcriptionSwitch->setAccessibleName(m_transcriptionSwitch->text());
    m_transcriptionStatus = addCaptionLine(layout, QStringLiteral("transcriptionStatus"));
    auto* spinner = new InlineSpinner(part);
    auto* installing = caption(tr("Installing\u2026 (speech engine + small model; may take several minutes)",
                                  "Advanced prefs: transcription install in progress"),
                               part);
    m_transcriptionProgress = advancedRow({spinner, installing}, part);
    m_transcriptionProgress->setAccessibleName(tr("Installing file transcription"));
    layout->addWidget(m_transcriptionProgress);
    m_transcriptionInstall = modelButton(QString(), "transcriptionInstall", part, &AdvancedPrefsModel::installLocalTranscription);
    layout->addWidget(m_transcriptionInstall, 0, Qt::AlignLeft);
    addCaption(layout, tr("One-click installs the speech engine and a small on-device model under ~/.kavo. This is for "
                          "transcribing audio/video files in Chat. Runtime stays offline after Install \u2014 no hub "
                          "fetch when transcribing."));
}

QCheckBox* AdvancedPrefsPane::addSwitch(QVBoxLayout* layout, const bool& field, const QString& objectName,
                                        std::function<void(const QJsonValue&)> edited)
{
    const QString key = m_model->preferences()->nameOf(field);
    Q_ASSERT_X(!key.isEmpty(), "AdvancedPrefsPane::addSwitch", "a switch of a field the model does not declare");
    QCheckBox* box = declaredCheckBox(m_model->preferences(), key, layout->parentWidget(),
                                      {.objectName = objectName, .edited = std::move(edited)});
    // A check box's "&" marks its shortcut key; the label shows as declared.
    box->setText(box->text().replace(u'&', QStringLiteral("&&")));
    layout->addWidget(box);
    m_declaredSwitches.append({box, key});
    return box;
}

QPushButton* AdvancedPrefsPane::modelButton(const QString& text, const char* objectName, QWidget* parent,
                                            void (AdvancedPrefsModel::*slot)())
{
    QPushButton* pushButton = button(text, parent);
    pushButton->setObjectName(QLatin1String(objectName));
    connect(pushButton, &QPushButton::clicked, m_model, slot);
    return pushButton;
}

QLineEdit* AdvancedPrefsPane::draftField(const char* objectName, const QString& name, const QString& placeholder,
                                         QWidget* parent, QString AdvancedPrefsState::*draft, int maximumWidth)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setPlaceholderText(placeholder);
    // No label stands beside it: named for what it holds, its example only a description.
    field->setAccessibleName(name);
    field->setAccessibleDescription(placeholder);
    if (maximumWidth > 0)
        field->setMaximumWidth(maximumWidth);
    connect(field, &QLineEdit::textEdited, m_model, [this, draft](const QString& text) { m_model->setDraft(draft, text); });
    m_draftFields.append({field, draft});
    return field;
}

void AdvancedPrefsPane::cliToolsRows(QWidget* part, QVBoxLayout* layout)
{
    addSwitch(layout, m_model->state().cliToolsEnabled, QStringLiteral("cliToolsSwitch"));
    addCaption(layout, tr("When enabled, the agent can install and run CLI programs via Kavo's private package folder "
                          "(~/.kavo/homebrew) or isolated pip venvs (~/.kavo/cli-venvs). Adds ffmpeg, "
                          "run_installed_cli, and install_cli_package to the agent's available tools. yt-dlp is provided by "
                          "the bundled plugin. "
                          "Requires \"Allow shell command execution\" to install new programs."));
    layout->addWidget(divider(part));
    auto* subheading = new QLabel(tr("Install into Kavo's private package folder"), part);
    subheading->setFont(KavoFonts::callout(font(), true));
    layout->addWidget(subheading);
    addCaption(layout, tr("Installs only inside ~/.kavo/homebrew (does not touch the system's packages). Useful for MCP stdio "
                          "commands and local tools."));
    layout->addWidget(draftField("brewFormula", tr("Formula"), tr("Formula (e.g. ffmpeg)"), part, &AdvancedPrefsState::brewFormula));
    layout->addWidget(draftField("brewTap", tr("Tap"), tr("Tap (optional, user/repo)"), part, &AdvancedPrefsState::brewTap));
    m_brewInstall = modelButton(QString(), "brewInstall", part, &AdvancedPrefsModel::installBrewFormula);
    m_brewInstall->setAccessibleName(tr("Install formula into Kavo's private package folder"));
    m_brewSpinner = new InlineSpinner(part);
    layout->addWidget(advancedRow({m_brewInstall, m_brewSpinner}, part, 12));
    m_brewCaption = addCaptionLine(layout);
}

void AdvancedPrefsPane::krakenRows(QWidget* part, QVBoxLayout* layout)
{
    addCaption(layout, tr("Creates a dedicated venv under ~/.kavo/kraken-venv and installs Kraken. Required for \"use "
                          "Kraken\" OCR. One-time setup; may take a few minutes."));
    m_krakenInstall = modelButton(QString(), "krakenInstall", part, &AdvancedPrefsModel::installKraken);
    m_krakenRemove = modelButton(QString(), "krakenRemove", part, &AdvancedPrefsModel::removeKraken);
    layout->addWidget(advancedButtonGrid({m_krakenInstall, m_krakenRemove}, part));
    m_krakenProgress = makeBusyBar(part);
    layout->addWidget(m_krakenProgress);
    m_krakenPath = new QLineEdit(part);
    m_krakenPath->setObjectName(QStringLiteral("krakenModelPath"));
    m_krakenPath->setPlaceholderText(tr("Recognition model path (optional)"));
    m_krakenPath->setAccessibleName(tr("Recognition model path"));
    m_krakenPath->setAccessibleDescription(m_krakenPath->placeholderText());
    connect(m_krakenPath, &QLineEdit::textEdited, m_model,
            [this](const QString& path) { m_model->setPreference(QStringLiteral("kraken_recognition_model_path"), path); });
    auto* choose = button(tr("Choose\u2026"), part);
    connect(choose, &QPushButton::clicked, this, &AdvancedPrefsPane::chooseKrakenModel);
    auto* pathRow = new QWidget(part);
    auto* pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->addWidget(m_krakenPath, 1);
    pathLayout->addWidget(choose);
    layout->addWidget(pathRow);
    addCaption(layout, tr("Path to a .mlmodel file. Leave empty to use the default (auto-discovered)."));
}

void AdvancedPrefsPane::browserAutomationRows(QWidget* part, QVBoxLayout* layout)
{
    addSwitch(layout, m_model->state().playwrightEnabled, QStringLiteral("playwrightSwitch"));
    const QString browserKey = QStringLiteral("playwright_browser");
    QStringList browserLabels;
    for (const auto& choice : playwrightBrowserChoices())
        browserLabels.append(choice.second);
    QComboBox* browser = declaredComboBox(m_model->preferences(), browserKey, part,
                                          {.objectName = QStringLiteral("playwrightBrowser"), .choiceLabels = browserLabels});
    auto* form = new QFormLayout;
    form->addRow(m_model->preferences()->label(browserKey), browser);
    layout->addLayout(form);
    addCaption(layout, tr("Use your installed browser (Chrome, Edge, Brave) or bundled Chromium. System browsers can "
                          "avoid some site blocks."));
    auto* statusTitle = new QLabel(tr("Status:"), part);
    m_playwrightStatus = new QLabel(part);
    m_playwrightStatus->setObjectName(QStringLiteral("playwrightStatus"));
    layout->addWidget(advancedRow({statusTitle, m_playwrightStatus}, part, 6));
    m_playwrightBrowsersNote = caption(tr("Playwright package is installed but browser binaries are missing. Re-run Install "
                                          "Playwright to download Chromium."),
                                       part, orange());
    layout->addWidget(m_playwrightBrowsersNote);
    m_playwrightInstall = modelButton(QString(), "playwrightInstall", part, &AdvancedPrefsModel::installPlaywright);
    layout->addWidget(m_playwrightInstall, 0, Qt::AlignLeft);
    addCaption(layout, tr("Installs Playwright + Chromium in a dedicated venv (~/.kavo/playwright-venv)."));
    m_webActSwitch = addSwitch(layout, m_model->state().webActScriptsEnabled, QStringLiteral("webActSwitch"),
                               [model = m_model.data()](const QJsonValue& on) { model->setWebActScriptsEnabled(on.toBool()); });
    m_webActConfigNote = caption(tr("Web automation is disabled in this installation\u2019s configuration ([web_act].enabled = "
                                    "false). The preference toggle cannot load those tools until config is re-enabled."),
                                 part, orange());
    layout->addWidget(m_webActConfigNote);
    addCaption(layout, tr("Lets agents write and run Playwright Python scripts under workspace/web_runs/ only (not full "
                          "shell access). Requires Playwright installed. Scripts can read your files and use the network "
                          "\u2014 enable only if you trust the agent."));
}

void AdvancedPrefsPane::backendEnvironmentRows(QWidget* part, QVBoxLayout* layout)
{
    addCaption(layout, tr("Python packages in the main backend venv update automatically when you install a new app "
                          "version. Use the button below only if you need to retry manually. Kraken and Playwright use "
                          "separate venvs and are not changed."));
    m_backendSync = modelButton(QString(), "backendSync", part, &AdvancedPrefsModel::syncBackendPackages);
    layout->addWidget(m_backendSync, 0, Qt::AlignLeft);
}

void AdvancedPrefsPane::utilityModelRows(QWidget* part, QVBoxLayout* layout)
{
    m_utilitySwitch = toggle(tr("Enable embedded utility model"), part);
    m_utilitySwitch->setObjectName(QStringLiteral("utilitySwitch"));
    connect(m_utilitySwitch, &QCheckBox::clicked, m_model, &AdvancedPrefsModel::setUtilityEnabled);
    layout->addWidget(m_utilitySwitch);
    m_utilityPicker = new QComboBox(part);
    m_utilityPicker->setObjectName(QStringLiteral("utilityPicker"));
    connect(m_utilityPicker, &QComboBox::activated, this,
            [this](int index) { m_model->setUtilityModelSelection(m_utilityPicker->itemData(index).toString()); });
    auto* form = new QFormLayout;
    form->addRow(tr("Model"), m_utilityPicker);
    layout->addLayout(form);
    auto* statusTitle = new QLabel(tr("Status:"), part);
    m_utilityStatus = new QLabel(part);
    m_utilityStatus->setObjectName(QStringLiteral("utilityStatus"));
    m_utilitySpinner = new InlineSpinner(part);
    auto* statusRow = advancedRow({statusTitle, m_utilityStatus}, part, 6);
    statusRow->layout()->addWidget(m_utilitySpinner);
    layout->addWidget(statusRow);
    m_utilityModelLine = addCaptionLine(layout);
    addCaption(layout, tr("Runs repetitive background text tasks (summaries/memory cleanup) on a small local model so "
                          "your main model stays responsive. Completions go through mlx-serve \u2014 download the "
                          "weights here if they are not already on disk."));
    m_utilityError = addCaptionLine(layout, QString(), orange());
    m_utilityDownload = modelButton(QString(), "utilityDownload", part, &AdvancedPrefsModel::downloadUtilityModel);
    m_utilityRefresh = modelButton(tr("Refresh Status"), nullptr, part, &AdvancedPrefsModel::refreshUtilityModelStatus);
    m_utilityUnload = modelButton(tr("Unload from memory"), "utilityUnload", part, &AdvancedPrefsModel::unloadUtilityModel);
    layout->addWidget(advancedButtonGrid({m_utilityDownload, m_utilityRefresh, m_utilityUnload}, part));
}

void AdvancedPrefsPane::activeHoursRows(QWidget* box, QVBoxLayout* layout)
{
    addCaption(layout, tr("Silences background activity (heartbeat, idle check-ins, curiosity) outside the configured "
                          "windows. Cron jobs and inbound webhooks are never gated by Active Hours \u2014 webhooks wake "
                          "Kavo immediately."));
    m_activeHoursMode = new SegmentedPicker({{QStringLiteral("always"), tr("Always active")},
                                             {QStringLiteral("custom"), tr("Custom schedule")}},
                                            box);
    m_activeHoursMode->setObjectName(QStringLiteral("activeHoursMode"));
    connect(m_activeHoursMode, &SegmentedPicker::picked, m_model,
            [this](const QString& value) { m_model->setActiveHoursMode(value); });
    auto* form = new QFormLayout;
    form->addRow(tr("Schedule"), m_activeHoursMode);
    layout->addLayout(form);

    m_activeHoursCustom = new QWidget(box);
    auto* custom = new QVBoxLayout(m_activeHoursCustom);
    custom->setContentsMargins(0, 0, 0, 0);
    const auto timeField = [this](const char* name, void (AdvancedPrefsModel::*setter)(const QTime&)) {
        auto* field = new QTimeEdit(m_activeHoursCustom);
        field->setObjectName(QLatin1String(name));
        field->setDisplayFormat(QStringLiteral("HH:mm"));
        connect(field, &QTimeEdit::timeChanged, m_model, setter);
        return field;
    };
    m_activeHoursStart = timeField("activeHoursStart", &AdvancedPrefsModel::setActiveHoursStart);
    m_activeHoursEnd = timeField("activeHoursEnd", &AdvancedPrefsModel::setActiveHoursEnd);
    auto* startLabel = new QLabel(tr("Start"), m_activeHoursCustom);
    auto* endLabel = new QLabel(tr("End"), m_activeHoursCustom);
    custom->addWidget(advancedRow({startLabel, m_activeHoursStart, endLabel, m_activeHoursEnd}, m_activeHoursCustom, 8));
    QList<QWidget*> dayRow{new QLabel(tr("Days:"), m_activeHoursCustom)};
    const QStringList dayNames{tr("Mon"), tr("Tue"), tr("Wed"), tr("Thu"), tr("Fri"), tr("Sat"), tr("Sun")};
    for (int day = 0; day < 7; ++day) {
        auto* dayButton = button(dayNames.at(day), m_activeHoursCustom);
        dayButton->setCheckable(true);
        dayButton->setFont(KavoFonts::caption(font()));
        dayButton->setObjectName(QStringLiteral("activeHoursDay%1").arg(day));
        connect(dayButton, &QPushButton::clicked, m_model, [this, day](bool on) { m_model->setActiveHoursWeekday(day, on); });
        m_dayButtons.append(dayButton);
        dayRow.append(dayButton);
    }
    custom->addWidget(advancedRow(dayRow, m_activeHoursCustom, 6));
    custom->addWidget(caption(tr("Overnight ranges (e.g. 22:00 \u2192 06:00) are supported. An empty weekday list is treated "
                                 "as \"always active\"."),
                              m_activeHoursCustom));
    layout->addWidget(m_activeHoursCustom);
    m_activeHoursSpinner = new InlineSpinner(box);
    layout->addWidget(m_activeHoursSpinner);
}

void AdvancedPrefsPane::inboundWebhooksRows(QWidget* box, QVBoxLayout* layout)
{
    addSwitch(layout, m_model->state().webhooksEnabled, QStringLiteral("webhooksSwitch"));
    addCaption(layout, tr("When enabled, external services can POST events to Kavo and wake it immediately (bypassing "
                          "Active Hours). Each source signs its requests with its own HMAC secret. All secrets live in "
                          "the backend's private files (readable only by you) \u2014 none are shown again."));
    m_copyTemplate = modelButton(tr("Copy URL template"), nullptr, box, &AdvancedPrefsModel::copyWebhookURLTemplate);
    m_copyTemplate->setToolTip(tr("Copies the webhook URL with a <source> placeholder. Use the per-source Copy URL below once "
                                  "you add a source."));
    m_primaryToken = modelButton(QString(), "primaryTokenButton", box, &AdvancedPrefsModel::rotatePrimaryWebhookToken);
    layout->addWidget(advancedButtonGrid({m_copyTemplate, m_primaryToken}, box));
    auto* busySpinner = new InlineSpinner(box);
    auto* busyText = caption(tr("Updating webhooks\u2026"), box);
    m_webhookBusyRow = advancedRow({busySpinner, busyText}, box);
    layout->addWidget(m_webhookBusyRow);
    m_primaryTokenCaption = addCaptionLine(layout);
    layout->addWidget(divider(box));
    layout->addWidget(headline(tr("Sources"), box));
    layout->addWidget(
        draftField("newSourceName", tr("Source name"), tr("Source name (e.g. github, zapier)"), box, &AdvancedPrefsState::webhookNewSourceName));
    m_addSource = modelButton(tr("Add source"), "addSource", box, &AdvancedPrefsModel::addWebhookSource);
    layout->addWidget(m_addSource, 0, Qt::AlignLeft);
    m_sourceRows = rowsColumn(QStringLiteral("webhookSourceRows"), layout);
    m_noSources = caption(tr("No sources configured yet. Add one to receive HMAC-signed webhooks."), box);
    layout->addWidget(m_noSources);
    addCaption(layout, tr("Adding or rotating a source returns a one-time HMAC secret displayed here. Copy it into the "
                          "originating service \u2014 Kavo won't show it again."));
    addMarkdownCaption(layout, tr("New sources default to **Notify only**: inbound events raise a desktop notification "
                                  "and enqueue a redacted summary but never wake the agent. Switch to **Full turn** only "
                                  "for sources that should trigger tool-use (bypassing Active Hours). Existing sources "
                                  "keep their legacy **Full turn** behavior until you change them here."));
}

void AdvancedPrefsPane::outboundWebhooksRows(QWidget* box, QVBoxLayout* layout)
{
    addCaption(layout, tr("Let scheduled (cron) jobs deliver their results to external services. Targets are identified "
                          "by a short slug; each signs its POST body with an HMAC-SHA256 secret kept by the backend. URLs "
                          "must be HTTPS (loopback is allowed for local testing) and redirects are refused."));
    QLineEdit* slug = draftField("outboundSlug", tr("Target slug"), tr("slug (e.g. notion)"), box, &AdvancedPrefsState::outboundNewSlug, 160);
    QLineEdit* label = draftField("outboundLabel", tr("Target label"), tr("label (optional)"), box, &AdvancedPrefsState::outboundNewLabel, 200);
    layout->addWidget(advancedRow({slug, label}, box));
    layout->addWidget(
        draftField("outboundURL", tr("Target URL"), QStringLiteral("https://example.com/hooks/kavo"), box, &AdvancedPrefsState::outboundNewURL));
    m_addTarget = modelButton(tr("Add target"), "addTarget", box, &AdvancedPrefsModel::addOutboundWebhook);
    m_outboundSpinner = new InlineSpinner(box);
    layout->addWidget(advancedRow({m_addTarget, m_outboundSpinner}, box, 10));
    m_targetRows = rowsColumn(QStringLiteral("outboundRows"), layout);
    m_noTargets = caption(tr("No outbound targets registered. Agents can reference a target by slug in scheduled jobs once added "
                             "here."),
                          box);
    layout->addWidget(m_noTargets);
    addMarkdownCaption(layout, tr("Cron jobs can set their **Deliver-to** to one of these slugs (or leave it empty for chat "
                                  "delivery). Body includes job_id, prompt, result, and a delivery_id; header "
                                  "`X-Kavo-Signature: sha256=...` lets receivers verify authenticity."));
}

void AdvancedPrefsPane::fileWatcherRows(QWidget* box, QVBoxLayout* layout)
{
    addSwitch(layout, m_model->state().fileWatcherEnabled, QStringLiteral("fileWatcherSwitch"));
    addMarkdownCaption(layout, tr("When enabled, Kavo reacts to file changes in paths you pick \u2014 for example, new "
                                  "screenshots in ~/Desktop or edits under a project folder. Paths must resolve inside your "
                                  "home directory. Events can either raise a redacted desktop notification (**Notify "
                                  "only**) or wake the agent for a full turn."));
    layout->addWidget(divider(box));
    layout->addWidget(headline(tr("Rules"), box));
    m_ruleRows = rowsColumn(QStringLiteral("fileWatcherRuleRows"), layout);
    m_noRules = markdownCaption(tr("No rules configured. Add one below \u2014 rules are stored in `kavo_config.toml` under "
                                   "`[file_watcher]`."),
                                box);
    layout->addWidget(m_noRules);
    layout->addWidget(divider(box));
    QLineEdit* name = draftField("fwName", tr("Rule name"), tr("rule name"), box, &AdvancedPrefsState::fwNewName, 140);
    QLineEdit* path = draftField("fwPath", tr("Path to watch"), tr("~/path/to/watch"), box, &AdvancedPrefsState::fwNewPath);
    QLineEdit* glob = draftField("fwGlob", tr("File pattern"), QStringLiteral("*.md"), box, &AdvancedPrefsState::fwNewGlob, 100);
    QWidget* line1 = advancedRow({name, path, glob}, box, -1, false);
    static_cast<QHBoxLayout*>(line1->layout())->setStretchFactor(path, 1);
    layout->addWidget(line1);
    m_fwCapability = new QComboBox(box);
    m_fwCapability->setObjectName(QStringLiteral("fwCapability"));
    m_fwCapability->setMaximumWidth(160);
    // Drawn without a label: named as each rule's line and each source's picker say it.
    m_fwCapability->setAccessibleName(tr("Capability"));
    m_fwCapability->addItem(tr("Notify only"), QStringLiteral("notify_only"));
    m_fwCapability->addItem(tr("Full turn (wakes agent)"), QStringLiteral("full_turn"));
    connect(m_fwCapability, &QComboBox::activated, this,
            [this](int index) { m_model->setDraft(&AdvancedPrefsState::fwNewCapability, m_fwCapability->itemData(index).toString()); });
    m_fwRecursive = toggle(tr("Recursive"), box);
    connect(m_fwRecursive, &QCheckBox::clicked, m_model, &AdvancedPrefsModel::setFwNewRecursive);
    m_fwDebounce = new QSpinBox(box);
    m_fwDebounce->setObjectName(QStringLiteral("fwDebounce"));
    m_fwDebounce->setRange(1, 60);
    m_fwDebounce->setPrefix(tr("Debounce: "));
    m_fwDebounce->setSuffix(QStringLiteral("s"));
    m_fwDebounce->setFont(KavoFonts::caption(font()));
    connect(m_fwDebounce, &QSpinBox::valueChanged, m_model, [this](int value) { m_model->setFwNewDebounce(value); });
    m_addRule = modelButton(tr("Add rule"), "addRule", box, &AdvancedPrefsModel::addFileWatcherRule);
    // At the style's spacing, the button after the stretch.
    QWidget* line2 = advancedRow({m_fwCapability, m_fwRecursive, m_fwDebounce}, box, -1);
    line2->layout()->addWidget(m_addRule);
    layout->addWidget(line2);
    m_fwSpinner = new InlineSpinner(box);
    layout->addWidget(m_fwSpinner);
}

void AdvancedPrefsPane::noticingRows(QWidget*, QVBoxLayout* layout)
{
    addSwitch(layout, m_model->state().personalNoticingEnabled, QStringLiteral("personalNoticing"));
    m_patternObservations = addSwitch(layout, m_model->state().personalPatternObservationsEnabled,
                                      QStringLiteral("patternObservations"));
    m_vaultNoticing =
        addSwitch(layout, m_model->state().vaultNoticingEnabled, QStringLiteral("vaultNoticing"));
    addCaption(layout, tr("Kavo notices cross-topic threads and recurring patterns from your conversations and Vault "
                          "notebook (via memory consolidation). Connections it finds are saved into About You; pattern "
                          "follow-ups appear in Activity \u2192 On my mind \u2014 at most once per week."));
}

void AdvancedPrefsPane::vaultChatRows(QWidget*, QVBoxLayout* layout)
{
    addSwitch(layout, m_model->state().vaultAmbientInjectionEnabled, QStringLiteral("vaultAmbient"));
    addCaption(layout, tr("When on, Kavo may quietly include relevant excerpts from your Vault in chat and cite them when "
                          "used. Relevance-gated and off for task-like turns."));
}

void AdvancedPrefsPane::selfReviewRows(QWidget* box, QVBoxLayout* layout)
{
    addSwitch(layout, m_model->state().reflectionEnabled, QStringLiteral("reflectionSwitch"));
    addMarkdownCaption(layout, tr("Background task health (operator/debug). Each week Kavo reviews its own background-task "
                                  "ledger, writes a summary block into `memory/insights.md`, and opens follow-up items for "
                                  "producers that have been failing silently. Uses the utility model when available; off "
                                  "by default. This is separate from personal pattern noticing above."));
    m_runNow = modelButton(tr("Run now"), "runNow", box, &AdvancedPrefsModel::runReflectionNow);
    m_reflectionSpinner = new InlineSpinner(box);
    layout->addWidget(advancedRow({m_runNow, m_reflectionSpinner}, box, 12));
    m_reflectionLastRun = addCaptionLine(layout, QStringLiteral("reflectionLastRun"));
    m_reflectionResult = addCaptionLine(layout, QStringLiteral("reflectionResult"));
    addCaption(layout, tr("Technical autonomy debugging \u2014 not personal pattern noticing."));
}

void AdvancedPrefsPane::workflowLearningRows(QWidget* box, QVBoxLayout* layout)
{
    addSwitch(layout, m_model->state().textEvolutionEnabled, QStringLiteral("textEvolutionSwitch"));
    addCaption(layout, tr("When enabled, Kavo periodically evaluates and optimizes saved workflows using background "
                          "analysis. Proposed improvements require your approval before taking effect."));
    auto* pendingTitle = new QLabel(tr("Pending workflow updates:"), box);
    m_pendingCount = new QLabel(box);
    m_pendingCount->setObjectName(QStringLiteral("pendingCount"));
    m_reviewButton = modelButton(tr("Review"), "reviewButton", box, &AdvancedPrefsModel::showPendingSkills);
    m_pendingRow = advancedRow({pendingTitle, m_pendingCount}, box, 6);
    m_pendingRow->layout()->addWidget(m_reviewButton);
    layout->addWidget(m_pendingRow);
    m_metricsBlock = new QWidget(box);
    m_metricsBlock->setObjectName(QStringLiteral("metricsBlock"));
    auto* metrics = new QVBoxLayout(m_metricsBlock);
    metrics->setContentsMargins(0, 0, 0, 0);
    metrics->setSpacing(6);
    m_metricsHeading = new QLabel(m_metricsBlock);
    m_metricsHeading->setObjectName(QStringLiteral("metricsHeading"));
    QFont headingFont = KavoFonts::callout(font());
    headingFont.setWeight(QFont::Medium);
    m_metricsHeading->setFont(headingFont);
    metrics->addWidget(m_metricsHeading);
    auto* rowsHost = new QWidget(m_metricsBlock);
    m_metricsRows = new QVBoxLayout(rowsHost);
    m_metricsRows->setContentsMargins(0, 0, 0, 0);
    m_metricsRows->setSpacing(6);
    metrics->addWidget(rowsHost);
    layout->addWidget(m_metricsBlock);
}

void AdvancedPrefsPane::fineTuningRows(QWidget* box, QVBoxLayout* layout)
{
    auto* lora = toggle(tr("Background model fine-tuning (experimental)"), box);
    lora->setObjectName(QStringLiteral("loraSwitch"));
    lora->setEnabled(false);
    layout->addWidget(lora);
    addCaption(layout, tr("Adapter training is not available with the mlx-serve engine."));
    m_lastTraining = addCaptionLine(layout, QStringLiteral("lastTraining"));
}

void AdvancedPrefsPane::skillsRows(QWidget* box, QVBoxLayout* layout)
{
    // The declared count `key`: a stored value beyond the step range is shown as stored, and a
    // step past `maximum` lands on it.
    const auto stepper = [this, parent = box](const QString& key, qint64 maximum, const char* name) {
        const auto stepped = [model = m_model, key, maximum](const QJsonValue& value) {
            if (model)
                model->setPreference(key, std::min(value.toInteger(), maximum));
        };
        return declaredSpinBox(m_model->preferences(), key, parent, {.objectName = QLatin1String(name), .edited = stepped});
    };
    addSwitch(layout, m_model->state().skillsCuratorEnabled, QStringLiteral("curatorSwitch"));
    addCaption(layout, tr("Periodically reviews and consolidates overlapping workflows."));
    m_dryRunSwitch = addSwitch(layout, m_model->state().skillsCuratorDryRun, QStringLiteral("dryRunSwitch"));
    QSpinBox* interval = stepper(QStringLiteral("skills_curator_interval_hours"), 720, "intervalStepper");
    m_intervalLabel = new QLabel(box);
    m_intervalLabel->setBuddy(interval); // names the stepper for a screen reader
    m_intervalRow = advancedRow({m_intervalLabel, interval}, box);
    layout->addWidget(m_intervalRow);
    addSwitch(layout, m_model->state().skillsLifecycleEnabled, QStringLiteral("lifecycleSwitch"));
    addSwitch(layout, m_model->state().skillsAllowIdleTickMutations, QStringLiteral("idleTickSwitch"));
    QSpinBox* stale = stepper(QStringLiteral("skills_stale_after_days"), 365, "staleStepper");
    m_staleLabel = new QLabel(box);
    m_staleLabel->setBuddy(stale);
    layout->addWidget(advancedRow({m_staleLabel, stale}, box));
    QSpinBox* archive = stepper(QStringLiteral("skills_archive_after_days"), 365, "archiveStepper");
    m_archiveLabel = new QLabel(box);
    m_archiveLabel->setBuddy(archive);
    layout->addWidget(advancedRow({m_archiveLabel, archive}, box));
    m_archivedLine = addCaptionLine(layout, QStringLiteral("archivedLine"));
    m_lifecycleLine = addCaptionLine(layout, QStringLiteral("lifecycleLine"));
    addCaption(layout, tr("Skills logs: ~/.kavo/logs/skill_curator.log. Plan mode blocks skill_manage, so curator/lifecycle "
                          "writes are skipped while plan mode is enabled."));
}
