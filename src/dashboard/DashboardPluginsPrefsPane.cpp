#include "dashboard/DashboardPluginsPrefsPane.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "app/ModalDialogs.h"
#include "app/PreferencesPane.h"
#include "app/PreferencesViewModel.h"
#include "app/PrefsPaneHeader.h"
#include "dashboard/PluginSettingsForm.h"
#include "dashboard/PluginSettingsSave.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/FileReveal.h"
#include "platform/HotkeyManager.h"
#include "platform/HotkeyPreferenceRecorder.h"
#include "platform/UserDefaults.h"
#include "settings/PluginApprovalSheet.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyCombination>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kDashboardHotkeyDefaultsKey = QStringLiteral("dashboard_hotkey");
const QString kDashboardPluginsRoute = QStringLiteral("preferences/dashboard-plugins");
constexpr std::chrono::milliseconds kDashboardPluginActionTimeout{20000};

QLabel* dashboardPrefsCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::caption(label->font()));
    setTextColor(label, ThemeController::currentTheme().ink.secondary);
    return label;
}

QString dashboardPluginStatusLabel(const QString& status)
{
    if (status == QLatin1String("enabled"))
        return QObject::tr("Enabled");
    if (status == QLatin1String("needs_review"))
        return QObject::tr("Needs review");
    return QObject::tr("Disabled");
}

QString dashboardPluginToggleTitle(const QString& status)
{
    if (status == QLatin1String("enabled"))
        return QObject::tr("Disable");
    if (status == QLatin1String("needs_review"))
        return QObject::tr("Review & Enable");
    return QObject::tr("Enable");
}

// The route of one plug-in's action; a slug that fails the path check never reaches the backend.
std::optional<QString> dashboardPluginRoute(const QString& slug, const QString& action)
{
    if (!isSafePathID(slug) || !slug.startsWith(QLatin1String("dash_")))
        return std::nullopt;
    return kDashboardPluginsRoute + QLatin1Char('/') + slug + QLatin1Char('/') + action;
}

// Parameters by value: the coroutine's frame holds everything it reads.
QCoro::Task<PluginSettingsSaveResult> saveDashboardPluginSettings(CancelToken token, std::optional<QString> route,
                                                                  QJsonObject values, QPointer<BackendEndpoint> backend)
{
    if (!route)
        co_return PluginSettingsHTTPError{QObject::tr("This plugin's name is not valid.")};
    co_return co_await savePluginSettings(std::move(token), *route, std::move(values), backend.data());
}

// Keys in the desktop's own names ("Shift+Alt+D"); modifiers alone read without a trailing "+".
QString dashboardKeysName(Qt::KeyboardModifiers modifiers, Qt::Key key = Qt::Key_unknown)
{
    if (key != Qt::Key_unknown)
        return QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::NativeText);
    QString text = QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
    text.chop(2); // "+A"
    return text;
}

} // namespace

PluginApprovalSheet* DashboardPluginsPrefsPane::approvalSheet() const
{
    return m_approvalSheet;
}

