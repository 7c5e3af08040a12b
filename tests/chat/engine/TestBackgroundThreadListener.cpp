#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/BackgroundThreadListener.h"
#include "chat/engine/ChatViewModel.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts "Reply ready" notifications and spoken replies while it lives.
struct ListenerOutcome
{
    QObject context;
    int notifications = 0;
    QStringList spoken;
    ListenerOutcome()
    {
        ChatViewModel::replyReadyPoster() = [this](const QString&, const QString&) { ++notifications; };
        ChatViewModel::finishedReplySpeech().speakAgentReply = [this](const QString& text, BackendEndpoint*) { spoken << text; };
    }
    ~ListenerOutcome()
    {
        ChatViewModel::finishedReplySpeech() = {};
        ChatViewModel::replyReadyPoster() = {};
    }
};

// A backend whose thread state, stream and preferences a test scripts.
struct ScriptedThread
{
    QByteArray stateBody = "{\"running\": true}";
    int stateStatus = 200;
    QByteArray streamBody;
    int streamDelayMs = 0;
    QByteArray preferencesBody = "{}";
    ScriptedHttpServer server;
    StaticBackendEndpoint endpoint;

    ScriptedThread()
    {
        server.setHandler([this](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/chat/thread_state"))
                return ScriptedHttpServer::json(stateStatus, stateBody);
            if (request.target.startsWith("/chat/stream"))
                return ScriptedHttpServer::Response{200, streamBody, {{"Content-Type", "text/event-stream"}}, streamDelayMs};
            if (request.target == "/preferences")
                return ScriptedHttpServer::json(200, preferencesBody);
            return ScriptedHttpServer::json(404, "{}");
        });
        endpoint.setReady(server.baseUrl(), "secret");
    }
    int count(const QByteArray& prefix) const
    {
        int n = 0;
        for (const ScriptedHttpServer::Request& request : server.requests)
            n += request.target.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

const QByteArray kReply = "data: {\"type\": \"message_update\", \"text\": \"All done.\"}\n\n";

bool postJSON(const StandinBackend& backend, const QString& path, const QJsonObject& body)
{
    QNetworkAccessManager session;
    QNetworkRequest request(backend.baseUrl().resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
    QNetworkReply* reply = session.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status == 200;
}

} // namespace

class TestBackgroundThreadListener : public QObject
{
    Q_OBJECT
private slots:
    void finishedReplyNotifiesAndIsSpokenPastNoise()
    {
        ListenerOutcome outcome;
        ScriptedThread thread;
        thread.streamBody = ": comment\n"
                            "event: ping\n"
                            "data: not json\n"
                            "data: {\"text\": \"no type\"}\n"
                            "\t data: {\"type\": \"chunk\", \"text\": \"All\"}  \n"
                            "data: {\"type\": \"thinking_hide\"}\n"
                            + kReply;
        BackgroundThreadListener listener;
        QSignalSpy finished(&listener, &BackgroundThreadListener::listenerFinished);
        listener.startListening("A", &thread.endpoint);
        QVERIFY(listener.isListening("A"));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!listener.isListening("A"));
        QCOMPARE(outcome.notifications, 1);
        QCOMPARE(outcome.spoken, QStringList{"All done."});
        // The requests carry the conversation and the token.
        const ScriptedHttpServer::Request& stream = thread.server.requests.at(1);
        QCOMPARE(stream.target, QByteArray("/chat/stream?thread_id=A"));
        QCOMPARE(stream.headers.value("accept"), QByteArray("text/event-stream"));
        QCOMPARE(stream.headers.value("x-auth-token"), QByteArray("secret"));
    }

    // Events too long to decode on the GUI thread still arrive in order: a long chunk is passed
    // over, and a long reply is announced whole.
    void longEventsAreDecodedAndReadInOrder()
    {
        ListenerOutcome outcome;
        ScriptedThread thread;
        const QString longText(200'000, QLatin1Char('a'));
        const auto event = [](const char* type, const QString& text) {
            const QJsonObject object{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("text"), text}};
            return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
        };
        thread.streamBody = event("chunk", longText) + event("message_update", longText) + kReply;
        BackgroundThreadListener listener;
        QSignalSpy finished(&listener, &BackgroundThreadListener::listenerFinished);
        listener.startListening("A", &thread.endpoint);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(outcome.notifications, 1);
        QCOMPARE(outcome.spoken, QStringList{longText});
    }

    void idleConversationOpensNoStream_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::newRow("not running") << QByteArray("{\"running\": false}");
        QTest::newRow("no running member") << QByteArray("{}");
        QTest::newRow("running of another type") << QByteArray("{\"running\": \"yes\"}");
    }
    void idleConversationOpensNoStream()
    {
        QFETCH(QByteArray, state);
        ListenerOutcome outcome;
        ScriptedThread thread;
        thread.stateBody = state;
        thread.streamBody = kReply;
        BackgroundThreadListener listener;
        QSignalSpy finished(&listener, &BackgroundThreadListener::listenerFinished);
        listener.startListening("A", &thread.endpoint);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(thread.count("/chat/stream"), 0);
        QVERIFY(!listener.isListening("A"));
        QCOMPARE(outcome.notifications, 0);
    }

