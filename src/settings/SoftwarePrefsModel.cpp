#include "settings/SoftwarePrefsModel.h"

#include "app/BackendEndpoint.h"
#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"

#include <QJsonDocument>
#include <QList>

#include <utility>

namespace {

constexpr std::chrono::seconds kSoftwareStatusTimeout{60};
constexpr std::chrono::seconds kSoftwareInstallTimeout{7200};
constexpr std::chrono::seconds kSoftwareRemoveTimeout{120};
constexpr std::chrono::seconds kSoftwareDoctorTimeout{60};
const QString kChatterboxTitle = QStringLiteral("Chatterbox TTS");
const QString kHyperframesTitle = QStringLiteral("Hyperframes");

std::optional<QString> softwareString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// How an install or removal reply reads: whether it went through (`ok`, else `okByDefault`),
// and its text from the first of `textKeys` that is a string.
struct SoftwareReplyReading
{
    bool okByDefault = false;
    QList<const char*> textKeys;
    QString okText;
    QString failedText;
    // An empty text, not only a missing one, shows the outcome's own text.
    bool emptyShowsOutcome = false;
};

std::pair<bool, QString> readSoftwareReply(const QJsonObject& body, const SoftwareReplyReading& reading)
{
    const bool ok = SoftwarePrefsModel::replyBool(body, QStringLiteral("ok")).value_or(reading.okByDefault);
    std::optional<QString> text;
    for (const char* key : reading.textKeys)
        if (!text)
            text = softwareString(body, key);
    if (!text || (reading.emptyShowsOutcome && text->isEmpty()))
        text = ok ? reading.okText : reading.failedText;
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
    const std::optional<QUrl> base = backend->baseURL();
    return (base ? base->toString() : QString()) + u'|' + backend->authToken();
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
                m_backendWatch = connect(backend, &BackendEndpoint::connectionChanged, this, [this] {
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
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        m_state.statusMessage =
            QStringLiteral("Backend is not ready yet. Wait for the app to finish starting, then try Refresh Status.");
        emit changed();
        emit operationFinished();
        co_return;
    }
    m_state.isLoading = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.method = "GET",
                           .path = QStringLiteral("software/chatterbox/status"),
                           .timeout = kSoftwareStatusTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        m_state.statusMessage = QStringLiteral("Status check failed: ") + backendFailureText(reply);
    } else if (*reply.status == 403) {
        m_state.statusMessage =
            QStringLiteral("Not allowed (check that you are connected to this computer\u2019s Kavo backend).");
    } else {
        const QJsonObject body = reply.jsonObject();
        m_state.installed = replyBool(body, QStringLiteral("installed")).value_or(false);
        m_state.installing = replyBool(body, QStringLiteral("installing")).value_or(false);
        const QJsonValue count = body.value(QLatin1String("voice_count"));
        m_state.voiceCount = count.isDouble() ? qint64(count.toDouble()) : 0;
        if (const auto path = softwareString(body, "install_log_path"); path && !path->isEmpty())
            m_state.installLogPath = *path;
        const auto message = softwareString(body, "message");
        if (message && !message->isEmpty())
            m_state.statusMessage = *message;
        else
            m_state.statusMessage = m_state.installed ? QStringLiteral("Ready") : QStringLiteral("Not installed");
    }
    m_state.isLoading = false;
    emit changed();
    emit operationFinished();
}

void SoftwarePrefsModel::installChatterbox()
{
    const bool reinstall = m_state.installed;
    start([this, reinstall](CancelToken token) { return installChatterboxTask(token, reinstall); });
}

QCoro::Task<> SoftwarePrefsModel::reloadPreferences(CancelToken token)
{
    if (!m_viewModel || !m_viewModel->backend())
        co_return;
    QPointer<PreferencesViewModel> viewModel = m_viewModel;
    viewModel->loadPreferences(viewModel->backend());
    if (viewModel->isLoading())
        co_await token.signal(viewModel.data(), &PreferencesViewModel::loadFinished);
}

QCoro::Task<> SoftwarePrefsModel::installChatterboxTask(CancelToken token, bool reinstall)
{
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        showAlert(m_state.chatterboxAlert, kChatterboxTitle,
                            QStringLiteral("The backend is not ready yet. Wait for the app to finish starting, then try again."));
        emit operationFinished();
        co_return;
    }
    m_state.isInstalling = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("software/chatterbox/install"),
                           .body = QJsonObject{{QStringLiteral("reinstall"), reinstall}},
                           .timeout = kSoftwareInstallTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        const QString description = backendFailureText(reply);
        m_state.statusMessage = QStringLiteral("Install failed: ") + description;
        showAlert(m_state.chatterboxAlert, QStringLiteral("Chatterbox install failed"), description);
    } else if (*reply.status == 403) {
        const QString text = QStringLiteral(
            "Request was not authorized. Try quitting and reopening the app, or check Install logs for details.");
        m_state.statusMessage = text;
        showAlert(m_state.chatterboxAlert, QStringLiteral("Chatterbox install blocked"), text);
    } else {
        const auto [ok, shown] = readSoftwareReply(
            reply.jsonObject(), {false, {"message", "error", "detail"}, QStringLiteral("Installed"),
                                 QStringLiteral("Installation failed"), true});
        m_state.statusMessage = shown;
        showAlert(m_state.chatterboxAlert, ok ? kChatterboxTitle : QStringLiteral("Chatterbox install failed"), shown);
    }
    QCoro::Task<> status = loadChatterboxStatusTask(token);
    co_await token.task(std::move(status));
    QCoro::Task<> prefs = reloadPreferences(token);
    co_await token.task(std::move(prefs));
    m_state.isInstalling = false;
    emit changed();
    emit operationFinished();
}

