#include "settings/SoftwarePrefsModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "app/PreferencesStoreReload.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"

#include <QJsonDocument>
#include <QList>

#include <functional>
#include <utility>

// One status read of either half: its route, its texts and the half's own facts of the reply.
struct SoftwareStatusRead
{
    QString path;
    QString notReadyText;
    QString notAllowedText;
    bool hyperframes = false;
    std::function<void(const QJsonObject& body)> readFacts;
};

// One install or removal: its request, the half it changes and the texts it shows.
struct SoftwareChange
{
    PaneRequest request;
    bool hyperframes = false;
    bool SoftwarePrefsState::*busy = nullptr;
    QString notReadyText;
    // The status line and alert of a request that got no reply.
    QString failurePrefix;
    QString failedTitle;
    // The alert of a refused token (and the status line, when it says so).
    QString blockedTitle;
    QString blockedText;
    bool blockedShowsStatus = false;
    // How the reply reads (readSoftwareReply).
    QList<const char*> textKeys;
    QString okText;
    QString failedText;
    bool okWhenSucceeded = false;
    // An empty text, not only a missing one, shows the outcome's own text.
    bool emptyShowsOutcome = false;
};

namespace {

constexpr std::chrono::seconds kSoftwareStatusTimeout{60};
constexpr std::chrono::seconds kSoftwareInstallTimeout{7200};
constexpr std::chrono::seconds kSoftwareRemoveTimeout{120};
constexpr std::chrono::seconds kSoftwareDoctorTimeout{60};
const QString kChatterboxTitle = QStringLiteral("Chatterbox TTS");
const QString kHyperframesTitle = QStringLiteral("Hyperframes");
const QString kChatterboxNotReady =
    QStringLiteral("The backend is not ready yet. Wait for the app to finish starting, then try again.");
const QString kHyperframesNotReady = QStringLiteral("The backend is not ready yet.");
const QString kNotAuthorized = QStringLiteral("Request was not authorized.");

// What an install or removal reply means: whether it went through (`ok`, else whether the
// exchange succeeded when `change` says so), and its text from the first of `textKeys` that is
// a string.
std::pair<bool, QString> readSoftwareReply(const BackendReply& reply, const SoftwareChange& change)
{
    const bool okByDefault = change.okWhenSucceeded && reply.isSuccess();
    const QJsonObject body = reply.jsonObject();
    const bool ok = SoftwarePrefsModel::replyBool(body, QStringLiteral("ok")).value_or(okByDefault);
    std::optional<QString> text;
    for (const char* key : change.textKeys)
        if (!text)
            text = optionalStringMember(body, QLatin1String(key));
    if (!text || (change.emptyShowsOutcome && text->isEmpty()))
        text = ok ? change.okText : change.failedText;
    return {ok, *text};
}

} // namespace

SoftwarePrefsModel::SoftwarePrefsModel(PreferencesViewModel* viewModel, QObject* parent)
    : QObject(parent), m_viewModel(viewModel),
      m_requests(std::make_unique<PaneAction>(PaneActionFields{}, [this] { return m_viewModel ? m_viewModel->backend() : nullptr; },
                                              nullptr, PaneAction::Overlap::Allowed))
{
}

SoftwarePrefsModel::~SoftwarePrefsModel() = default;

std::optional<bool> SoftwarePrefsModel::replyBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble() && (value.toDouble() == 0 || value.toDouble() == 1))
        return value.toDouble() == 1;
    return std::nullopt;
}

void SoftwarePrefsModel::start(std::function<QCoro::Task<>(CancelToken)> work)
{
    m_requests->run(PaneAction::quietly(std::move(work)));
}

QString SoftwarePrefsModel::connectionIdentity() const
{
    BackendEndpoint* backend = m_viewModel ? m_viewModel->backend() : nullptr;
    if (!backend)
        return QStringLiteral("|");
    const std::optional<QUrl> base = baseURLOf(backend);
    return (base ? base->toString() : QString()) + u'|' + endpointAuthToken(backend);
}

