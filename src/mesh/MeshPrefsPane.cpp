#include "mesh/MeshPrefsPane.h"

#include "app/DeclaredPreferences.h"
#include "app/PreferencesViewModel.h"
#include "app/PreferencesPageFrame.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "mesh/MeshHTTP.h"
#include "platform/JsonMembers.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonValue>
#include <QMargins>
#include <QScrollArea>
#include <QVBoxLayout>

MeshPrefsPane::MeshPrefsPane(PreferencesViewModel* viewModel, const PreferencesEnvironment& environment, QWidget* parent)
    : PreferencesPage(PreferencesPane::Mesh, parent)
    , m_viewModel(viewModel)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("MeshPrefsPane"));
    m_preferences = new DeclaredPreferences(viewModel, this);
    // Waited for, so a refused save puts the switch (and the mirror) back instead of showing a
    // setting the backend does not hold.
    PreferenceDeclaration critic{QStringLiteral("handoff_critic_enabled"), false,
                                 tr("Handoff critic (mesh tasks)")};
    critic.section = QStringLiteral("_config_mesh");
    critic.sectionWrite = PreferenceDeclaration::SectionWrite::WholeSection;
    critic.saving = PreferenceDeclaration::Saving::Awaited;
    m_critic = m_preferences->add(critic, m_state.handoffCriticMeshEnabled);
    // Kept by the mesh's relationship route, not the preferences: the reload writes what it
    // reports into the state, and a change goes out as the pane's rapport save.
    const auto rapportSwitch = [this](const QString& key, const QString& label, bool& field, std::function<void()> save) {
        PreferenceDeclaration declaration{key, true, label};
        declaration.readStore = [&field](const PreferencesViewModel&) -> QJsonValue { return field; };
        declaration.savedBy = std::move(save);
        return m_preferences->add(declaration, field);
    };
    m_rapportMemory = rapportSwitch(QStringLiteral("mesh_rapport_memory_enabled"), tr("Remember mesh peer relationships"),
                                    m_state.meshRapportMemoryEnabled,
                                    [this] { saveRapportSettings(m_state.meshRapportMemoryEnabled, std::nullopt, std::nullopt); });
    m_rapportInMainChat = rapportSwitch(
        QStringLiteral("mesh_rapport_digest_in_main_chat"), tr("Mention mesh rapport in main chat"),
        m_state.meshRapportDigestInMainChat,
        [this] { saveRapportSettings(std::nullopt, m_state.meshRapportDigestInMainChat, std::nullopt); });
    // Accepted or not, the pane shows the mesh as it is now.
    connect(m_preferences, &DeclaredPreferences::saveFinished, this, [this](const QString& name) {
        if (name != m_critic)
            return;
        startAction([this](CancelToken token) -> QCoro::Task<> {
            co_await token.task(performReload(token));
            emit actionFinished();
        });
    });
    const PreferencesPageFrame page =
        makePreferencesPageFrame(this, {.spacing = 18, .margins = QMargins(16, 8, 16, 16), .pageMargins = QMargins()});
    m_sections = page.column;
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.scroll->viewport()->setAutoFillBackground(false);
    page.content->setAutoFillBackground(false);
    setAutoFillBackground(true);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        setPaletteColor(this, QPalette::Window, theme.surface.canvas);
        setPaletteColor(this, QPalette::WindowText, theme.ink.primary);
    });
    chooseExportPath = [this] {
        return QFileDialog::getSaveFileName(this, tr("Export Peer Proposals"),
                                            QDir::home().filePath(QStringLiteral("kavo-peer-proposals.json")),
                                            tr("JSON (*.json)"));
    };
    if (m_viewModel) {
        connect(m_viewModel, &PreferencesViewModel::preferencesLoadTokenChanged, this, &MeshPrefsPane::reload);
        connect(m_viewModel, &PreferencesViewModel::isLoadingChanged, this, [this] {
            if (!m_viewModel->isLoading())
                syncHandoffCritic();
        });
        connect(m_viewModel, &PreferencesViewModel::prefsChanged, this, [this] {
            if (!m_viewModel->isLoading())
                syncHandoffCritic();
        });
    }
    render();
}

void MeshPrefsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

void MeshPrefsPane::setNicknameDraft(const QString& fingerprint, const QString& nickname)
{
    m_state.nicknameDrafts.insert(fingerprint, nickname);
}

void MeshPrefsPane::startAction(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_actions.remove_if([](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
    auto task = std::make_unique<OwnedTask>();
    task->start(std::move(body));
    m_actions.push_back(std::move(task));
}

void MeshPrefsPane::reload()
{
    if (!m_viewModel)
        return;
    startAction([this](CancelToken token) { return performReload(token); });
}

QCoro::Task<> MeshPrefsPane::performReload(CancelToken token)
{
    m_state.isLoading = true;
    render();
    const std::optional<QJsonValue> rapport =
        co_await token.task(m_viewModel->requestJSON(token, QStringLiteral("/mesh/relationships/settings")));
    if (rapport && rapport->isObject()) {
        const QJsonObject settings = rapport->toObject();
        m_state.meshRapportMemoryEnabled = boolMember(settings, QStringLiteral("mesh_rapport_memory_enabled"), true);
        m_state.meshRapportDigestInMainChat = boolMember(settings, QStringLiteral("mesh_rapport_digest_in_main_chat"), true);
        const QString style = stringMember(settings, QStringLiteral("mesh_rapport_digest_style"));
        if (!style.isEmpty())
            m_state.meshRapportDigestStyle = style;
        m_state.rapportMutedFingerprints.clear();
        for (const QString& fingerprint : MeshHTTP::stringList(settings, QStringLiteral("rapport_muted_fingerprints")).value_or(QStringList())) {
            if (!fingerprint.isEmpty())
                m_state.rapportMutedFingerprints.insert(fingerprint);
        }
        const QJsonValue stats = settings.value(QStringLiteral("stats"));
        if (stats.isObject()) {
            const QJsonObject numbers = stats.toObject();
            m_state.meshRapportPeerCount =
                MeshHTTP::integerMember(numbers, QStringLiteral("relationship_ledger_peer_count")).value_or(0);
            m_state.meshRapportLastSeen = stringMember(numbers, QStringLiteral("relationship_ledger_last_seen"));
        }
    }

    const std::optional<QJsonValue> discovery =
        co_await token.task(m_viewModel->requestJSON(token, QStringLiteral("/mesh/debug/discovery")));
    m_state.discoveryDebug = QJsonObject();
    if (discovery && discovery->isObject())
        m_state.discoveryDebug = discovery->toObject();

    const std::optional<QJsonValue> peers = co_await token.task(m_viewModel->requestJSON(token, QStringLiteral("/mesh/peers")));
    if (peers && peers->isObject()) {
        const QJsonObject reply = peers->toObject();
        m_state.knownPeers = MeshHTTP::recordListOrEmpty(reply, QStringLiteral("peers"));
        m_state.sessions = MeshHTTP::recordListOrEmpty(reply, QStringLiteral("sessions"));
        m_state.discovered = MeshHTTP::recordListOrEmpty(reply, QStringLiteral("discovered"));
        m_state.nicknameDrafts.clear();
        for (const QJsonObject& peer : std::as_const(m_state.knownPeers)) {
            const QJsonValue fingerprint = peer.value(QStringLiteral("fingerprint"));
            if (fingerprint.isString())
                m_state.nicknameDrafts.insert(fingerprint.toString(), stringMember(peer, QStringLiteral("nickname")));
        }
        m_state.mutedFingerprints.clear();
        for (const QString& fingerprint : MeshHTTP::stringList(reply, QStringLiteral("muted")).value_or(QStringList())) {
            if (!fingerprint.isEmpty())
                m_state.mutedFingerprints.insert(fingerprint);
        }
    }

    const std::optional<QJsonValue> pending =
        co_await token.task(m_viewModel->requestJSON(token, QStringLiteral("/mesh/peers/pending")));
    if (pending && pending->isObject())
        m_state.pending = MeshHTTP::recordListOrEmpty(pending->toObject(), QStringLiteral("pending"));

    const QMap<QString, QString> proposalQuery{{QStringLiteral("state"), QStringLiteral("pending")},
                                               {QStringLiteral("limit"), QStringLiteral("200")}};
    const std::optional<QJsonValue> proposals =
        co_await token.task(m_viewModel->requestJSON(token, QStringLiteral("/mesh/proposals"), proposalQuery));
    m_state.proposals.clear();
    m_state.proposalsEnabled = false;
    if (proposals && proposals->isObject()) {
        m_state.proposals = MeshHTTP::recordListOrEmpty(proposals->toObject(), QStringLiteral("proposals"));
        m_state.proposalsEnabled = boolMember(proposals->toObject(), QStringLiteral("feature_enabled"), false);
    }
    syncHandoffCritic();
    // The first reload to end turns loading off, as the button follows any running reload.
    m_state.isLoading = false;
    render();
    emit reloaded();
}

void MeshPrefsPane::syncHandoffCritic()
{
    const bool shown = m_state.handoffCriticMeshEnabled;
    m_preferences->load();
    if (m_state.handoffCriticMeshEnabled != shown)
        render();
}

bool MeshPrefsPane::showsUtilityModelHint() const
{
    if (!m_state.handoffCriticMeshEnabled || !m_viewModel)
        return false;
    const QJsonObject utility = m_viewModel->preferenceValue(QStringLiteral("_config_utility"));
    return utility.value(QStringLiteral("enabled")) == QJsonValue(false);
}

bool MeshPrefsPane::isTrustedForTasks(const QString& fingerprint) const
{
    if (fingerprint.isEmpty())
        return false;
    for (const QJsonObject& peer : m_state.knownPeers) {
        if (peer.value(QStringLiteral("fingerprint")) == QJsonValue(fingerprint))
            return boolMember(peer, QStringLiteral("trusted_for_tasks"), false);
    }
    return false;
}

bool MeshPrefsPane::isPeerMuted(const QString& fingerprint) const
{
    return !fingerprint.isEmpty() && m_state.mutedFingerprints.contains(fingerprint);
}

bool MeshPrefsPane::isRapportPaused(const QString& fingerprint) const
{
    return !fingerprint.isEmpty() && m_state.rapportMutedFingerprints.contains(fingerprint);
}

bool MeshPrefsPane::isPeerOnline(const QString& fingerprint) const
{
    for (const QJsonObject& entry : m_state.discovered) {
        if (entry.value(QStringLiteral("fingerprint")) == QJsonValue(fingerprint))
            return true;
    }
    return false;
}

QString MeshPrefsPane::shortPeerLabel(const QString& fingerprint)
{
    const QString trimmed = fingerprint.trimmed();
    if (trimmed.size() > 16)
        return trimmed.left(8) + QStringLiteral("\u2026") + trimmed.right(6);
    if (trimmed.isEmpty())
        return tr("unknown peer");
    return trimmed;
}

QStringList MeshPrefsPane::discoveryStatusLines(const QJsonObject& identity, const QJsonObject& discovery, bool* isError)
{
    if (isError)
        *isError = false;
    const QString error = stringMember(discovery, QStringLiteral("last_error"));
    if (!error.isEmpty()) {
        if (isError)
            *isError = true;
        return {tr("Discovery error: %1").arg(error)};
    }
    if (discovery.value(QStringLiteral("running")) != QJsonValue(true))
        return {};
    QStringList lines;
    if (const std::optional<QStringList> addresses = MeshHTTP::stringList(discovery, QStringLiteral("advertised_addresses")))
        lines.append(tr("This computer is advertising: %1").arg(addresses->join(QStringLiteral(", "))));
    const QJsonValue host = identity.value(QStringLiteral("hostname"));
    if (host.isString())
        lines.append(tr("Mesh identity: %1").arg(host.toString()));
    return lines;
}
