#include "app/StaticBackendEndpoint.h"
#include "kanban/KanbanViewModel.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

KanbanTask boardTask(const QString& id, const QString& status, qint64 priority = 3, const QString& assignee = "general")
{
    KanbanTask task;
    task.id = id;
    task.status = status;
    task.priority = priority;
    task.assignee = assignee;
    return task;
}

KanbanEvent boardEvent(const QString& kind, const QString& taskID, const QString& from = {}, const QString& to = {})
{
    KanbanEvent event;
    event.kanbanEvent = kind;
    event.taskID = taskID;
    event.fromStatus = from;
    event.toStatus = to;
    return event;
}

QStringList boardStatuses(const KanbanViewModel& model)
{
    QStringList statuses;
    for (const KanbanTask& task : model.tasks())
        statuses << task.id + u'=' + task.status;
    return statuses;
}

} // namespace

// The board's own rules, without a backend: snapshot merging, event coalescing and application,
// the refusal texts, derived state and lanes. Time comes from an injected clock.
class TestKanbanBoardState : public QObject
{
    Q_OBJECT
private:
    QDateTime m_now = QDateTime(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);

    void useClock(KanbanViewModel& model)
    {
        model.setClock([this] { return m_now; });
    }

private slots:
    void mergeSnapshotTask_data()
    {
        QTest::addColumn<QString>("existingStatus");
        QTest::addColumn<QString>("existingUpdated");
        QTest::addColumn<bool>("existingRetry");
        QTest::addColumn<QString>("serverStatus");
        QTest::addColumn<QString>("serverUpdated");
        QTest::addColumn<bool>("serverRetry");
        QTest::addColumn<int>("demotedSecondsAgo");
        QTest::addColumn<bool>("takesServer");
        QTest::newRow("equal rank newer server") << "ready" << "1" << false << "ready" << "2" << false << -1 << true;
        QTest::newRow("equal rank same time keeps") << "ready" << "1" << false << "ready" << "1" << false << -1 << false;
        QTest::newRow("server gains retry") << "ready" << "1" << false << "ready" << "1" << true << -1 << true;
        QTest::newRow("server drops retry, same time") << "ready" << "1" << true << "ready" << "1" << false << -1 << true;
        QTest::newRow("server drops retry, older") << "ready" << "2" << true << "ready" << "1" << false << -1 << false;
        QTest::newRow("never moves back") << "blocked" << "1" << false << "ready" << "9" << false << -1 << false;
        QTest::newRow("moves forward") << "ready" << "1" << false << "in_progress" << "1" << false << -1 << true;
        QTest::newRow("recent demotion kept") << "ready" << "1" << false << "in_progress" << "1" << false << 5 << false;
        QTest::newRow("old demotion expired") << "ready" << "1" << false << "in_progress" << "1" << false << 11 << true;
        QTest::newRow("demotion yields to done") << "ready" << "1" << false << "done" << "1" << false << 5 << true;
        QTest::newRow("demotion yields to newer") << "ready" << "1" << false << "in_progress" << "2" << false << 5 << true;
    }

    void mergeSnapshotTask()
    {
        QFETCH(QString, existingStatus);
        QFETCH(QString, existingUpdated);
        QFETCH(bool, existingRetry);
        QFETCH(QString, serverStatus);
        QFETCH(QString, serverUpdated);
        QFETCH(bool, serverRetry);
        QFETCH(int, demotedSecondsAgo);
        QFETCH(bool, takesServer);
        KanbanViewModel model;
        useClock(model);
        KanbanTask existing = boardTask("t", existingStatus);
        existing.updatedAt = existingUpdated;
        existing.nextEligibleAt = existingRetry ? "2030-01-01T13:00:00Z" : "";
        existing.title = "board";
        KanbanTask server = boardTask("t", serverStatus);
        server.updatedAt = serverUpdated;
        server.nextEligibleAt = serverRetry ? "2030-01-01T13:00:00Z" : "";
        server.title = "server";
        if (demotedSecondsAgo >= 0) {
            // A stream event moved the task back from in_progress at that time.
            const QDateTime now = m_now;
            m_now = now.addSecs(-demotedSecondsAgo);
            model.applySnapshot({boardTask("t", "in_progress")});
            model.applyEvent(boardEvent("status", "t", "in_progress", "ready"));
            m_now = now;
        }
        QCOMPARE(model.mergeSnapshotTask(existing, server).title, takesServer ? QStringLiteral("server") : QStringLiteral("board"));
    }

