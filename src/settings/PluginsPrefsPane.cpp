#include "settings/PluginsPrefsPane.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "app/ModalDialogs.h"
#include "app/PaneAction.h"
#include "app/PreferencesPane.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesViewModel.h"
#include "chat/bubbles/InlineSpinner.h"
#include "dashboard/PluginSettingsForm.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/FileReveal.h"
#include "settings/PluginApprovalSheet.h"
#include "settings/PluginRequests.h"
#include "settings/PluginSheetParts.h"
#include "settings/PluginRuntimeSheet.h"
#include "settings/XApiConnectSection.h"
#include "settings/XApiSetupInstructions.h"
#include "text/DesktopLinks.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kPluginsListRoute = QStringLiteral("preferences/plugins");
const QString kDashboardPluginsListRoute = QStringLiteral("preferences/dashboard-plugins");

// An 8-point status dot.
QLabel* pluginsPaneStatusDot(const QColor& color, QWidget* parent)
{
    QPixmap dot(16, 16);
    dot.setDevicePixelRatio(2);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(dot);
    label->setFixedSize(8, 8);
    return label;
}

} // namespace

PluginsPrefsPane::Source PluginsPrefsPane::Source::agentPlugins()
{
    return {
        .pane = PreferencesPane::Plugins,
        .route = kPluginsListRoute,
        .folder = QStringLiteral(".kavo/plugins"),
        .agentTools = true,
        .followsPreferenceLoads = true,
        .openFolderTitle = tr("Open Plugins Folder"),
        .reloadTitle = tr("Reload Plugins"),
        .folderHint = tr("Plugins are stored in ~/.kavo/plugins. Use Reload after adding or editing files."),
        .listTitle = tr("Installed plugins"),
        .emptyText = tr("No plugins installed"),
        .listLoadFailed = tr("Could not load plugin list."),
        .invalidList = tr("Invalid plugin list response."),
        .toggleFailed = tr("Could not update plugin (%1)."),
        .removeFailed = tr("Could not remove plugin (%1)."),
        .removeTitle = tr("Remove Plugin"),
        .removeMessage = tr("This will disable the plugin and remove its approval state. The plugin files will not be "
                            "deleted from disk."),
    };
}

PluginsPrefsPane::Source PluginsPrefsPane::Source::dashboardPlugins()
{
    return {
        .pane = PreferencesPane::Dashboard,
        .route = kDashboardPluginsListRoute,
        .folder = QStringLiteral(".kavo/dashboard_plugins"),
        .slugPrefix = QStringLiteral("dash_"),
        .openFolderTitle = tr("Open Dashboard Plugins Folder"),
        .reloadTitle = tr("Reload Dashboard Plugins"),
        .folderHint = tr("Dashboard plugins live in ~/.kavo/dashboard_plugins. Folder names must be dash_slug (e.g. "
                         "dash_weather). Reload rescans both plugin directories."),
        .listTitle = tr("Installed dashboard plugins"),
        .emptyText = tr("No dashboard plugins installed"),
        .listLoadFailed = tr("Could not load dashboard plugin list."),
        .invalidList = tr("Invalid dashboard plugin list response."),
        .toggleFailed = tr("Could not update dashboard plugin (%1)."),
        .removeFailed = tr("Could not remove dashboard plugin (%1)."),
        .removeTitle = tr("Remove Dashboard Plugin"),
        .removeMessage = tr("This will disable the plugin and remove its approval state. Files on disk are not deleted."),
    };
}

QString PluginsPrefsPane::Source::path() const
{
    return QDir::homePath() + QLatin1Char('/') + folder;
}

bool PluginsPrefsPane::Source::accepts(const QString& slug) const
{
    return slugPrefix.isEmpty() || (isSafePathID(slug) && slug.startsWith(slugPrefix));
}

std::optional<QString> PluginsPrefsPane::Source::actionRoute(const QString& slug, const QString& action) const
{
    if (!accepts(slug))
        return std::nullopt;
    return route + QLatin1Char('/') + pathIDOrInvalid(slug) + QLatin1Char('/') + action;
}

