#include "settings/NetworkPrefsPane.h"

#include "app/BackendReply.h"
#include "app/DeclaredPreferenceControls.h"
#include "app/PaneAction.h"
#include "app/PreferencesPageFrame.h"
#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/AccessibleNameFallback.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/KeyboardFocusRing.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleRole.h"
#include "platform/JsonMembers.h"
#include "settings/BrowserExtensionSection.h"
#include "settings/PrefsFormText.h"
#include "text/DesktopLinks.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace {

const QString kSearchSection = QStringLiteral("_config_search");
const QString kSetupProgress = QStringLiteral("Setting up local search (Docker or Podman)\u2026");
constexpr qint64 kDefaultSearxngPort = 8888;
// A setup followed this long counts as timed out.
constexpr qint64 kSetupDeadlineMs = 30 * 60 * 1000;
constexpr int kSetupMissLimit = 7;
constexpr int kSetupIdleLimit = 4;

std::chrono::seconds searxngActionTimeout(const QString& action)
{
    if (action == QLatin1String("stop"))
        return std::chrono::seconds(60);
    if (action == QLatin1String("remove"))
        return std::chrono::seconds(180);
    return std::chrono::seconds(300);
}

// The error line of a setup the backend would not start.
BackendFailureTexts searxngFailureTexts()
{
    return {.notSent = QStringLiteral("Backend not ready. Wait a moment and try again.")};
}

QString setupStartFailure(const QJsonObject& reply)
{
    return optionalStringMember(reply, QStringLiteral("message"))
        .value_or(stringMember(reply, QStringLiteral("error"), QStringLiteral("Could not start setup.")));
}

QString trimmedDraft(const QLineEdit* field)
{
    return field->text().trimmed();
}

QGroupBox* networkSectionBox(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);
    return box;
}

} // namespace

NetworkPrefsPane::NetworkPrefsPane(
    PreferencesViewModel* viewModel, const PreferencesEnvironment&, QWidget* parent)
    : PreferencesPage(PreferencesPane::Network, parent), m_viewModel(viewModel), m_preferences(viewModel),
      m_requests(std::make_unique<PaneAction>(PaneActionFields{},
                                              [this] { return m_viewModel ? m_viewModel->backend() : nullptr; }, nullptr,
                                              PaneAction::Overlap::Allowed)),
      m_searxngAction(std::make_unique<PaneAction>(PaneActionFields{},
                                                   [this] { return m_viewModel ? m_viewModel->backend() : nullptr; }))
{
    setObjectName(QStringLiteral("NetworkPrefsPane"));
    declarePreferences();
    connect(m_searxngAction.get(), &PaneAction::busyChanged, this, &NetworkPrefsPane::showPerformingAction);
    connect(m_searxngAction.get(), &PaneAction::finished, this, &NetworkPrefsPane::actionFinished);
    const auto [scroll, content, column] = makePreferencesPageFrame(this);
    column->addWidget(buildPrivacySection());
    column->addWidget(buildSearxngSection());
    column->addWidget(buildDockerSection());
    column->addWidget(buildPaidSection());
    auto* extensionBox = networkSectionBox(tr("Browser Extension"), content);
    m_extension = new BrowserExtensionSection(viewModel, extensionBox);
    extensionBox->layout()->addWidget(m_extension);
    column->addWidget(extensionBox);
    column->addStretch(1);

    for (QWidget* control : std::as_const(m_searchControls))
        control->setEnabled(false);
    reloadFrom(m_viewModel);
    if (m_viewModel) {
        // A store whose first load failed fills the pane once a later load succeeds.
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, [this] {
            if (!m_searchPrefsHydrated || !m_localDocker->isEnabled())
                loadFromPreferences();
        });
    }
    showBaseURLRow();
    refreshKeyBlocks();
}

const QString& NetworkPrefsPane::defaultBaseURL()
{
    static const QString url = QStringLiteral("http://127.0.0.1:8888");
    return url;
}

const QString& NetworkPrefsPane::defaultFallbackURL()
{
    static const QString url = QStringLiteral("https://searx.be");
    return url;
}

bool NetworkPrefsPane::jsonBool(const std::optional<QJsonValue>& value, bool fallback)
{
    if (!value)
        return fallback;
    if (value->isBool())
        return value->toBool();
    if (value->isDouble())
        return value->toDouble() != 0.0;
    return fallback;
}