DashboardPluginsPrefsPane::DashboardPluginsPrefsPane(PreferencesViewModel* viewModel,
    HotkeyManager* dashboardHotkeyManager, const PreferencesEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_dashboardHotkeyManager(dashboardHotkeyManager),
      m_environment(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PrefsPaneHeader(PreferencesPane(PreferencesPane::Dashboard).title(), this));

    auto* shortcutBox = new QGroupBox(tr("Global shortcut"), this);
    auto* shortcutColumn = new QVBoxLayout(shortcutBox);
    auto* recorderRow = new QHBoxLayout;
    recorderRow->addWidget(new QLabel(tr("Global shortcut"), shortcutBox));
    recorderRow->addStretch(1);
    m_recorder = new HotkeyPreferenceRecorder(shortcutBox);
    m_recorder->setFixedSize(220, 26);
    m_recorder->setShortcutString(
        UserDefaults::standard().stringValue(kDashboardHotkeyDefaultsKey, QStringLiteral("shift+option+d")));
    m_recorder->onShortcutCommitted = [this](const QString& shortcut) {
        UserDefaults::standard().setValue(kDashboardHotkeyDefaultsKey, shortcut);
        if (m_dashboardHotkeyManager)
            m_dashboardHotkeyManager->updateShortcut(shortcut);
        updateHotkeyNote();
    };
    recorderRow->addWidget(m_recorder);
    shortcutColumn->addLayout(recorderRow);
    shortcutColumn->addWidget(dashboardPrefsCaption(
        tr("Opens a compact floating dashboard from anywhere on your computer — works from any app. Shortcut must "
           "include %1, %2, or %3.")
            .arg(dashboardKeysName(Qt::ControlModifier), dashboardKeysName(Qt::AltModifier), dashboardKeysName(Qt::MetaModifier)),
        shortcutBox));
    m_hotkeyWarning = new QWidget(shortcutBox);
    m_hotkeyWarning->setObjectName(QStringLiteral("DashboardPrefsHotkeyWarning"));
    auto* warningColumn = new QVBoxLayout(m_hotkeyWarning);
    warningColumn->setContentsMargins(10, 10, 10, 10);
    warningColumn->setSpacing(8);
    auto* warningTitle = new QLabel(tr("This shortcut couldn’t be registered"), m_hotkeyWarning);
    warningColumn->addWidget(warningTitle);
    auto* warningText = new QLabel(
        tr("Another app already owns this combination — global-hotkey tools or window managers, and the screen "
           "reader (which uses %1). Pick a different shortcut above (%2-based combos are usually free). The in-app "
           "shortcut (View → Dashboard) still works when Kavo is focused.")
            .arg(dashboardKeysName(Qt::MetaModifier | Qt::AltModifier), dashboardKeysName(Qt::ShiftModifier | Qt::AltModifier)),
        m_hotkeyWarning);
    warningText->setWordWrap(true);
    warningText->setFont(KavoFonts::caption(warningText->font()));
    warningColumn->addWidget(warningText);
    auto* retry = new QPushButton(tr("Retry"), m_hotkeyWarning);
    connect(retry, &QPushButton::clicked, this, &DashboardPluginsPrefsPane::retryHotkeyRegistration);
    warningColumn->addWidget(retry, 0, Qt::AlignLeft);
    shortcutColumn->addWidget(m_hotkeyWarning);
    m_hotkeyNote = dashboardPrefsCaption(QString(), shortcutBox);
    shortcutColumn->addWidget(m_hotkeyNote);
    shortcutColumn->addWidget(dashboardPrefsCaption(
        tr("Customize which keys summon the Dashboard from any app. Default is %1 — %2 is avoided because "
           "%3 is the screen reader modifier and is often claimed by global-hotkey tools. "
           "Saved in Settings → Dashboard.")
            .arg(dashboardKeysName(Qt::ShiftModifier | Qt::AltModifier, Qt::Key_D),
                 dashboardKeysName(Qt::MetaModifier | Qt::AltModifier, Qt::Key_D),
                 dashboardKeysName(Qt::MetaModifier | Qt::AltModifier)),
        shortcutBox));
    layout->addWidget(shortcutBox);

    auto* folderBox = new QGroupBox(this);
    auto* folderColumn = new QVBoxLayout(folderBox);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(12);
    auto* openFolder = new QPushButton(tr("Open Dashboard Plugins Folder"), folderBox);
    connect(openFolder, &QPushButton::clicked, this, [] {
        const QString path = dashboardPluginsPath();
        if (QFileInfo(path).isDir())
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    m_reload = new QPushButton(tr("Reload Dashboard Plugins"), folderBox);
    connect(m_reload, &QPushButton::clicked, this, &DashboardPluginsPrefsPane::reloadPlugins);
    folderRow->addWidget(openFolder);
    folderRow->addWidget(m_reload);
    folderRow->addStretch(1);
    folderColumn->addLayout(folderRow);
    folderColumn->addWidget(dashboardPrefsCaption(
        tr("Dashboard plugins live in ~/.kavo/dashboard_plugins. Folder names must be dash_slug (e.g. dash_weather). "
           "Reload rescans both plugin directories."),
        folderBox));
    m_error = new QLabel(folderBox);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(KavoFonts::caption(m_error->font()));
    m_error->hide();
    folderColumn->addWidget(m_error);
    layout->addWidget(folderBox);

    m_listBox = new QGroupBox(tr("Installed dashboard plugins"), this);
    new QVBoxLayout(m_listBox);
    layout->addWidget(m_listBox);
    layout->addStretch(1);

    ThemeController::bindTheme(this, [this, warningTitle](const KavoTheme&) {
        const QColor orange = KavoSystemColors::orange(ThemeController::currentAppearance());
        setTextColor(warningTitle, orange);
        setTextColor(m_error, KavoSystemColors::red(ThemeController::currentAppearance()));
        m_hotkeyWarning->setStyleSheet(QStringLiteral("#DashboardPrefsHotkeyWarning { background: %1; border-radius: 8px; }")
                                           .arg(withAlpha(orange, 0.12).name(QColor::HexArgb)));
    });
    if (m_dashboardHotkeyManager) {
        connect(m_dashboardHotkeyManager, &HotkeyManager::registrationStatusChanged, this,
                &DashboardPluginsPrefsPane::updateHotkeyNote);
        connect(m_dashboardHotkeyManager, &HotkeyManager::localMonitorActiveChanged, this,
                &DashboardPluginsPrefsPane::updateHotkeyNote);
    }
    updateHotkeyNote();
    rebuildRows();
}

QString DashboardPluginsPrefsPane::dashboardPluginsPath()
{
    return QDir::homePath() + QStringLiteral("/.kavo/dashboard_plugins");
}

bool DashboardPluginsPrefsPane::isDashboardPluginFolder(const QString& path)
{
    const QString root = QFileInfo(dashboardPluginsPath()).canonicalFilePath();
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return !root.isEmpty() && !resolved.isEmpty() && info.isDir()
        && QFileInfo(resolved).dir().canonicalPath() == root && QFileInfo(resolved).fileName().startsWith(QLatin1String("dash_"));
}

std::optional<QString> DashboardPluginsPrefsPane::selectedSlug() const
{
    if (!m_selectedPlugin)
        return std::nullopt;
    return m_selectedPlugin->slug;
}

void DashboardPluginsPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadPlugins(true);
}

void DashboardPluginsPrefsPane::setListError(const std::optional<QString>& error)
{
    m_listError = error;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error && !error->isEmpty());
}