std::optional<QString> PluginsPrefsPane::Source::folderInside(const QString& slug) const
{
    if (!isSafePathID(slug) || !accepts(slug))
        return std::nullopt;
    const QString root = QFileInfo(path()).canonicalFilePath();
    const QFileInfo plugin(path() + QLatin1Char('/') + slug);
    const QString resolved = plugin.canonicalFilePath();
    if (root.isEmpty() || resolved.isEmpty() || !QFileInfo(resolved).isDir()
        || QFileInfo(resolved).dir().canonicalPath() != root || !QFileInfo(resolved).fileName().startsWith(slugPrefix))
        return std::nullopt;
    return resolved;
}

PluginsPrefsPane::PluginsPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : PluginsPrefsPane(Source::agentPlugins(), viewModel, environment, parent)
{
}

PluginsPrefsPane::PluginsPrefsPane(const Source& source, PreferencesViewModel* viewModel,
    const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(source.pane, parent), m_source(source), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("PluginsPrefsPane"));
    makeActions();
    // An opened plug-in is taller than the window: it scrolls rather than squeezing its fields.
    const PreferencesPageOptions page{.spacing = -1, .margins = QMargins(), .scrollObjectName = QStringLiteral("PluginsPaneScroll")};
    m_content = makePreferencesPageFrame(this, page).column;

    auto* folderBox = new QGroupBox(this);
    auto* folderColumn = new QVBoxLayout(folderBox);
    QHBoxLayout* buttons = pluginRowLayout(nullptr, 12);
    auto* openFolder = new QPushButton(m_source.openFolderTitle, folderBox);
    connect(openFolder, &QPushButton::clicked, this, &PluginsPrefsPane::openPluginsFolder);
    m_reload = new QPushButton(m_source.reloadTitle, folderBox);
    m_reload->setObjectName(QStringLiteral("PluginsReloadButton"));
    connect(m_reload, &QPushButton::clicked, this, &PluginsPrefsPane::reloadPlugins);
    m_reloadSpinner = new InlineSpinner(folderBox);
    m_reloadSpinner->hide();
    buttons->addWidget(openFolder);
    buttons->addWidget(m_reload);
    buttons->addWidget(m_reloadSpinner);
    buttons->addStretch(1);
    folderColumn->addLayout(buttons);
    QLabel* hint = pluginSheetText(m_source.folderHint, KavoFonts::caption(font()), folderBox);
    followInk(hint, PluginInk::Secondary);
    folderColumn->addWidget(hint);
    m_error = pluginSheetText(QString(), KavoFonts::caption(font()), folderBox);
    m_error->setObjectName(QStringLiteral("PluginsListError"));
    m_error->hide();
    folderColumn->addWidget(m_error);
    m_content->addWidget(folderBox);

    m_listBox = new QGroupBox(m_source.listTitle, this);
    new QVBoxLayout(m_listBox);
    m_content->addWidget(m_listBox);
    m_content->addStretch(1);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        setTextColor(m_error, KavoSystemColors::red(ThemeLookup::currentAppearance()));
        rebuildRows();
    });
    if (m_viewModel && m_source.followsPreferenceLoads) {
        m_seenLoadToken = m_viewModel->preferencesLoadToken();
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, [this] {
            if (m_viewModel->preferencesLoadToken() == m_seenLoadToken)
                return;
            m_seenLoadToken = m_viewModel->preferencesLoadToken();
            loadPluginList(true);
        });
    }
}

void PluginsPrefsPane::makeActions()
{
    const PaneAction::BackendSource backend = [this] { return m_viewModel ? m_viewModel->backend() : nullptr; };
    m_reloadAction = new PaneAction({&m_isReloading, nullptr, nullptr}, backend, this);
    connect(m_reloadAction, &PaneAction::busyChanged, this, &PluginsPrefsPane::showReloading);
    m_toggleAction = new PaneAction({&m_isToggling, nullptr, nullptr}, backend, this);
    // The rows' toggle and Remove buttons follow it.
    connect(m_toggleAction, &PaneAction::busyChanged, this, &PluginsPrefsPane::rebuildRows);
    m_removeAction = new PaneAction({}, backend, this, PaneAction::Overlap::Allowed);
    m_tier0Action = new PaneAction({}, backend, this, PaneAction::Overlap::Allowed);
}