void SoftwarePrefsModel::removeChatterbox(bool clearCache)
{
    m_state.clearCacheOnRemove = clearCache;
    start([this, clearCache](CancelToken token) { return removeChatterboxTask(token, clearCache); });
}

QCoro::Task<> SoftwarePrefsModel::removeChatterboxTask(CancelToken token, bool clearCache)
{
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        showAlert(m_state.chatterboxAlert, kChatterboxTitle,
                            QStringLiteral("The backend is not ready yet. Wait for the app to finish starting, then try again."));
        emit operationFinished();
        co_return;
    }
    m_state.isRemoving = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("software/chatterbox/remove"),
                           .body = QJsonObject{{QStringLiteral("clear_cache"), clearCache}},
                           .timeout = kSoftwareRemoveTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        const QString description = backendFailureText(reply);
        m_state.statusMessage = QStringLiteral("Remove failed: ") + description;
        showAlert(m_state.chatterboxAlert, QStringLiteral("Remove failed"), description);
    } else if (*reply.status == 403) {
        const QString text = QStringLiteral("Request was not authorized.");
        showAlert(m_state.chatterboxAlert, QStringLiteral("Remove blocked"), text);
    } else {
        const auto [ok, shown] = readSoftwareReply(
            reply.jsonObject(), {reply.isSuccess(), {"message", "error", "detail"}, QStringLiteral("Removed"),
                                 QStringLiteral("Remove failed")});
        m_state.statusMessage = shown;
        showAlert(m_state.chatterboxAlert, ok ? kChatterboxTitle : QStringLiteral("Remove failed"), shown);
    }
    QCoro::Task<> status = loadChatterboxStatusTask(token);
    co_await token.task(std::move(status));
    QCoro::Task<> prefs = reloadPreferences(token);
    co_await token.task(std::move(prefs));
    m_state.isRemoving = false;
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
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        m_state.hfStatusMessage = QStringLiteral("Backend is not ready yet.");
        emit changed();
        emit operationFinished();
        co_return;
    }
    m_state.hfIsLoading = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.method = "GET",
                           .path = QStringLiteral("software/hyperframes/status"),
                           .timeout = kSoftwareStatusTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        m_state.hfStatusMessage = QStringLiteral("Status check failed: ") + backendFailureText(reply);
    } else if (*reply.status == 403) {
        m_state.hfStatusMessage = QStringLiteral("Not allowed (check auth).");
    } else {
        const QJsonObject body = reply.jsonObject();
        m_state.hfInstalled = replyBool(body, QStringLiteral("installed")).value_or(false);
        m_state.hfInstalling = replyBool(body, QStringLiteral("installing")).value_or(false);
        m_state.hfVersion = softwareString(body, "version").value_or(QString());
        m_state.hfNodeVersion = softwareString(body, "node_version").value_or(QString());
        m_state.hfFfmpegFound = replyBool(body, QStringLiteral("ffmpeg_found")).value_or(false);
        m_state.hfFfprobeFound = replyBool(body, QStringLiteral("ffprobe_found")).value_or(false);
        m_state.hfChromeFound = replyBool(body, QStringLiteral("chrome_found")).value_or(false);
        if (const auto path = softwareString(body, "install_log_path"); path && !path->isEmpty())
            m_state.hfInstallLogPath = *path;
        const auto message = softwareString(body, "message");
        if (message && !message->isEmpty())
            m_state.hfStatusMessage = *message;
        else
            m_state.hfStatusMessage = m_state.hfInstalled ? QStringLiteral("Ready") : QStringLiteral("Not installed");
    }
    m_state.hfIsLoading = false;
    emit changed();
    emit operationFinished();
}