    void snapshotsReplaceTheBoardButKeepRecentlyTouchedTasks()
    {
        KanbanViewModel model;
        useClock(model);
        model.applySnapshot({boardTask("b", "todo"), boardTask("a", "ready")});
        QCOMPARE(boardStatuses(model), (QStringList{"b=todo", "a=ready"}));
        // The stream moved "a" forward just now; "b" is gone from the server.
        model.applyEvent(boardEvent("status", "a", "ready", "in_progress"));
        model.applySnapshot({});
        QCOMPARE(boardStatuses(model), QStringList{"a=in_progress"});
        m_now = m_now.addSecs(11);
        model.applySnapshot({});
        QVERIFY2(model.tasks().isEmpty(), "an empty successful snapshot empties the board");
        m_now = QDateTime(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
    }

    void coalescing_data()
    {
        QTest::addColumn<QStringList>("events"); // kind:from:to, in order
        QTest::addColumn<QString>("survivor");
        QTest::newRow("completed wins over claim and progress") << QStringList{"claimed::in_progress", "progress::", "completed::done"} << "completed";
        QTest::newRow("completed stays before failed") << QStringList{"completed::done", "failed:in_progress:ready"} << "completed";
        QTest::newRow("failed stays before in_progress") << QStringList{"failed::", "status::in_progress"} << "failed";
        QTest::newRow("done replaces failed") << QStringList{"failed::", "status::done"} << "status:done";
        QTest::newRow("backward replaces forward") << QStringList{"status::in_progress", "status:in_progress:ready"} << "status:ready";
        QTest::newRow("lower rank without from dropped") << QStringList{"status::in_progress", "status::ready"} << "status:in_progress";
        QTest::newRow("later of equal rank") << QStringList{"claimed::in_progress", "promoted::in_progress"} << "promoted";
        QTest::newRow("progress never replaces") << QStringList{"status::ready", "progress::"} << "status:ready";
        QTest::newRow("status replaces progress") << QStringList{"progress::", "status::todo"} << "status:todo";
    }

    void coalescing()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, survivor);
        std::optional<KanbanEvent> kept;
        for (const QString& spec : events) {
            const QStringList parts = spec.split(u':');
            const KanbanEvent event = boardEvent(parts.at(0), "t", parts.at(1), parts.at(2));
            if (!kept || !kanbanKeepsPendingEvent(*kept, event))
                kept = event;
        }
        const QString got = kept->toStatus.isEmpty() || kept->kanbanEvent != QLatin1String("status")
            ? kept->kanbanEvent
            : kept->kanbanEvent + u':' + kept->toStatus;
        QCOMPARE(got, survivor);
    }

    void batchAppliesOneEventPerTaskAndTellsTheChat()
    {
        KanbanViewModel model;
        useClock(model);
        model.applySnapshot({boardTask("a", "todo")});
        QSet<QString> touched;
        int calls = 0;
        model.onKanbanLifecycleBatch = [&](const QSet<QString>& threads) { touched = threads; ++calls; };
        KanbanEvent first = boardEvent("progress", "a");
        first.progressNote = QStringLiteral("  first note ");
        first.originThreadID = QStringLiteral(" t1 ");
        KanbanEvent second = boardEvent("progress", "a");
        second.progressNote = QStringLiteral("second");
        second.originThreadID = QStringLiteral("t1");
        KanbanEvent claimed = boardEvent("claimed", "n", {}, {});
        model.applyEventBatch({first, second, claimed});
        QCOMPARE(model.latestProgressByTask().value("a"), QStringLiteral("first note"));
        QCOMPARE(model.runsRevision("a"), 1);
        QCOMPARE(calls, 1);
        QCOMPARE(touched, QSet<QString>{"t1"});
        // A claim for an unknown task adds a placeholder card.
        QCOMPARE(boardStatuses(model), (QStringList{"a=todo", "n=in_progress"}));
        QCOMPARE(model.tasks().last().title, QStringLiteral("Kanban task"));
    }

    void batchSchedulesOneConfirmingSnapshot_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("schedules");
        QTest::newRow("progress only") << QStringList{"progress:a:", "progress:b:"} << 0;
        QTest::newRow("one finish") << QStringList{"status:a:done"} << 1;
        QTest::newRow("finishes and moves") << QStringList{"status:a:done", "status:b:blocked", "status:c:ready", "completed:d:"} << 1;
    }

    void batchSchedulesOneConfirmingSnapshot()
    {
        QFETCH(QStringList, events);
        QFETCH(int, schedules);
        KanbanViewModel model;
        useClock(model);
        model.applySnapshot({boardTask("a", "in_progress"), boardTask("b", "in_progress"), boardTask("c", "todo"),
                             boardTask("d", "in_progress")});
        QList<KanbanEvent> batch;
        for (const QString& spec : std::as_const(events)) {
            const QStringList parts = spec.split(u':');
            batch << boardEvent(parts.at(0), parts.at(1), {}, parts.at(2));
        }
        model.applyEventBatch(batch);
        QCOMPARE(model.confirmScheduleCount(), schedules);
        // Outside a batch a finishing event still confirms on its own.
        model.applyEvent(boardEvent("status", "c", "ready", "done"));
        QCOMPARE(model.confirmScheduleCount(), schedules + 1);
    }

    void deletedEventDropsTheSelection()
    {
        KanbanViewModel model;
        model.applySnapshot({boardTask("a", "todo"), boardTask("b", "todo")});
        model.setSelectedTaskID(QStringLiteral("a"));
        model.applyEvent(boardEvent("deleted", "a"));
        QCOMPARE(boardStatuses(model), QStringList{"b=todo"});
        QVERIFY(!model.selectedTaskID());
    }

    void dragHoldDelaysTheDraggedTasksEvents()
    {
        KanbanViewModel model;
        KanbanViewModel::Timing timing;
        timing.dragSafetyTimeout = std::chrono::milliseconds(150);
        model.setTiming(timing);
        model.applySnapshot({boardTask("a", "todo"), boardTask("b", "todo")});
        model.beginDrag(QStringLiteral("  "));
        QVERIFY(!model.draggingTaskID());
        model.beginDrag(QStringLiteral("a"));
        model.applyEventBatch({boardEvent("status", "a", "todo", "ready"), boardEvent("status", "b", "todo", "ready")});
        QCOMPARE(boardStatuses(model), (QStringList{"a=todo", "b=ready"}));
        QTRY_COMPARE_WITH_TIMEOUT(boardStatuses(model), (QStringList{"a=ready", "b=ready"}), 10000);
        QVERIFY(!model.draggingTaskID());
    }

    void deleteErrorTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("one child") << QByteArray("{\"code\":\"parent_of_active_children\",\"error\":\"1 active child task\"}")
                                   << QString::fromUtf8("Can't remove — 1 active child task still depend on this parent.");
        QTest::newRow("two children") << QByteArray("{\"code\":\"parent_of_active_children\",\"error\":\"has 2  active children\"}")
                                      << QString::fromUtf8("Can't remove — 2 active child tasks still depend on this parent.");
        QTest::newRow("zero") << QByteArray("{\"code\":\"parent_of_active_children\",\"error\":\"0 active child\"}")
                              << QString::fromUtf8("Can't remove — active child task(s) still depend on this parent.");
        QTest::newRow("number after words") << QByteArray("{\"code\":\"parent_of_active_children\",\"error\":\"active children: 3\"}")
                                            << QString::fromUtf8("Can't remove — active child task(s) still depend on this parent.");
        QTest::newRow("other error") << QByteArray("{\"error\":\"locked\"}") << QString::fromUtf8("Can't remove — locked");
        QTest::newRow("empty error") << QByteArray("{\"error\":\"\"}") << QStringLiteral("delete: server returned 409");
        QTest::newRow("not an object") << QByteArray("[1]") << QStringLiteral("delete: server returned 409");
        QTest::newRow("empty body") << QByteArray() << QStringLiteral("delete: server returned 409");
    }

    void deleteErrorTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(kanbanDeleteErrorMessage(409, body), text);
    }

    void clearErrorTexts()
    {
        QCOMPARE(kanbanClearErrorMessage(400, "{\"error\":\"unknown status\"}"), QString::fromUtf8("Can't clear — unknown status"));
        QCOMPARE(kanbanClearErrorMessage(500, "{\"error\":\"\"}"), QStringLiteral("clear: server returned 500"));
        QCOMPARE(kanbanClearErrorMessage(502, "<html>"), QStringLiteral("clear: server returned 502"));
    }

    void lanes()
    {
        KanbanViewModel model;
        QList<KanbanTask> tasks;
        for (int i = 0; i < 51; ++i)
            tasks << boardTask(QStringLiteral("d%1").arg(i), "done", i == 50 ? 9 : 1);
        for (int i = 0; i < 51; ++i)
            tasks << boardTask(QStringLiteral("b%1").arg(i), "blocked");
        tasks << boardTask("t2", "todo", 2, "coder") << boardTask("t1", "todo", 1) << boardTask("t3", "todo", 1)
              << boardTask("g", "gave_up");
        model.applySnapshot(tasks);
        const QList<KanbanViewModel::Lane> all = model.lanes(std::nullopt);
        QStringList order;
        for (const KanbanViewModel::Lane& lane : all)
            order << lane.first;
        QCOMPARE(order, (QStringList{"todo", "ready", "in_progress", "blocked", "done", "cancelled"}));
        QCOMPARE(all.at(0).second.size(), 3);
        QCOMPARE(all.at(0).second.at(0).id, QStringLiteral("t1"));
        QCOMPARE(all.at(0).second.at(1).id, QStringLiteral("t3"));
        QCOMPARE(all.at(3).second.size(), 51);
        QCOMPARE(all.at(4).second.size(), 50);
        QVERIFY(std::none_of(all.at(4).second.cbegin(), all.at(4).second.cend(), [](const KanbanTask& t) { return t.id == "d50"; }));
        const QList<KanbanViewModel::Lane> coder = model.lanes(QStringLiteral("coder"));
        QCOMPARE(coder.at(0).second.size(), 1);
        QVERIFY(model.lanes(QStringLiteral("nobody")).at(0).second.isEmpty());
    }

    void dispatcherNudge_data()
    {
        QTest::addColumn<QByteArray>("health");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("nudge");
        QTest::newRow("no probe") << QByteArray("{}") << "todo" << false;
        QTest::newRow("needs restart, no tasks") << QByteArray("{\"dispatcher\":{\"needs_restart\":true}}") << "" << true;
        QTest::newRow("restart flag decides") << QByteArray("{\"dispatcher\":{\"needs_restart\":false,\"running\":false}}") << "todo" << false;
        QTest::newRow("idle with ready task") << QByteArray("{\"dispatcher\":{\"running\":false}}") << "ready" << true;
        QTest::newRow("idle with only finished") << QByteArray("{\"dispatcher\":{\"running\":false}}") << "done" << false;
        QTest::newRow("running as text") << QByteArray("{\"dispatcher\":{\"running\":\"no\"}}") << "todo" << false;
        QTest::newRow("not the owner") << QByteArray("{\"dispatcher\":{\"owner_process\":false,\"running\":false}}") << "todo" << false;
        QTest::newRow("running") << QByteArray("{\"dispatcher\":{\"running\":true}}") << "todo" << false;
    }

    void dispatcherNudge()
    {
        QFETCH(QByteArray, health);
        QFETCH(QString, status);
        QFETCH(bool, nudge);
        QList<KanbanTask> tasks;
        if (!status.isEmpty())
            tasks << boardTask("t", status);
        QCOMPARE(kanbanDispatcherNeedsNudge(QJsonDocument::fromJson(health).object(), tasks), nudge);
    }

    void streamLines()
    {
        KanbanViewModel model;
        useClock(model);
        // A session (on a port where nothing listens) subscribes the model to its throttle.
        StaticBackendEndpoint nowhere(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        model.start(&nowhere);
        model.applySnapshot({boardTask("a", "todo")});
        model.handleStreamLine(QStringLiteral("DATA: {\"kanban_event\":\"deleted\",\"task_id\":\"a\"}"));
        model.handleStreamLine(QStringLiteral("data:"));
        model.handleStreamLine(QStringLiteral("data: {\"kanban_event\":"));
        QVERIFY(!model.connected());
        model.handleStreamLine(QStringLiteral("  : keep-alive"));
        QVERIFY(model.connected());
        QCOMPARE(model.lastSSELineAt(), m_now);
        // An ordinary event waits for the throttle's batch.
        model.handleStreamLine(QStringLiteral("data:{\"kanban_event\":\"status\",\"task_id\":\"a\",\"to_status\":\"ready\"}"));
        QCOMPARE(boardStatuses(model), QStringList{"a=todo"});
        QTRY_COMPARE_WITH_TIMEOUT(boardStatuses(model), QStringList{"a=ready"}, 10000);
        model.stop();
    }

    void derivedState()
    {
        KanbanViewModel model;
        KanbanTask council = boardTask("c", "todo", 3, "coder");
        council.metadata = QJsonObject{{"council_batch_id", ""}, {"coordinator_batch_id", "B"}};
        KanbanTask other = boardTask("o", "todo", 3, "general");
        other.metadata = QJsonObject{{"council_batch_id", "X"}, {"coordinator_batch_id", "B"}};
        KanbanTask numeric = boardTask("n", "todo", 3, "coder");
        numeric.metadata = QJsonObject{{"council_batch_id", 5}, {"coordinator_batch_id", "B"}};
        model.applySnapshot({council, other, numeric});
        model.setHighlightCoordinatorBatchID(QStringLiteral(" B "));
        QCOMPARE(model.visibleTasks().size(), 2);
        QCOMPARE(model.assigneeOptions(), QStringList{"coder"});
        QCOMPARE(model.displayName("council_verifier"), QStringLiteral("Themis (Verifier)"));
        model.setHighlightCoordinatorBatchID(QStringLiteral(" \n"));
        QCOMPARE(model.visibleTasks().size(), 3);
        QCOMPARE(model.assigneeOptions(), (QStringList{"coder", "general"}));
    }
};

KAVO_TEST(TestKanbanBoardState)
#include "TestKanbanBoardState.moc"
