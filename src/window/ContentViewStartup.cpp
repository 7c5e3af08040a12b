#include "window/ContentView.h"

#include "app/AppState.h"
#include "app/BackendEndpoint.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/BootProgressModel.h"
#include "chat/engine/ChatViewModel.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "platform/Log.h"
#include "window/ContentViewLog.h"
#include "window/MLXStartupWatch.h"
#include "window/TrackedTaskSlot.h"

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

// MARK: the post-ready start-up sequence

QCoro::Task<> ContentView::runPostReadyStartup(CancelToken token)
{
    QCoro::Task<> preferences = fetchStartupPreferences(token);
    co_await token.task(std::move(preferences));
    if (m_bootProgress)
        m_bootProgress->conversationsProgress();
    // The model server is followed beside the list load; only this sequence waits for it.
    const QPointer<MLXStartupWatch> modelWatch = retryMLXStartup();
    QCoro::Task<> listing = m_listLoader->reload(token);
    co_await std::move(listing);
    if (m_bootProgress && !m_bootProgress->hasFinished() && m_bootProgress->phase() != BootProgressModel::Phase::failed)
        m_bootProgress->conversationsLoaded();
    QCoro::Task<> onboarding = checkOnboardingStatus(token);
    co_await token.task(std::move(onboarding));
    QCoro::Task<> modelLabel = refreshActiveModelDisplayName(token);
    co_await token.task(std::move(modelLabel));
    QCoro::Task<> modelWait = waitForModelServerOrTimeout(token, modelWatch);
    co_await token.task(std::move(modelWait));
    if (m_bootProgress && !m_bootProgress->hasFinished()
        && !(m_bootProgress->backendFraction() >= 1 && m_bootProgress->prefsFraction() >= 1
             && m_bootProgress->modelFraction() >= 1 && m_bootProgress->conversationsFraction() >= 1))
        m_bootProgress->modelReady(false);
    finishBootIfComplete();
    emit postReadyStartupFinished();
}

QCoro::Task<> ContentView::fetchStartupPreferences(CancelToken token)
{
    bool mlxEnabled = false;
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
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
    if (m_bootProgress)
        m_bootProgress->preferencesLoaded(mlxEnabled);
}

QCoro::Task<> ContentView::checkOnboardingStatus(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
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
        if (body.value(QStringLiteral("needed")) == QJsonValue(true))
            setShowOnboarding(true);
        co_return;
    }
}

QCoro::Task<> ContentView::refreshActiveModelDisplayName(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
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
    setActiveModelDisplayName(toolbarModelLabel(body->toObject()));
}

void ContentView::setActiveModelDisplayName(const QString& name)
{
    if (m_activeModelDisplayName == name)
        return;
    m_activeModelDisplayName = name;
    // The title names the model at once, not at the next change of layout.
    refreshWindowTitle();
    emit activeModelDisplayNameChanged();
}

void ContentView::startActiveModelDisplayNameRefresh()
{
    // Not held: several refreshes in a row each run.
    auto task = std::make_unique<OwnedTask>();
    OwnedTask& slot = *task;
    m_detachedTasks.push_back(std::move(task));
    slot.start([this](CancelToken token) { return refreshActiveModelDisplayName(token); });
    pruneDetachedTasks();
}

void ContentView::pruneDetachedTasks()
{
    std::erase_if(m_detachedTasks, [](const std::unique_ptr<OwnedTask>& task) { return !task->isRunning(); });
}

// MARK: the model server

MLXStartupWatch* ContentView::retryMLXStartup(bool followAfterBoot)
{
    auto* watch =
        new MLXStartupWatch(m_endpoint.data(), m_appState.data(), m_bootProgress.data(), this, followAfterBoot);
    connect(watch, &MLXStartupWatch::finished, watch, &QObject::deleteLater);
    watch->start();
    return watch;
}

QCoro::Task<> ContentView::waitForModelServerOrTimeout(CancelToken token, QPointer<MLXStartupWatch> watch)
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

void ContentView::finishBootIfComplete()
{
    if (!m_bootProgress || m_bootProgress->hasFinished() || m_bootProgress->phase() == BootProgressModel::Phase::failed
        || m_bootProgress->failureMessage())
        return;
    if (!(m_bootProgress->backendFraction() >= 1) || !(m_bootProgress->prefsFraction() >= 1)
        || !(m_bootProgress->modelFraction() >= 1) || !(m_bootProgress->conversationsFraction() >= 1))
        return;
    // Allowed before the finish, so the finish's own handler starts no second welcome.
    m_chatViewModel->setAllowProactiveWelcome(true);
    m_bootProgress->finish();
    if (m_appState)
        m_appState->isLaunchComplete = true;
    startDeferredWelcome();
}

void ContentView::handleBootFinished()
{
    if (!m_bootProgress || !m_bootProgress->hasFinished())
        return;
    if (m_appState)
        m_appState->isLaunchComplete = true;
    // Whichever way start-up ends first lets the welcome through, once.
    if (m_chatViewModel->allowProactiveWelcome())
        return;
    m_chatViewModel->setAllowProactiveWelcome(true);
    startDeferredWelcome();
}

void ContentView::startDeferredWelcome()
{
    QTimer::singleShot(0, m_chatViewModel, [chat = QPointer(m_chatViewModel)] {
        if (chat)
            chat->runDeferredWelcomeIfIdle();
    });
}