void DashboardPluginsPrefsPane::loadPlugins(bool showErrors)
{
    m_loadTask.start([this, showErrors](CancelToken token) { return fetchPlugins(token, showErrors); });
}

QCoro::Task<> DashboardPluginsPrefsPane::fetchPlugins(CancelToken token, bool showErrors)
{
    m_isLoading = true;
    if (showErrors)
        setListError(std::nullopt);
    rebuildRows();
    std::optional<QJsonValue> listed;
    if (m_viewModel) {
        QCoro::Task<std::optional<QJsonValue>> asking = m_viewModel->requestJSON(token, kDashboardPluginsRoute);
        listed = co_await token.task(std::move(asking));
    }
    if (listed && listed->isArray())
        m_plugins = decodePluginInfos(listed->toArray());
    else if (showErrors)
        setListError(tr("Could not load dashboard plugin list."));
    m_isLoading = false;
    rebuildRows();
}

void DashboardPluginsPrefsPane::reloadPlugins()
{
    if (m_isReloading)
        return;
    m_isReloading = true;
    m_reload->setText(tr("Reloading…"));
    m_reload->setEnabled(false);
    setListError(std::nullopt);
    m_reloadTask.start([this](CancelToken token) -> QCoro::Task<> {
        BackendReply reply;
        if (m_viewModel) {
            QCoro::Task<BackendReply> sending = m_viewModel->requestData(
                token, kDashboardPluginsRoute + QStringLiteral("/reload"), "POST", {}, std::nullopt,
                kDashboardPluginActionTimeout);
            reply = co_await token.task(std::move(sending));
        }
        bool needsFetch = true;
        if (reply.status == 200) {
            const std::optional<QJsonValue> body = reply.json();
            if (body && body->isArray()) {
                m_plugins = decodePluginInfos(body->toArray());
                needsFetch = false;
                rebuildRows();
            } else {
                setListError(tr("Invalid dashboard plugin list response."));
            }
        } else if (reply.sent && !reply.status && reply.error) {
            setListError(*reply.error);
        } else {
            const QString error = errorMessageFromResponse(reply.data).value_or(QString());
            setListError(!error.isEmpty() ? error : tr("Reload failed (%1).").arg(reply.status.value_or(0)));
        }
        if (needsFetch) {
            QCoro::Task<> fetching = fetchPlugins(token, false);
            co_await token.task(std::move(fetching));
        }
        m_isReloading = false;
        m_reload->setText(tr("Reload Dashboard Plugins"));
        m_reload->setEnabled(true);
    });
}

