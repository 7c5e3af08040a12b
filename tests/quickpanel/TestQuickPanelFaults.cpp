#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelFocusTrigger.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTest>

namespace {

CompactQuickViewModel::Timing quickFaultTiming()
{
    CompactQuickViewModel::Timing timing;
    timing.streamRetry = std::chrono::milliseconds(200);
    timing.streamRefusedRetry = std::chrono::milliseconds(200);
    timing.filingRetryStep = std::chrono::milliseconds(10);
    return timing;
}

} // namespace

// Replies the stand-in never gives: refusals of odd shapes, failing peers, streams that end at once.
class TestQuickPanelFaults : public QObject
{
    Q_OBJECT

private slots:
    void init() { UserDefaults::standard().setValue(CompactQuickViewModel::threadIDKey, QStringLiteral("QUICK-FAULTS")); }

    void multipartRefusals_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::newRow("errors listed") << QByteArray("{\"ok\":false,\"file_errors\":[\"a.txt: too big\",\"b.txt: unreadable\"]}")
                                       << QStringLiteral("Some attachments failed: a.txt: too big; b.txt: unreadable");
        QTest::newRow("errors of another shape") << QByteArray("{\"ok\":false,\"file_errors\":\"disk full\"}")
                                                 << QStringLiteral("Failed to send attachment.");
        QTest::newRow("no errors") << QByteArray("{\"ok\":false}") << QStringLiteral("Failed to send attachment.");
    }

    void multipartRefusals()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        ScriptedHttpServer server([reply](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/message"))
                return ScriptedHttpServer::json(200, reply);
            return ScriptedHttpServer::Response{404, {}, {}, -1};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        const QUrl file = writeTestFile(QDir::temp().filePath(QStringLiteral("fault.txt")), "x");
        model.appendAttachments({file});
        model.setText(QStringLiteral("see file"));
        model.send();
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), status, 10000);
        QVERIFY(!model.isSending());
        QCOMPARE(model.text(), QStringLiteral("see file"));
        QCOMPARE(model.attachmentURLs(), QList<QUrl>{file});
        QCOMPARE(model.connectionStatusDisplay(), status); // shown as written
        QFile::remove(file.toLocalFile());
    }

    void failingPeersRequestIsReported()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/mesh/peers"))
                return ScriptedHttpServer::json(503, "{\"error\":\"Mesh is not running\"}");
            return ScriptedHttpServer::Response{404, {}, {}, -1};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        model.appendAttachments({QUrl::fromLocalFile(QStringLiteral("/tmp/whatever.txt"))});
        model.setText(QStringLiteral("send to Studio"));
        model.send();
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), QStringLiteral("Mesh is not running"), 10000);
        QTRY_VERIFY(!model.isSending());
        QCOMPARE(server.requestCount("/mesh/file_transfers"), 0);
    }

    void streamThatEndsAtOnceIsNotHammered()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/chat/stream"))
                return ScriptedHttpServer::Response{200, QByteArray(), {{"Content-Type", "text/event-stream"}}, 0};
            if (request.target.startsWith("/chat/messages"))
                return ScriptedHttpServer::json(403, "{}");
            return ScriptedHttpServer::json(404, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        model.setTiming(quickFaultTiming());
        model.appear();
        // Paced: a busy machine's late timers only make fewer attempts in the time, never more;
        // a second one is waited for.
        QTest::qWait(1000);
        const int streams = server.requestCount("/chat/stream");
        QVERIFY2(streams <= 7, qPrintable(QString::number(streams)));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount("/chat/stream") >= 2, 20000);
        QVERIFY(server.requests.first().headers.value("x-auth-token") == "tok");
        model.disappear();
    }

    // The panel's conversation erased: the send starts a new thread, whose stream connects only
    // after the backend took the send and told its (then absent) listeners. The history read
    // once the stream is there confirms the send, and the composer is emptied.
    void aSendTakenBeforeItsStreamConnectsIsConfirmed()
    {
        bool taken = false;
        bool streamsLetThrough = false;
        ScriptedHttpServer server;
        server.setHandler([&taken, &streamsLetThrough](const ScriptedHttpServer::Request& request) {
            const bool erasedThread = request.target.contains("QUICK-FAULTS") || request.body.contains("QUICK-FAULTS");
            if (request.target.startsWith("/send")) {
                if (erasedThread)
                    return ScriptedHttpServer::json(410, "{\"error\":\"conversation_erased\"}");
                taken = true;
                return ScriptedHttpServer::json(200, "{\"ok\":true}");
            }
            // Streams stay unanswered until the test lets them through (also one that comes late).
            if (request.target.startsWith("/chat/stream")) {
                ScriptedHttpServer::Response stream{200, QByteArray(), {{"Content-Type", "text/event-stream"}}, 0};
                stream.held = !streamsLetThrough;
                return stream;
            }
            // The history read while the new thread's stream is held was read before the send
            // was stored.
            if (request.target.startsWith("/chat/messages") && taken && streamsLetThrough && !erasedThread)
                return ScriptedHttpServer::json(200, "[{\"role\":\"user\",\"content\":\"Remember the milk\"}]");
            if (request.target.startsWith("/chat/messages"))
                return ScriptedHttpServer::json(200, "[]");
            return ScriptedHttpServer::json(404, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        model.setTiming(quickFaultTiming());
        // A thread in use a moment ago, so the first send goes to it rather than to a new one.
        UserDefaults::standard().setValue(CompactQuickViewModel::lastContactKey, model.now());
        model.appear();
        model.setText(QStringLiteral("Remember the milk"));
        model.send();
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(),
                                  QStringLiteral("This conversation was erased. Send again to start a new one."), 10000);
        model.send();
        QTRY_VERIFY_WITH_TIMEOUT(taken, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/chat/messages"), 2, 10000);
        QCOMPARE(model.text(), QStringLiteral("Remember the milk"));
        QVERIFY(model.isSending());
        streamsLetThrough = true;
        server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(model.text().isEmpty(), 10000);
        QVERIFY(!model.isSending());
        QCOMPARE(model.messages().size(), 1);
        model.disappear();
    }

    void historyFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("403") << 403 << QByteArray("{}") << QStringLiteral("Auth failed (history)");
        QTest::newRow("503") << 503 << QByteArray("{}") << QStringLiteral("Backend error (history)");
        QTest::newRow("object") << 200 << QByteArray("{\"messages\":[]}") << QStringLiteral("Could not load history");
        QTest::newRow("404") << 404 << QByteArray("{}") << QStringLiteral("Could not load history");
    }

    void historyFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        ScriptedHttpServer server([status, body](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/chat/messages"))
                return ScriptedHttpServer::json(status, body);
            return ScriptedHttpServer::Response{404, {}, {}, -1};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        CompactPanelFocusTrigger trigger;
        CompactQuickViewModel model(&endpoint, nullptr, &trigger);
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"kept\"}"));
        model.handleQuickStreamEvent(QStringLiteral("{\"type\":\"messages_reload\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), text, 10000);
        QCOMPARE(model.messages().size(), 1); // a failed load keeps the list
    }
};

KAVO_TEST(TestQuickPanelFaults)
#include "TestQuickPanelFaults.moc"