void PluginsPrefsPane::insertLeadingSection(QWidget* section)
{
    m_content->insertWidget(0, section);
}

QString PluginsPrefsPane::pluginsPath()
{
    return Source::agentPlugins().path();
}

QString PluginsPrefsPane::primaryActionTitle(const QString& effectiveStatus)
{
    if (effectiveStatus == QLatin1String("needs_review"))
        return tr("Review & Enable");
    if (effectiveStatus == QLatin1String("enabled"))
        return tr("Disable");
    return tr("Enable");
}

QString PluginsPrefsPane::alwaysVisibleExplanation(const PluginInfo& plugin)
{
    if (plugin.tier0Override == true)
        return tr("Tools stay in the agent's schema on every chat turn. Always-visible plugin tools share a cap of 8 "
                  "across all plugins.");
    if (plugin.tier0)
        return tr("Enabled by the plugin manifest — this override can't disable it.");
    return tr("Keeps this plugin's tools ready without a keyword match.");
}

std::optional<QString> PluginsPrefsPane::selectedSlug() const
{
    if (!m_selectedPlugin)
        return std::nullopt;
    return m_selectedPlugin->slug;
}

void PluginsPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showRemoveAlert();
    loadPluginList(true);
}

void PluginsPrefsPane::setListError(const std::optional<QString>& error)
{
    m_listError = error;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error && !error->isEmpty());
}

void PluginsPrefsPane::loadPluginList(bool showErrors)
{
    m_loadTask.start([this, showErrors](CancelToken token) { return fetchPluginList(token, showErrors); });
}

QCoro::Task<> PluginsPrefsPane::fetchPluginList(CancelToken token, bool showErrors)
{
    m_isLoading = true;
    if (showErrors)
        setListError(std::nullopt);
    rebuildRows();
    std::optional<QJsonValue> listed;
    if (m_viewModel) {
        QCoro::Task<std::optional<QJsonValue>> asking = m_viewModel->requestJSON(token, m_source.route);
        listed = co_await token.task(std::move(asking));
    }
    if (listed && listed->isArray())
        m_plugins = decodePluginInfos(listed->toArray());
    else if (showErrors)
        setListError(m_source.listLoadFailed);
    m_isLoading = false;
    rebuildRows();
}

void PluginsPrefsPane::reloadPlugins()
{
    if (m_reloadAction->isBusy())
        return;
    setListError(std::nullopt);
    m_reloadAction->run([this](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        const PaneRequest request = pluginPaneRequest("POST", m_source.route + QStringLiteral("/reload"));
        QCoro::Task<BackendReply> sending = m_reloadAction->send(token, request);
        const BackendReply reply = co_await token.task(std::move(sending));
        const QJsonDocument body = QJsonDocument::fromJson(reply.data.value_or(QByteArray()));
        if (reply.status == 200 && body.isArray()) {
            m_plugins = decodePluginInfos(body.array());
            rebuildRows();
            co_return PaneActionEnd::quiet();
        }
        QString failure = m_source.invalidList;
        if (reply.status != 200)
            failure = pluginRequestFailureText(reply, tr("Reload failed (%1)."));
        QCoro::Task<> failing = failAndFetchQuietly(token, failure);
        co_await token.task(std::move(failing));
        co_return PaneActionEnd::quiet();
    });
}

void PluginsPrefsPane::showReloading(bool reloading)
{
    m_reload->setText(reloading ? tr("Reloading…") : m_source.reloadTitle);
    m_reload->setEnabled(!reloading);
    m_reloadSpinner->setVisible(reloading);
}

