#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatStreamEvent.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Records the events that reach the dispatcher's hooks and the retry steps.
class StreamModel : public ChatViewModel
{
public:
    StreamModel()
    {
        eventStream()->setStreamRetryDelay([this](int attempt) {
            delays.append(attempt);
            return std::chrono::milliseconds(30);
        });
        // Retries are fast here: remember the transient state rather than polling for it.
        QObject::connect(this, &ChatViewModel::connectionStateChanged, this, [this] {
            if (connectionState().kind() == ConnectionState::Kind::reconnecting && connectionState().attempt() >= 1)
                sawRetry = true;
        });
    }

    bool sawRetry = false;

    QStringList calls;
    QList<int> delays;
    int historyReloads = 0;
    QStringList interrupted;

    void bind(const QString& threadID) { setCurrentThreadID(threadID); }
    void attach(BackendEndpoint* endpoint) { setBackend(endpoint); }

protected:
    // The turn's rows are recorded instead of handled; the others are handled.
    void dispatchStreamEvent(ChatStreamEventKind kind, const QString& type, const QJsonObject& e) override
    {
        using K = ChatStreamEventKind;
        static const QSet<ChatStreamEventKind> recorded{K::thinkingShow, K::thinkingHide, K::messageAdd,  K::chunk,
                                                        K::messageUpdate, K::sendButton,  K::toolStart, K::toolResult};
        if (recorded.contains(kind))
            calls.append(e.value("type").toString());
        else
            ChatViewModel::dispatchStreamEvent(kind, type, e);
    }
    QCoro::Task<> reloadHistoryAfterStreamGap(CancelToken, QString) override
    {
        ++historyReloads;
        co_return;
    }
    void markStreamReplyInterrupted(const QString& threadID) override
    {
        interrupted.append(threadID);
        ChatViewModel::markStreamReplyInterrupted(threadID);
    }
};

void startStream(OwnedTask& task, StreamModel& model, const QUrl& base, const QString& threadID, const QString& token)
{
    task.start([&model, base, threadID, token](CancelToken cancel) { return model.eventStream()->connectEventStream(cancel, base, threadID, token); });
}

// The agent's side of a turn, from its first "thinking_show" on, without the chunks and
// tools, whose number varies.
QStringList turnSkeleton(const QStringList& calls)
{
    QStringList out;
    for (qsizetype i = calls.indexOf("thinking_show"); i >= 0 && i < calls.size(); ++i)
        if (calls[i] != "chunk" && !calls[i].startsWith("tool_"))
            out.append(calls[i]);
    return out;
}

const QStringList kTurnOrder{"thinking_show", "message_add", "message_update", "thinking_hide", "send_button"};

} // namespace

