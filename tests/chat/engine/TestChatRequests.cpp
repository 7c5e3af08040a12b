#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/engine/ChatWelcome.h"
#include "platform/UserDefaults.h"
#include "support/ChatFixtures.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using MultipartResponse = ChatSend::MultipartMessageResponse;

namespace {

// Opens the binding state that the connect sequence normally sets.
class RequestsViewModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

const QString kBusyRegenerate = QStringLiteral("Wait for the current reply to finish before regenerating.");
const QString kBusySend = QStringLiteral("Wait for the current reply to finish before sending again.");

bool waitIdle(const ChatViewModel& model)
{
    return QTest::qWaitFor([&] { return !model.requests()->isFetchingContextUsage() && !model.welcome()->isTriggeringWelcome(); }, 15000);
}

QList<ScriptedHttpServer::Request> requestsTo(const ScriptedHttpServer& server, const QByteArray& pathPart)
{
    QList<ScriptedHttpServer::Request> found;
    for (const ScriptedHttpServer::Request& request : server.requests) {
        if (request.target.contains(pathPart))
            found << request;
    }
    return found;
}

ScriptedHttpServer::Response readyStatus(const ScriptedHttpServer::Request& request)
{
    if (request.target.contains("preferences/mlx/status"))
        return ScriptedHttpServer::json(200, R"({"agent_engine_probe":{"ok":true}})");
    return ScriptedHttpServer::json(200, R"({"ok":true})");
}

} // namespace

class TestChatRequests : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