std::optional<qint64> NetworkPrefsPane::parsePort(const QString& text)
{
    int start = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        start = 1;
    if (text.size() == start)
        return std::nullopt;
    for (int i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString NetworkPrefsPane::localEngineURL(const QString& port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(parsePort(port).value_or(kDefaultSearxngPort));
}

void NetworkPrefsPane::declarePreferences()
{
    // A switch of the section: shown from its key, saved by the pane with the whole section.
    const auto searchSwitch = [this](PreferenceDeclaration declaration, bool& field) {
        declaration.section = kSearchSection;
        declaration.read = [fallback = declaration.defaultValue.toBool()](const QJsonValue& stored) {
            return QJsonValue(jsonBool(stored, fallback));
        };
        if (!declaration.savedBy)
            declaration.savedBy = [this] { saveSearchPreferences(); };
        const QString name = m_preferences.add(std::move(declaration), field);
        m_searchSwitches.append(name);
        return name;
    };
    PreferenceDeclaration localDocker{QStringLiteral("use_local_docker"), true, tr("Use local SearXNG (Docker)")};
    // Moves the base URL to or from the local engine's before the save.
    localDocker.savedBy = [this] { localDockerChanged(); };
    m_localDockerName = searchSwitch(localDocker, m_useLocalDocker);
}

QWidget* NetworkPrefsPane::buildPrivacySection()
{
    auto* box = networkSectionBox(tr("Privacy"), this);
    box->layout()->addWidget(PrefsFormText::selectable(PrefsFormText::note(
        tr("Web search leaves your computer. When Kavo searches the web, your query text is sent to search providers so "
           "they can return results. Local SearXNG still contacts those providers from your machine; a public "
           "fallback or a paid API (Brave, Tavily) sends the query to their servers. Avoid putting passwords or "
           "private details in search queries."),
        box)));
    m_paidKeyCaption = PrefsFormText::selectable(PrefsFormText::help(
        tr("With a paid API key on file, Kavo may try the public SearXNG fallback once before using that paid API."),
        box));
    m_paidKeyCaption->hide();
    box->layout()->addWidget(m_paidKeyCaption);
    return box;
}

QWidget* NetworkPrefsPane::buildSearxngSection()
{
    auto* box = networkSectionBox(tr("SearXNG Search Engine"), this);
    m_localDocker = declaredCheckBox(&m_preferences, m_localDockerName, box);
    box->layout()->addWidget(m_localDocker);
    auto* form = new QFormLayout();
    m_baseURLField = new QLineEdit(box);
    m_portField = new QLineEdit(box);
    m_fallbackField = new QLineEdit(box);
    form->addRow(tr("Base URL"), m_baseURLField);
    form->addRow(tr("Port"), m_portField);
    form->addRow(tr("Fallback URL"), m_fallbackField);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(form);

    auto* statusRow = new QHBoxLayout();
    statusRow->addWidget(new QLabel(tr("Status:"), box));
    m_statusWord = new QLabel(box);
    m_statusWord->setTextFormat(Qt::PlainText);
    statusRow->addWidget(m_statusWord);
    statusRow->addStretch(1);
    auto* refresh = new QPushButton(tr("Refresh"), box);
    refresh->setFlat(true);
    KeyboardFocusRing::attach(refresh, 6);
    statusRow->addWidget(refresh);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(statusRow);
    setSearxngStatus(m_searxngStatus);

    m_searchControls << m_localDocker << m_baseURLField << m_portField << m_fallbackField;
    connect(m_baseURLField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_useLocalDocker)
            m_baseURL = text;
    });
    connect(m_baseURLField, &QLineEdit::returnPressed, this, [this] {
        if (!m_useLocalDocker)
            saveSearchPreferences();
    });
    connect(m_portField, &QLineEdit::textChanged, this, &NetworkPrefsPane::showBaseURLRow);
    connect(m_portField, &QLineEdit::returnPressed, this, &NetworkPrefsPane::submitPort);
    connect(m_fallbackField, &QLineEdit::returnPressed, this, &NetworkPrefsPane::saveSearchPreferences);
    // Leaving a field with a changed value keeps it as Return does (Return itself saves above).
    for (QLineEdit* field : {m_baseURLField, m_portField, m_fallbackField}) {
        connect(field, &QLineEdit::returnPressed, this, [this, field] { m_endedWithReturn = field; });
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            if (std::exchange(m_endedWithReturn, nullptr) == field || !searchFieldsDifferFromStored())
                return;
            if (field == m_portField)
                submitPort();
            else if (field != m_baseURLField || !m_useLocalDocker)
                saveSearchPreferences();
        });
    }
    connect(refresh, &QPushButton::clicked, this, &NetworkPrefsPane::refreshSearxngStatus);
    return box;
}

