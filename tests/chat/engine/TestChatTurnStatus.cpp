#include "app/BurstThrottle.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class StatusModel : public ChatViewModel
{
public:
    void bind(const QString& threadID) { setCurrentThreadID(threadID); }
};

ChatViewModel::BackgroundWorkItem item(const QString& taskID, const QString& note, const QDateTime& updatedAt)
{
    ChatViewModel::BackgroundWorkItem work;
    work.taskID = taskID;
    work.note = note;
    work.updatedAt = updatedAt;
    work.status = QStringLiteral("in_progress");
    return work;
}

ChatTurn::KanbanEvent progress(const QString& taskID, const QVariant& note = {}, const QVariant& status = {})
{
    ChatTurn::KanbanEvent event{{"origin_thread_id", "t-1"}, {"task_id", taskID}, {"kanban_event", "progress"}};
    if (note.isValid())
        event.insert("progress_note", note);
    if (status.isValid())
        event.insert("to_status", status);
    return event;
}

} // namespace

class TestChatTurnStatus : public QObject
{
    Q_OBJECT
private slots:
    void turnStatusText_data()
    {
        QTest::addColumn<QString>("spinnerText");
        QTest::addColumn<bool>("council");
        QTest::addColumn<bool>("synthesis");
        QTest::addColumn<QString>("seat");
        QTest::addColumn<bool>("coordinator");
        QTest::addColumn<QString>("sendButton");
        QTest::addColumn<QString>("text");
        QTest::newRow("spinner text as it is") << " " << true << false << "" << true << "stop" << " ";
        QTest::newRow("idle") << "" << false << false << "" << false << "send" << "";
        QTest::newRow("thinking") << "" << false << false << "" << false << "stop" << "Thinking…";
        QTest::newRow("coordinator") << "" << false << false << "" << true << "stop" << "Coordinating workers…";
        QTest::newRow("council wins over coordinator") << "" << true << false << "" << true << "stop"
                                                       << "Council deliberation in progress…";
        QTest::newRow("council seat") << "" << true << false << "verifier" << false << "stop"
                                      << "Council — Themis (Verifier) in progress…";
        QTest::newRow("unknown seat") << "" << true << false << " scout\n" << false << "stop" << "Council — Scout in progress…";
        QTest::newRow("synthesis") << "" << true << true << "research" << false << "stop" << "Council — compiling final answer…";
    }
    void turnStatusText()
    {
        QFETCH(QString, spinnerText);
        QFETCH(bool, council);
        QFETCH(bool, synthesis);
        QFETCH(QString, seat);
        QFETCH(bool, coordinator);
        QFETCH(QString, sendButton);
        QFETCH(QString, text);
        StatusModel model;
        model.setSpinnerText(spinnerText);
        model.threadActivity()->setCouncilActive(council);
        model.threadActivity()->setCouncilAwaitingSynthesis(synthesis);
        model.threadActivity()->setCouncilSeatInProgress(seat);
        model.threadActivity()->setCoordinatorMode(coordinator);
        model.setSendButtonState(sendButton);
        QCOMPARE(model.turnStatusText(), text);
    }

    void workingStatusLineTakesTheNewestNote()
    {
        StatusModel model;
        model.setSendButtonState("stop");
        QCOMPARE(model.workingStatusLine(), QStringLiteral("Thinking…"));
        const QDateTime at = QDateTime::currentDateTimeUtc();
        // Same time: the earlier item in the list wins.
        model.threadActivity()->setBackgroundWork({item("a", "Indexing", at), item("b", "Sorting", at)});
        QCOMPARE(model.workingStatusLine(), QStringLiteral("Indexing"));
        // The newest item's blank note falls back to the spinner text, whatever older items say.
        model.threadActivity()->setBackgroundWork({item("a", "Indexing", at), item("b", " \n", at.addSecs(1))});
        QCOMPARE(model.workingStatusLine(), QStringLiteral("Thinking…"));
    }