void SoftwarePrefsModel::appear()
{
    m_shown = true;
    m_identity = connectionIdentity();
    if (m_viewModel && !m_watching) {
        m_watching = true;
        auto watch = [this] {
            BackendEndpoint* backend = m_viewModel ? m_viewModel->backend() : nullptr;
            QObject::disconnect(m_backendWatch);
            if (backend)
                m_backendWatch = observeEndpointConnection(backend, this, [this] {
                    if (!m_shown || connectionIdentity() == m_identity)
                        return;
                    m_identity = connectionIdentity();
                    startLoads();
                });
        };
        watch();
        connect(m_viewModel, &PreferencesViewModel::backendChanged, this, [this, watch] {
            watch();
            if (m_shown && connectionIdentity() != m_identity) {
                m_identity = connectionIdentity();
                startLoads();
            }
        });
    }
    startLoads();
}

void SoftwarePrefsModel::disappear()
{
    m_shown = false;
    m_loadTask.cancel();
}

void SoftwarePrefsModel::startLoads()
{
    m_loadTask.start([this](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> chatterbox = loadChatterboxStatusTask(token);
        co_await token.task(std::move(chatterbox));
        QCoro::Task<> hyperframes = loadHyperframesStatusTask(token);
        co_await token.task(std::move(hyperframes));
    });
}

void SoftwarePrefsModel::showAlert(PaneAlert& alert, const QString& title, const QString& message)
{
    alert.show(title, message);
    emit changed();
}

void SoftwarePrefsModel::dismissChatterboxAlert()
{
    m_state.chatterboxAlert.dismiss();
    emit changed();
}

void SoftwarePrefsModel::dismissHyperframesAlert()
{
    m_state.hfAlert.dismiss();
    emit changed();
}

// ---- Chatterbox ------------------------------------------------------------------------------

void SoftwarePrefsModel::loadChatterboxStatus()
{
    start([this](CancelToken token) { return loadChatterboxStatusTask(token); });
}

QCoro::Task<> SoftwarePrefsModel::loadChatterboxStatusTask(CancelToken token)
{
    return loadStatusTask(token, SoftwareStatusRead{
        .path = QStringLiteral("software/chatterbox/status"),
        .notReadyText =
            QStringLiteral("Backend is not ready yet. Wait for the app to finish starting, then try Refresh Status."),
        .notAllowedText =
            QStringLiteral("Not allowed (check that you are connected to this computer\u2019s Kavo backend)."),
        .hyperframes = false,
        .readFacts = [this](const QJsonObject& body) {
            const QJsonValue count = body.value(QLatin1String("voice_count"));
            m_state.voiceCount = count.isDouble() ? qint64(count.toDouble()) : 0;
        }});
}

QCoro::Task<> SoftwarePrefsModel::loadStatusTask(CancelToken token, SoftwareStatusRead read)
{
    SoftwarePrefsState& s = m_state;
    bool& loading = read.hyperframes ? s.hfIsLoading : s.isLoading;
    QString& statusMessage = read.hyperframes ? s.hfStatusMessage : s.statusMessage;
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        statusMessage = read.notReadyText;
        emit changed();
        emit operationFinished();
        co_return;
    }
    loading = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token,
        PaneRequest{.method = "GET", .path = read.path, .timeout = kSoftwareStatusTimeout, .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        statusMessage = QStringLiteral("Status check failed: ") + backendFailureText(reply);
    } else if (*reply.status == 403) {
        statusMessage = read.notAllowedText;
    } else {
        const QJsonObject body = reply.jsonObject();
        bool& installed = read.hyperframes ? s.hfInstalled : s.installed;
        installed = replyBool(body, QStringLiteral("installed")).value_or(false);
        bool& installing = read.hyperframes ? s.hfInstalling : s.installing;
        installing = replyBool(body, QStringLiteral("installing")).value_or(false);
        read.readFacts(body);
        if (const QString path = stringMember(body, QStringLiteral("install_log_path")); !path.isEmpty())
            (read.hyperframes ? s.hfInstallLogPath : s.installLogPath) = path;
        if (const QString message = stringMember(body, QStringLiteral("message")); !message.isEmpty())
            statusMessage = message;
        else if (installed)
            statusMessage = QStringLiteral("Ready");
        else
            statusMessage = QStringLiteral("Not installed");
    }
    loading = false;
    emit changed();
    emit operationFinished();
}