QCoro::Task<> PluginsPrefsPane::failAndFetchQuietly(CancelToken token, QString text)
{
    // A quiet fetch: the list shows the backend's state and the failure's text stays.
    setListError(text);
    QCoro::Task<> fetching = fetchPluginList(token, false);
    co_await token.task(std::move(fetching));
}

void PluginsPrefsPane::openPluginsFolder()
{
    // A fresh home has no plug-ins folder yet: make it, so the button never does nothing.
    const QString path = m_source.path();
    if (!QDir().mkpath(path)) {
        setListError(tr("Could not create the folder %1.").arg(path));
        return;
    }
    DesktopLinks::open(QUrl::fromLocalFile(path));
}

void PluginsPrefsPane::revealInFileManager(const QString& slug)
{
    // Only a real folder directly inside the plug-ins folder is ever shown.
    if (const std::optional<QString> folder = m_source.folderInside(slug))
        FileReveal::reveal(*folder);
}

std::optional<PluginInfo> PluginsPrefsPane::plugin(const QString& slug) const
{
    for (const PluginInfo& listed : m_plugins) {
        if (listed.slug == slug)
            return listed;
    }
    return std::nullopt;
}

void PluginsPrefsPane::selectPlugin(const std::optional<QString>& slug)
{
    m_selectedPlugin.reset();
    if (slug)
        m_selectedPlugin = plugin(*slug);
    rebuildRows();
}

void PluginsPrefsPane::askToRemove(const PluginInfo& plugin)
{
    m_removeAlert.icon = QMessageBox::Warning;
    m_removeAlert.show(m_source.removeTitle, m_source.removeMessage,
                       {PaneAlertButton{tr("Remove"), plugin.slug, QMessageBox::DestructiveRole},
                        PaneAlertButton{QString(), QString(), QMessageBox::RejectRole, QString(), QMessageBox::Cancel}});
    showRemoveAlert();
}

void PluginsPrefsPane::showRemoveAlert()
{
    m_removeAlertBox.present(m_removeAlert, this, [this](const QString& slug) {
        m_removeAlert.dismiss();
        if (slug.isEmpty())
            return;
        // The expanded plug-in collapses at once, before the backend answers.
        if (m_selectedPlugin && m_selectedPlugin->slug == slug)
            selectPlugin(std::nullopt);
        removePlugin(slug);
    });
}

QCoro::Task<BackendReply> PluginsPrefsPane::sendAction(CancelToken token, PaneAction* through, QByteArray method,
                                                      QString slug, QString action, std::optional<QJsonObject> body)
{
    // A slug this pane's source refuses is never sent: the reply reads as not sent.
    const std::optional<QString> route = m_source.actionRoute(slug, action);
    if (!route)
        co_return BackendReply{};
    QCoro::Task<BackendReply> sending = through->send(token, pluginPaneRequest(method, *route, std::move(body)));
    co_return co_await token.task(std::move(sending));
}

QCoro::Task<bool> PluginsPrefsPane::fetchAfter(CancelToken token, BackendReply reply, QString fallback,
                                               PluginRequestUnsent unsent)
{
    if (reply.status == 200) {
        QCoro::Task<> fetching = fetchPluginList(token, true);
        co_await token.task(std::move(fetching));
        co_return true;
    }
    QCoro::Task<> failing = failAndFetchQuietly(token, pluginRequestFailureText(reply, fallback, unsent));
    co_await token.task(std::move(failing));
    co_return false;
}

void PluginsPrefsPane::removePlugin(const QString& slug)
{
    setListError(std::nullopt);
    m_removeAction->run([this, slug](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<BackendReply> sending = sendAction(token, m_removeAction, "POST", slug, QStringLiteral("remove"));
        const BackendReply reply = co_await token.task(std::move(sending));
        if (reply.status == 200)
            m_selectedPlugin.reset();
        QCoro::Task<bool> fetching = fetchAfter(token, reply, m_source.removeFailed, PluginRequestUnsent::NotReady);
        co_await token.task(std::move(fetching));
        co_return PaneActionEnd::quiet();
    });
}