void SoftwarePrefsModel::installHyperframes()
{
    const bool reinstall = m_state.hfInstalled;
    start([this, reinstall](CancelToken token) { return installHyperframesTask(token, reinstall); });
}

QCoro::Task<> SoftwarePrefsModel::installHyperframesTask(CancelToken token, bool reinstall)
{
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        showAlert(m_state.hfAlert, kHyperframesTitle, QStringLiteral("The backend is not ready yet."));
        emit operationFinished();
        co_return;
    }
    m_state.hfIsInstalling = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("software/hyperframes/install"),
                           .body = QJsonObject{{QStringLiteral("reinstall"), reinstall}},
                           .timeout = kSoftwareInstallTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        const QString description = backendFailureText(reply);
        m_state.hfStatusMessage = QStringLiteral("Install failed: ") + description;
        showAlert(m_state.hfAlert, QStringLiteral("Hyperframes install failed"), description);
    } else if (*reply.status == 403) {
        showAlert(m_state.hfAlert, QStringLiteral("Install blocked"), QStringLiteral("Request was not authorized."));
    } else {
        const auto [ok, shown] = readSoftwareReply(
            reply.jsonObject(), {false, {"message", "error"}, QStringLiteral("Installed"), QStringLiteral("Installation failed"), true});
        m_state.hfStatusMessage = shown;
        showAlert(m_state.hfAlert, ok ? kHyperframesTitle : QStringLiteral("Hyperframes install failed"), shown);
    }
    QCoro::Task<> status = loadHyperframesStatusTask(token);
    co_await token.task(std::move(status));
    m_state.hfIsInstalling = false;
    emit changed();
    emit operationFinished();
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
        QString message = softwareString(body, "error").value_or(QString());
        if (message.isEmpty())
            message = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented)).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("No details");
        const QString title = passed ? QStringLiteral("Diagnostics passed") : QStringLiteral("Diagnostics found issues");
        showAlert(m_state.hfAlert, title, message);
    }
    emit operationFinished();
}

void SoftwarePrefsModel::removeHyperframes(bool clearCache)
{
    m_state.hfClearCacheOnRemove = clearCache;
    start([this, clearCache](CancelToken token) { return removeHyperframesTask(token, clearCache); });
}

QCoro::Task<> SoftwarePrefsModel::removeHyperframesTask(CancelToken token, bool clearCache)
{
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        showAlert(m_state.hfAlert, kHyperframesTitle, QStringLiteral("The backend is not ready yet."));
        emit operationFinished();
        co_return;
    }
    m_state.hfIsRemoving = true;
    emit changed();
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("software/hyperframes/remove"),
                           .body = QJsonObject{{QStringLiteral("clear_cache"), clearCache}},
                           .timeout = kSoftwareRemoveTimeout,
                           .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        const QString description = backendFailureText(reply);
        m_state.hfStatusMessage = QStringLiteral("Remove failed: ") + description;
        showAlert(m_state.hfAlert, QStringLiteral("Remove failed"), description);
    } else if (*reply.status == 403) {
        showAlert(m_state.hfAlert, QStringLiteral("Remove blocked"), QStringLiteral("Request was not authorized."));
    } else {
        const auto [ok, shown] = readSoftwareReply(
            reply.jsonObject(), {reply.isSuccess(), {"message", "error"}, QStringLiteral("Removed"), QStringLiteral("Remove failed")});
        m_state.hfStatusMessage = shown;
        showAlert(m_state.hfAlert, ok ? kHyperframesTitle : QStringLiteral("Remove failed"), shown);
    }
    QCoro::Task<> status = loadHyperframesStatusTask(token);
    co_await token.task(std::move(status));
    m_state.hfIsRemoving = false;
    emit changed();
    emit operationFinished();
}