void DashboardPluginsPrefsPane::togglePlugin(const PluginInfo& plugin)
{
    if (m_isToggling)
        return;
    // Plug-in code is turned on only from the review of exactly its current files.
    if (plugin.effectiveStatus() == QLatin1String("needs_review")) {
        openApprovalSheet(plugin);
        return;
    }
    m_isToggling = true;
    setListError(std::nullopt);
    rebuildRows();
    const QString slug = plugin.slug;
    m_toggleTask.start([this, slug](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> route = dashboardPluginRoute(slug, QStringLiteral("toggle"));
        BackendReply reply;
        if (m_viewModel && route) {
            QCoro::Task<BackendReply> sending =
                m_viewModel->requestData(token, *route, "POST", {}, std::nullopt, kDashboardPluginActionTimeout);
            reply = co_await token.task(std::move(sending));
        }
        if (reply.status == 200) {
            const std::optional<bool> enabled = enabledFromToggleReply(reply.data);
            QCoro::Task<> fetching = fetchPlugins(token, true);
            co_await token.task(std::move(fetching));
            for (const PluginInfo& fresh : m_plugins) {
                if (fresh.slug != slug)
                    continue;
                m_selectedPlugin = fresh;
                if (enabled == true && fresh.effectiveStatus() == QLatin1String("needs_review"))
                    setListError(fresh.reviewMessage());
            }
        } else {
            if (!reply.sent || !reply.status) {
                setListError(reply.sent && reply.error ? *reply.error : tr("Backend not ready. Try again in a moment."));
            } else {
                const QString error = errorMessageFromResponse(reply.data).value_or(QString());
                setListError(!error.isEmpty() ? error : tr("Could not update dashboard plugin (%1).").arg(*reply.status));
            }
            QCoro::Task<> fetching = fetchPlugins(token, false);
            co_await token.task(std::move(fetching));
        }
        m_isToggling = false;
        rebuildRows();
    });
}

void DashboardPluginsPrefsPane::openApprovalSheet(const PluginInfo& plugin)
{
    if (m_approvalSheet || !dashboardPluginRoute(plugin.slug, QString()))
        return;
    auto* sheet = new PluginApprovalSheet(plugin.slug, plugin.name, m_viewModel, this);
    sheet->setRoutesBase(kDashboardPluginsRoute);
    const QString slug = plugin.slug;
    sheet->onApproved = [this, slug](CancelToken token) { return finishApproval(std::move(token), slug); };
    sheet->onCancel = [this] { closeApprovalSheet(); };
    m_approvalSheet = sheet;
    makeDialogModalOver(sheet, window());
    sheet->open();
}

QCoro::Task<> DashboardPluginsPrefsPane::finishApproval(CancelToken token, QString slug)
{
    QCoro::Task<> fetching = fetchPlugins(token, true);
    co_await token.task(std::move(fetching));
    for (const PluginInfo& fresh : m_plugins) {
        if (fresh.slug == slug)
            m_selectedPlugin = fresh;
    }
    rebuildRows();
    closeApprovalSheet();
}

void DashboardPluginsPrefsPane::closeApprovalSheet()
{
    // Not close(): a dialog's close asks reject(), which is what called us.
    if (!m_approvalSheet)
        return;
    m_approvalSheet->hide();
    m_approvalSheet->deleteLater();
    m_approvalSheet = nullptr;
}

void DashboardPluginsPrefsPane::confirmRemoval(const PluginInfo& plugin)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Remove Dashboard Plugin"),
                                tr("This will disable the plugin and remove its approval state. Files on disk are not deleted."),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    const QString slug = plugin.slug;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, slug](QAbstractButton* clicked) {
        if (clicked != remove)
            return;
        if (m_selectedPlugin && m_selectedPlugin->slug == slug)
            selectPlugin(std::nullopt);
        removePlugin(slug);
    });
    makeDialogModalOver(box, window());
    box->open();
}

void DashboardPluginsPrefsPane::removePlugin(const QString& slug)
{
    setListError(std::nullopt);
    m_removeTask.start([this, slug](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> route = dashboardPluginRoute(slug, QStringLiteral("remove"));
        BackendReply reply;
        if (m_viewModel && route) {
            QCoro::Task<BackendReply> sending =
                m_viewModel->requestData(token, *route, "POST", {}, std::nullopt, kDashboardPluginActionTimeout);
            reply = co_await token.task(std::move(sending));
        }
        if (reply.status == 200) {
            m_selectedPlugin.reset();
            QCoro::Task<> fetching = fetchPlugins(token, true);
            co_await token.task(std::move(fetching));
            co_return;
        }
        if (!reply.sent || !reply.status) {
            setListError(reply.sent && reply.error ? *reply.error : tr("Backend not ready. Try again in a moment."));
        } else {
            const QString error = errorMessageFromResponse(reply.data).value_or(QString());
            setListError(!error.isEmpty() ? error : tr("Could not remove dashboard plugin (%1).").arg(*reply.status));
        }
        QCoro::Task<> fetching = fetchPlugins(token, false);
        co_await token.task(std::move(fetching));
    });
}

