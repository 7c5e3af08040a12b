#include "settings/AudioPrefsModel.h"

#include "app/BackendRequest.h"
#include "app/PaneAction.h"
#include "app/PreferencesViewModel.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>

// The robot's side of the Audio pane: its status, the listening status with its follow-up poll,
// the one-time install of the listening support and stopping a robot conversation.

namespace {

constexpr std::chrono::seconds kReachyRequestTimeout{30};

bool reachyFlag(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)) == QJsonValue(true);
}

} // namespace

QCoro::Task<> AudioPrefsModel::loadReachyStatusTask(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> request = m_viewModel->requestJSON(token, QStringLiteral("/tts/reachy/status"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(request));
    if (!reply || !reply->isObject()) {
        m_state.reachyEnabled = false;
        m_state.reachyRoutesReplies = false;
        emit changed();
        emit reachyRefreshFinished();
        co_return;
    }
    const QJsonObject body = reply->toObject();
    m_state.reachyEnabled = reachyFlag(body, "enabled");
    m_state.reachyRoutesReplies = reachyFlag(body, "route_tts_to_robot");
    emit changed();
    QCoro::Task<> refreshing = refreshReachyListenStatusTask(token);
    co_await token.task(std::move(refreshing));
}

QCoro::Task<> AudioPrefsModel::refreshReachyListenStatusTask(CancelToken token)
{
    if (!m_viewModel)
        co_return;
    QCoro::Task<std::optional<QJsonValue>> request =
        m_viewModel->requestJSON(token, QStringLiteral("/tts/reachy/listen/status"));
    const std::optional<QJsonValue> reply = co_await token.task(std::move(request));
    applyReachyListenStatus(reply);
    emit reachyRefreshFinished();
}

void AudioPrefsModel::applyReachyListenStatus(const std::optional<QJsonValue>& reply)
{
    AudioPrefsState& s = m_state;
    if (!reply || !reply->isObject()) {
        s.reachyListenEnabled = false;
        s.reachyListenReady = false;
        s.reachyListenInstalling = false;
        s.reachyConversationArmed = false;
        s.reachyWorkerWarm = false;
        s.reachyLoopState = QStringLiteral("off");
        s.reachyListenLastError = QStringLiteral("Couldn\u2019t refresh Reachy conversation status.");
        emit changed();
        return;
    }
    const QJsonObject body = reply->toObject();
    s.reachyListenEnabled = reachyFlag(body, "listen_from_robot") && reachyFlag(body, "plugin_enabled");
    s.reachyListenReady = reachyFlag(body, "ready");
    s.reachyListenInstalling = reachyFlag(body, "installing");
    s.reachyConversationArmed = reachyFlag(body, "conversation_armed");
    s.reachyWorkerWarm = reachyFlag(body, "worker_warm");
    s.reachyLoopState = stringMember(body, QStringLiteral("loop_state"), QStringLiteral("off"));
    const QString name = stringMember(body, QStringLiteral("agent_display_name"));
    s.reachyAgentName = name.trimmed().isEmpty() ? QStringLiteral("Assistant") : name;
    s.reachyUserStopped = reachyFlag(body, "user_stopped");
    s.reachyLastTranscript = stringMember(body, QStringLiteral("last_transcript"));
    s.reachyLastRejectReason = stringMember(body, QStringLiteral("last_reject_reason"));
    std::optional<QStringList> gates;
    if (!readOptionalStringListMember(body, QStringLiteral("missing_gates"), gates))
        gates.reset();
    s.reachyMissingGates = gates.value_or(QStringList());
    QString error = stringMember(body, QStringLiteral("last_error"));
    const QJsonValue media = body.value(QLatin1String("media_stack"));
    if (media.isObject()) {
        const QJsonObject stack = media.toObject();
        s.reachyListenInstalling = s.reachyListenInstalling || reachyFlag(stack, "installing");
        const QString stackError = stringMember(stack, QStringLiteral("last_error"));
        if (!stackError.isEmpty())
            error = stackError;
    }
    s.reachyListenLastError = error;
    bool followUp = false;
    if (s.reachyListenInstalling)
        followUp = true;
    else if (!s.reachyListenEnabled)
        followUp = false;
    else if (s.reachyConversationArmed)
        followUp = true;
    else
        followUp = QStringList{"needs_setup", "connecting", "waiting", "listening", "thinking", "speaking"}.contains(s.reachyLoopState);
    if (followUp)
        scheduleReachyPoll();
    else
        s.isInstallingReachyListen = false;
    emit changed();
}

void AudioPrefsModel::scheduleReachyPoll()
{
    if (m_state.reachyListenPollScheduled)
        return;
    m_state.reachyListenPollScheduled = true;
    // One poll per model, ended with it.
    m_reachyPoll.start([this](CancelToken token) -> QCoro::Task<> {
        co_await token.sleep(reachyPollDelay);
        m_state.reachyListenPollScheduled = false;
        QCoro::Task<> refreshing = refreshReachyListenStatusTask(token);
        co_await token.task(std::move(refreshing));
    });
}

void AudioPrefsModel::installReachyListen()
{
    start([this](CancelToken token) { return installReachyListenTask(token); });
}

QCoro::Task<> AudioPrefsModel::installReachyListenTask(CancelToken token)
{
    m_state.isInstallingReachyListen = true;
    emit changed();
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        m_state.isInstallingReachyListen = false;
        emit changed();
        emit reachyRefreshFinished();
        co_return;
    }
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("tts/reachy/listen/install"), .timeout = kReachyRequestTimeout,
                           .waitsForBackend = false});
    co_await token.task(std::move(sending));
    QCoro::Task<> refreshing = refreshReachyListenStatusTask(token);
    co_await token.task(std::move(refreshing));
}

void AudioPrefsModel::stopReachyConversation()
{
    start([this](CancelToken token) { return stopReachyConversationTask(token); });
}

QCoro::Task<> AudioPrefsModel::stopReachyConversationTask(CancelToken token)
{
    m_state.isStoppingReachyConversation = true;
    emit changed();
    if (!connectionNow(m_viewModel ? m_viewModel->backend() : nullptr)) {
        m_state.reachyListenLastError = QStringLiteral("Couldn\u2019t reach Kavo to stop the conversation.");
        m_state.isStoppingReachyConversation = false;
        emit changed();
        emit reachyRefreshFinished();
        co_return;
    }
    QCoro::Task<BackendReply> sending = m_requests->send(
        token, PaneRequest{.path = QStringLiteral("tts/reachy/listen/conversation/stop"),
                           .timeout = kReachyRequestTimeout, .waitsForBackend = false});
    const BackendReply reply = co_await token.task(std::move(sending));
    if (reply.isOK() && reply.jsonObject().value(QLatin1String("ok")) == QJsonValue(true)) {
        QCoro::Task<> refreshing = refreshReachyListenStatusTask(token);
        co_await token.task(std::move(refreshing));
        m_state.isStoppingReachyConversation = false;
        emit changed();
        co_return;
    }
    m_state.reachyListenLastError = QStringLiteral("Couldn\u2019t stop the Reachy conversation.");
    m_state.isStoppingReachyConversation = false;
    emit changed();
    emit reachyRefreshFinished();
}