private slots:
    void initTestCase() { QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError())); }

    void failureTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasFiles");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("busy regenerate") << QByteArray(R"({"error":"thread_busy"})") << 409 << false << "regenerate" << kBusyRegenerate;
        QTest::newRow("busy stop") << QByteArray(R"({"error":"thread_busy"})") << 409 << false << "trigger_stop" << kBusySend;
        QTest::newRow("message wins, untrimmed") << QByteArray(R"({"message":"  Slow down \n","error":"thread_busy"})") << 409
                                                 << false << "regenerate" << "  Slow down \n";
        QTest::newRow("blank message to set_thread") << QByteArray(R"({"message":" \n\t"})") << 409 << false << "set_thread" << kBusySend;
        QTest::newRow("edit expired before size") << QByteArray(R"({"error":"edit_expired"})") << 413 << false << ""
                                                  << "Edit session expired. Choose Edit again and resend.";
        QTest::newRow("too large") << QByteArray("not json") << 413 << true << "" << "File too large (max 500 MB).";
        QTest::newRow("upload 500") << QByteArray("<html>oops</html>") << 500 << true << "" << "Failed to send attachment.";
        QTest::newRow("send 500") << QByteArray("<html>oops</html>") << 500 << false << "" << "Failed to send message.";
        QTest::newRow("no reply") << QByteArray() << 0 << false << "" << "Failed to send message.";
        QTest::newRow("send, disk full") << QByteArray(R"({"error":"The disk is full. Free some space on it, then try again."})")
                                         << 507 << false << "" << "The disk is full. Free some space on it, then try again.";
        QTest::newRow("upload, disk full") << QByteArray(R"({"error":"The disk is full. Free some space on it, then try again."})")
                                           << 507 << true << "" << "The disk is full. Free some space on it, then try again.";
        QTest::newRow("disk full, blank text") << QByteArray(R"({"error":"  "})") << 507 << false << "" << "Failed to send message.";
        QTest::newRow("error text on a 500") << QByteArray(R"({"error":"internal error"})") << 500 << false << ""
                                             << "Failed to send message.";
        QTest::newRow("array body 409") << QByteArray(R"([{"message":"x"}])") << 409 << false << "regenerate" << kBusyRegenerate;
        QTest::newRow("error case differs") << QByteArray(R"({"error":"Thread_Busy"})") << 400 << false << "" << "Failed to send message.";
        QTest::newRow("message not text") << QByteArray(R"({"message":5,"error":"edit_expired"})") << 409 << false << ""
                                          << "Edit session expired. Choose Edit again and resend.";
    }
    void failureTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, hasFiles);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QCOMPARE(ChatRequests::sendFailureMessage(body, status, hasFiles, action), text);
    }

    void multipartReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<MultipartResponse>>("response");
        QTest::newRow("all keys") << QByteArray(R"({"ok":true,"queued":true,"file_errors":["a","b"],"x":1})")
                                  << std::optional(multipartResponse(true, true, QStringList{"a", "b"}));
        QTest::newRow("empty object") << QByteArray("{}") << std::optional(multipartResponse({}, {}, {}));
        QTest::newRow("single error text") << QByteArray(R"({"ok":false,"file_errors":"too big"})") << std::optional<MultipartResponse>();
        QTest::newRow("queued as text") << QByteArray(R"({"queued":"yes"})") << std::optional<MultipartResponse>();
        QTest::newRow("not json") << QByteArray("queued") << std::optional<MultipartResponse>();
    }
    void multipartReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<MultipartResponse>, response);
        QCOMPARE(MultipartResponse::decode(body), response);
    }

    void sendReplyCommands_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("hasCommand");
        QTest::newRow("command") << QByteArray(R"({"command":"/clear"})") << true;
        QTest::newRow("blank command") << QByteArray(R"({"command":" \n\r\t"})") << false;
        QTest::newRow("number") << QByteArray(R"({"command":1})") << false;
        QTest::newRow("ok only") << QByteArray(R"({"ok":true})") << false;
        QTest::newRow("not json") << QByteArray("command") << false;
    }
    void sendReplyCommands()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, hasCommand);
        QCOMPARE(ChatRequests::sendReplyHasCommand(reply), hasCommand);
    }

    void welcomeReadiness_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("ready");
        QTest::newRow("probe ok") << QByteArray(R"({"agent_engine_probe":{"ok":true}})") << true;
        QTest::newRow("probe not ok") << QByteArray(R"({"agent_engine_probe":{"ok":false}})") << false;
        QTest::newRow("no probe") << QByteArray(R"({"first_run_validation_required":false})") << false;
        QTest::newRow("probe ok as text") << QByteArray(R"({"agent_engine_probe":{"ok":"true"}})") << false;
        QTest::newRow("validation not bool") << QByteArray(R"({"agent_engine_probe":{"ok":true},"first_run_validation_required":1})") << true;
        QTest::newRow("first run ready") << QByteArray(R"({"agent_engine_probe":{"ok":true},"first_run_validation_required":true,)"
                                                       R"("first_run_ready_for_chat":true,"first_run_proactive_welcome_enabled":true})")
                                         << true;
        QTest::newRow("first run without welcome flag")
            << QByteArray(R"({"agent_engine_probe":{"ok":true},"first_run_validation_required":true,"first_run_ready_for_chat":true})")
            << false;
        QTest::newRow("first run not ready")
            << QByteArray(R"({"agent_engine_probe":{"ok":true},"first_run_validation_required":true,)"
                          R"("first_run_ready_for_chat":false,"first_run_proactive_welcome_enabled":true})")
            << false;
    }
    void welcomeReadiness()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, ready);
        QCOMPARE(ChatWelcome::welcomeReadinessFromStatus(QJsonDocument::fromJson(status).object()), ready);
    }

    void threadActionsAgainstStandin()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        RequestsViewModel model;
        model.setBackend(&endpoint);
        QJsonObject thread{{QStringLiteral("thread_id"), QStringLiteral("actions-1")}};
        auto select = [&](CancelToken token) { return model.requests()->postThreadAction(token, QStringLiteral("set_thread"), thread); };
        QCOMPARE(awaitTask<bool>(select), std::optional(true));
        QCOMPARE(model.sendError(), std::nullopt);

        // Nothing to answer again: the backend's 409 text is shown.
        auto regenerate = [&](CancelToken token) { return model.requests()->postThreadAction(token, QStringLiteral("regenerate"), thread); };
        QCOMPARE(awaitTask<bool>(regenerate), std::optional(false));
        QCOMPARE(model.sendError(), std::optional(QStringLiteral("There is no message to answer again.")));
        QCOMPARE(model.sendErrorRevision(), quint64(1));
    }

    void threadActionReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("shown");
        QTest::newRow("204 empty") << 204 << QByteArray() << true << QString();
        QTest::newRow("ok false") << 200 << QByteArray(R"({"ok":false})") << false << QString();
        QTest::newRow("ok as text") << 200 << QByteArray(R"({"ok":"no"})") << true << QString();
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"thread_busy"})") << false << QString();
        QTest::newRow("409 busy") << 409 << QByteArray(R"({"error":"thread_busy"})") << false << kBusySend;
    }
    void threadActionReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, result);
        QFETCH(QString, shown);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        QUrl base = server.baseUrl();
        base.setHost(QStringLiteral("localhost"));
        StaticBackendEndpoint endpoint(base, QStringLiteral("tok"));
        RequestsViewModel model;
        model.setBackend(&endpoint);
        auto stop = [&](CancelToken token) {
            return model.requests()->postThreadAction(token, QStringLiteral("trigger_stop"), QJsonObject{{QStringLiteral("thread_id"), QStringLiteral("t1")}});
        };
        QCOMPARE(awaitTask<bool>(stop), std::optional(result));
        QCOMPARE(model.sendError().value_or(QString()), shown);
        // Sent to 127.0.0.1 (the only address the server listens on), with the token and the JSON body.
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].target, QByteArray("/trigger_stop"));
        QCOMPARE(server.requests[0].headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(server.requests[0].headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(server.requests[0].body, QByteArray(R"({"thread_id":"t1"})"));
    }

    void threadActionWithoutBackend()
    {
        RequestsViewModel model;
        auto stop = [&](CancelToken token) { return model.requests()->postThreadAction(token, QStringLiteral("trigger_stop"), std::nullopt); };
        QCOMPARE(awaitTask<bool>(stop), std::optional(false));
        StaticBackendEndpoint idle;
        model.setBackend(&idle);
        QCOMPARE(awaitTask<bool>(stop), std::optional(false));
        QCOMPARE(model.sendError(), std::nullopt);
    }

    void contextUsageFromStandin()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        RequestsViewModel model;
        model.setBackend(&endpoint);
        const QByteArray body = R"({"text":"hello there","thread_id":"usage-1"})";
        auto send = [&](CancelToken token) {
            return ChatRequests::postSendRequest(token, BackendConnection{&endpoint, m_backend.baseUrl()}, body);
        };
        const std::optional<BackendReply> sent = awaitTask<BackendReply>(send);
        QVERIFY(sent && sent->status == 200);
        QVERIFY(!ChatRequests::sendReplyHasCommand(sent->data.value_or(QByteArray())));

        // The turn stores the user's message and the reply; wait for both.
        QVERIFY(QTest::qWaitFor([&] {
            model.requests()->fetchContextUsage(QStringLiteral("usage-1"));
            waitIdle(model);
            return model.requests()->contextUsage() && model.requests()->contextUsage()->messagesCount >= 2;
        }, 15000));
        QCOMPARE(model.requests()->contextUsage()->contextLimit, 8192);
        QCOMPARE(model.requests()->contextUsage()->summarizationTriggerTokens, 6144);
        QVERIFY(model.requests()->contextUsage()->estimatedTokens > 0);

        // A refused request (wrong token) leaves the figures as they were.
        const ContextUsage before = *model.requests()->contextUsage();
        StaticBackendEndpoint wrongToken(m_backend.baseUrl(), QStringLiteral("not-the-token"));
        model.setBackend(&wrongToken);
        QSignalSpy changed(&model, &ChatViewModel::contextUsageChanged);
        model.requests()->fetchContextUsage(QStringLiteral("usage-1"));
        QVERIFY(waitIdle(model));
        QCOMPARE(model.requests()->contextUsage(), std::optional(before));
        QCOMPARE(changed.count(), 0);
    }

    void contextUsageErrorObjectIsNotData()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("thread_id=good"))
                return ScriptedHttpServer::json(200, R"({"estimated_tokens":42})");
            return ScriptedHttpServer::json(404, R"({"estimated_tokens":0,"context_limit":0})");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        RequestsViewModel model;
        model.setBackend(&endpoint);
        model.requests()->fetchContextUsage(QStringLiteral("good"));
        QVERIFY(waitIdle(model));
        // Missing keys count as 0.
        ContextUsage expected;
        expected.estimatedTokens = 42;
        QCOMPARE(model.requests()->contextUsage(), std::optional(expected));
        model.requests()->fetchContextUsage(QStringLiteral("missing"));
        QVERIFY(waitIdle(model));
        QCOMPARE(model.requests()->contextUsage(), std::optional(expected));
        QVERIFY(requestsTo(server, "/chat/context_usage?thread_id=missing").size() == 1);
    }

    void supersededContextUsageWritesNothing()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("thread_id=slow"))
                return ScriptedHttpServer::Response{200, R"({"estimated_tokens":1})", {{"Content-Type", "application/json"}}, 400};
            return ScriptedHttpServer::json(200, R"({"estimated_tokens":2})");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        RequestsViewModel model;
        model.setBackend(&endpoint);
        model.requests()->fetchContextUsage(QStringLiteral("slow"));
        model.requests()->fetchContextUsage(QStringLiteral("fast"));
        QVERIFY(waitIdle(model));
        QTest::qWait(600);
        QCOMPARE(model.requests()->contextUsage().value_or(ContextUsage{}).estimatedTokens, 2);
    }

    void welcomeFromStandin()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        RequestsViewModel model;
        model.setBackend(&endpoint);
        model.welcome()->setAllowProactiveWelcome(true);
        model.welcome()->triggerAgentWelcome(QStringLiteral("welcome-1"));
        QVERIFY(waitIdle(model));
        QCOMPARE(model.welcome()->deferredWelcomeThreadID(), std::nullopt);
        // The welcome turn stored one agent message in the empty conversation.
        model.requests()->fetchContextUsage(QStringLiteral("welcome-1"));
        QVERIFY(waitIdle(model));
        QVERIFY(model.requests()->contextUsage());
        QCOMPARE(model.requests()->contextUsage()->messagesCount, 1);

        // An id the app cannot use travels as "_invalid_id_", which the backend refuses.
        QTest::ignoreMessage(QtCriticalMsg, "trigger_agent_welcome HTTP 400");
        model.welcome()->triggerAgentWelcome(QStringLiteral("a/b"));
        QVERIFY(waitIdle(model));
    }

    void deferredWelcome()
    {
        ScriptedHttpServer server(readyStatus);
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        RequestsViewModel model;
        model.setBackend(&endpoint);
        model.welcome()->triggerAgentWelcome(QStringLiteral("early"));
        QCOMPARE(model.welcome()->deferredWelcomeThreadID(), std::optional(QStringLiteral("early")));
        QVERIFY(server.requests.isEmpty());

        // The user typed before start-up finished: nothing is sent and the id stays.
        model.welcome()->setAllowProactiveWelcome(true);
        model.setMessages({ChatMessage(QStringLiteral("hi"), true, BubbleType::user)});
        model.runDeferredWelcomeIfIdle();
        QVERIFY(waitIdle(model));
        QCOMPARE(model.welcome()->deferredWelcomeThreadID(), std::optional(QStringLiteral("early")));
        QVERIFY(server.requests.isEmpty());

        model.setMessages({});
        model.runDeferredWelcomeIfIdle();
        QCOMPARE(model.welcome()->deferredWelcomeThreadID(), std::nullopt);
        QVERIFY(waitIdle(model));
        model.runDeferredWelcomeIfIdle();
        QVERIFY(waitIdle(model));
        const QList<ScriptedHttpServer::Request> posts = requestsTo(server, "trigger_agent_welcome");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].method, QByteArray("POST"));
        QCOMPARE(posts[0].target, QByteArray("/conversations/early/trigger_agent_welcome"));
        QCOMPARE(posts[0].headers.value("x-auth-token"), QByteArray("tok"));
    }

    void welcomeNotRequested()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("preferences/mlx/status"))
                return ScriptedHttpServer::json(200, R"({"agent_engine_probe":{"ok":false}})");
            return ScriptedHttpServer::json(200, R"({"ok":true})");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        RequestsViewModel model;
        model.setBackend(&endpoint);
        model.welcome()->setAllowProactiveWelcome(true);
        model.welcome()->triggerAgentWelcome(QStringLiteral("t1"));
        QVERIFY(waitIdle(model));
        QCOMPARE(requestsTo(server, "preferences/mlx/status").size(), 1);
        QVERIFY(requestsTo(server, "trigger_agent_welcome").isEmpty());

        // The modern layout neither requests nor defers a welcome.
        UserDefaults::standard().setValue(QStringLiteral("kavo_layout_v1"), QStringLiteral("modern"));
        model.welcome()->setAllowProactiveWelcome(false);
        model.welcome()->triggerAgentWelcome(QStringLiteral("t2"));
        QVERIFY(waitIdle(model));
        QCOMPARE(model.welcome()->deferredWelcomeThreadID(), std::nullopt);
        QCOMPARE(server.requests.size(), 1);
        UserDefaults::standard().remove(QStringLiteral("kavo_layout_v1"));
    }
};

KAVO_TEST(TestChatRequests)
#include "TestChatRequests.moc"