void DashboardPluginsPrefsPane::selectPlugin(const std::optional<QString>& slug)
{
    m_selectedPlugin.reset();
    if (slug) {
        for (const PluginInfo& plugin : m_plugins) {
            if (plugin.slug == *slug)
                m_selectedPlugin = plugin;
        }
    }
    rebuildRows();
}

void DashboardPluginsPrefsPane::retryHotkeyRegistration()
{
    if (!m_dashboardHotkeyManager || !m_dashboardHotkeyManager->didStart())
        return;
    m_dashboardHotkeyManager->installLocalKeyMonitor();
    if (m_dashboardHotkeyManager->registrationStatus().kind() != HotkeyManager::RegistrationStatus::Kind::registered)
        m_dashboardHotkeyManager->registerHotKey();
}

QString DashboardPluginsPrefsPane::hotkeyNoteText() const
{
    if (!m_dashboardHotkeyManager)
        return QString();
    const HotkeyManager::RegistrationStatus status = m_dashboardHotkeyManager->registrationStatus();
    if (status.kind() == HotkeyManager::RegistrationStatus::Kind::unavailable)
        return QString();
    if (m_dashboardHotkeyManager->localMonitorActive()
        && (!m_dashboardHotkeyManager->carbonEventHandlerReady()
            || status.kind() == HotkeyManager::RegistrationStatus::Kind::inactive))
        return tr("Shortcut works when Kavo is focused. For system-wide use, try a different combo if %1 does nothing "
                  "from other apps.")
            .arg(HotkeyManager::shortcutDisplayString(m_dashboardHotkeyManager->key()));
    return QString();
}

void DashboardPluginsPrefsPane::updateHotkeyNote()
{
    const bool unavailable = m_dashboardHotkeyManager
        && m_dashboardHotkeyManager->registrationStatus().kind() == HotkeyManager::RegistrationStatus::Kind::unavailable;
    m_hotkeyWarning->setVisible(unavailable);
    const QString note = hotkeyNoteText();
    m_hotkeyNote->setText(note);
    m_hotkeyNote->setVisible(!note.isEmpty());
}

