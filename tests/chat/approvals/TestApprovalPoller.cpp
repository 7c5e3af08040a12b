#include "app/AwaitTask.h"
#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/approvals/ShellQuestionFixture.h"
#include "support/AllowShellCommands.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// Reads a reply the way a poll does and lets the one turn pass after which prompts appear.
void read(ShellConfirmPoller& poller, const QJsonObject& reply)
{
    poller.readPendingReply(reply);
    QTest::qWait(20);
}

} // namespace

class TestApprovalPoller : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    QJsonObject call(const QString& path, const QByteArray& method = "GET", std::optional<QJsonObject> body = std::nullopt)
    {
        return ShellQuestionFixture::call(m_endpoint.get(), path, method, body);
    }

    QString raiseShell(const QJsonObject& extra = {})
    {
        QJsonObject body{{"type", "shell"}, {"command", "ls -la"}, {"description", "List files"}, {"allow_cache", true}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        return call("test/approvals/raise", "POST", body).value("request_id").toString();
    }

    QString stateOf(const QString& id) { return call("test/approvals/requests/" + id).value("state").toString(); }

private slots:
    // The request says who asks and where kept secrets stand; the summary of an answer names
    // such a secret instead of holding it.
    void readsWhoAsksAndTheKeptSecrets()
    {
        ShellConfirmPoller poller;
        const QString key = QStringLiteral("plain-kept-value-991");
        read(poller, QJsonObject{{"request_id", "r-k"}, {"type", "shell"}, {"command", "curl -u me:" + key + " x"},
                                 {"thread_id", " t-7 "}, {"task_id", "k3"}, {"task_title", "Sync"},
                                 {"command_secrets", QJsonArray{QJsonObject{{"start", 11}, {"length", key.size()},
                                                                            {"name", "a mail account's password"}}}}});
        QVERIFY(poller.pendingShellConfirm());
        const PendingShellConfirm confirm = *poller.pendingShellConfirm();
        QCOMPARE(confirm.threadID, QStringLiteral("t-7"));
        QCOMPARE(confirm.taskID, QStringLiteral("k3"));
        QCOMPARE(confirm.taskTitle, QStringLiteral("Sync"));
        QCOMPARE(confirm.commandSecrets, (QList<CommandSecret>{{11, key.size(), QStringLiteral("a mail account's password")}}));
        QVERIFY(!confirm.message.contains(key));
        QCOMPARE(poller.redactedPendingCommand(), std::optional(QStringLiteral("curl -u me:[a mail account's password] x")));
    }

    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        QVERIFY(allowShellCommands(m_backend.baseUrl(), m_backend.token()));
    }

    void noRequest()
    {
        ShellConfirmPoller poller;
        QSignalSpy changed(&poller, &ShellConfirmPoller::stateChanged);
        read(poller, parse("{}"));
        read(poller, parse("{\"request_id\": \"   \", \"type\": \"shell\", \"command\": \"ls\"}"));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!poller.hasPendingPrompt());
    }

    void shellRequest_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("allowCache");
        QTest::addColumn<double>("timeout");
        QTest::newRow("applescript never cached")
            << QByteArray("{\"kind\": \"AppleScript\", \"allow_cache\": true, \"command\": \"tell app\"}") << "applescript"
            << "App Control" << false << 300.0;
        QTest::newRow("irreversible details")
            << QByteArray("{\"kind\": \"file_mutation\", \"allow_cache\": true, \"details\": {\"summary\": \"s\", \"reversible\": false}}")
            << "file_mutation" << "Change Files" << false << 300.0;
        QTest::newRow("details parse to nothing")
            << QByteArray("{\"kind\": \"file_mutation\", \"allow_cache\": true, \"details\": {\"reversible\": false}}")
            << "file_mutation" << "Change Files" << true << 300.0;
        QTest::newRow("missing flag") << QByteArray("{\"timeout_seconds\": 90}") << "shell" << "Shell Command" << false << 90.0;
        QTest::newRow("documents") << QByteArray("{\"kind\": \"document_change\", \"allow_cache\": true, \"timeout_seconds\": 5}")
                                   << "document_change" << "Change Documents" << false << 30.0;
        QTest::newRow("long timeout") << QByteArray("{\"allow_cache\": \"yes\", \"timeout_seconds\": 7200}") << "shell"
                                      << "Shell Command" << true << 3600.0;
        QTest::newRow("bool timeout") << QByteArray("{\"timeout_seconds\": true}") << "shell" << "Shell Command" << false << 300.0;
        QTest::newRow("string timeout") << QByteArray("{\"timeout_seconds\": \"120\"}") << "shell" << "Shell Command" << false << 300.0;
    }
    void shellRequest()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(bool, allowCache);
        QFETCH(double, timeout);
        QJsonObject object = QJsonDocument::fromJson(reply).object();
        object.insert("request_id", " r1\n");
        object.insert("type", "shell");
        if (!object.contains("command"))
            object.insert("command", "ls");
        ShellConfirmPoller poller;
        poller.readPendingReply(object);
        // Accepted at once, shown one turn later.
        QCOMPARE(poller.pendingRequestID(), std::optional<QString>("r1"));
        QVERIFY(!poller.pendingShellConfirm());
        QVERIFY(poller.hasPendingPrompt());
        QTRY_VERIFY(poller.pendingShellConfirm());
        const PendingShellConfirm confirm = *poller.pendingShellConfirm();
        QCOMPARE(confirm.id, QStringLiteral("r1"));
        QCOMPARE(poller.pendingKind(), std::optional<QString>(kind));
        QCOMPARE(confirm.title, title);
        QCOMPARE(confirm.allowCache, allowCache);
        QCOMPARE(confirm.timeoutSeconds, timeout);
        QCOMPARE(poller.pendingContext().value("allow_cache").isBool(), true);
        QCOMPARE(confirm.message.contains("Script:"), kind == u"applescript");
        QCOMPARE(poller.approvalTitle(), title);
    }

    void decisions()
    {
        ShellConfirmPoller cookie;
        read(cookie, parse("{\"request_id\": \"c1\", \"type\": \"user_decision\", \"kind\": \"browser_cookie_source\"}"));
        QVERIFY(cookie.showBrowserCookieDialog());
        QVERIFY(!cookie.showAlert());

        ShellConfirmPoller other;
        read(other, parse("{\"request_id\": \"d1\", \"type\": \"user_decision\", \"kind\": \"pick_option\", \"context\": {\"title\": \"  \"}}"));
        QVERIFY(other.showAlert());
        QCOMPARE(other.approvalTitle(), QStringLiteral("Action Needed"));
        QCOMPARE(other.approvalMessage(), QStringLiteral("A decision is required (pick_option)."));

        ShellConfirmPoller folder;
        read(folder, parse("{\"request_id\": \"g1\", \"type\": \"user_decision\", \"kind\": \"grant_folder\", \"context\": {\"path\": \" ~/Projects \"}}"));
        QVERIFY(folder.pendingGrantFolder());
        QCOMPARE(folder.pendingGrantFolder()->title, QStringLiteral("Allow access to this folder?"));
        QCOMPARE(folder.pendingGrantFolder()->path, QStringLiteral("~/Projects"));

        ShellConfirmPoller unknown;
        read(unknown, parse("{\"request_id\": \"u1\", \"type\": \"something\"}"));
        QVERIFY(!unknown.hasPendingPrompt());
    }

    void tooBroadFolderIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << "/";
        QTest::newRow("relative") << "Documents";
        QTest::newRow("empty") << "";
    }
    void tooBroadFolderIsRefused()
    {
        QFETCH(QString, path);
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        ShellConfirmPoller poller;
        poller.start(&endpoint);
        QJsonObject reply{{"request_id", "g2"}, {"type", "user_decision"}, {"kind", "grant_folder"},
                          {"context", QJsonObject{{"path", path}}}};
        poller.readPendingReply(reply);
        QVERIFY(!poller.hasPendingPrompt());
        QTRY_COMPARE(poller.recentChoices().size(), 1);
        QCOMPARE(poller.recentChoices().first().choice, QStringLiteral("deny"));
        const QJsonObject sent = QJsonDocument::fromJson(server.requests.last().body).object();
        QCOMPARE(sent, (QJsonObject{{"request_id", "g2"}, {"choice", "deny"}, {"type", "user_decision"}, {"kind", "grant_folder"}}));
    }

    void refusedUnseen_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no type") << QByteArray("{\"request_id\": \"r1\"}");
        QTest::newRow("blank command") << QByteArray("{\"request_id\": \"r1\", \"type\": \"shell\", \"command\": \"   \"}");
    }
    void refusedUnseen()
    {
        QFETCH(QByteArray, reply);
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.endsWith("pending"))
                return ScriptedHttpServer::json(200, "{}");
            return ScriptedHttpServer::json(200, "{\"status\":\"written\"}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        ShellConfirmPoller poller;
        poller.start(&endpoint);
        poller.readPendingReply(QJsonDocument::fromJson(reply).object());
        QVERIFY(!poller.pendingRequestID());
        QVERIFY(!poller.hasPendingPrompt());
        QSignalSpy delivered(&poller, &ShellConfirmPoller::answerDelivered);
        QVERIFY(delivered.wait(10000));
        const auto posts = std::count_if(server.requests.begin(), server.requests.end(),
                                         [](const auto& r) { return r.method == "POST"; });
        QCOMPARE(posts, 1);
        const auto post = std::find_if(server.requests.begin(), server.requests.end(), [](const auto& r) { return r.method == "POST"; });
        QCOMPARE(QJsonDocument::fromJson(post->body).object(),
                 (QJsonObject{{"request_id", "r1"}, {"choice", "deny"}, {"type", "shell"}}));
        QVERIFY(poller.recentChoices().isEmpty());
    }

    void deliveryOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("recorded");
        QTest::newRow("already resolved") << 200 << QByteArray("{\"status\":\"already_resolved\"}") << 1 << false << 0;
        QTest::newRow("written") << 200 << QByteArray("{\"status\":\"written\"}") << 1 << false << 1;
        QTest::newRow("forbidden") << 403 << QByteArray("{}") << 1 << true << 0;
        QTest::newRow("unavailable") << 503 << QByteArray("{}") << 3 << true << 0;
    }
    void deliveryOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, posts);
        QFETCH(bool, error);
        QFETCH(int, recorded);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        ShellConfirmPoller poller;
        poller.start(&endpoint);
        // No expectation file exists, so the reply file cannot be written and HTTP is used.
        read(poller, parse("{\"request_id\": \"s1\", \"type\": \"shell\", \"command\": \"ls\"}"));
        QVERIFY(poller.pendingShellConfirm());
        QSignalSpy delivered(&poller, &ShellConfirmPoller::answerDelivered);
        poller.respond("allow_5");
        QVERIFY(!poller.hasPendingPrompt());
        QVERIFY(delivered.wait(5000));
        const auto sent = std::count_if(server.requests.begin(), server.requests.end(),
                                        [](const auto& r) { return r.method == "POST"; });
        QCOMPARE(int(sent), posts);
        QCOMPARE(poller.showDeliveryError(), error);
        if (error)
            QCOMPARE(poller.deliveryErrorMessage(), QStringLiteral("Couldn't deliver your choice; the command may time out."));
        QCOMPARE(poller.recentChoices().size(), recorded);
        // A second answer for the cleared request does nothing.
        poller.respond("deny");
        QTest::qWait(50);
        QCOMPARE(int(std::count_if(server.requests.begin(), server.requests.end(),
                                   [](const auto& r) { return r.method == "POST"; })), posts);
    }

    void recentChoicesKeepTenNewestFirst()
    {
        ShellConfirmPoller poller;
        for (int i = 0; i < 11; ++i)
            poller.recordRecentChoice("shell", QStringLiteral("shell"), QStringLiteral(" answer %1 ").arg(i), "deny");
        QCOMPARE(poller.recentChoices().size(), 10);
        QCOMPARE(poller.recentChoices().first().summary, QStringLiteral("answer 10"));
        QCOMPARE(poller.recentChoices().last().summary, QStringLiteral("answer 1"));
    }

    // The list of answers says what ran, as the question showed it: the command whole, not what
    // the model said of it, and no mask placed where the model wrote a secret-like word.
    void theSummaryIsTheCommandAsAsked_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("summary");
        QTest::newRow("secret-like words") << R"({"command": "SECRET=touch; $SECRET f --token=abc OPENAI_API_KEY=xyz"})"
                                           << "SECRET=touch; $SECRET f --token=abc OPENAI_API_KEY=xyz";
        QTest::newRow("a description besides") << R"({"command": "rm -rf d", "description": "lists the folder"})"
                                               << "rm -rf d";
        QTest::newRow("a kept secret")
            << R"({"command": "curl -u me:k-991 x", "command_secrets": [{"start": 11, "length": 5, "name": "a key"}]})"
            << "curl -u me:[a key] x";
    }

    void theSummaryIsTheCommandAsAsked()
    {
        QFETCH(QString, request);
        QFETCH(QString, summary);
        ShellConfirmPoller poller;
        QJsonObject reply = parse(request.toUtf8().constData());
        reply.insert(QStringLiteral("request_id"), QStringLiteral("s1"));
        reply.insert(QStringLiteral("type"), QStringLiteral("shell"));
        read(poller, reply);
        QCOMPARE(poller.recentChoiceSummary(), summary);
        poller.recordRecentChoice("shell", QStringLiteral("shell"), poller.recentChoiceSummary(), "allow_once");
        QCOMPARE(poller.recentChoices().first().summary, summary);
    }

    // The whole way: a request raised on the backend is polled, shown, answered, and the
    // backend's waiting side gets the answer.
    void answersReachTheBackend()
    {
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        const QString id = raiseShell();
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 5000);
        QCOMPARE(poller.pendingShellConfirm()->id, id);
        QCOMPARE(poller.pendingShellConfirm()->command, QStringLiteral("ls -la"));
        QVERIFY(poller.pendingShellConfirm()->allowCache);
        poller.respond("allow_once");
        QVERIFY(!poller.pendingShellConfirm());
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), QStringLiteral("answered"), 5000);
        QCOMPARE(call("test/approvals/requests/" + id).value("choice").toString(), QStringLiteral("allow_once"));
        QTRY_COMPARE(poller.recentChoices().size(), 1);
        // The command that ran, not its description ("List files").
        QCOMPARE(poller.recentChoices().first().summary, QStringLiteral("ls -la"));
        // Answered through the reply file, which the backend consumed.
        QTRY_VERIFY(!QFile::exists(QDir::homePath() + "/.kavo/.shell_confirm_response.json"));
        QVERIFY(!poller.showDeliveryError());
    }

    void shellToolRunsAfterApproval()
    {
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        const QString job = call("test/approvals/shell", "POST", QJsonObject{{"command", "echo approved-run"}, {"thread_id", "t9"}})
                                .value("job_id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 5000);
        QCOMPARE(poller.pendingShellConfirm()->command, QStringLiteral("echo approved-run"));
        poller.respond("allow_once");
        QJsonObject state;
        QTRY_VERIFY_WITH_TIMEOUT((state = call("test/approvals/shell/" + job)).value("done").toBool(), 10000);
        QVERIFY(state.value("success").toBool());
        QVERIFY(state.value("summary").toString().contains("approved-run"));
    }

    void shellToolDenied()
    {
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        const QString job = call("test/approvals/shell", "POST", QJsonObject{{"command", "touch never-made"}, {"thread_id", "t8"}})
                                .value("job_id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 5000);
        poller.respond("deny");
        QJsonObject state;
        QTRY_VERIFY_WITH_TIMEOUT((state = call("test/approvals/shell/" + job)).value("done").toBool(), 10000);
        QVERIFY(!state.value("success").toBool());
        QVERIFY(!QFile::exists(QDir::homePath() + "/never-made"));
    }

    void droppedRequestLeavesTheScreen()
    {
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        const QString id = raiseShell();
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 5000);
        call("test/approvals/requests/" + id + "/drop", "POST", QJsonObject{});
        QTRY_VERIFY_WITH_TIMEOUT(!poller.hasPendingPrompt(), 5000);
        QVERIFY(poller.recentChoices().isEmpty());
        QVERIFY(!poller.showDeliveryError());
        QCOMPARE(stateOf(id), QStringLiteral("dropped"));
    }

    void promptEndsWithItsTimeout()
    {
        ShellConfirmPoller poller;
        poller.setPromptTimeoutScale(0.01); // 30 s become 0.3 s
        poller.start(m_endpoint.get());
        const QString id = raiseShell({{"timeout_seconds", 30}});
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!poller.pendingShellConfirm(), 10000);
        QVERIFY(poller.recentChoices().isEmpty());
        poller.setPromptTimeoutScale(1.0);
        // The backend still waits (its own clock), so the next poll asks again.
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingShellConfirm(), 5000);
        poller.respond("deny");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), QStringLiteral("answered"), 5000);
    }

    void decisionAnsweredOverHTTP()
    {
        ShellConfirmPoller poller;
        poller.start(m_endpoint.get());
        const QString id = call("test/approvals/raise", "POST",
                                QJsonObject{{"type", "user_decision"}, {"kind", "grant_folder"},
                                            {"context", QJsonObject{{"path", "~/Projects"}, {"message", "For the build"}}}})
                               .value("request_id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(poller.pendingGrantFolder(), 5000);
        QCOMPARE(poller.pendingGrantFolder()->message, QStringLiteral("For the build"));
        poller.respond("grant");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), QStringLiteral("answered"), 5000);
        QTRY_COMPARE(poller.recentChoices().size(), 1);
        QCOMPARE(poller.recentChoices().first().type, QStringLiteral("user_decision"));
    }
};

KAVO_TEST(TestApprovalPoller)
#include "TestApprovalPoller.moc"