class TestChatStreamConnection : public QObject
{
    Q_OBJECT
private slots:
    void eventText_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("event"); // null: ignored
        QTest::newRow("data") << "data: {\"a\":1}" << "{\"a\":1}";
        QTest::newRow("leading spaces and tabs") << " \tdata: {}" << "{}";
        QTest::newRow("trailing spaces") << "data: {} \t" << "{}";
        QTest::newRow("no space after colon") << "data:{}" << QString();
        QTest::newRow("upper case") << "DATA: {}" << QString();
        QTest::newRow("event field") << "event: chunk" << QString();
        QTest::newRow("comment") << ": ping" << QString();
        QTest::newRow("blank") << "" << QString();
        QTest::newRow("empty data") << "data: " << QString();
    }
    void eventText()
    {
        QFETCH(QString, line);
        QFETCH(QString, event);
        const std::optional<QString> text = ChatEventStream::streamEventText(line);
        // "data: " trims to "data:" and is then no event line.
        QCOMPARE(text.has_value(), !event.isNull());
        if (text)
            QCOMPARE(*text, event);
    }

    void retryWaitsBackOffAndCap()
    {
        using std::chrono::milliseconds;
        QCOMPARE(ChatEventStream::defaultStreamRetryDelay(1), milliseconds(2000));
        QCOMPARE(ChatEventStream::defaultStreamRetryDelay(2), milliseconds(4000));
        QCOMPARE(ChatEventStream::defaultStreamRetryDelay(4), milliseconds(16000));
        QCOMPARE(ChatEventStream::defaultStreamRetryDelay(5), milliseconds(30000));
        QCOMPARE(ChatEventStream::defaultStreamRetryDelay(0), milliseconds(5000));
    }

    void turnEventsReachTheDispatcherInOrder()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StreamModel model;
        model.bind("stream-1");
        OwnedTask task;
        startStream(task, model, backend.baseUrl(), "stream-1", backend.token());
        QTRY_VERIFY_WITH_TIMEOUT(model.connectionState() == ConnectionState::connected(), 10000);
        // Connected is a new model's state before its request is even out; a turn published
        // before the stand-in's handler has subscribed is not this stream's to read.
        StaticBackendEndpoint standin(backend.baseUrl(), backend.token());
        QVERIFY(LiveChat::waitForStreamReader(&standin, QStringLiteral("stream-1")));
        QVERIFY(LiveChat::postSend(backend, "stream-1", "hello"));
        QTRY_VERIFY_WITH_TIMEOUT(model.calls.count("send_button") == 2, 30000);
        QCOMPARE(turnSkeleton(model.calls), kTurnOrder);
        QVERIFY(model.calls.contains("chunk"));
        QVERIFY(model.delays.isEmpty());
        QCOMPARE(model.connectionState(), ConnectionState::connected());
    }

    void errorStatusReadsNoEventsAndGivesUpOnTheSixthFailure()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::Response{403, "data: {\"type\": \"chunk\", \"text\": \"x\"}\n\n",
                                                {{"Content-Type", "text/event-stream"}}, 0};
        });
        StreamModel model;
        model.bind("t-1");
        model.setConnectionState(ConnectionState::reconnecting(0)); // as the stream's starter does
        std::vector<ConnectionState> states;
        connect(&model, &ChatViewModel::connectionStateChanged, &model, [&] { states.push_back(model.connectionState()); });
        OwnedTask task;
        startStream(task, model, server.baseUrl(), "t-1", "secret");
        QTRY_VERIFY_WITH_TIMEOUT(model.connectionState() == ConnectionState::disconnected(), 10000);
        QVERIFY(model.calls.isEmpty());
        QCOMPARE(server.requests.size(), 6);
        QCOMPARE(model.delays, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(model.historyReloads, 5);
        QVERIFY(states.size() >= 2);
        QVERIFY(states[0] == ConnectionState::connected());
        QVERIFY(states[1] == ConnectionState::reconnecting(1));
        // The request: the thread as query, the stream's Accept header, the token to its own origin.
        const ScriptedHttpServer::Request& first = server.requests.first();
        QCOMPARE(first.target, QByteArray("/chat/stream?thread_id=t-1"));
        QCOMPARE(first.headers.value("accept"), QByteArray("text/event-stream"));
        QCOMPARE(first.headers.value("x-auth-token"), QByteArray("secret"));
        // Given up: nothing more is attempted.
        QTest::qWait(200);
        QCOMPARE(server.requests.size(), 6);
    }

    void sixthFailureWithRunningReplyPausesAndStartsOver()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Response{500, "no", {}, 0}; });
        StreamModel model;
        model.bind("t-1");
        model.setSendButtonState("stop");
        OwnedTask task;
        startStream(task, model, server.baseUrl(), "t-1", "k");
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() >= 8, 10000);
        task.cancel();
        QCOMPARE(model.interrupted, QStringList{"t-1"});
        QCOMPARE(model.sendButtonState(), QString("send"));
        QCOMPARE(model.delays.mid(0, 7), (QList<int>{1, 2, 3, 4, 5, 0, 1}));
        QVERIFY(model.connectionState() != ConnectionState::disconnected());
    }

    void eventsResetTheFailureCount()
    {
        // Each attempt delivers one event and closes: every retry is attempt 1 again.
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::Response{200, "data: {\"type\": \"chunk\", \"text\": \"x\"}\n\n",
                                                {{"Content-Type", "text/event-stream"}}, 0};
        });
        StreamModel model;
        model.bind("t-1");
        OwnedTask task;
        startStream(task, model, server.baseUrl(), "t-1", "k");
        QTRY_VERIFY_WITH_TIMEOUT(model.calls.size() >= 4, 10000);
        task.cancel();
        QVERIFY(model.delays.size() >= 3);
        QVERIFY(std::all_of(model.delays.begin(), model.delays.end(), [](int a) { return a == 1; }));
    }

    void tokenStaysWithTheBackendOrigin()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Response{500, "", {}, 0}; });
        StreamModel model;
        OwnedTask task;
        QUrl base = server.baseUrl();
        base.setHost("localhost"); // rewritten to the loopback address, still the same origin
        startStream(task, model, base, "t-1", "k");
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests.isEmpty(), 10000);
        task.cancel();
        QCOMPARE(server.requests.first().headers.value("x-auth-token"), QByteArray("k"));
    }

    void reconnectsToARestartedBackend()
    {
        StandinBackend first;
        QVERIFY2(first.start(), qPrintable(first.standardError()));
        StreamModel model;
        model.bind("stream-2");
        OwnedTask task;
        startStream(task, model, first.baseUrl(), "stream-2", first.token());
        // The model starts out connected: wait for this stream's own opening, and for the
        // stand-in to read it, so that the stop cuts an open stream.
        QTRY_VERIFY_WITH_TIMEOUT(model.eventStream()->openStreamThreadID() == QStringLiteral("stream-2"), 10000);
        StaticBackendEndpoint firstStandin(first.baseUrl(), first.token());
        QVERIFY(LiveChat::waitForStreamReader(&firstStandin, QStringLiteral("stream-2")));

        first.stop();
        QTRY_VERIFY_WITH_TIMEOUT(model.sawRetry, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(model.historyReloads >= 1, 10000);

        // The restarted backend has a new address and token: the stream is started again on it.
        StandinBackend second;
        QVERIFY2(second.start(), qPrintable(second.standardError()));
        startStream(task, model, second.baseUrl(), "stream-2", second.token());
        QTRY_VERIFY_WITH_TIMEOUT(model.connectionState() == ConnectionState::connected(), 10000);
        StaticBackendEndpoint secondStandin(second.baseUrl(), second.token());
        QVERIFY(LiveChat::waitForStreamReader(&secondStandin, QStringLiteral("stream-2")));
        QVERIFY(LiveChat::postSend(second, "stream-2", "again"));
        QTRY_VERIFY_WITH_TIMEOUT(model.calls.count("send_button") == 2, 30000);
        QCOMPARE(turnSkeleton(model.calls), kTurnOrder);
    }

    void cancelledStreamWritesNothing()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StreamModel model;
        model.bind("stream-3");
        OwnedTask task;
        startStream(task, model, backend.baseUrl(), "stream-3", backend.token());
        QTRY_VERIFY_WITH_TIMEOUT(model.eventStream()->openStreamThreadID() == QStringLiteral("stream-3"), 10000);
        StaticBackendEndpoint standin(backend.baseUrl(), backend.token());
        QVERIFY(LiveChat::waitForStreamReader(&standin, QStringLiteral("stream-3")));

        // A newer stream of another backend supersedes it; then the old backend runs a turn.
        task.cancel();
        QSignalSpy stateChanges(&model, &ChatViewModel::connectionStateChanged);
        QVERIFY(LiveChat::postSend(backend, "stream-3", "unseen"));
        QTest::qWait(1500);
        QVERIFY(model.calls.isEmpty());
        QCOMPARE(stateChanges.size(), 0);
        QVERIFY(model.delays.isEmpty());
        QCOMPARE(model.historyReloads, 0);
    }

    void healthProbe()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint live(backend.baseUrl(), backend.token());
        StreamModel model;
        model.attach(&live);
        OwnedTask task;
        bool done = false;
        task.start([&](CancelToken t) -> QCoro::Task<> { co_await t.task(model.requests()->probeBackendHealth(t)); done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(!model.sendError().has_value());

        ScriptedHttpServer down([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Response{503, "", {}, 0}; });
        StaticBackendEndpoint failing(down.baseUrl(), "k");
        model.attach(&failing);
        done = false;
        task.start([&](CancelToken t) -> QCoro::Task<> { co_await t.task(model.requests()->probeBackendHealth(t)); done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(model.sendError(), std::optional<QString>("Backend unavailable."));
        QCOMPARE(down.requests.first().target, QByteArray("/health"));
    }

    void threadRequests()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& r) {
            return ScriptedHttpServer::json(200, r.target == "/message_action" ? "{\"ok\": false}" : "{\"ok\": true}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "k");
        StreamModel model;
        model.attach(&endpoint);
        model.bind("t-7");
        OwnedTask task;
        std::optional<bool> accepted;
        task.start([&](CancelToken t) -> QCoro::Task<> {
            co_await t.task(model.requests()->selectThreadOnBackend(t, QString()));
            co_await t.task(model.requests()->selectThreadOnBackend(t, "t-7"));
            const bool ok = co_await t.task(model.requests()->postEditAction(t, "cancel_edit_last"));
            co_await t.task(model.requests()->requestStop(t, QString()));
            co_await t.task(model.requests()->requestStop(t, "t-7"));
            accepted = ok;
        });
        QTRY_VERIFY_WITH_TIMEOUT(accepted.has_value(), 10000);
        QCOMPARE(*accepted, false);
        QCOMPARE(server.requests.size(), 3);
        const auto body = [&](int i) { return QJsonDocument::fromJson(server.requests[i].body).object(); };
        QCOMPARE(server.requests[0].target, QByteArray("/set_thread"));
        QCOMPARE(body(0), (QJsonObject{{"thread_id", "t-7"}}));
        QCOMPARE(server.requests[1].target, QByteArray("/message_action"));
        QCOMPARE(body(1), (QJsonObject{{"action", "cancel_edit_last"}, {"thread_id", "t-7"}}));
        QCOMPARE(server.requests[2].target, QByteArray("/trigger_stop"));
        QCOMPARE(body(2), (QJsonObject{{"thread_id", "t-7"}}));

        // Without a backend the stop request sends nothing.
        StreamModel detached;
        bool done = false;
        task.start([&](CancelToken t) -> QCoro::Task<> { co_await t.task(detached.requests()->requestStop(t, "t-7")); done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(server.requests.size(), 3);
    }

    void disconnectStopsWorkAndKeepsTheTranscript()
    {
        StreamModel model;
        model.bind("t-1");
        model.setMessages({ChatMessage("hi", true, BubbleType::user)});
        model.setConnectionState(ConnectionState::reconnecting(3));
        model.threadActivity()->setCouncilActive(true);
        model.threadActivity()->setCoordinatorMode(true);
        model.threadActivity()->setCouncilBatchID("b-1");
        model.threadActivity()->setBackgroundWork({ChatViewModel::BackgroundWorkItem{"task-1", "t", "", {}, {}, "running"}});
        model.setSendButtonState("stop");
        model.setIsThinking(true);
        model.markBubbleMaterialized(QUuid::createUuid());

        model.disconnect();

        QVERIFY(model.isDisconnected());
        QVERIFY(!model.threadActivity()->councilActive());
        QVERIFY(!model.threadActivity()->coordinatorMode());
        QVERIFY(model.threadActivity()->councilBatchID().isEmpty());
        QVERIFY(model.threadActivity()->backgroundWork().isEmpty());
        QCOMPARE(model.sendButtonState(), QString("send"));
        QVERIFY(!model.isThinking());
        QVERIFY(model.materializedBubbleIDs().isEmpty());
        QVERIFY(!model.eventStream()->isStreamRunning());
        QVERIFY(!model.isConnecting());
        QCOMPARE(model.messages().size(), 1);
        QCOMPARE(model.currentThreadID(), QString("t-1"));
        QCOMPARE(model.connectionState(), ConnectionState::reconnecting(3));
    }
};

KAVO_TEST(TestChatStreamConnection)
#include "TestChatStreamConnection.moc"