    void failedProbeStillListens_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("state");
        QTest::newRow("HTTP 500") << 500 << QByteArray("{\"running\": false}");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("array") << 200 << QByteArray("[]");
    }
    void failedProbeStillListens()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, state);
        ListenerOutcome outcome;
        ScriptedThread thread;
        thread.stateStatus = status;
        thread.stateBody = state;
        thread.streamBody = kReply;
        BackgroundThreadListener listener;
        QSignalSpy finished(&listener, &BackgroundThreadListener::listenerFinished);
        listener.startListening("A", &thread.endpoint);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(thread.count("/chat/stream"), 1);
        QCOMPARE(outcome.notifications, 1);
    }

    void silentEnds_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("preferences");
        QTest::newRow("empty final text") << QByteArray("data: {\"type\": \"message_update\", \"text\": \"\"}\n\n" + kReply)
                                          << QByteArray("{}");
        QTest::newRow("stream ends") << QByteArray("data: {\"type\": \"chunk\", \"text\": \"x\"}\n\n") << QByteArray("{}");
        QTest::newRow("hands-free voice on") << kReply << QByteArray("{\"voice_duplex_enabled\": true}");
        QTest::newRow("hands-free voice as a number") << kReply << QByteArray("{\"voice_duplex_enabled\": 1}");
    }
    void silentEnds()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, preferences);
        ListenerOutcome outcome;
        ScriptedThread thread;
        thread.streamBody = stream;
        thread.preferencesBody = preferences;
        BackgroundThreadListener listener;
        QSignalSpy finished(&listener, &BackgroundThreadListener::listenerFinished);
        listener.startListening("A", &thread.endpoint);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!listener.isListening("A"));
        QCOMPARE(outcome.notifications, 0);
        QVERIFY(outcome.spoken.isEmpty());
    }

    void errorStatusIsNotReadAsEvents()
    {
        ListenerOutcome outcome;
        ScriptedThread thread;
        thread.server.setHandler([](const ScriptedHttpServer::Request& request) {
            if (request.target.startsWith("/chat/thread_state"))
                return ScriptedHttpServer::json(200, "{\"running\": true}");
            return ScriptedHttpServer::Response{403, kReply, {{"Content-Type", "text/event-stream"}}, 0};
        });
        BackgroundThreadListener listener;
        QSignalSpy finished(&listener, &BackgroundThreadListener::listenerFinished);
        listener.startListening("A", &thread.endpoint);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(outcome.notifications, 0);
    }

    void returningToAConversationCancelsItsListener()
    {
        ListenerOutcome outcome;
        ScriptedThread thread;
        thread.streamBody = kReply;
        thread.streamDelayMs = 300;
        BackgroundThreadListener listener;
        listener.startListening("A", &thread.endpoint);
        QTRY_COMPARE(thread.count("/chat/stream"), 1);
        listener.stopListening("A");
        QVERIFY(!listener.isListening("A"));
        QTest::qWait(500);
        QCOMPARE(outcome.notifications, 0);
    }

    void aReplacedListenerLeavesItsSuccessorInPlace()
    {
        ListenerOutcome outcome;
        ScriptedThread thread;
        thread.streamBody = kReply;
        thread.streamDelayMs = 300;
        BackgroundThreadListener listener;
        // Leave A, come back, leave again: a second listener replaces the first.
        listener.startListening("A", &thread.endpoint);
        listener.startListening("A", &thread.endpoint); // already there: nothing new
        QTRY_COMPARE(thread.count("/chat/stream"), 1);
        listener.stopListening("A");
        listener.startListening("A", &thread.endpoint);
        QCOMPARE(listener.listenedThreadIDs(), QStringList{"A"});
        QTest::qWait(100); // the cancelled routine has ended by now
        QVERIFY(listener.isListening("A"));
        QTRY_COMPARE(outcome.notifications, 1);
        QTRY_VERIFY(!listener.isListening("A"));
        QCOMPARE(thread.count("/chat/stream"), 2);
    }

    void stopAllEndsEveryListener()
    {
        ListenerOutcome outcome;
        ScriptedThread thread;
        thread.streamBody = kReply;
        thread.streamDelayMs = 300;
        BackgroundThreadListener listener;
        listener.startListening("A", &thread.endpoint);
        listener.startListening("B", &thread.endpoint);
        QCOMPARE(listener.listenedThreadIDs(), (QStringList{"A", "B"}));
        listener.stopAll();
        QVERIFY(listener.listenedThreadIDs().isEmpty());
        QTest::qWait(500);
        QCOMPARE(outcome.notifications, 0);
    }

    void withoutABaseURLNothingIsAsked()
    {
        StaticBackendEndpoint idle;
        BackgroundThreadListener listener;
        QSignalSpy finished(&listener, &BackgroundThreadListener::listenerFinished);
        listener.startListening("A", &idle);
        QVERIFY(listener.isListening("A"));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!listener.isListening("A"));
    }

    void leavingARunningConversationOfTheStandinBackend()
    {
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.05");
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        ListenerOutcome outcome;
        BackgroundThreadListener listener;
        QSignalSpy finished(&listener, &BackgroundThreadListener::listenerFinished);

        // Hands-free voice on: the finished reply passes silently.
        QVERIFY(postJSON(backend, "preferences", {{"voice_duplex_enabled", true}}));
        QVERIFY(postJSON(backend, "send", {{"text", "first"}, {"thread_id", "conv-a"}}));
        listener.startListening("conv-a", &endpoint);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(outcome.notifications, 0);

        QVERIFY(postJSON(backend, "preferences", {{"voice_duplex_enabled", false}}));
        QVERIFY(postJSON(backend, "send", {{"text", "second"}, {"thread_id", "conv-a"}}));
        listener.startListening("conv-a", &endpoint);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        QCOMPARE(outcome.notifications, 1);
        QCOMPARE(outcome.spoken.size(), 1);
        QVERIFY(outcome.spoken.first().startsWith("No language model is configured"));
        QVERIFY(!listener.isListening("conv-a"));

        // After the turn the conversation is idle: no stream, no notification.
        listener.startListening("conv-a", &endpoint);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 10000);
        QCOMPARE(outcome.notifications, 1);
        qunsetenv("KAVO_TEST_CHAT_CHUNK_DELAY");
    }
};

KAVO_TEST(TestBackgroundThreadListener)
#include "TestBackgroundThreadListener.moc"
