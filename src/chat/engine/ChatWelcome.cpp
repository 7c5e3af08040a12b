#include "chat/engine/ChatWelcome.h"

#include "chat/engine/ChatBackendRequests.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ChatEventStream.h"
#include "platform/JsonMembers.h"
#include "platform/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QPointer>

ChatWelcome::ChatWelcome(ChatViewModel& chat) : m_chat(chat) {}

ChatWelcome::~ChatWelcome() = default;

bool ChatWelcome::welcomeReadinessFromStatus(const QJsonObject& status)
{
    const QJsonValue probe = status.value(QStringLiteral("agent_engine_probe"));
    if (!probe.isObject() || probe.toObject().isEmpty())
        return false;
    const QJsonValue probeOK = probe.toObject().value(QStringLiteral("ok"));
    if (!probeOK.isBool() || !probeOK.toBool())
        return false;
    const QJsonValue required = status.value(QStringLiteral("first_run_validation_required"));
    if (!required.isBool() || !required.toBool())
        return true;
    const QJsonValue ready = status.value(QStringLiteral("first_run_ready_for_chat"));
    const QJsonValue welcome = status.value(QStringLiteral("first_run_proactive_welcome_enabled"));
    return ready.isBool() && ready.toBool() && welcome.isBool() && welcome.toBool();
}

QCoro::Task<bool> ChatWelcome::probeWelcomeReadiness(CancelToken token, BackendConnection connection)
{
    const std::optional<BackendRequest> request = ChatBackendRequests::mlxStatus().toLoopbackRequest(connection);
    if (!request)
        co_return false;
    QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendReply reply = co_await sendBackendRequest(token, session, *request);
    // An error reply does not describe the engine, whatever its body says.
    if (!reply.isSuccess())
        co_return false;
    const std::optional<QJsonObject> object = jsonObjectOf(reply.data.value_or(QByteArray()));
    if (!object)
        co_return false;
    co_return welcomeReadinessFromStatus(*object);
}

void ChatWelcome::triggerAgentWelcome(const QString& threadID)
{
    m_welcomeTask.start([this, threadID](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<> welcome = triggerAgentWelcomeTask(token, threadID);
        co_await token.task(std::move(welcome));
    });
}

QCoro::Task<> ChatWelcome::triggerAgentWelcomeTask(CancelToken token, QString threadID)
{
    if (UserDefaults::standard().stringValue(QStringLiteral("kavo_layout_v1")) == QLatin1String("modern"))
        co_return;
    if (!m_allowProactiveWelcome) {
        m_deferredWelcomeThreadID = threadID;
        co_return;
    }
    const std::optional<BackendConnection> connection = connectionNow(m_chat.backend());
    if (!connection)
        co_return;
    QCoro::Task<bool> probe = probeWelcomeReadiness(token, *connection);
    const bool ready = co_await token.task(std::move(probe));
    if (!ready)
        co_return;

    // The request's path id is checked and replaced by "_invalid_id_" when unusable.
    const ChatBackendRequest chatRequest = ChatBackendRequests::triggerAgentWelcome(threadID);
    const std::optional<BackendRequest> request = chatRequest.toLoopbackRequest(*connection);
    if (!request)
        co_return;
    QPointer<QNetworkAccessManager> session = sharedLoopbackSession();
    const BackendReply reply = co_await sendBackendRequest(token, session, *request);
    if (reply.isSuccess()) {
        if (m_chat.eventStream()->openStreamThreadID() != threadID)
            m_welcomeAnsweredBeforeStream = threadID;
        co_return;
    }
    if (!reply.status && reply.error) {
        qCCritical(lcChatViewModel, "trigger_agent_welcome failed: %s", qUtf8Printable(Log::privateValue(*reply.error)));
        co_return;
    }
    qCCritical(lcChatViewModel, "trigger_agent_welcome HTTP %ld", long(reply.status.value_or(0)));
}

void ChatWelcome::runDeferredWelcomeIfIdle()
{
    if (!m_allowProactiveWelcome || !m_chat.messages().isEmpty() || !m_deferredWelcomeThreadID)
        return;
    const QString threadID = *m_deferredWelcomeThreadID;
    m_deferredWelcomeThreadID.reset();
    triggerAgentWelcome(threadID);
}