void SoftwarePrefsModel::installChatterbox()
{
    startChange(SoftwareChange{
        .request = {.path = QStringLiteral("software/chatterbox/install"),
                    .body = QJsonObject{{QStringLiteral("reinstall"), m_state.installed}},
                    .timeout = kSoftwareInstallTimeout, .waitsForBackend = false},
        .busy = &SoftwarePrefsState::isInstalling, .notReadyText = kChatterboxNotReady,
        .failurePrefix = QStringLiteral("Install failed: "), .failedTitle = QStringLiteral("Chatterbox install failed"),
        .blockedTitle = QStringLiteral("Chatterbox install blocked"),
        .blockedText = QStringLiteral(
            "Request was not authorized. Try quitting and reopening the app, or check Install logs for details."),
        .blockedShowsStatus = true, .textKeys = {"message", "error", "detail"}, .okText = QStringLiteral("Installed"),
        .failedText = QStringLiteral("Installation failed"), .emptyShowsOutcome = true});
}

void SoftwarePrefsModel::removeChatterbox(bool clearCache)
{
    m_state.clearCacheOnRemove = clearCache;
    startChange(SoftwareChange{
        .request = {.path = QStringLiteral("software/chatterbox/remove"),
                    .body = QJsonObject{{QStringLiteral("clear_cache"), clearCache}},
                    .timeout = kSoftwareRemoveTimeout, .waitsForBackend = false},
        .busy = &SoftwarePrefsState::isRemoving, .notReadyText = kChatterboxNotReady,
        .failurePrefix = QStringLiteral("Remove failed: "), .failedTitle = QStringLiteral("Remove failed"),
        .blockedTitle = QStringLiteral("Remove blocked"), .blockedText = kNotAuthorized,
        .textKeys = {"message", "error", "detail"}, .okText = QStringLiteral("Removed"),
        .failedText = QStringLiteral("Remove failed"), .okWhenSucceeded = true});
}

void SoftwarePrefsModel::startChange(SoftwareChange change)
{
    start([this, change = std::move(change)](CancelToken token) { return changeTask(token, change); });
}

QCoro::Task<> SoftwarePrefsModel::changeTask(CancelToken token, SoftwareChange change)
{
    PaneAlert& alert = change.hyperframes ? m_state.hfAlert : m_state.chatterboxAlert;
    QString& statusMessage = change.hyperframes ? m_state.hfStatusMessage : m_state.statusMessage;
    const QString& title = change.hyperframes ? kHyperframesTitle : kChatterboxTitle;
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        showAlert(alert, title, change.notReadyText);
        emit operationFinished();
        co_return;
    }
    m_state.*change.busy = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(token, change.request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        const QString description = backendFailureText(reply);
        statusMessage = change.failurePrefix + description;
        showAlert(alert, change.failedTitle, description);
    } else if (*reply.status == 403) {
        if (change.blockedShowsStatus)
            statusMessage = change.blockedText;
        showAlert(alert, change.blockedTitle, change.blockedText);
    } else {
        const auto [ok, shown] = readSoftwareReply(reply, change);
        statusMessage = shown;
        showAlert(alert, ok ? title : change.failedTitle, shown);
    }
    if (change.hyperframes) {
        QCoro::Task<> status = loadHyperframesStatusTask(token);
        co_await token.task(std::move(status));
    } else {
        QCoro::Task<> status = loadChatterboxStatusTask(token);
        co_await token.task(std::move(status));
        // The audio pane reads whether the runtime is there from the shared preferences.
        QCoro::Task<> prefs = reloadStoreAndWait(token, m_viewModel);
        co_await token.task(std::move(prefs));
    }
    m_state.*change.busy = false;
    emit changed();
    emit operationFinished();
}