void PluginsPrefsPane::performPrimaryAction(const PluginInfo& plugin)
{
    if (m_source.agentTools && plugin.effectiveStatus() == QLatin1String("needs_review")) {
        openApprovalSheet(plugin);
        return;
    }
    togglePlugin(plugin.slug);
}

void PluginsPrefsPane::togglePlugin(const QString& slug)
{
    if (m_toggleAction->isBusy())
        return;
    setListError(std::nullopt);
    m_toggleAction->run([this, slug](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        QCoro::Task<BackendReply> sending = sendAction(token, m_toggleAction, "POST", slug, QStringLiteral("toggle"));
        const BackendReply reply = co_await token.task(std::move(sending));
        QCoro::Task<bool> fetching = fetchAfter(token, reply, m_source.toggleFailed, PluginRequestUnsent::NotReady);
        if (!co_await token.task(std::move(fetching)))
            co_return PaneActionEnd::quiet();
        if (const std::optional<PluginInfo> fresh = plugin(slug)) {
            m_selectedPlugin = fresh;
            if (enabledFromToggleReply(reply.data) == true && fresh->effectiveStatus() == QLatin1String("needs_review"))
                setListError(fresh->reviewMessage());
        }
        co_return PaneActionEnd::quiet();
    });
}

void PluginsPrefsPane::setAlwaysVisible(const QString& slug, bool enabled)
{
    if (m_tier0SavingSlugs.contains(slug))
        return;
    m_tier0SavingSlugs.insert(slug);
    setListError(std::nullopt);
    rebuildRows();
    m_tier0Action->run([this, slug, enabled](CancelToken token) -> QCoro::Task<PaneActionEnd> {
        const QJsonObject body{{QStringLiteral("enabled"), enabled}};
        QCoro::Task<BackendReply> sending = sendAction(token, m_tier0Action, "PUT", slug, QStringLiteral("tier0"), body);
        const BackendReply reply = co_await token.task(std::move(sending));
        QCoro::Task<bool> fetching = fetchAfter(token, reply, tr("Could not update visibility (%1)."));
        co_await token.task(std::move(fetching));
        m_tier0SavingSlugs.remove(slug);
        rebuildRows();
        co_return PaneActionEnd::quiet();
    });
}

void PluginsPrefsPane::openApprovalSheet(const PluginInfo& plugin)
{
    if (m_approvalSheet || !m_source.accepts(plugin.slug))
        return;
    auto* sheet = new PluginApprovalSheet(plugin.slug, plugin.name, m_viewModel, this);
    QPointer<PluginApprovalSheet> guard(sheet);
    sheet->onApproved = [this, guard](CancelToken token) { return finishApproval(token, guard); };
    sheet->onCancel = [this, guard] { closeApprovalSheet(guard); };
    m_approvalSheet = sheet;
    makeDialogModalOver(sheet, window());
    sheet->open();
}

void PluginsPrefsPane::openRuntimeSheet(const PluginInfo& plugin)
{
    if (m_runtimeSheet)
        return;
    auto* sheet = new PluginRuntimeSheet(plugin.slug, plugin.name, m_viewModel, this);
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    m_runtimeSheet = sheet;
    makeDialogModalOver(sheet, window());
    sheet->open();
}

QCoro::Task<> PluginsPrefsPane::reloadAfterSave(CancelToken token, QString warning)
{
    QCoro::Task<> fetching = fetchPluginList(token, true);
    co_await token.task(std::move(fetching));
    // What the backend says about an accepted save stays on the error line after the reload.
    if (!warning.isEmpty())
        setListError(warning);
}

QCoro::Task<> PluginsPrefsPane::finishApproval(CancelToken token, QPointer<PluginApprovalSheet> sheet)
{
    QCoro::Task<> fetching = fetchPluginList(token, true);
    co_await token.task(std::move(fetching));
    closeApprovalSheet(sheet);
}

