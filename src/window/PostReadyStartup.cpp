#include "window/PostReadyStartup.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/BootProgressModel.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ChatWelcome.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "platform/Log.h"
#include "results/OperationalDownloadPrefs.h"
#include "window/ContentViewLog.h"
#include "window/MLXStartupWatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QTimer>

namespace {

constexpr std::chrono::milliseconds kOnboardingRetryPause{400};
constexpr int kOnboardingAttempts = 3;

std::optional<QString> startupPreferenceText(const QJsonObject& preferences, const QString& key)
{
    const QJsonValue value = preferences.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

PostReadyStartup::PostReadyStartup(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

// MARK: the post-ready start-up sequence

void PostReadyStartup::start()
{
    if (m_context.endpoint && !endpointAuthToken(m_context.endpoint).isEmpty()) {
        BackendEndpointRef backend = m_context.endpoint;
        startDetached([backend](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<QJsonObject>> fetching = fetchOperationalPrefs(token, backend);
            co_await token.task(std::move(fetching));
        });
    }
    m_sequenceTask.start([this](CancelToken token) { return run(token); });
}

QCoro::Task<> PostReadyStartup::run(CancelToken token)
{
    QCoro::Task<> preferences = fetchStartupPreferences(token);
    co_await token.task(std::move(preferences));
    BootProgressModel* boot = m_context.bootProgress;
    if (boot)
        boot->conversationsProgress();
    // The model server is followed beside the list load; only this sequence waits for it.
    const QPointer<MLXStartupWatch> modelWatch = retryMLXStartup();
    QCoro::Task<> listing = m_context.loadConversations(token);
    co_await std::move(listing);
    boot = m_context.bootProgress;
    if (boot && !boot->hasFinished() && boot->phase() != BootProgressModel::Phase::failed)
        boot->conversationsLoaded();
    QCoro::Task<> onboarding = checkOnboardingStatus(token);
    co_await token.task(std::move(onboarding));
    QCoro::Task<> modelLabel = fetchActiveModelDisplayName(token);
    co_await token.task(std::move(modelLabel));
    QCoro::Task<> modelWait = waitForModelServerOrTimeout(token, modelWatch);
    co_await token.task(std::move(modelWait));
    boot = m_context.bootProgress;
    if (boot && !boot->hasFinished()
        && !(boot->backendFraction() >= 1 && boot->prefsFraction() >= 1 && boot->modelFraction() >= 1
             && boot->conversationsFraction() >= 1))
        boot->modelReady(false);
    finishBootIfComplete();
    emit finished();
}

QCoro::Task<> PostReadyStartup::fetchStartupPreferences(CancelToken token)
{
    bool mlxEnabled = false;
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    if (connection) {
        const BackendRequest request =
            makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("preferences")));
        QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
        const BackendReply reply = co_await token.task(std::move(sending));
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
        if (!reply.status) {
            qCCritical(lcContentView).noquote()
                << "startup theme fetch failed:" << reply.error.value_or(backendUnavailableText());
        } else if (!reply.isSuccess()) {
            qCCritical(lcContentView).noquote() << "startup theme fetch failed: HTTP" << *reply.status;
        } else if (parseError.error != QJsonParseError::NoError) {
            qCCritical(lcContentView).noquote() << "startup theme fetch failed:" << parseError.errorString();
        } else if (!document.isObject()) {
            qCCritical(lcContentView) << "startup theme fetch failed: could not decode preferences JSON";
        } else {
            const QJsonObject preferences = document.object();
            if (const std::optional<QString> theme = startupPreferenceText(preferences, QStringLiteral("theme")))
                EffectiveAppearance::shared().applyPreference(*theme);
            if (ThemeController* themes = ThemeController::current())
                themes->setPackIDs(startupPreferenceText(preferences, QStringLiteral("ui_theme_pack_light")),
                                   startupPreferenceText(preferences, QStringLiteral("ui_theme_pack_dark")));
            const QJsonValue mlx = preferences.value(QStringLiteral("mlx_enabled"));
            mlxEnabled = mlx.isBool() && mlx.toBool();
        }
    }
    m_mlxEnabled = mlxEnabled;
    if (m_context.bootProgress)
        m_context.bootProgress->preferencesLoaded(mlxEnabled);
}

QCoro::Task<> PostReadyStartup::checkOnboardingStatus(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    if (!connection)
        co_return;
    const QUrl url = appendingPathSegments(connection->baseURL, QStringLiteral("onboarding/status"));
    for (int attempt = 1; attempt <= kOnboardingAttempts; ++attempt) {
        // The token is read afresh for every attempt.
        const BackendRequest request = makeBackendRequest(*connection, url);
        QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
        const BackendReply reply = co_await token.task(std::move(sending));
        if (!reply.status) {
            if (attempt < kOnboardingAttempts)
                co_await token.sleep(kOnboardingRetryPause);
            continue;
        }
        // Any answer ends the check; only a plain true opens onboarding.
        const QJsonObject body = reply.jsonObject();
        if (body.value(QStringLiteral("needed")) == QJsonValue(true) && m_context.showOnboarding)
            m_context.showOnboarding();
        co_return;
    }
}

QCoro::Task<> PostReadyStartup::fetchActiveModelDisplayName(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_context.endpoint.data());
    if (!connection)
        co_return;
    const BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("preferences")));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    // An error answer never names the model.
    const std::optional<QJsonValue> body = reply.json();
    if (!reply.isSuccess() || !body || !body->isObject())
        co_return;
    setActiveModelDisplayName(m_context.modelLabel(body->toObject()));
}