QWidget* NetworkPrefsPane::buildDockerSection()
{
    auto* box = networkSectionBox(tr("Docker Controls"), this);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(PrefsFormText::help(tr("Setup downloads Docker or Podman (~500MB+) and can take several minutes. "
                                             "Leave this window open until it finishes."),
                                          box));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    const QList<std::pair<QString, QString>> actions{{tr("Setup"), QStringLiteral("setup")},
                                                     {tr("Start"), QStringLiteral("start")},
                                                     {tr("Stop"), QStringLiteral("stop")},
                                                     {tr("Restart"), QStringLiteral("restart")},
                                                     {tr("Remove"), QStringLiteral("remove")}};
    for (const auto& [title, word] : actions) {
        auto* button = new QPushButton(title, box);
        button->setProperty("searxngAction", word);
        connect(button, &QPushButton::clicked, this, [this, word = word] { performSearxngAction(word); });
        buttons->addWidget(button);
        m_actionButtons << button;
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_spinner = new InlineSpinner(box);
    m_spinner->hide();
    column->addWidget(m_spinner);
    m_actionStatusLine = PrefsFormText::selectable(PrefsFormText::message(ThemeLookup::currentTheme().ink.secondary, box));
    m_actionErrorLine = PrefsFormText::selectable(
        PrefsFormText::message(KavoSystemColors::red(ThemeLookup::currentAppearance()), box));
    column->addWidget(m_actionStatusLine);
    column->addWidget(m_actionErrorLine);
    return box;
}

QWidget* NetworkPrefsPane::buildPaidSection()
{
    auto* box = networkSectionBox(tr("Paid search APIs (last resort)"), this);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(PrefsFormText::selectable(PrefsFormText::note(
        tr("Used only after local and public SearXNG return nothing usable. Leave blank to stay free-only. Each "
           "attempt may count against your provider quota."),
        box)));
    m_searchError = PrefsFormText::selectable(
        PrefsFormText::message(KavoSystemColors::red(ThemeLookup::currentAppearance()), box));
    column->addWidget(m_searchError);
    m_tavily.placeholder = tr("Paste Tavily API key");
    m_brave.placeholder = tr("Paste Brave API key");
    column->addWidget(buildApiKeyBlock(m_tavily, tr("Tavily API key"), tr("Get a Tavily key"),
                                       QStringLiteral("https://tavily.com/"), box));
    column->addWidget(buildApiKeyBlock(m_brave, tr("Brave Search API key"), tr("Get a Brave Search key"),
                                       QStringLiteral("https://brave.com/search/api/"), box));
    return box;
}

QWidget* NetworkPrefsPane::buildApiKeyBlock(ApiKeyBlock& block, const QString& caption, const QString& linkTitle,
                                            const QString& link, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new QLabel(caption, widget);
    title->setFont(KavoFonts::withPixelSize(font(), 11));
    column->addWidget(title);
    block.field = new QLineEdit(widget);
    block.field->setEchoMode(QLineEdit::Password);
    block.field->setAccessibleName(caption);
    column->addWidget(block.field);
    auto* row = new QHBoxLayout();
    auto* linkLabel = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(link, linkTitle.toHtmlEscaped()), widget);
    linkLabel->setTextFormat(Qt::RichText);
    linkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    linkLabel->setOpenExternalLinks(false);
    AccessibleRole::showAs(linkLabel, QAccessible::Link);
    connect(linkLabel, &QLabel::linkActivated, this, [](const QString& url) { DesktopLinks::open(QUrl(url)); });
    linkLabel->setFont(KavoFonts::caption(font()));
    row->addWidget(linkLabel);
    row->addStretch(1);
    block.clear = new QPushButton(tr("Clear"), widget);
    block.clear->setFlat(true);
    block.save = new QPushButton(tr("Save"), widget);
    block.save->setFlat(true);
    // Each key has its own pair of buttons: the names say which key they act on.
    block.clear->setAccessibleName(tr("Clear %1").arg(caption));
    block.save->setAccessibleName(tr("Save %1").arg(caption));
    // A flat button draws no focus of its own.
    for (QPushButton* button : {block.clear, block.save})
        KeyboardFocusRing::attach(button, 6);
    row->addWidget(block.clear);
    row->addWidget(block.save);
    column->addLayout(row);
    m_searchControls << block.field << block.clear << block.save;
    connect(block.clear, &QPushButton::clicked, this, [this, &block] { clearKey(block); });
    connect(block.field, &QLineEdit::textChanged, this, &NetworkPrefsPane::refreshKeyBlocks);
    connect(block.field, &QLineEdit::returnPressed, this, &NetworkPrefsPane::saveSearchPreferences);
    connect(block.save, &QPushButton::clicked, this, &NetworkPrefsPane::saveSearchPreferences);
    return widget;
}

void NetworkPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_extension->refreshConnection();
    refreshSearxngStatus();
}

void NetworkPrefsPane::loadFromPreferences()
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        return;
    m_searchPrefsHydrated = false;
    const QJsonObject search = model->preferenceValue(kSearchSection);
    m_preferences.load();
    const QString stored = stringMember(search, QStringLiteral("base_url"));
    const QJsonValue storedPort = search.value(QStringLiteral("port"));
    const qint64 port = storedPort.isDouble() ? static_cast<qint64>(storedPort.toDouble()) : kDefaultSearxngPort;
    m_portField->setText(QString::number(port));
    const QString fallback = stringMember(search, QStringLiteral("public_fallback_url"));
    m_fallbackField->setText(fallback.trimmed().isEmpty() ? defaultFallbackURL() : fallback);
    m_brave.keySet = jsonBool(search.value(QStringLiteral("brave_api_key_set")), false);
    m_tavily.keySet = jsonBool(search.value(QStringLiteral("tavily_api_key_set")), false);
    for (ApiKeyBlock* block : {&m_brave, &m_tavily}) {
        block->field->clear();
        block->clearOnSave = false;
    }
    setSearchPrefsError(std::nullopt);

    const QJsonObject extension = model->preferenceValue(QStringLiteral("browser_extension"));
    m_extension->loadValues(stringMember(extension, QStringLiteral("pinned_extension_id")));

    const QString url = stored.isEmpty() ? defaultBaseURL() : stored;
    if (m_useLocalDocker)
        m_baseURLBeforeLocal = url;
    m_baseURL = url;
    showBaseURLRow();
    refreshKeyBlocks();
    // Saving waits for values the backend really holds, so defaults never overwrite them.
    const bool loaded = model->preferencesLoadToken() > 0;
    for (QWidget* control : std::as_const(m_searchControls))
        control->setEnabled(loaded);
    showBaseURLRow();
    m_searchPrefsHydrated = true;
}

void NetworkPrefsPane::showBaseURLRow()
{
    if (m_useLocalDocker) {
        m_baseURLField->setText(localEngineURL(m_portField->text()));
        m_baseURLField->setReadOnly(true);
        m_baseURLField->setEnabled(false);
    } else {
        m_baseURLField->setText(m_baseURL);
        m_baseURLField->setReadOnly(false);
        m_baseURLField->setEnabled(m_localDocker->isEnabled());
    }
}

void NetworkPrefsPane::refreshKeyBlocks()
{
    m_paidKeyCaption->setVisible(m_brave.keySet || m_tavily.keySet);
    for (ApiKeyBlock* block : {&m_brave, &m_tavily}) {
        setPlaceholderTextTold(block->field, block->keySet ? tr("Key on file \u2014 enter a new key to replace")
                                                           : block->placeholder);
        block->clear->setVisible(block->keySet || !block->field->text().isEmpty());
    }
}

void NetworkPrefsPane::localDockerChanged()
{
    if (!m_searchPrefsHydrated)
        return;
    if (m_useLocalDocker)
        m_baseURLBeforeLocal = m_baseURL;
    else
        m_baseURL = m_baseURLBeforeLocal;
    showBaseURLRow();
    saveSearchPreferences();
}

