#include "window/ContentView.h"

#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "app/AppState.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"
#include "app/BootProgressModel.h"
#include "app/LoopbackEventStream.h"
#include "app/PythonBackend.h"
#include "app/SseParser.h"
#include "app/StreamReconnectBackoff.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/BackgroundAgentManager.h"
#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatViewModel.h"
#include "kanban/KanbanViewModel.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "results/ResultsSession.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/ContentViewLog.h"
#include "window/RootView.h"
#include "window/TrackedTaskSlot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// The main window's event stream is the chat stream of this pseudo thread.
const QString kSidebarStreamThread = QStringLiteral("__sidebar__");
constexpr std::chrono::milliseconds kSidebarReloadDebounce{300};
constexpr std::chrono::milliseconds kSidebarStreamFirstBackoff{1000};
constexpr std::chrono::milliseconds kSidebarStreamLongestBackoff{30000};

// A JSON boolean, or a number (non-zero is true); nothing for any other value.
std::optional<bool> contentViewFlagValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    return std::nullopt;
}

} // namespace

// MARK: backend state

void ContentView::backendStateChanged()
{
    const bool ready = m_backend && m_backend->state().isReady();
    if (ready) {
        runReadyBootstrap();
        m_voiceStatusTask.start([this](CancelToken token) { return refreshVoiceSessionStatus(token); });
        return;
    }
    // Leaving the ready state re-arms the bootstrap and stops the window's stream.
    m_didRunReadyBootstrap = false;
    syncBackgroundResultsBannerAction();
    m_sidebarSSETask.cancel();
    if (m_attachedThreadID.isEmpty())
        return;
    m_attachedThreadID.clear();
    // The backend went away: a running reply is kept as interrupted, and the stream stops.
    if (m_chatViewModel->sendButtonState() == QLatin1String("stop"))
        m_chatViewModel->markReplyInterrupted(std::nullopt, true);
    else
        m_chatViewModel->stopEventStream();
}

void ContentView::runReadyBootstrap()
{
    if (m_didRunReadyBootstrap)
        return;
    m_didRunReadyBootstrap = true;
    startSidebarStream();
    const QString tabThread = currentTabThreadID();
    if (!tabThread.isEmpty()) {
        m_attachedThreadID = tabThread;
        m_chatViewModel->connect(m_endpoint.data(), tabThread);
    }
    m_shellPoller->start(m_backend.data());
    if (m_bgAgent)
        m_bgAgent->start(m_backend.data()); // one poll timer however often this runs
    // Once started, the activity model follows a restarted backend by itself (it re-reads the address).
    if (!m_activity->isStarted()) {
        m_activity->start(m_endpoint);
        if (SubagentTracker* tracker = RootView::environmentSubagentTracker(this))
            tracker->bind(m_activity);
    }
    installKanbanLifecycleHandler();
    installChatResultsHandlers();
    if (workspaceMode() == MainWorkspaceMode::Vault)
        reloadVaultWorkspace(m_vaultWorkspaceSession->selectedProjectID());
    if (!currentTabThreadID().isEmpty())
        bindResultsSession();
    if (m_backend && m_backend->state().isReady())
        m_resultsSession->loadCatalog(m_backend.data(), true);
    syncBackgroundResultsBannerAction();
    drainPendingResultsDeliverable();
    if (workspaceMode() == MainWorkspaceMode::Knowledge)
        startKnowledgeLoader();
    if (m_bootProgress)
        m_bootProgress->preferencesApplying();
    m_postReadyTask.start([this](CancelToken token) { return runPostReadyStartup(token); });
    if (!UserDefaults::standard().boolValue(QString::fromLatin1(shownEncryptionNoticeKey), false))
        m_showEncryptionNotice = true;
}