    void kanbanEvent_data()
    {
        QTest::addColumn<ChatTurn::KanbanEvent>("event");
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<QString>("status"); // of task "k1" when present
        const ChatTurn::KanbanEvent base = progress("k1", "step two", "in_review");
        auto with = [&base](const QString& key, const QVariant& value) {
            ChatTurn::KanbanEvent event = base;
            if (value.isValid())
                event.insert(key, value);
            else
                event.remove(key);
            return event;
        };
        QTest::newRow("progress updates") << base << QStringList{"k0", "k1"} << "in_review";
        QTest::newRow("status lowercased") << with("to_status", " In_Review ") << QStringList{"k0", "k1"} << "in_review";
        QTest::newRow("terminal status removes") << with("to_status", "Done") << QStringList{"k0"} << "";
        QTest::newRow("completed removes") << with("kanban_event", "completed") << QStringList{"k0"} << "";
        QTest::newRow("deleted removes") << with("kanban_event", " deleted ") << QStringList{"k0"} << "";
        QTest::newRow("capitalised event ignored") << with("kanban_event", "Completed") << QStringList{"k0", "k1"} << "queued";
        QTest::newRow("other conversation") << with("origin_thread_id", "t-2") << QStringList{"k0", "k1"} << "queued";
        QTest::newRow("origin not a string") << with("origin_thread_id", 7) << QStringList{"k0", "k1"} << "queued";
        QTest::newRow("no origin") << with("origin_thread_id", QVariant()) << QStringList{"k0", "k1"} << "queued";
        QTest::newRow("no task") << with("task_id", QVariant()) << QStringList{"k0", "k1"} << "queued";
        QTest::newRow("unknown event") << with("kanban_event", "claimed") << QStringList{"k0", "k1"} << "queued";
    }
    void kanbanEvent()
    {
        QFETCH(ChatTurn::KanbanEvent, event);
        QFETCH(QStringList, tasks);
        QFETCH(QString, status);
        StatusModel model;
        model.bind("t-1");
        ChatViewModel::BackgroundWorkItem first = item("k0", "a", QDateTime::currentDateTimeUtc());
        ChatViewModel::BackgroundWorkItem second = item("k1", "b", QDateTime::currentDateTimeUtc());
        second.status = "queued";
        model.threadActivity()->setBackgroundWork({first, second});
        model.turn()->applyKanbanEvent(event);
        QStringList ids;
        for (const ChatViewModel::BackgroundWorkItem& work : model.threadActivity()->backgroundWork()) {
            ids << work.taskID;
            if (work.taskID == "k1")
                QCOMPARE(work.status, status);
        }
        QCOMPARE(ids, tasks);
    }

    void progressForANewTaskSaysWorking()
    {
        StatusModel model;
        model.bind("t-1");
        model.turn()->applyKanbanEvent(progress("k9"));
        QCOMPARE(model.threadActivity()->backgroundWork().size(), 1);
        QCOMPARE(model.threadActivity()->backgroundWork().first().note, QStringLiteral("Working…"));
        QVERIFY(model.threadActivity()->backgroundWork().first().notes.isEmpty());
        QCOMPARE(model.threadActivity()->backgroundWork().first().status, QStringLiteral("in_progress"));
    }

    void aBurstArrivesAsOneChangePerWindow()
    {
        StatusModel model;
        model.bind("t-1");
        QSignalSpy changes(&model, &ChatViewModel::backgroundWorkChanged);
        for (int i = 0; i < 300; ++i)
            model.turn()->kanbanEventThrottle().submit(progress(QStringLiteral("k%1").arg(i % 40), QStringLiteral("note %1").arg(i)));
        QTRY_COMPARE(model.threadActivity()->backgroundWork().size(), 40);
        QTRY_COMPARE(model.turn()->kanbanBatchesApplied(), quint64(2)); // 256 + 44: full batches are not dropped
        QCOMPARE(changes.count(), 2);
        QCOMPARE(model.threadActivity()->backgroundWork().at(39).note, QStringLiteral("note 279"));
        QCOMPARE(model.threadActivity()->backgroundWork().at(0).notes.size(), 3);
    }
};

KAVO_TEST(TestChatTurnStatus)
#include "TestChatTurnStatus.moc"