void PluginsPrefsPane::closeApprovalSheet(QPointer<PluginApprovalSheet> sheet)
{
    // Not close(): a dialog's close asks reject(), which is what called us.
    if (!sheet)
        return;
    sheet->hide();
    sheet->deleteLater();
}

PluginSettingsForm* PluginsPrefsPane::settingsFormFor(const PluginInfo& plugin)
{
    if (!m_settingsForm || m_settingsForm->identity() != plugin.slug) {
        delete m_settingsForm.data();
        auto onSaved = [this](CancelToken token, QString warning) { return reloadAfterSave(token, warning); };
        m_settingsForm = pluginSettingsForm(m_source.actionRoute(plugin.slug, QStringLiteral("settings")),
                                            m_viewModel ? m_viewModel->backend() : nullptr, onSaved, this);
    }
    m_settingsForm->setInputs(plugin.slug, plugin.settingsSchema, plugin.settingsValues);
    return m_settingsForm;
}

PluginSettingsForm* PluginsPrefsPane::settingsForm() const
{
    return m_settingsForm && !m_settingsForm->isHidden() ? m_settingsForm.data() : nullptr;
}

QWidget* PluginsPrefsPane::pluginDetails(const PluginInfo& plugin, QWidget* parent)
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QString status = plugin.effectiveStatus();
    auto* details = new QWidget(parent);
    QVBoxLayout* column = pluginColumnLayout(details, 12, QMargins(18, 4, 0, 4));

    QVBoxLayout* block = pluginColumnLayout(nullptr, 4);
    const QFont subheadline = KavoFonts::callout(font());
    const auto addValue = [details, block, subheadline](const QString& name, const QString& value,
                                                        std::optional<QColor> color = std::nullopt) {
        block->addLayout(pluginValueRow(name, value, subheadline, details, color, true));
    };
    addValue(tr("Slug"), plugin.slug);
    addValue(tr("Version"), plugin.version);
    addValue(tr("Author"), plugin.author);
    addValue(tr("Status"), pluginStatusLabel(status));
    const QString review = plugin.reviewMessage();
    if (status == QLatin1String("needs_review") && !review.isEmpty())
        block->addWidget(pluginSheetText(review, KavoFonts::caption(font()), details, KavoSystemColors::orange(look)));
    if (!plugin.loadError.isEmpty() && plugin.loadError != review)
        addValue(tr("Load error"), plugin.loadError, KavoSystemColors::red(look));
    for (const QString& warning : plugin.loadWarnings)
        addValue(tr("Load warning"), warning, KavoSystemColors::orange(look));
    if (!plugin.mountError.isEmpty())
        addValue(tr("Route mount error"), plugin.mountError, KavoSystemColors::red(look));
    column->addLayout(block);

    QHBoxLayout* actions = pluginRowLayout(nullptr, 8);
    // "&" would mark a mnemonic in a button title.
    auto* primary = new QPushButton(primaryActionTitle(status).replace(QLatin1Char('&'), QStringLiteral("&&")), details);
    primary->setObjectName(QStringLiteral("PluginPrimaryAction"));
    primary->setEnabled(!m_isToggling);
    connect(primary, &QPushButton::clicked, this, [this, plugin] { performPrimaryAction(plugin); });
    QPushButton* runtime = nullptr;
    if (m_source.agentTools) {
        runtime = new QPushButton(tr("Runtime Diagnostics"), details);
        connect(runtime, &QPushButton::clicked, this, [this, plugin] { openRuntimeSheet(plugin); });
    }
    auto* reveal = new QPushButton(tr("View in File Manager"), details);
    connect(reveal, &QPushButton::clicked, this, [this, slug = plugin.slug] { revealInFileManager(slug); });
    auto* remove = new QPushButton(tr("Remove"), details);
    remove->setObjectName(QStringLiteral("PluginRemoveAction"));
    remove->setEnabled(!m_isToggling);
    connect(remove, &QPushButton::clicked, this, [this, plugin] { askToRemove(plugin); });
    actions->addWidget(primary);
    if (runtime)
        actions->addWidget(runtime);
    actions->addWidget(reveal);
    actions->addWidget(remove);
    actions->addStretch(1);
    column->addLayout(actions);

    if (m_source.agentTools) {
        auto* visibility = new QCheckBox(tr("Always visible to the agent"), details);
        visibility->setObjectName(QStringLiteral("PluginAlwaysVisible"));
        visibility->setChecked(plugin.tier0Override == true);
        visibility->setEnabled(!m_tier0SavingSlugs.contains(plugin.slug));
        connect(visibility, &QCheckBox::clicked, this, [this, slug = plugin.slug](bool on) { setAlwaysVisible(slug, on); });
        column->addWidget(visibility);
        QLabel* explanation = pluginSheetText(alwaysVisibleExplanation(plugin), KavoFonts::caption(font()), details,
                                              ThemeLookup::currentTheme().ink.secondary);
        explanation->setContentsMargins(22, 0, 0, 0);
        column->addWidget(explanation);
    }

    const bool isXApi = m_source.agentTools && plugin.slug == QLatin1String("x_api");
    if (isXApi)
        column->addWidget(new XApiSetupInstructions(details));
    PluginSettingsForm* form = settingsFormFor(plugin);
    form->setParent(details);
    column->addWidget(form);
    form->setVisible(!PluginSettingsForm::fieldDefinitions(plugin.settingsSchema).isEmpty());
    if (isXApi)
        column->addWidget(new XApiConnectSection(m_viewModel, details));
    return details;
}

