#include "kanban/KanbanEvent.h"
#include "kanban/KanbanJSONValue.h"
#include "kanban/KanbanRun.h"
#include "kanban/KanbanTask.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

QJsonValue kanbanRecordsJson(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

} // namespace

// The strict readers of task, run and event records and their derived values.
class TestKanbanRecords : public QObject
{
    Q_OBJECT
private slots:
    void taskWithOnlyAnIDTakesEveryDefaultAndWritesTwentyOneKeys()
    {
        const std::optional<KanbanTask> task = KanbanTask::fromJson(kanbanRecordsJson("{\"id\":\"t1\"}"));
        QVERIFY(task);
        QCOMPARE(task->status, QStringLiteral("todo"));
        QCOMPARE(task->assignee, QStringLiteral("general"));
        QCOMPARE(task->tenant, QStringLiteral("default"));
        QCOMPARE(task->priority, qint64(3));
        QVERIFY(!task->parentID && task->parentIDs.isEmpty() && task->metadata.isEmpty());
        QVERIFY(!task->searchScore && !task->searchSource);
        const QJsonObject written = task->toJson();
        QCOMPARE(written.size(), 21);
        QVERIFY(!written.contains("parent_id") && !written.contains("_search_score") && !written.contains("_source"));
        QCOMPARE(KanbanTask::fromJson(written), task);
    }