void NetworkPrefsPane::submitPort()
{
    const std::optional<qint64> port = parsePort(m_portField->text());
    if (port && *port >= 1 && *port <= 65535) {
        saveSearchPreferences();
        return;
    }
    m_portField->setText(QString::number(kDefaultSearxngPort));
}

void NetworkPrefsPane::clearKey(ApiKeyBlock& block)
{
    block.field->clear();
    block.clearOnSave = true;
    saveSearchPreferences();
}

QJsonObject NetworkPrefsPane::searchSectionToSave() const
{
    QJsonObject section;
    for (const QString& name : m_searchSwitches)
        section.insert(m_preferences.declaration(name)->key, m_preferences.value(name));
    const QString base = m_useLocalDocker ? m_baseURLBeforeLocal : m_baseURL;
    section.insert(QStringLiteral("base_url"), base.isEmpty() ? defaultBaseURL() : base);
    section.insert(QStringLiteral("port"), parsePort(m_portField->text()).value_or(kDefaultSearxngPort));
    const QString fallback = m_fallbackField->text();
    section.insert(QStringLiteral("public_fallback_url"), fallback.trimmed().isEmpty() ? defaultFallbackURL() : fallback);
    const QList<std::pair<const ApiKeyBlock*, QString>> blocks{{&m_brave, QStringLiteral("brave_api_key")},
                                                               {&m_tavily, QStringLiteral("tavily_api_key")}};
    for (const auto& [block, key] : blocks) {
        const QString draft = trimmedDraft(block->field);
        if (!draft.isEmpty())
            section.insert(key, draft);
        else if (block->clearOnSave)
            section.insert(key + QStringLiteral("_clear"), true);
    }
    return section;
}

bool NetworkPrefsPane::searchFieldsDifferFromStored() const
{
    if (!m_viewModel)
        return false;
    const QJsonObject stored = m_viewModel->preferenceValue(kSearchSection);
    const QJsonObject shown = searchSectionToSave();
    const QString storedBase = stringMember(stored, QStringLiteral("base_url"));
    const QJsonValue storedPort = stored.value(QStringLiteral("port"));
    const QString storedFallback = stringMember(stored, QStringLiteral("public_fallback_url"));
    return shown.value(QStringLiteral("base_url")).toString() != (storedBase.isEmpty() ? defaultBaseURL() : storedBase)
        || shown.value(QStringLiteral("port")).toInteger()
               != (storedPort.isDouble() ? static_cast<qint64>(storedPort.toDouble()) : kDefaultSearxngPort)
        || shown.value(QStringLiteral("public_fallback_url")).toString()
               != (storedFallback.trimmed().isEmpty() ? defaultFallbackURL() : storedFallback);
}

NetworkPrefsPane::~NetworkPrefsPane()
{
    // The fields lose the focus as the pane goes; that is no edit to save.
    for (QLineEdit* field : {m_baseURLField, m_portField, m_fallbackField})
        disconnect(field, &QLineEdit::editingFinished, this, nullptr);
}

void NetworkPrefsPane::saveSearchPreferences()
{
    m_requests->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> saving = saveSearch(token);
        co_await token.task(std::move(saving));
        emit searchSaveFinished();
    }));
}

