#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/CutOffReplyHandOver.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

// A reply cut off under the chat or the quick panel is handed over in one form: its shown texts
// and tool rows, and the backend's answer read the same way for both.
class TestCutOffReplyHandOver : public QObject
{
    Q_OBJECT
private slots:
    void partsAreTheShownTextsAndToolRows()
    {
        ChatMessage text(QStringLiteral("Looking at the tides"), false, BubbleType::agent, QStringLiteral("10:02"));
        ChatMessage tool(QStringLiteral("high water 06:14"), false, BubbleType::tool);
        tool.toolName = QStringLiteral("tide_table");
        tool.toolCallID = QStringLiteral("call-7");
        tool.toolDisplayVerb = QStringLiteral("Reading");
        tool.toolSuccess = true;
        const QList<ChatMessage> shown{text, ChatMessage(QStringLiteral("thinking"), false, BubbleType::thinking),
                                       tool, ChatMessage(QStringLiteral("Lost the backend"), false, BubbleType::error)};

        const QJsonArray parts = CutOffReplyHandOver::parts(shown);
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                   {QStringLiteral("content"), QStringLiteral("Looking at the tides")},
                                                   {QStringLiteral("timestamp"), QStringLiteral("10:02")}}));
        const QJsonObject row = parts[1].toObject();
        QCOMPARE(row.value(QStringLiteral("role")), QJsonValue(QStringLiteral("tool")));
        QCOMPARE(row.value(QStringLiteral("tool_name")), QJsonValue(QStringLiteral("tide_table")));
        QCOMPARE(row.value(QStringLiteral("tool_call_id")), QJsonValue(QStringLiteral("call-7")));
        QCOMPARE(row.value(QStringLiteral("result_preview")), QJsonValue(QStringLiteral("high water 06:14")));
        QCOMPARE(row.value(QStringLiteral("display_verb")), QJsonValue(QStringLiteral("Reading")));
        QCOMPARE(row.value(QStringLiteral("display_detail")), QJsonValue(QString()));
        QCOMPARE(row.value(QStringLiteral("success")), QJsonValue(true));
    }

    void theBackendsAnswerSettlesItOrAsksAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        // 1: settled, 0: asked again, -1: no answer to go by.
        QTest::addColumn<int>("expected");
        QTest::newRow("stored") << 200 << QByteArray(R"({"ok":true,"stored":2})") << 1;
        QTest::newRow("a reply still runs") << 200 << QByteArray(R"({"ok":false,"running":true})") << 0;
        QTest::newRow("refused") << 400 << QByteArray(R"({"error":"invalid reply"})") << 1;
        QTest::newRow("disk full") << 507 << QByteArray(R"({"error":"The disk is full."})") << -1;
    }
    void theBackendsAnswerSettlesItOrAsksAgain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(int, expected);
        ScriptedHttpServer server([status, answer](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(status, answer);
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("launch-token"));
        QNetworkAccessManager session;
        const QJsonArray parts{QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                           {QStringLiteral("content"), QStringLiteral("Half a reply")}}};
        const QJsonObject body = CutOffReplyHandOver::body(QStringLiteral("thread-1"), QStringLiteral("When is high water?"),
                                                           parts, false);
        if (status == 400)
            QTest::ignoreMessage(QtWarningMsg, "chat/keep_interrupted HTTP 400");
        const std::optional<std::optional<bool>> settled = awaitTask<std::optional<bool>>([&](CancelToken token) {
            return CutOffReplyHandOver::post(token, &session, BackendConnection{&endpoint, server.baseUrl()}, body);
        });
        QVERIFY(settled);
        QCOMPARE(settled->has_value() ? int(**settled) : -1, expected);

        QCOMPARE(server.requests.size(), 1);
        const ScriptedHttpServer::Request& sent = server.requests.first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/chat/keep_interrupted"));
        QCOMPARE(sent.headers.value("x-auth-token"), QByteArray("launch-token"));
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(),
                 (QJsonObject{{QStringLiteral("thread_id"), QStringLiteral("thread-1")},
                              {QStringLiteral("question"), QStringLiteral("When is high water?")},
                              {QStringLiteral("reply"), parts},
                              {QStringLiteral("dismissed"), false}}));
    }
};

KAVO_TEST(TestCutOffReplyHandOver)
#include "TestCutOffReplyHandOver.moc"