    void taskReader_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("parents");
        QTest::newRow("null status defaults") << "{\"id\":\"a\",\"status\":null}" << true << "todo" << QStringList();
        QTest::newRow("empty status stays") << "{\"id\":\"a\",\"status\":\"\"}" << true << "" << QStringList();
        QTest::newRow("empty parent is none") << "{\"id\":\"a\",\"parent_id\":\"\"}" << true << "todo" << QStringList();
        QTest::newRow("single parent") << "{\"id\":\"a\",\"parent_id\":\"p\",\"parent_ids\":[]}" << true << "todo" << QStringList{"p"};
        QTest::newRow("parent list wins") << "{\"id\":\"a\",\"parent_id\":\"p\",\"parent_ids\":[\"x\",\"y\"]}" << true << "todo"
                                         << QStringList{"x", "y"};
        QTest::newRow("unknown key ignored") << "{\"id\":\"a\",\"colour\":5}" << true << "todo" << QStringList();
        QTest::newRow("string priority fails") << "{\"id\":\"a\",\"priority\":\"1\"}" << false << "" << QStringList();
        QTest::newRow("fractional priority fails") << "{\"id\":\"a\",\"priority\":1.5}" << false << "" << QStringList();
        QTest::newRow("number title fails") << "{\"id\":\"a\",\"title\":3}" << false << "" << QStringList();
        QTest::newRow("object tags fail") << "{\"id\":\"a\",\"tags\":{}}" << false << "" << QStringList();
        QTest::newRow("mixed tags fail") << "{\"id\":\"a\",\"tags\":[\"x\",1]}" << false << "" << QStringList();
        QTest::newRow("missing id fails") << "{\"title\":\"x\"}" << false << "" << QStringList();
        QTest::newRow("number id fails") << "{\"id\":7}" << false << "" << QStringList();
        QTest::newRow("integer score reads") << "{\"id\":\"a\",\"_search_score\":2}" << true << "todo" << QStringList();
    }

    void taskReader()
    {
        QFETCH(QString, json);
        QFETCH(bool, reads);
        QFETCH(QString, status);
        QFETCH(QStringList, parents);
        QString error;
        const std::optional<KanbanTask> task = KanbanTask::fromJson(kanbanRecordsJson(json.toUtf8().constData()), &error);
        QCOMPARE(task.has_value(), reads);
        if (!reads) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(task->status, status);
        QCOMPARE(task->allParentIDs(), parents);
    }

    void oneBadTaskFailsTheWholeEnvelope()
    {
        QVERIFY(KanbanTaskList::fromJsonBytes("{\"tasks\":[{\"id\":\"a\"},{\"id\":\"b\",\"priority\":\"x\"}]}") == std::nullopt);
        QVERIFY(!KanbanTaskList::fromJsonBytes("{}"));
        const std::optional<KanbanTaskList> empty = KanbanTaskList::fromJsonBytes("{\"tasks\":[]}");
        QVERIFY(empty && empty->tasks.isEmpty());
    }

    void metadataKeepsIntegersApartFromDoubles()
    {
        const std::optional<KanbanTask> task = KanbanTask::fromJson(kanbanRecordsJson(
            "{\"id\":\"a\",\"metadata\":{\"i\":1,\"d\":1.5,\"b\":true,\"n\":null,\"a\":[1,\"s\"],\"o\":{\"k\":\"v\"}}}"));
        QVERIFY(task);
        QCOMPARE(KanbanJSONValue::kindOf(task->metadata.value("i")), KanbanJSONValue::Kind::integer);
        QCOMPARE(KanbanJSONValue::kindOf(task->metadata.value("d")), KanbanJSONValue::Kind::number);
        QCOMPARE(KanbanJSONValue::kindOf(task->metadata.value("b")), KanbanJSONValue::Kind::boolean);
        QCOMPARE(KanbanJSONValue::kindOf(task->metadata.value("n")), KanbanJSONValue::Kind::null);
        QVERIFY(!(KanbanJSONValue(QJsonValue(qint64(1))) == KanbanJSONValue::number(1.0)));
        QVERIFY(KanbanJSONValue::equalObjects(QJsonObject{{"x", 1}, {"y", "z"}}, QJsonObject{{"y", "z"}, {"x", 1}}));
        KanbanTask changed = *task;
        changed.metadata.insert("i", 2);
        QVERIFY(!(changed == *task));
        QVERIFY(qHash(*task) == qHash(KanbanTask(*task)));
    }

    void runDerivedValues_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("blockers");
        QTest::addColumn<QString>("webDir");
        QTest::newRow("label trimmed") << "{\"id\":\"r\",\"typed_reason_label\":\"  Tool crashed \"}" << "Tool crashed" << "" << "";
        QTest::newRow("reason words") << "{\"id\":\"r\",\"typed_reason\":\"parse_failure\"}" << "Parse Failure" << "" << "";
        QTest::newRow("reason pieces") << "{\"id\":\"r\",\"typed_reason\":\"__a__b_\"}" << "A B" << "" << "";
        QTest::newRow("no lower-casing") << "{\"id\":\"r\",\"typed_reason\":\"timed_OUT\"}" << "Timed OUT" << "" << "";
        QTest::newRow("blocker list") << "{\"id\":\"r\",\"metadata\":{\"blockers\":[\"a\",\" \",\"b \",7]}}" << "" << "a, b" << "";
        QTest::newRow("blocker text") << "{\"id\":\"r\",\"metadata\":{\"blockers\":\"  x  \"}}" << "" << "x" << "";
        QTest::newRow("blocker object") << "{\"id\":\"r\",\"metadata\":{\"blockers\":{}}}" << "" << "" << "";
        QTest::newRow("run dir direct") << "{\"id\":\"r\",\"metadata\":{\"web_act_run_dir\":\"/w/run1\",\"artifact_paths\":[\"/h/web_runs/x\"]}}"
                                        << "" << "" << "/w/run1";
        QTest::newRow("artifact parent") << "{\"id\":\"r\",\"metadata\":{\"web_act_run_dir\":\"\",\"artifact_paths\":[\"/a/notes.txt\",\" /h/web_runs/r7/shot.png \"]}}"
                                         << "" << "" << "/h/web_runs/r7";
        QTest::newRow("artifact folder") << "{\"id\":\"r\",\"metadata\":{\"artifact_paths\":[\"/h/web_runs/r7/log.txt\"]}}" << "" << ""
                                         << "/h/web_runs/r7/log.txt";
        QTest::newRow("case-sensitive") << "{\"id\":\"r\",\"metadata\":{\"artifact_paths\":[\"/h/WEB_RUNS/x.py\"]}}" << "" << "" << "";
    }

    void runDerivedValues()
    {
        QFETCH(QString, json);
        QFETCH(QString, reason);
        QFETCH(QString, blockers);
        QFETCH(QString, webDir);
        const std::optional<KanbanRun> run = KanbanRun::fromJson(kanbanRecordsJson(json.toUtf8().constData()));
        QVERIFY(run);
        QCOMPARE(run->reasonLabel(), reason);
        QCOMPARE(run->blockersText(), blockers);
        QCOMPARE(run->webActRunDirectory().value_or(QString()), webDir);
    }

    void runReaderIsStrictAboutBooleans()
    {
        QVERIFY(!KanbanRun::fromJson(kanbanRecordsJson("{\"id\":\"r\",\"harness_synthesized\":1}")));
        const std::optional<KanbanRun> run = KanbanRun::fromJson(kanbanRecordsJson("{\"id\":\"r\"}"));
        QVERIFY(run && !run->harnessSynthesized && run->assignee.isEmpty());
        QCOMPARE(run->toJson().size(), 19);
        KanbanRun outcome = *run;
        for (const char* failure : {"timed_out", "blocked", "gave_up", "crashed", "parse_failure", "cancelled"}) {
            outcome.outcome = QString::fromLatin1(failure);
            QVERIFY(outcome.isFailureOutcome());
        }
        for (const char* other : {"completed", "active", "", "Blocked"}) {
            outcome.outcome = QString::fromLatin1(other);
            QVERIFY(!outcome.isFailureOutcome());
        }
    }

    void retryCountdown_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("eligible");
        QTest::addColumn<QString>("text");
        QTest::newRow("two hours") << "ready" << "2030-01-01T14:00:00Z" << "Retry in 2 hours";
        QTest::newRow("fractional") << "ready" << "2030-01-01T14:00:00.250Z" << "Retry in 2 hours";
        QTest::newRow("offset") << "ready" << "2030-01-01T12:05:00+00:00" << "Retry in 5 minutes";
        QTest::newRow("todo") << "todo" << "2030-01-01T14:00:00Z" << "";
        QTest::newRow("past") << "ready" << "2030-01-01T11:00:00Z" << "";
        QTest::newRow("empty") << "ready" << "" << "";
        QTest::newRow("word") << "ready" << "soon" << "";
    }

    void retryCountdown()
    {
        QFETCH(QString, status);
        QFETCH(QString, eligible);
        QFETCH(QString, text);
        KanbanTask task;
        task.id = "t";
        task.status = status;
        task.nextEligibleAt = eligible;
        const QDateTime now(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(task.retryCountdownText(now).value_or(QString()), text);
        QCOMPARE(task.isWaitingForRetry(now), !text.isEmpty());
    }

    void metadataTexts()
    {
        KanbanTask task;
        task.metadata = QJsonObject{{"specifier_profile", ""}, {"deliverable_type", " "}, {"coordinator_batch_id", 4}};
        QVERIFY(!task.specifierProfile());
        QCOMPARE(task.deliverableType(), std::optional<QString>(" "));
        QVERIFY(!task.coordinatorBatchID());
    }

    void eventReader()
    {
        const std::optional<KanbanEvent> empty = KanbanEvent::fromJson(QJsonObject());
        QVERIFY(empty);
        QCOMPARE(empty->type, QStringLiteral("kanban_event"));
        QCOMPARE(empty->tenant, QStringLiteral("default"));
        QVERIFY(!empty->runID && !empty->attempt && !empty->progressIndex);
        QCOMPARE(empty->toJson().size(), 8);
        const std::optional<KanbanEvent> event = KanbanEvent::fromJson(kanbanRecordsJson(
            "{\"type\":\"\",\"tenant\":null,\"run_id\":\"\",\"attempt\":2,\"progress_index\":null,\"extra\":[1]}"));
        QVERIFY(event);
        QCOMPARE(event->type, QString());
        QCOMPARE(event->tenant, QStringLiteral("default"));
        QCOMPARE(event->runID, std::optional<QString>(QString()));
        QCOMPARE(event->attempt, std::optional<qint64>(2));
        QCOMPARE(KanbanEvent::fromJson(event->toJson()), event);
        QVERIFY(!KanbanEvent::fromJson(kanbanRecordsJson("{\"attempt\":\"2\"}")));
        QVERIFY(!KanbanEvent::fromJson(kanbanRecordsJson("{\"task_id\":5}")));
        KanbanEvent noted = *event;
        noted.progressNote = QStringLiteral("x");
        QVERIFY(!(noted == *event));
    }
};

KAVO_TEST(TestKanbanRecords)
#include "TestKanbanRecords.moc"