QCoro::Task<> NetworkPrefsPane::saveSearch(CancelToken token)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        co_return;
    const QJsonObject section = searchSectionToSave();
    const bool sentBrave = section.contains(QStringLiteral("brave_api_key"));
    const bool sentTavily = section.contains(QStringLiteral("tavily_api_key"));
    QCoro::Task<bool> saving = model->saveAndWait(token, QJsonObject{{kSearchSection, section}});
    const bool ok = co_await token.task(std::move(saving));
    if (!ok) {
        setSearchPrefsError(QStringLiteral(
            "Could not save search settings. If you entered an API key, it was not stored \u2014 try again."));
        co_return;
    }
    QCoro::Task<> reloading = reloadStoreAndWait(token, m_viewModel);
    co_await token.task(std::move(reloading));
    const QJsonObject stored = model->preferenceValue(kSearchSection);
    m_brave.keySet = jsonBool(stored.value(QStringLiteral("brave_api_key_set")), false);
    m_tavily.keySet = jsonBool(stored.value(QStringLiteral("tavily_api_key_set")), false);
    QStringList messages;
    struct KeyCheck
    {
        ApiKeyBlock* block;
        bool sent;
        QString notStored;
        QString notRemoved;
    };
    const QList<KeyCheck> checks{
        {&m_brave, sentBrave, QStringLiteral("Could not confirm the Brave API key was stored. Try Save again."),
         QStringLiteral("Could not remove the Brave API key from the keyring. Try Clear again.")},
        {&m_tavily, sentTavily, QStringLiteral("Could not confirm the Tavily API key was stored. Try Save again."),
         QStringLiteral("Could not remove the Tavily API key from the keyring. Try Clear again.")}};
    for (const KeyCheck& check : checks) {
        if (check.sent) {
            if (!check.block->keySet) {
                messages << check.notStored;
            } else {
                check.block->field->clear();
                check.block->clearOnSave = false;
            }
        } else if (check.block->clearOnSave) {
            if (!check.block->keySet)
                check.block->field->clear();
            else
                messages << check.notRemoved;
            check.block->clearOnSave = false;
        }
    }
    refreshKeyBlocks();
    std::optional<QString> outcome;
    if (!messages.isEmpty())
        outcome = messages.join(QLatin1Char(' '));
    setSearchPrefsError(outcome);
}

void NetworkPrefsPane::setSearchPrefsError(const std::optional<QString>& text)
{
    m_searchPrefsError = text;
    PrefsFormText::setMessage(m_searchError, text.value_or(QString()));
}

void NetworkPrefsPane::setActionError(const std::optional<QString>& text)
{
    m_actionError = text;
    PrefsFormText::setMessage(m_actionErrorLine, text.value_or(QString()));
}

void NetworkPrefsPane::setActionStatus(const std::optional<QString>& text)
{
    m_actionStatus = text;
    PrefsFormText::setMessage(m_actionStatusLine, text.value_or(QString()));
}

void NetworkPrefsPane::showPerformingAction(bool performing)
{
    for (QPushButton* button : std::as_const(m_actionButtons))
        button->setEnabled(!performing);
    m_spinner->setVisible(performing);
}

void NetworkPrefsPane::setSearxngStatus(const QString& status)
{
    m_searxngStatus = status;
    m_statusWord->setText(status);
    const bool running = status == QLatin1String("running");
    setTextColor(m_statusWord, running ? KavoSystemColors::green(ThemeLookup::currentAppearance())
                                       : ThemeLookup::currentTheme().ink.secondary);
}

QPushButton* NetworkPrefsPane::actionButton(const QString& action) const
{
    for (QPushButton* button : m_actionButtons) {
        if (button->property("searxngAction").toString() == action)
            return button;
    }
    return nullptr;
}

void NetworkPrefsPane::refreshSearxngStatus()
{
    m_requests->run(PaneAction::quietly([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> refreshing = refreshStatus(token);
        co_await token.task(std::move(refreshing));
        emit statusRefreshed();
    }));
}

QCoro::Task<> NetworkPrefsPane::refreshStatus(CancelToken token)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> request = model->requestJSON(token, QStringLiteral("/preferences/searxng/status"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(request));
    const QJsonObject object = reply.value_or(QJsonValue()).toObject();
    if (const std::optional<QString> status = optionalStringMember(object, QStringLiteral("status")))
        setSearxngStatus(*status);
}

void NetworkPrefsPane::performSearxngAction(const QString& action)
{
    if (m_searxngAction->isBusy())
        return;
    setActionError(std::nullopt);
    setActionStatus(std::nullopt);
    m_searxngAction->run(PaneAction::quietly([this, action](CancelToken token) {
        return action == QLatin1String("setup") ? runLocalSearchSetup(token) : runAction(token, action);
    }));
}