void DashboardPluginsPrefsPane::rebuildRows()
{
    // The rows are rebuilt whole; the old ones go later, since a click on one of them may be
    // what asked for the rebuild. The settings form outlives them.
    if (m_settingsForm) {
        m_settingsForm->hide();
        m_settingsForm->setParent(this);
    }
    if (m_rowsHost) {
        m_rowsHost->hide();
        m_rowsHost->deleteLater();
    }
    m_rowsHost = new QWidget(m_listBox);
    m_listBox->layout()->addWidget(m_rowsHost);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rowsHost->show();
    QWidget* listBox = m_rowsHost;
    if (m_isLoading && m_plugins.isEmpty()) {
        m_rows->addWidget(dashboardPrefsCaption(tr("Loading…"), listBox));
        return;
    }
    if (m_plugins.isEmpty()) {
        m_rows->addWidget(dashboardPrefsCaption(tr("No dashboard plugins installed"), listBox));
        return;
    }
    const KavoTheme theme = ThemeController::currentTheme();
    const KavoAppearance look = ThemeController::currentAppearance();
    for (const PluginInfo& plugin : m_plugins) {
        const QString status = plugin.effectiveStatus();
        const bool expanded = m_selectedPlugin && m_selectedPlugin->slug == plugin.slug;
        QColor dot = status == QLatin1String("enabled") ? KavoSystemColors::green(look)
                   : status == QLatin1String("needs_review") ? KavoSystemColors::orange(look)
                                                             : QColor(Qt::gray);
        auto* header = new QPushButton(QStringLiteral("%1  ●  %2 — %3")
                                           .arg(expanded ? QStringLiteral("▾") : QStringLiteral("▸"), plugin.name,
                                                dashboardPluginStatusLabel(status)),
                                       listBox);
        header->setFlat(true);
        header->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: %1; }")
                                  .arg((status == QLatin1String("needs_review") ? dot : theme.ink.primary).name()));
        const QString slug = plugin.slug;
        connect(header, &QPushButton::clicked, this, [this, slug, expanded] {
            selectPlugin(expanded ? std::nullopt : std::optional<QString>(slug));
        });
        m_rows->addWidget(header);
        if (!expanded)
            continue;
        auto* details = new QWidget(listBox);
        auto* column = new QVBoxLayout(details);
        column->setContentsMargins(18, 4, 0, 4);
        column->setSpacing(4);
        const auto addValue = [details, column](const QString& name, const QString& value, std::optional<QColor> color) {
            auto* label = new QLabel(name + QStringLiteral(": ") + value, details);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            if (color)
                setTextColor(label, *color);
            column->addWidget(label);
        };
        addValue(tr("Slug"), plugin.slug, std::nullopt);
        addValue(tr("Version"), plugin.version, std::nullopt);
        addValue(tr("Author"), plugin.author, std::nullopt);
        addValue(tr("Status"), dashboardPluginStatusLabel(status), std::nullopt);
        const QString review = plugin.reviewMessage();
        if (status == QLatin1String("needs_review") && !review.isEmpty()) {
            QLabel* reviewLabel = dashboardPrefsCaption(review, details);
            setTextColor(reviewLabel, KavoSystemColors::orange(look));
            column->addWidget(reviewLabel);
        }
        if (!plugin.loadError.isEmpty() && plugin.loadError != review)
            addValue(tr("Load error"), plugin.loadError, KavoSystemColors::red(look));
        for (const QString& warning : plugin.loadWarnings)
            addValue(tr("Load warning"), warning, KavoSystemColors::orange(look));
        if (!plugin.mountError.isEmpty())
            addValue(tr("Route mount error"), plugin.mountError, KavoSystemColors::red(look));
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        // "&" would mark a mnemonic in a button title.
        auto* toggle = new QPushButton(dashboardPluginToggleTitle(status).replace(QLatin1Char('&'), QStringLiteral("&&")), details);
        toggle->setEnabled(!m_isToggling);
        connect(toggle, &QPushButton::clicked, this, [this, plugin] { togglePlugin(plugin); });
        auto* reveal = new QPushButton(tr("View in File Manager"), details);
        connect(reveal, &QPushButton::clicked, this, [slug] {
            const QString folder = dashboardPluginsPath() + QLatin1Char('/') + slug;
            // Only a plug-in folder inside the plug-ins folder is ever opened.
            if (isDashboardPluginFolder(folder))
                FileReveal::reveal(folder);
        });
        auto* remove = new QPushButton(tr("Remove"), details);
        remove->setEnabled(!m_isToggling);
        connect(remove, &QPushButton::clicked, this, [this, plugin] { confirmRemoval(plugin); });
        actions->addWidget(toggle);
        actions->addWidget(reveal);
        actions->addWidget(remove);
        actions->addStretch(1);
        column->addLayout(actions);
        PluginSettingsForm* form = settingsFormFor(plugin);
        column->addWidget(form);
        form->show();
        m_rows->addWidget(details);
    }
}

PluginSettingsForm* DashboardPluginsPrefsPane::settingsFormFor(const PluginInfo& plugin)
{
    if (!m_settingsForm || m_settingsForm->identity() != plugin.slug) {
        delete m_settingsForm.data();
        // The save reads the backend's address when it starts and never waits for it.
        QPointer<BackendEndpoint> backend = m_viewModel ? m_viewModel->backend() : nullptr;
        const std::optional<QString> route = dashboardPluginRoute(plugin.slug, QStringLiteral("settings"));
        auto save = [backend, route](CancelToken token, QJsonObject values) {
            return saveDashboardPluginSettings(std::move(token), route, std::move(values), backend);
        };
        auto onSaved = [this](CancelToken token) { return fetchPlugins(token, true); };
        m_settingsForm = PluginSettingsForm::forStoredPluginSettings(save, onSaved, this);
    }
    m_settingsForm->setInputs(plugin.slug, plugin.settingsSchema, plugin.settingsValues);
    return m_settingsForm;
}

PluginSettingsForm* DashboardPluginsPrefsPane::settingsForm() const
{
    return m_settingsForm && !m_settingsForm->isHidden() ? m_settingsForm.data() : nullptr;
}