void ContentView::installKanbanLifecycleHandler()
{
    KanbanViewModel* kanban = RootView::environmentKanbanViewModel(this);
    if (!kanban)
        return;
    QPointer<ChatViewModel> chat = m_chatViewModel;
    kanban->onKanbanLifecycleBatch = [chat](const QSet<QString>& threadIDs) {
        if (chat)
            chat->handleKanbanLifecycleBatch(threadIDs);
    };
}

// MARK: the window's event stream

void ContentView::startSidebarStream()
{
    m_sidebarSSETask.cancel();
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        return;
    const QUrl baseURL = connection->baseURL;
    m_sidebarSSETask.start([this, baseURL](CancelToken token) { return runSidebarStream(token, baseURL); });
}

QCoro::Task<> ContentView::runSidebarStream(CancelToken token, QUrl baseURL)
{
    StreamReconnectBackoff backoff(kSidebarStreamFirstBackoff, kSidebarStreamLongestBackoff);
    for (;;) {
        const std::optional<QUrl> url = ChatBackendRequests::stream(kSidebarStreamThread).url(baseURL);
        if (!url || !m_endpoint)
            co_return;
        // The token goes only to the backend's own origin; a long-lived stream has its own manager.
        const QNetworkRequest request = makeEventStreamRequest(*url, m_endpoint->authToken(), baseURL);
        LoopbackEventStream events(request);
        QNetworkReply* reply = events.reply();
        QTimer& wake = events.wake();
        SseParser parser;
        bool statusChecked = false;
        bool failed = false;
        for (;;) {
            token.throwIfCancelled();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!statusChecked && status.isValid()) {
                statusChecked = true;
                failed = status.toInt() < 200 || status.toInt() > 299;
                if (failed)
                    break; // an error answer is not a stream
                backoff.reset();
            }
            if (statusChecked && reply->bytesAvailable() > 0) {
                for (const QString& text : parser.feedEvents(reply->readAll())) {
                    const QJsonObject event = QJsonDocument::fromJson(text.toUtf8()).object();
                    const QString type = event.value(QStringLiteral("type")).toString();
                    if (type == QLatin1String("conversations_changed"))
                        scheduleSidebarReload();
                    else if (type == QLatin1String("display_window"))
                        handleSidebarDisplayWindow(event);
                    else if (type == QLatin1String("results_project_renamed"))
                        handleSidebarProjectRenamed(event);
                }
            }
            if (reply->isFinished() && reply->bytesAvailable() == 0)
                break;
            co_await token.signal(&wake, &QTimer::timeout);
        }
        const std::chrono::milliseconds pause = backoff.next();
        qCDebug(lcContentView) << "Sidebar stream ended; reconnecting in" << pause.count() << "ms";
        co_await token.sleep(pause);
    }
}

void ContentView::scheduleSidebarReload()
{
    // A burst of list changes gives one reload.
    m_sidebarReloadDebounceTask.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(kSidebarReloadDebounce);
        m_loadConversationsTask->start([this](CancelToken load) { return loadConversations(load); });
    });
}

// MARK: voice session status

QCoro::Task<> ContentView::refreshVoiceSessionStatus(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        co_return;
    const BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("voice_session/status")));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.isSuccess())
        co_return;
    const std::optional<QJsonValue> body = reply.json();
    if (!body || !body->isObject())
        co_return;
    const std::optional<bool> enabled =
        contentViewFlagValue(body->toObject().value(QStringLiteral("voice_conversation_pane_enabled")));
    if (!enabled)
        co_return;
    const QString key = QString::fromLatin1(voiceConversationModeKey);
    if (UserDefaults::standard().boolValue(key, false) != *enabled)
        UserDefaults::standard().setValue(key, *enabled);
}

// MARK: post-ready start-up