// ---- Hyperframes -----------------------------------------------------------------------------

void SoftwarePrefsModel::loadHyperframesStatus()
{
    start([this](CancelToken token) { return loadHyperframesStatusTask(token); });
}

QCoro::Task<> SoftwarePrefsModel::loadHyperframesStatusTask(CancelToken token)
{
    return loadStatusTask(token, SoftwareStatusRead{
        .path = QStringLiteral("software/hyperframes/status"),
        .notReadyText = QStringLiteral("Backend is not ready yet."),
        .notAllowedText = QStringLiteral("Not allowed (check auth)."),
        .hyperframes = true,
        .readFacts = [this](const QJsonObject& body) {
            m_state.hfVersion = stringMember(body, QStringLiteral("version"));
            m_state.hfNodeVersion = stringMember(body, QStringLiteral("node_version"));
            m_state.hfFfmpegFound = replyBool(body, QStringLiteral("ffmpeg_found")).value_or(false);
            m_state.hfFfprobeFound = replyBool(body, QStringLiteral("ffprobe_found")).value_or(false);
            m_state.hfChromeFound = replyBool(body, QStringLiteral("chrome_found")).value_or(false);
        }});
}

void SoftwarePrefsModel::installHyperframes()
{
    startChange(SoftwareChange{
        .request = {.path = QStringLiteral("software/hyperframes/install"),
                    .body = QJsonObject{{QStringLiteral("reinstall"), m_state.hfInstalled}},
                    .timeout = kSoftwareInstallTimeout, .waitsForBackend = false},
        .hyperframes = true, .busy = &SoftwarePrefsState::hfIsInstalling, .notReadyText = kHyperframesNotReady,
        .failurePrefix = QStringLiteral("Install failed: "),
        .failedTitle = QStringLiteral("Hyperframes install failed"),
        .blockedTitle = QStringLiteral("Install blocked"), .blockedText = kNotAuthorized,
        .textKeys = {"message", "error"}, .okText = QStringLiteral("Installed"),
        .failedText = QStringLiteral("Installation failed"), .emptyShowsOutcome = true});
}

void SoftwarePrefsModel::runHyperframesDiagnostics()
{
    start([this](CancelToken token) { return diagnosticsTask(token); });
}

QCoro::Task<> SoftwarePrefsModel::diagnosticsTask(CancelToken token)
{
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        emit operationFinished();
        co_return;
    }
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("software/hyperframes/doctor"),
                           .timeout = kSoftwareDoctorTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        showAlert(m_state.hfAlert, QStringLiteral("Diagnostics failed"), backendFailureText(reply));
    } else {
        const QJsonObject body = reply.jsonObject();
        const bool passed = body.value(QLatin1String("ok")) == QJsonValue(true);
        QString message = stringMember(body, QStringLiteral("error"));
        if (message.isEmpty())
            message = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented)).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("No details");
        QString title = QStringLiteral("Diagnostics found issues");
        if (passed)
            title = QStringLiteral("Diagnostics passed");
        showAlert(m_state.hfAlert, title, message);
    }
    emit operationFinished();
}

void SoftwarePrefsModel::removeHyperframes(bool clearCache)
{
    m_state.hfClearCacheOnRemove = clearCache;
    startChange(SoftwareChange{
        .request = {.path = QStringLiteral("software/hyperframes/remove"),
                    .body = QJsonObject{{QStringLiteral("clear_cache"), clearCache}},
                    .timeout = kSoftwareRemoveTimeout, .waitsForBackend = false},
        .hyperframes = true, .busy = &SoftwarePrefsState::hfIsRemoving, .notReadyText = kHyperframesNotReady,
        .failurePrefix = QStringLiteral("Remove failed: "), .failedTitle = QStringLiteral("Remove failed"),
        .blockedTitle = QStringLiteral("Remove blocked"), .blockedText = kNotAuthorized,
        .textKeys = {"message", "error"}, .okText = QStringLiteral("Removed"),
        .failedText = QStringLiteral("Remove failed"), .okWhenSucceeded = true});
}