QCoro::Task<> NetworkPrefsPane::runAction(CancelToken token, QString action)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        co_return;
    QCoro::Task<BackendReply> sending = m_searxngAction->send(
        token, PaneRequest{.path = QStringLiteral("/preferences/searxng/") + action, .timeout = searxngActionTimeout(action)});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        setActionError(backendFailureText(reply, searxngFailureTexts()));
        co_return;
    }
    const QJsonObject object = reply.jsonObject();
    const bool succeeded = boolMember(object, QStringLiteral("ok"), reply.isSuccess());
    QString text = optionalStringMember(object, QStringLiteral("message")).value_or(stringMember(object, QStringLiteral("error")));
    if (succeeded) {
        if (!text.isEmpty())
            setActionStatus(text);
        if (action == QLatin1String("remove")) {
            // Removing the engine may change "_config_search" on the backend.
            QCoro::Task<> reloading = reloadStoreAndWait(token, m_viewModel);
            co_await token.task(std::move(reloading));
            loadFromPreferences();
        }
    } else {
        if (text.isEmpty())
            text = QStringLiteral("Action failed (HTTP %1).").arg(*reply.status);
        setActionError(text);
    }
    QCoro::Task<> refreshing = refreshStatus(token);
    co_await token.task(std::move(refreshing));
}

QCoro::Task<> NetworkPrefsPane::runLocalSearchSetup(CancelToken token)
{
    PreferencesViewModel* model = m_viewModel;
    if (!model)
        co_return;
    setActionStatus(QStringLiteral("Setting up local search (Docker or Podman)\u2026 this can take several minutes."));
    QCoro::Task<BackendReply> sending = m_searxngAction->send(
        token, PaneRequest{.path = QStringLiteral("/setup/run"),
                           .body = QJsonObject{{QStringLiteral("steps"), QJsonArray{QStringLiteral("searxng")}}},
                           .timeout = std::chrono::seconds(30)});
    const BackendReply started = co_await token.task(std::move(sending));
    if (!started.status) {
        setActionError(backendFailureText(started, searxngFailureTexts()));
        co_return;
    }
    const QJsonObject startReply = started.jsonObject();
    if (!boolMember(startReply, QStringLiteral("ok"), started.isSuccess())) {
        setActionError(setupStartFailure(startReply));
        co_return;
    }

    QElapsedTimer clock;
    clock.start();
    int misses = 0;
    int idle = 0;
    // None: timed out.
    enum class SetupEnd { Failure, Success, Unclear };
    std::optional<SetupEnd> end;
    QString failure;
    while (!end && clock.elapsed() < kSetupDeadlineMs) {
        co_await token.sleep(std::chrono::milliseconds(m_setupPollMs));
        QCoro::Task<std::optional<QJsonValue>> polling = model->requestJSON(token, QStringLiteral("/setup/status"));
        const std::optional<QJsonValue> reply = co_await token.task(std::move(polling));
        if (!reply || !reply->isObject()) {
            if (misses == kSetupMissLimit) {
                setActionError(QStringLiteral("Lost contact with backend during setup."));
                co_return;
            }
            ++misses;
            continue;
        }
        misses = 0;
        const QJsonObject object = reply->toObject();
        const bool working = boolMember(object, QStringLiteral("running")) || boolMember(object, QStringLiteral("retry_running"));
        const QString step = stringMember(object, QStringLiteral("step"));
        const QString message = stringMember(object, QStringLiteral("message"));
        const QString error = stringMember(object, QStringLiteral("error"));
        if (!message.isEmpty())
            setActionStatus(message);
        else if (step == QLatin1String("searxng"))
            setActionStatus(kSetupProgress);
        if (step == QLatin1String("failed") || (!error.isEmpty() && !working)) {
            end = SetupEnd::Failure;
            failure = error;
        } else if (!error.isEmpty() || working) {
            idle = 0;
        } else if (step == QLatin1String("done")) {
            end = SetupEnd::Success;
        } else if (++idle >= kSetupIdleLimit) {
            end = SetupEnd::Unclear;
        }
    }
    if (!end) {
        setActionError(QStringLiteral("Setup timed out after 30 minutes. Check disk space and network, then try again."));
    } else if (*end == SetupEnd::Unclear) {
        setActionError(QStringLiteral("Setup finished without a clear result. Try Refresh status, then Start."));
    } else {
        if (*end == SetupEnd::Success) {
            setActionStatus(QStringLiteral("Local search is ready."));
        } else {
            if (failure.isEmpty())
                failure = QStringLiteral("Local search setup failed.");
            setActionError(failure);
        }
        QCoro::Task<> reloading = reloadStoreAndWait(token, m_viewModel);
        co_await token.task(std::move(reloading));
        loadFromPreferences();
    }
    QCoro::Task<> refreshing = refreshStatus(token);
    co_await token.task(std::move(refreshing));
}