QCoro::Task<> ContentView::runPostReadyStartup(CancelToken token)
{
    QCoro::Task<> preferences = loadStartupPreferences(token);
    co_await token.task(std::move(preferences));
    if (m_bootProgress)
        m_bootProgress->conversationsProgress();
    QCoro::Task<> listing = runTrackedListLoad(token);
    co_await token.task(std::move(listing));
    if (m_bootProgress && !m_bootProgress->hasFinished() && m_bootProgress->phase() != BootProgressModel::Phase::failed)
        m_bootProgress->conversationsLoaded();
    QCoro::Task<> onboarding = checkOnboardingStatus(token);
    co_await token.task(std::move(onboarding));
    QCoro::Task<> modelLabel = refreshActiveModelLabel(token);
    co_await token.task(std::move(modelLabel));
    // No local model server is watched here, so its part of the boot completes now.
    if (m_bootProgress && !m_bootProgress->hasFinished()
        && (m_bootProgress->backendFraction() < 1 || m_bootProgress->prefsFraction() < 1
            || m_bootProgress->modelFraction() < 1 || m_bootProgress->conversationsFraction() < 1))
        m_bootProgress->modelReady(false);
    finishBootIfComplete();
    emit postReadyStartupFinished();
}

QCoro::Task<> ContentView::loadStartupPreferences(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        co_return;
    const BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("preferences")));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonValue> body = reply.json();
    if (!reply.isSuccess() || !body || !body->isObject()) {
        qCCritical(lcContentView).noquote()
            << "Failed to load start-up preferences:" << Log::privateValue(backendFailureText(reply));
        co_return;
    }
    m_mlxEnabled = body->toObject().value(QStringLiteral("mlx_enabled")).toBool(false);
    if (m_bootProgress)
        m_bootProgress->preferencesLoaded(m_mlxEnabled);
}

QCoro::Task<> ContentView::checkOnboardingStatus(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        co_return;
    const BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("onboarding/status")));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonValue> body = reply.json();
    if (!reply.isSuccess() || !body || !body->isObject())
        co_return;
    const QJsonValue needed = body->toObject().value(QStringLiteral("needed"));
    if (needed.isBool() && needed.toBool() != m_showOnboarding) {
        m_showOnboarding = needed.toBool();
        refreshMenuCommandState();
    }
}

QCoro::Task<> ContentView::refreshActiveModelLabel(CancelToken token)
{
    const std::optional<BackendConnection> connection = connectionNow(m_endpoint.data());
    if (!connection)
        co_return;
    const BackendRequest request =
        makeBackendRequest(*connection, appendingPathSegments(connection->baseURL, QStringLiteral("preferences")));
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, sharedLoopbackSession(), request);
    const BackendReply reply = co_await token.task(std::move(sending));
    const std::optional<QJsonValue> body = reply.json();
    if (!reply.isSuccess() || !body || !body->isObject())
        co_return;
    m_activeModelDisplayName = toolbarModelLabel(body->toObject());
    refreshWindowTitle();
}

// MARK: end of start-up

void ContentView::finishBootIfComplete()
{
    if (m_bootProgress) {
        if (m_bootProgress->hasFinished() || m_bootProgress->phase() == BootProgressModel::Phase::failed
            || m_bootProgress->failureMessage() || m_bootProgress->backendFraction() < 1
            || m_bootProgress->prefsFraction() < 1 || m_bootProgress->modelFraction() < 1
            || m_bootProgress->conversationsFraction() < 1)
            return;
        m_bootProgress->finish();
    }
    if (m_appState)
        m_appState->isLaunchComplete = true;
    allowProactiveWelcome();
}

void ContentView::handleBootFinished()
{
    if (!m_bootProgress || !m_bootProgress->hasFinished())
        return;
    if (m_appState)
        m_appState->isLaunchComplete = true;
    allowProactiveWelcome();
}

void ContentView::allowProactiveWelcome()
{
    // Whichever way start-up ends first lets the welcome through, once.
    if (m_chatViewModel->allowProactiveWelcome())
        return;
    m_chatViewModel->setAllowProactiveWelcome(true);
    QTimer::singleShot(0, m_chatViewModel, [chat = QPointer(m_chatViewModel)] {
        if (chat)
            chat->runDeferredWelcomeIfIdle();
    });
}