void PluginsPrefsPane::rebuildRows()
{
    // The settings form outlives the rows, so what the user typed survives list reloads.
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
    QVBoxLayout* rows = pluginColumnLayout(m_rowsHost, -1);
    m_rowsHost->show();
    QWidget* host = m_rowsHost;
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor secondary = ThemeLookup::currentTheme().ink.secondary;
    if (m_isLoading) {
        QHBoxLayout* loading = pluginRowLayout(nullptr, -1, QMargins(0, 4, 0, 4));
        loading->addWidget(new InlineSpinner(host));
        loading->addWidget(pluginSheetText(tr("Loading…"), font(), host, secondary), 1);
        rows->addLayout(loading);
        return;
    }
    if (m_plugins.isEmpty()) {
        QLabel* empty = pluginSheetText(m_source.emptyText, font(), host, secondary);
        empty->setContentsMargins(0, 8, 0, 8);
        rows->addWidget(empty);
        return;
    }
    for (const PluginInfo& plugin : m_plugins) {
        const QString status = plugin.effectiveStatus();
        const bool expanded = m_selectedPlugin && m_selectedPlugin->slug == plugin.slug;
        auto* header = new QPushButton(host);
        header->setObjectName(QStringLiteral("PluginRow:") + plugin.slug);
        header->setFlat(true);
        header->setCursor(Qt::PointingHandCursor);
        QHBoxLayout* label = pluginRowLayout(header, 8, QMargins(4, 2, 4, 2));
        label->addWidget(pluginSheetLine(expanded ? QStringLiteral("▾") : QStringLiteral("▸"), font(), header));
        label->addWidget(pluginsPaneStatusDot(pluginStatusColor(status, QColor(Qt::gray)), header));
        label->addWidget(pluginSheetLine(plugin.name, font(), header));
        label->addStretch(1);
        const QColor statusColor = status == QLatin1String("needs_review") ? KavoSystemColors::orange(look) : secondary;
        label->addWidget(pluginSheetLine(pluginStatusLabel(status), KavoFonts::caption(font()), header, statusColor));
        for (QLabel* part : header->findChildren<QLabel*>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        header->setMinimumHeight(label->sizeHint().height());
        const QString slug = plugin.slug;
        connect(header, &QPushButton::clicked, this, [this, slug, expanded] {
            selectPlugin(expanded ? std::nullopt : std::optional<QString>(slug));
        });
        rows->addWidget(header);
        if (expanded)
            rows->addWidget(pluginDetails(plugin, host));
    }
}