void PostReadyStartup::setActiveModelDisplayName(const QString& name)
{
    if (m_activeModelDisplayName == name)
        return;
    m_activeModelDisplayName = name;
    // The title names the model at once, not at the next change of layout.
    emit activeModelDisplayNameChanged();
}

void PostReadyStartup::refreshActiveModelDisplayName()
{
    // Not held: several refreshes in a row each run.
    startDetached([this](CancelToken token) { return fetchActiveModelDisplayName(token); });
}

void PostReadyStartup::startDetached(std::function<QCoro::Task<>(CancelToken)> body)
{
    m_detachedTasks.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    m_detachedTasks.emplace_back().start(std::move(body));
}

// MARK: the model server

MLXStartupWatch* PostReadyStartup::retryMLXStartup(bool followAfterBoot)
{
    auto* watch = new MLXStartupWatch(m_context.endpoint.data(), m_context.appState.data(), m_context.bootProgress.data(),
                                      m_context.owner, followAfterBoot);
    connect(watch, &MLXStartupWatch::finished, watch, &QObject::deleteLater);
    watch->start();
    return watch;
}

QCoro::Task<> PostReadyStartup::waitForModelServerOrTimeout(CancelToken token, QPointer<MLXStartupWatch> watch)
{
    if (!watch || watch->isFinished())
        co_return;
    // Whichever comes first: the watch's end or the limit. The watch itself goes on.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(watch.data(), &MLXStartupWatch::finished, &limit, [&limit] { limit.start(0); });
    limit.start(modelWatchLimit);
    co_await token.signal(&limit, &QTimer::timeout);
}

// MARK: end of start-up

void PostReadyStartup::finishBootIfComplete()
{
    BootProgressModel* boot = m_context.bootProgress;
    if (!boot || boot->hasFinished() || boot->phase() == BootProgressModel::Phase::failed || boot->failureMessage())
        return;
    if (!(boot->backendFraction() >= 1) || !(boot->prefsFraction() >= 1) || !(boot->modelFraction() >= 1)
        || !(boot->conversationsFraction() >= 1))
        return;
    // Allowed before the finish, so the finish's own handler starts no second welcome.
    m_context.chat->welcome()->setAllowProactiveWelcome(true);
    boot->finish();
    if (m_context.appState)
        m_context.appState->isLaunchComplete = true;
    startDeferredWelcome();
}

void PostReadyStartup::handleBootFinished()
{
    if (!m_context.bootProgress || !m_context.bootProgress->hasFinished())
        return;
    if (m_context.appState)
        m_context.appState->isLaunchComplete = true;
    // Whichever way start-up ends first lets the welcome through, once.
    if (m_context.chat->welcome()->allowProactiveWelcome())
        return;
    m_context.chat->welcome()->setAllowProactiveWelcome(true);
    startDeferredWelcome();
}

void PostReadyStartup::startDeferredWelcome()
{
    QTimer::singleShot(0, m_context.chat, [chat = m_context.chat] {
        if (chat)
            chat->runDeferredWelcomeIfIdle();
    });
}
