#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/AppClock.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

class StateModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

using WorkItem = ChatViewModel::BackgroundWorkItem;

bool run(const std::function<QCoro::Task<>(CancelToken)>& make)
{
    const std::optional<bool> done = awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
        QCoro::Task<> work = make(token);
        co_await token.task(std::move(work));
        co_return true;
    });
    return done.value_or(false);
}

const QJsonObject kBusyState{{"coordinator_mode", true},
                             {"coordinator_open_tasks", 3},
                             {"coordinator_batch_id", "b1"},
                             {"coordinator_blocked_tasks", 1},
                             {"council_active", true},
                             {"council_seat_in_progress", "verifier"},
                             {"council_pending_offer", QJsonObject{{"offer_id", "o1"}, {"rationale", "why"}}},
                             {"background_work", QJsonArray{QJsonObject{{"task_id", "k1"}, {"title", "Crawl"}}}}};

} // namespace

class TestChatThreadState : public QObject
{
    Q_OBJECT
private:
    static QByteArray json(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

private slots:
    void applyRules()
    {
        StateModel model;
        model.history()->applyThreadState(QJsonObject{{"council_active", true},
                                           {"council_failed", true},
                                           {"council_failure_summary", "seat crashed"},
                                           {"council_awaiting_synthesis", true},
                                           {"council_seat_in_progress", "research"}});
        QVERIFY(model.threadActivity()->councilActive());
        QVERIFY(!model.threadActivity()->councilFailed());
        QVERIFY(model.threadActivity()->councilFailureSummary().isEmpty());
        QVERIFY(model.threadActivity()->councilAwaitingSynthesis());
        QCOMPARE(model.threadActivity()->councilSeatInProgress(), QStringLiteral("research"));

        model.history()->applyThreadState(kBusyState);
        QCOMPARE(model.threadActivity()->councilPendingOfferID(), QStringLiteral("o1"));
        QCOMPARE(model.threadActivity()->councilPendingOfferRationale(), QStringLiteral("why"));
        QCOMPARE(model.threadActivity()->coordinatorOpenTasks(), 3);
        QCOMPARE(model.threadActivity()->backgroundWork().size(), 1);

        // Not running: no seat, no pending synthesis; no offer key clears the offer.
        model.history()->applyThreadState(QJsonObject{{"council_active", false},
                                           {"council_awaiting_synthesis", true},
                                           {"council_seat_in_progress", "verifier"},
                                           {"council_failed", true},
                                           {"coordinator_open_tasks", "7"}});
        QVERIFY(model.threadActivity()->councilFailed());
        QVERIFY(!model.threadActivity()->councilAwaitingSynthesis());
        QVERIFY(model.threadActivity()->councilSeatInProgress().isEmpty());
        QVERIFY(model.threadActivity()->councilPendingOfferID().isEmpty());
        QVERIFY(model.threadActivity()->councilPendingOfferRationale().isEmpty());
        QCOMPARE(model.threadActivity()->coordinatorOpenTasks(), 0); // wrong type: default
        QVERIFY(model.threadActivity()->backgroundWork().isEmpty());
    }

    void workRows()
    {
        QVERIFY(!ChatThreadActivity::backgroundWorkItem(QJsonObject{{"task_id", " \n "}}));
        const std::optional<WorkItem> item = ChatThreadActivity::backgroundWorkItem(
            QJsonObject{{"task_id", " k1 "}, {"title", " T "}, {"status", " in_progress "}, {"updated_at", "2026-03-04T05:06:07Z"}});
        QVERIFY(item);
        QCOMPARE(item->taskID, QStringLiteral("k1"));
        QCOMPARE(item->title, QStringLiteral("T"));
        QCOMPARE(item->note, QString::fromUtf8("Working\u2026"));
        QCOMPARE(item->notes, QStringList{QString::fromUtf8("Working\u2026")});
        QCOMPARE(item->status, QStringLiteral("in_progress"));
        QCOMPARE(item->updatedAt, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));

        const QJsonObject reply{{"background_work", QJsonArray{QJsonObject{{"task_id", "b"}}, QJsonObject{{"task_id", ""}},
                                                               QJsonObject{{"task_id", "a"}, {"latest_note", "n"}}}}};
        const QList<WorkItem> items = ChatThreadActivity::parseBackgroundWork(reply);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].taskID, QStringLiteral("b"));
        QCOMPARE(items[1].notes, QStringList{"n"});
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: about now
        const QDateTime base(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QTest::newRow("plain") << "2026-01-02T03:04:05Z" << base;
        QTest::newRow("offset") << " 2026-01-02T05:04:05+02:00 " << base;
        QTest::newRow("fraction") << "2026-01-02T03:04:05.250Z" << base.addMSecs(250);
        QTest::newRow("no zone") << "2026-01-02T03:04:05" << QDateTime();
        QTest::newRow("blank separator") << "2026-01-02 03:04:05Z" << QDateTime();
        QTest::newRow("words") << "yesterday" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = ChatThreadActivity::parseWorkTimestamp(text);
        if (expected.isValid())
            QCOMPARE(parsed, expected);
        else
            QVERIFY(qAbs(parsed.secsTo(QDateTime::currentDateTimeUtc())) <= 2);
    }

    void upserts()
    {
        StateModel model;
        model.threadActivity()->upsertBackgroundWork("k", "", "", "");
        QCOMPARE(model.threadActivity()->backgroundWork().size(), 1);
        QCOMPARE(model.threadActivity()->backgroundWork()[0].note, QString::fromUtf8("Working\u2026"));
        QVERIFY(model.threadActivity()->backgroundWork()[0].notes.isEmpty());
        QCOMPARE(model.threadActivity()->backgroundWork()[0].status, QStringLiteral("in_progress"));

        for (const char* note : {"a", "b", "c", "d"})
            model.threadActivity()->upsertBackgroundWork("k", note, "", "");
        QCOMPARE(model.threadActivity()->backgroundWork()[0].notes, (QStringList{"b", "c", "d"}));
        QCOMPARE(model.threadActivity()->backgroundWork()[0].note, QStringLiteral("d"));

        model.threadActivity()->upsertBackgroundWork("k", "", "Title", "blocked");
        model.threadActivity()->upsertBackgroundWork("k", "", "", "");
        QCOMPARE(model.threadActivity()->backgroundWork()[0].status, QStringLiteral("blocked"));
        QCOMPARE(model.threadActivity()->backgroundWork()[0].title, QStringLiteral("Title"));
        model.threadActivity()->upsertBackgroundWork("other", "x", "", "");
        QCOMPARE(model.threadActivity()->backgroundWork().size(), 2);
        QCOMPARE(model.threadActivity()->backgroundWork()[1].taskID, QStringLiteral("other"));

        QCOMPARE(ChatThreadActivity::appendingWorkNote("  ", {"x"}), QStringList{"x"});
        QVERIFY(ChatThreadActivity::backgroundWorkTerminalStatuses().contains("gave_up"));
        QCOMPARE(ChatThreadActivity::backgroundWorkTerminalStatuses().size(), 4);
    }

    void noThreadResetsWithoutRequest()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        StateModel model;
        model.setBackend(&endpoint);
        model.history()->applyThreadState(kBusyState);
        QVERIFY(run([&](CancelToken t) { return model.refreshThreadState(t); }));
        QVERIFY(server.requests.isEmpty());
        QVERIFY(!model.threadActivity()->coordinatorMode() && !model.threadActivity()->councilActive() && model.threadActivity()->backgroundWork().isEmpty());
        QVERIFY(model.threadActivity()->councilPendingOfferID().isEmpty());
    }

    void errorReplyIsNotState()
    {
        // An error reply whose body happens to be a state-shaped object changes nothing.
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(500, json(kBusyState)); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        StateModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        model.setSendButtonState("stop");
        QVERIFY(run([&](CancelToken t) { return model.refreshThreadState(t); }));
        QVERIFY(run([&](CancelToken t) { return model.history()->restoreRunningState(t, "t1"); }));
        QCOMPARE(server.requestCount("chat/thread_state?thread_id=t1"), 2);
        QVERIFY(!model.threadActivity()->coordinatorMode());
        QCOMPARE(model.sendButtonState(), QStringLiteral("stop"));
    }

    void olderRefreshDoesNotOverwriteNewer()
    {
        int requests = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) {
            if (++requests == 1) {
                ScriptedHttpServer::Response slow = ScriptedHttpServer::json(200, json(kBusyState));
                slow.delayMs = 400;
                return slow;
            }
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        StateModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        int finished = 0;
        OwnedTask first;
        OwnedTask second;
        first.start([&](CancelToken t) -> QCoro::Task<> {
            QCoro::Task<> refresh = model.refreshThreadState(t);
            co_await t.task(std::move(refresh));
            ++finished;
        });
        QVERIFY(QTest::qWaitFor([&] { return requests == 1; }, 5000));
        second.start([&](CancelToken t) -> QCoro::Task<> {
            QCoro::Task<> refresh = model.refreshThreadState(t);
            co_await t.task(std::move(refresh));
            ++finished;
        });
        QVERIFY(QTest::qWaitFor([&] { return finished == 2; }, 10000));
        QVERIFY(!model.threadActivity()->coordinatorMode());
    }

    void runningState_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("running") << true << false << "send" << "stop";
        QTest::newRow("running with interrupted offer") << true << true << "send" << "send";
        QTest::newRow("finished while showing stop") << false << false << "stop" << "send";
    }
    void runningState()
    {
        QFETCH(bool, running);
        QFETCH(bool, offer);
        QFETCH(QString, before);
        QFETCH(QString, after);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(200, json({{"running", running}, {"coordinator_mode", true}}));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        StateModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        if (offer) {
            // An interrupted reply records its offer and ends the turn.
            model.setSendButtonState("stop");
            model.markReplyInterrupted(QStringLiteral("t1"), false);
        }
        model.setSendButtonState(before);
        model.setSendError(QStringLiteral("old"));
        QVERIFY(run([&](CancelToken t) { return model.history()->restoreRunningState(t, "t1"); }));
        QCOMPARE(model.sendButtonState(), after);
        QCOMPARE(model.spinnerVisible(), after == QLatin1String("stop"));
        QCOMPARE(model.sendError().has_value(), !(running && !offer));
        QVERIFY(model.threadActivity()->coordinatorMode());
        // Another thread's request is not sent.
        QVERIFY(run([&](CancelToken t) { return model.history()->restoreRunningState(t, "t2"); }));
        QCOMPARE(server.requestCount("chat/thread_state"), 1);
    }

    void lifecycleBatchesCollapse()
    {
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        ManualClock clock;
        StateModel model;
        model.history()->setThreadStateRefreshClock(clock);
        model.setBackend(&endpoint);
        model.setCurrentThreadID("t1");
        model.handleKanbanLifecycleBatch({"other"});
        QVERIFY(!model.history()->isThreadStateRefreshPending());
        // Each batch for the shown thread starts the wait again; one refresh follows the last.
        for (int i = 0; i < 3; ++i) {
            model.handleKanbanLifecycleBatch({" t1", "t1"});
            QCOMPARE(clock.msUntilNext(), std::optional<qint64>(300));
            clock.advance(200);
        }
        clock.advance(99);
        QVERIFY(server.requests.isEmpty());
        clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.history()->isThreadStateRefreshPending(), 10000);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(clock.msUntilNext(), std::nullopt);

        // A running coordinator refreshes for any thread's batch.
        model.threadActivity()->setCoordinatorMode(true);
        model.handleKanbanLifecycleBatch({"other"});
        QVERIFY(model.history()->isThreadStateRefreshPending());
        clock.advance(300);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, 10000);
    }

    void switchSequence()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/stream"))
                return ScriptedHttpServer::Response{200, {}, {}, -1}; // stays open, silent
            if (request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, "[]");
            if (request.target.contains("set_thread")) {
                ScriptedHttpServer::Response slow = ScriptedHttpServer::json(200, "{\"ok\":true}");
                slow.delayMs = 150;
                return slow;
            }
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        StateModel model;
        model.setCurrentThreadID("t1");
        model.setIsEditing(true);
        model.setSendButtonState("stop");
        model.switchThread(&endpoint, "t2");
        QVERIFY(model.isTransitioning());
        QCOMPARE(model.sendButtonState(), QStringLiteral("send"));
        QCOMPARE(model.connectionState(), ConnectionState::reconnecting(0));
        // A newer switch supersedes this one before its history load (the stand-in holds the
        // first switch's set_thread reply back).
        QVERIFY(QTest::qWaitFor([&] { return server.requestCount("set_thread") == 1; }, 10000));
        model.switchThread(&endpoint, "t3");
        QVERIFY(QTest::qWaitFor([&] { return !model.isTransitioning(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return model.eventStream()->isStreamRunning() && !model.isConnecting(); }, 10000));
        QCOMPARE(server.requestCount("chat/messages?thread_id=t2"), 0);
        QCOMPARE(server.requestCount("chat/messages?thread_id=t3"), 1);
        QVERIFY(QTest::qWaitFor([&] { return server.requestCount("chat/stream?thread_id=t3") == 1; }, 5000));
        QCOMPARE(server.requestCount("chat/stream?thread_id=t2"), 0);

        // Edit mode was on for the first switch only: its cancel follows that switch's selection.
        QStringList posts;
        for (const ScriptedHttpServer::Request& request : server.requests) {
            if (request.method == "POST")
                posts << QString::fromUtf8(request.target + " " + request.body);
        }
        QCOMPARE(posts.value(0), QStringLiteral("/set_thread {\"thread_id\":\"t2\"}"));
        QCOMPARE(posts.value(1), QStringLiteral("/set_thread {\"thread_id\":\"t3\"}"));
        QCOMPARE(posts.size(), 2);
        model.disconnect();
        QVERIFY(!model.eventStream()->isStreamRunning());
    }

    void editingSwitchCancelsEdit()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/stream"))
                return ScriptedHttpServer::Response{200, {}, {}, -1};
            if (request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, "[]");
            return ScriptedHttpServer::json(200, "{\"ok\":true}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        StateModel model;
        model.setCurrentThreadID("t1");
        model.setIsEditing(true);
        model.switchThread(&endpoint, "t2");
        QVERIFY(!model.isEditing());
        QVERIFY(QTest::qWaitFor([&] { return !model.isTransitioning(); }, 10000));
        QStringList posts;
        for (const ScriptedHttpServer::Request& request : server.requests) {
            if (request.method == "POST")
                posts << QString::fromUtf8(request.target + " " + request.body);
        }
        QCOMPARE(posts.value(0), QStringLiteral("/set_thread {\"thread_id\":\"t2\"}"));
        QVERIFY(posts.value(1).startsWith("/message_action "));
        QVERIFY(posts.value(1).contains("\"action\":\"cancel_edit_last\""));
        QVERIFY(posts.value(1).contains("\"thread_id\":\"t2\""));
        model.disconnect();
    }

    void connectingAgainRestartsTheSameThread()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("chat/stream"))
                return ScriptedHttpServer::Response{200, {}, {}, -1};
            if (request.target.contains("chat/messages"))
                return ScriptedHttpServer::json(200, "[{\"role\":\"user\",\"content\":\"q\"}]");
            return ScriptedHttpServer::json(200, "{\"ok\":true}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), "tok");
        StateModel model;
        UserDefaults::standard().setValue("kavo_show_tool_bubbles_in_chat", false);
        model.connect(&endpoint, "t1");
        QVERIFY(!model.showToolBubblesInChat());
        QVERIFY(QTest::qWaitFor([&] { return model.eventStream()->isStreamRunning() && !model.isConnecting(); }, 10000));
        model.setSendError(QStringLiteral("Failed to send message."));
        model.connect(&endpoint, "t1");
        QVERIFY(!model.sendError());
        QVERIFY(model.turn()->ignoreChunksUntilNextMessage());
        QVERIFY(!model.eventStream()->isStreamRunning());
        QVERIFY(QTest::qWaitFor([&] { return model.eventStream()->isStreamRunning() && !model.isConnecting(); }, 10000));
        QCOMPARE(server.requestCount("chat/messages?thread_id=t1"), 2);
        QVERIFY(QTest::qWaitFor([&] { return server.requestCount("chat/stream?thread_id=t1") == 2; }, 5000));
        QCOMPARE(model.messages().size(), 1);
        model.disconnect();
    }
};

KAVO_TEST(TestChatThreadState)
#include "TestChatThreadState.moc"
