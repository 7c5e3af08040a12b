#include "app/AwaitTask.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "kanban/KanbanViewModel.h"
#include "platform/Notifications.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using KanbanModelStep = std::function<QCoro::Task<>(CancelToken)>;

// Runs one operation of the model to its end on the test's event loop.
bool runKanbanStep(KanbanModelStep step)
{
    const std::optional<bool> done = awaitTask<bool>([step](CancelToken token) -> QCoro::Task<bool> {
        QCoro::Task<> running = step(token);
        co_await token.task(std::move(running));
        co_return true;
    });
    return done.value_or(false);
}

std::optional<KanbanTask> liveTask(const KanbanViewModel& model, const QString& id)
{
    for (const KanbanTask& task : model.tasks()) {
        if (task.id == id)
            return task;
    }
    return std::nullopt;
}

QString liveStatus(const KanbanViewModel& model, const QString& id)
{
    const std::optional<KanbanTask> task = liveTask(model, id);
    return task ? task->status : QStringLiteral("<absent>");
}

} // namespace

// The board model against the real stand-in backend: stream events, actions, restart, and the
// stream's recovery when the backend goes away and comes back.
class TestKanbanLive : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    bool post(const QString& path, const QJsonObject& body, const QByteArray& method = "POST")
    {
        StaticBackendEndpoint* endpoint = m_endpoint.get();
        const std::optional<BackendReply> reply =
            awaitTask<BackendReply>([endpoint, path, body, method](CancelToken token) {
                return requestBackendData(token, endpoint, sharedLoopbackSession(), path, method, {}, body,
                                          std::chrono::milliseconds(10000));
            });
        return reply && reply->isSuccess();
    }

    std::optional<KanbanTask> create(KanbanViewModel& model, const QString& title, const QStringList& parents = {})
    {
        std::optional<KanbanTask> created;
        const bool ran = runKanbanStep([&model, &created, title, parents](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<KanbanTask>> making =
                model.createTask(token, title, QString(), QStringLiteral("general"), 3, {}, parents, QString());
            created = co_await token.task(std::move(making));
        });
        return ran ? created : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        QVERIFY(post("preferences", QJsonObject{{"_config_kanban", QJsonObject{{"tick_seconds", 0.1}}}}));
    }

    void init()
    {
        QVERIFY(post("test/kanban/worker_mode", QJsonObject{{"mode", "hold"}}));
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void streamEventsMoveCardsAndReachTheChat()
    {
        KanbanViewModel model;
        QSet<QString> threads;
        model.onKanbanLifecycleBatch = [&threads](const QSet<QString>& touched) { threads.unite(touched); };
        model.start(m_endpoint.get());
        QVERIFY(model.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 20000);

        const std::optional<KanbanTask> task = create(model, QStringLiteral("Sort the inbox"));
        QVERIFY(task);
        QVERIFY(liveTask(model, task->id));
        // The dispatcher claims it; the stream's event moves the card.
        QTRY_COMPARE_WITH_TIMEOUT(liveStatus(model, task->id), QStringLiteral("in_progress"), 20000);

        const QJsonObject scripted{{"kanban_event", "blocked"}, {"task_id", task->id}, {"from_status", "in_progress"},
                                   {"to_status", "blocked"}, {"origin_thread_id", "thread-7"}};
        QVERIFY(post("test/kanban/event", scripted));
        QTRY_COMPARE_WITH_TIMEOUT(liveStatus(model, task->id), QStringLiteral("blocked"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(threads.contains(QStringLiteral("thread-7")), 20000);

        // The health loop read the dispatcher and the roster.
        QTRY_VERIFY_WITH_TIMEOUT(model.dispatcherHealth().value("dispatcher").isObject(), 20000);
        QVERIFY(!model.dispatcherNeedsNudge());
        // The blocked task leaves the board, so the lane tests that follow see only their own.
        QVERIFY(runKanbanStep([&](CancelToken token) { return model.cancelTask(token, task->id); }));
        model.stop();
        QVERIFY(model.tasks().isEmpty());
        QVERIFY(!model.connected());
    }

    void cancelTakesTheDependantsAndDeleteNamesThem()
    {
        KanbanViewModel model;
        model.start(m_endpoint.get());
        const std::optional<KanbanTask> parent = create(model, QStringLiteral("Parent"));
        QVERIFY(parent);
        const std::optional<KanbanTask> child = create(model, QStringLiteral("Child"), {parent->id});
        QVERIFY(child);

        QVERIFY(runKanbanStep([&](CancelToken token) { return model.deleteTask(token, parent->id); }));
        QCOMPARE(model.lastError().value_or(QString()),
                 QString::fromUtf8("Can't remove — 1 active child task still depend on this parent."));
        QVERIFY(liveTask(model, parent->id));

        QVERIFY(runKanbanStep([&](CancelToken token) { return model.cancelTask(token, parent->id); }));
        QCOMPARE(liveStatus(model, parent->id), QStringLiteral("cancelled"));
        QCOMPARE(liveStatus(model, child->id), QStringLiteral("cancelled"));
        QVERIFY(model.cancellingTaskIDs().isEmpty());
        QVERIFY(!model.lastError());

        // Runs and similar tasks load only from successful replies.
        QVERIFY(runKanbanStep([&](CancelToken token) { return model.loadRuns(token, QStringLiteral("../kanban"), true); }));
        QVERIFY(!model.runsByTask().contains(QStringLiteral("../kanban")));
        model.stop();
    }

    void laneClearRemovesWhatTheBackendDeleted()
    {
        KanbanViewModel model;
        model.start(m_endpoint.get());
        const std::optional<KanbanTask> first = create(model, QStringLiteral("First"));
        const std::optional<KanbanTask> second = create(model, QStringLiteral("Second"));
        QVERIFY(first && second);
        for (const QString& id : {first->id, second->id})
            QVERIFY(runKanbanStep([&model, id](CancelToken token) { return model.blockTask(token, id, QStringLiteral("manual")); }));
        QTRY_COMPARE_WITH_TIMEOUT(liveStatus(model, second->id), QStringLiteral("blocked"), 20000);
        QVERIFY(runKanbanStep([&](CancelToken token) { return model.clearTasks(token, QStringLiteral("blocked")); }));
        // The clear's own event overtakes the block events still held for the next batch: one of
        // those may bring a cleared task back as a placeholder until the snapshot that follows it.
        QTRY_VERIFY_WITH_TIMEOUT(!liveTask(model, first->id) && !liveTask(model, second->id), 20000);
        QVERIFY(!model.lastError());
        model.stop();
    }

    // A restore gives the store back as the backup had it: the board shows that, also where
    // what it showed before ranks higher.
    void restoredStoreReplacesWhatTheBoardShows()
    {
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QList<QString> ids;
        for (const QString& title : {QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")}) {
            const std::optional<KanbanTask> task = create(model, title);
            QVERIFY(task);
            ids.append(task->id);
            QVERIFY(runKanbanStep([&model, id = task->id](CancelToken token) {
                return model.blockTask(token, id, QStringLiteral("waits for the user"));
            }));
        }
        for (const QString& id : ids)
            QTRY_COMPARE_WITH_TIMEOUT(liveStatus(model, id), QStringLiteral("blocked"), 20000);
        QTemporaryDir backups;
        QVERIFY(post("backup/create", QJsonObject{{"path", backups.path()}}));
        for (const QString& id : ids)
            QVERIFY(post("kanban/tasks/" + id, QJsonObject{{"status", "done"}}, "PATCH"));
        for (const QString& id : ids)
            QTRY_COMPARE_WITH_TIMEOUT(liveStatus(model, id), QStringLiteral("done"), 20000);

        QVERIFY(post("backup/restore", QJsonObject{{"path", backups.path()}}));
        Notifications::post(KavoNotification::backendDataReplaced);
        for (const QString& id : ids)
            QTRY_COMPARE_WITH_TIMEOUT(liveStatus(model, id), QStringLiteral("blocked"), 20000);
        QVERIFY(!model.lastError());
        for (const QString& id : ids)
            QVERIFY(runKanbanStep([&model, id](CancelToken token) { return model.cancelTask(token, id); }));
        model.stop();
    }

    void restartPutsAGivenUpTaskBackInLine()
    {
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QVERIFY(post("test/kanban/worker_mode", QJsonObject{{"mode", "give_up"}}));
        const std::optional<KanbanTask> task = create(model, QStringLiteral("Fragile"));
        QVERIFY(task);
        QTRY_COMPARE_WITH_TIMEOUT(liveStatus(model, task->id), QStringLiteral("gave_up"), 20000);
        QVERIFY(post("test/kanban/worker_mode", QJsonObject{{"mode", "hold"}}));
        QVERIFY(runKanbanStep([&](CancelToken token) { return model.restartTask(token, task->id); }));
        QVERIFY(!model.lastError());
        QTRY_COMPARE_WITH_TIMEOUT(liveStatus(model, task->id), QStringLiteral("in_progress"), 20000);
        model.stop();
    }

    void refusalsReadAsWordsAndQueriesFillTheirFields()
    {
        KanbanViewModel refused;
        StaticBackendEndpoint wrongToken(m_backend.baseUrl(), QStringLiteral("not-the-token"));
        refused.start(&wrongToken);
        // Stopped, it still reads a snapshot through the backend it kept (and no stream races it).
        refused.stop();
        QVERIFY(runKanbanStep([&](CancelToken token) { return refused.hydrate(token); }));
        QCOMPARE(refused.lastError().value_or(QString()), QStringLiteral("snapshot: HTTP 403"));
        QVERIFY(refused.tasks().isEmpty());

        KanbanViewModel model;
        model.start(m_endpoint.get());
        const std::optional<KanbanTask> login = create(model, QStringLiteral("Fix the login form"));
        const std::optional<KanbanTask> notes = create(model, QStringLiteral("Login notes for support"));
        QVERIFY(login && notes);
        QVERIFY(runKanbanStep([&](CancelToken token) { return model.patchTask(token, login->id, QJsonObject{{"status", "sideways"}}); }));
        QCOMPARE(model.lastError().value_or(QString()), QStringLiteral("Unknown status: sideways"));
        QVERIFY(runKanbanStep([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<bool> nudge = model.postAction(token, QStringLiteral("kanban/dispatcher/nudge"), std::nullopt);
            co_await token.task(std::move(nudge));
        }));
        QVERIFY(!model.lastError());

        model.setSearchQuery(QStringLiteral("  fix login  "));
        QVERIFY(runKanbanStep([&](CancelToken token) { return model.search(token); }));
        QVERIFY(!model.searchResults().isEmpty());
        QCOMPARE(model.searchResults().first().id, login->id);
        QVERIFY(model.searchResults().first().searchScore.has_value());
        QCOMPARE(model.searchResults().first().searchSource, std::optional<QString>(QStringLiteral("text")));
        model.setSearchQuery(QStringLiteral("   "));
        QVERIFY(runKanbanStep([&](CancelToken token) { return model.search(token); }));
        QVERIFY(model.searchResults().isEmpty());

        QVERIFY(runKanbanStep([&](CancelToken token) { return model.loadSimilarTasks(token, login->id); }));
        QVERIFY(model.similarTasks().value(login->id).size() >= 1);
        QVERIFY(runKanbanStep([&](CancelToken token) { return model.loadRuns(token, login->id, true); }));
        QVERIFY(model.runsByTask().contains(login->id));
        model.stop();
    }

    void streamRecoversAcrossABackendRestartAndAfterAStall()
    {
        KanbanViewModel model;
        KanbanViewModel::Timing timing;
        timing.initialBackoff = std::chrono::milliseconds(100);
        timing.maxBackoff = std::chrono::milliseconds(400);
        timing.healthInterval = std::chrono::milliseconds(100);
        model.setTiming(timing);
        QDateTime now = QDateTime::currentDateTimeUtc();
        model.setClock([&now] { return now; });
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 20000);
        const std::optional<KanbanTask> task = create(model, QStringLiteral("Survivor"));
        QVERIFY(task);

        // The backend goes away: the stream drops and backs off without spinning.
        m_backend.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!model.connected(), 20000);
        QVERIFY(liveTask(model, task->id));
        QVERIFY(m_backend.start());
        m_endpoint->setReady(m_backend.baseUrl(), m_backend.token());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(liveTask(model, task->id).has_value(), 20000);

        // Silence past 90 s on the model's clock: the health loop restarts the stream.
        QSignalSpy connection(&model, &KanbanViewModel::connectedChanged);
        now = now.addSecs(91);
        QTRY_VERIFY_WITH_TIMEOUT(connection.count() >= 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 20000);

        // stop ends every loop for good.
        model.stop();
        QTest::qWait(400);
        QVERIFY(!model.connected());
        QVERIFY(!model.isActive());
        QVERIFY(model.tasks().isEmpty());
    }
};

KAVO_TEST(TestKanbanLive)
#include "TestKanbanLive.moc"
