#include "window/WindowServices.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "chat/engine/ChatViewModel.h"
#include "mesh/MeshFileTransferCoordinator.h"
#include "mesh/MeshFileTransferPresenter.h"
#include "settings/PluginStreamBridge.h"
#include "window/IdleTickManager.h"

#include <QDateTime>

WindowServices::WindowServices(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_idleTicks(new IdleTickManager(this))
    , m_meshTransfers(new MeshFileTransferCoordinator(this))
    , m_meshTransferPresenter(new MeshFileTransferPresenter(m_meshTransfers, m_context.endpoint.data(), m_context.window))
    , m_pluginStream(new PluginStreamBridge(this))
{
}

void WindowServices::start()
{
    m_stopped = false;
    BackendEndpoint* endpoint = m_context.endpoint.data();
    m_pluginStream->start(endpoint);
    installIdleTickProviders();
    m_idleTicks->startIdleTicks(endpoint);
    m_meshTransfers->startPolling(endpoint);
}

void WindowServices::stop()
{
    m_pluginStream->stop();
    m_idleTicks->stopTimer();
    m_meshTransfers->stopPolling();
    m_stopped = true;
}

bool WindowServices::restartIfStopped()
{
    if (!m_stopped)
        return false;
    m_stopped = false;
    BackendEndpoint* endpoint = m_context.endpoint.data();
    m_pluginStream->start(endpoint);
    m_idleTicks->startIdleTicks(endpoint);
    m_meshTransfers->startPolling(endpoint);
    return true;
}

void WindowServices::noteUserActivity()
{
    m_idleTicks->lastUserActivityDate = QDateTime::currentDateTimeUtc();
}

void WindowServices::followTabChange()
{
    noteUserActivity();
    m_pluginStream->start(m_context.endpoint.data());
}

void WindowServices::refreshIdleTickConfig()
{
    m_configRefreshes.remove_if([](const OwnedTask& task) { return !task.isRunning(); });
    QPointer<IdleTickManager> ticks = m_idleTicks;
    m_configRefreshes.emplace_back().start([ticks](CancelToken token) -> QCoro::Task<> {
        if (ticks)
            co_await ticks->refreshStatus(token);
    });
}

void WindowServices::installIdleTickProviders()
{
    // The state hub's providers read its values when the detector asks, not now.
    QPointer<AppState> state = m_context.appState;
    QPointer<ChatViewModel> chat = m_context.chat;
    m_idleTicks->isAgentRunning = [chat] {
        return chat && (chat->sendButtonState() == QLatin1String("stop") || chat->isThinking());
    };
    m_idleTicks->isVoiceActive = [state] { return state && state->isVoiceActive; };
    m_idleTicks->hasNonEmptyDraft = [state] { return state && state->hasNonEmptyDraft; };
    m_idleTicks->hasPendingAttachments = [state] { return state && state->hasPendingAttachments; };
    m_idleTicks->isModalPresented = [state] { return state && state->isModalPresented; };
    m_idleTicks->isOnboardingActive = [state] { return state && state->isOnboardingActive; };
    m_idleTicks->currentThreadHasMessages = [chat] { return chat && !chat->messages().isEmpty(); };
    m_idleTicks->currentThreadID = [state] { return state ? state->selectedThreadID : QString(); };
}
