#include "activity/ActivityItem.h"
#include "activity/ActivityViewModel.h"
#include "activity/SubagentTracker.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

using Subagent = SubagentTracker::ActiveSubagent;

ActivityItem subagentItem(const QString& id, const QString& source, qint64 tsMs, const QMap<QString, QString>& meta = {},
                          const QString& state = QStringLiteral("running"), const QString& summary = QStringLiteral("(no summary)"))
{
    ActivityItem item;
    item.id = id;
    item.source = source;
    item.state = state;
    item.summary = summary;
    item.meta = meta;
    item.tsMs = tsMs;
    item.timestamp = QDateTime::fromMSecsSinceEpoch(tsMs, Qt::UTC);
    return item;
}

QStringList entryIDs(const QList<Subagent>& entries)
{
    QStringList ids;
    for (const Subagent& entry : entries)
        ids.append(entry.id);
    return ids;
}

} // namespace

class TestSubagentTracker : public QObject
{
    Q_OBJECT
private slots:
    void tiers_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("tier");
        QTest::newRow("council profile") << "COUNCIL_VERIFIER" << QStringList{} << "council";
        QTest::newRow("council tag beats mesh") << "mesh:peer" << QStringList{"Council", "mesh"} << "council";
        QTest::newRow("mesh tag any case") << "cautious_reader" << QStringList{"MESH"} << "mesh";
        QTest::newRow("mesh profile") << "mesh:studio" << QStringList{} << "mesh";
        QTest::newRow("cautious before readonly") << "cautious_readonly" << QStringList{} << "cautious";
        QTest::newRow("cautious tag") << "worker" << QStringList{"cautious"} << "cautious";
        QTest::newRow("read_only inside a word") << "xread_onlyx" << QStringList{} << "readonly";
        QTest::newRow("readonly tag") << "worker" << QStringList{"ReadOnly"} << "readonly";
        QTest::newRow("empty profile") << "" << QStringList{} << "unknown";
        QTest::newRow("JOB: is general") << "JOB:nightly" << QStringList{} << "general";
        QTest::newRow("blank profile is not empty") << " " << QStringList{} << "general";
    }
    void tiers()
    {
        QFETCH(QString, profile);
        QFETCH(QStringList, tags);
        QFETCH(QString, tier);
        QCOMPARE(SubagentTracker::tierRawValue(SubagentTracker::tierFor(profile, tags)), tier);
        QCOMPARE(SubagentTracker::tierFromRawValue(tier), std::optional(SubagentTracker::tierFor(profile, tags)));
    }

    void tierRawValues()
    {
        QCOMPARE(SubagentTracker::tierFromRawValue(QStringLiteral("General")), std::nullopt);
        QCOMPARE(SubagentTracker::tierCapitalized(SubagentTracker::Tier::readonly), QStringLiteral("Readonly"));
        QCOMPARE(SubagentTracker::tierCapitalized(SubagentTracker::Tier::unknown), QStringLiteral("Unknown"));
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("assignee");
        QTest::addColumn<QString>("name");
        QTest::newRow("assignee display wins") << "council_researcher" << "  Ada \n" << "Ada";
        QTest::newRow("blank assignee ignored") << "COUNCIL_VERIFIER" << "  \t" << "Themis (Verifier)";
        QTest::newRow("researcher") << "council_researcher" << "" << "Athena (Researcher)";
        QTest::newRow("contrarian") << "Council_Contrarian" << "" << "Prometheus (Contrarian)";
        QTest::newRow("mesh inbound") << "MESH-INBOUND" << "" << "Mesh inbound";
        QTest::newRow("job") << "job:nightly" << "" << "Job";
        QTest::newRow("JOB: unchanged") << "JOB:nightly" << "" << "JOB:nightly";
        QTest::newRow("mesh peer") << "mesh:studio" << "" << "Mesh peer";
        QTest::newRow("other") << "Writer" << "" << "Writer";
        QTest::newRow("empty") << "" << "" << "";
    }
    void displayNames()
    {
        QFETCH(QString, profile);
        QFETCH(QString, assignee);
        QFETCH(QString, name);
        QCOMPARE(SubagentTracker::displayName(profile, assignee), name);
    }

    void labelsAndSubtitles_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QVariantMap>("meta");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("title over name") << "subagent" << QVariantMap{{"task_title", " Draft "}, {"profile", "council_verifier"}}
                                         << "checking" << "Draft" << "checking";
        QTest::newRow("present empty task_title hides title")
            << "subagent" << QVariantMap{{"task_title", ""}, {"title", "Other"}, {"profile", "writer"}} << "" << "writer" << "General";
        QTest::newRow("long task id shortened") << "subagent" << QVariantMap{{"task_id", "abcdefghijklmnop"}} << "(no summary)"
                                                << QString("abcdefghijkl") + QChar(0x2026) << "Unknown";
        QTest::newRow("fourteen whole") << "subagent" << QVariantMap{{"task_id", "abcdefghijklmn"}} << "" << "abcdefghijklmn" << "Unknown";
        QTest::newRow("tier name last") << "subagent_x" << QVariantMap{} << "" << "Unknown" << "Unknown";
        QTest::newRow("summary equals label") << "subagent" << QVariantMap{{"title", "Same"}} << "Same" << "Same" << "Unknown";
        QTest::newRow("kanban worker fallback") << "kanban-worker" << QVariantMap{{"kanban_task_id", "t1"}} << "" << "t1" << "Kanban worker";
        QTest::newRow("kanban worker name") << "kanban-worker" << QVariantMap{{"kanban_task_id", "t1"}, {"title", "Fix"}, {"assignee", "mesh:x"}}
                                            << "" << "Fix" << "Mesh peer";
    }
    void labelsAndSubtitles()
    {
        QFETCH(QString, source);
        QFETCH(QVariantMap, meta);
        QFETCH(QString, summary);
        QFETCH(QString, label);
        QFETCH(QString, subtitle);
        QMap<QString, QString> metaText;
        for (auto it = meta.cbegin(); it != meta.cend(); ++it)
            metaText.insert(it.key(), it.value().toString());
        const QList<Subagent> entries =
            SubagentTracker::extractSubagents({subagentItem("a", source, 1000, metaText, "running", summary)});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].label, label);
        QCOMPARE(entries[0].subtitle, subtitle);
    }

    void extraction_data()
    {
        QTest::addColumn<QList<ActivityItem>>("items");
        QTest::addColumn<QStringList>("ids");
        using M = QMap<QString, QString>;
        QTest::newRow("sources") << QList<ActivityItem>{subagentItem("a", "agent", 1), subagentItem("b", "kanban", 2),
                                                        subagentItem("c", "SUBAGENT", 3), subagentItem("d", "subagent_x", 4),
                                                        subagentItem("e", "subagentx", 5), subagentItem("f", "Kanban-Worker", 6)}
                                 << QStringList{"f", "d", "c"};
        QTest::newRow("finished states") << QList<ActivityItem>{subagentItem("a", "subagent", 1, {}, "done"),
                                                                subagentItem("b", "subagent", 2, {}, "gave_up"),
                                                                subagentItem("c", "subagent", 3, {}, "COMPLETED"),
                                                                subagentItem("d", "subagent", 4, {}, "progress")}
                                         << QStringList{"d"};
        QTest::newRow("same id once") << QList<ActivityItem>{subagentItem("a", "subagent", 5, M{{"title", "first"}}),
                                                             subagentItem("a", "subagent", 9, M{{"title", "second"}})}
                                      << QStringList{"a"};
        QTest::newRow("kanban merge later wins")
            << QList<ActivityItem>{subagentItem("w1", "kanban-worker", 9, M{{"kanban_task_id", "T"}}),
                                   subagentItem("w2", "kanban-worker", 5, M{{"task_id", "T"}}),
                                   subagentItem("s", "subagent", 7, M{{"kanban_task_id", "T"}})}
            << QStringList{"kanban:T"};
        QTest::newRow("worker without task id") << QList<ActivityItem>{subagentItem("w1", "kanban-worker", 1),
                                                                      subagentItem("w1", "kanban-worker", 2)}
                                                << QStringList{"w1", "w1"};
        QTest::newRow("newest first stable") << QList<ActivityItem>{subagentItem("a", "subagent", 1), subagentItem("b", "subagent", 3),
                                                                    subagentItem("c", "subagent", 3)}
                                             << QStringList{"b", "c", "a"};
    }
    void extraction()
    {
        QFETCH(QList<ActivityItem>, items);
        QFETCH(QStringList, ids);
        const QList<Subagent> entries = SubagentTracker::extractSubagents(items);
        QCOMPARE(entryIDs(entries), ids);
        if (QByteArray(QTest::currentDataTag()) == "same id once")
            QCOMPARE(entries[0].label, QStringLiteral("first"));
        if (QByteArray(QTest::currentDataTag()) == "kanban merge later wins") {
            QCOMPARE(entries[0].startedAt.toMSecsSinceEpoch(), 9);
            QCOMPARE(entries[0].kanbanTaskID, QStringLiteral("T"));
        }
    }

    void equalTimesLaterItemWins()
    {
        const QList<Subagent> entries = SubagentTracker::extractSubagents(
            {subagentItem("w1", "kanban-worker", 5, {{"kanban_task_id", "T"}, {"title", "one"}}),
             subagentItem("w2", "kanban-worker", 5, {{"kanban_task_id", "T"}, {"title", "two"}})});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].label, QStringLiteral("two"));
    }

    void rebuildMovesFinishedEntriesAndDecays()
    {
        SubagentTracker tracker;
        QSignalSpy activeSpy(&tracker, &SubagentTracker::activeChanged);
        QSignalSpy recentSpy(&tracker, &SubagentTracker::recentlyCompletedChanged);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QList<ActivityItem> items;
        for (int i = 0; i < 10; ++i)
            items.append(subagentItem(QStringLiteral("s%1").arg(i), "subagent", now - 5000 + i));
        tracker.rebuild(items);
        QCOMPARE(tracker.active().size(), 10);
        QCOMPARE(activeSpy.count(), 1);
        tracker.rebuild(items); // unchanged: publishes nothing
        QCOMPARE(activeSpy.count(), 1);
        QCOMPARE(recentSpy.count(), 0);

        const QStringList activeOrder = entryIDs(tracker.active());
        tracker.rebuild({});
        QVERIFY(tracker.active().isEmpty());
        QCOMPARE(entryIDs(tracker.recentlyCompleted()), activeOrder.mid(2));
        QCOMPARE(recentSpy.count(), 1);
        // Started long before: the decay pass removes them about 0.65 s later.
        QTRY_VERIFY_WITH_TIMEOUT(tracker.recentlyCompleted().isEmpty(), 10000);
    }

    void recentEntryStartedLaterSurvivesThePass()
    {
        SubagentTracker tracker;
        const QDateTime future = QDateTime::currentDateTimeUtc().addSecs(60);
        tracker.rebuild({subagentItem("late", "subagent", future.toMSecsSinceEpoch())});
        tracker.rebuild({});
        QCOMPARE(tracker.recentlyCompleted().size(), 1);
        tracker.pruneRecentlyCompleted(QDateTime::currentDateTimeUtc());
        QCOMPARE(tracker.recentlyCompleted().size(), 1);
        tracker.pruneRecentlyCompleted(future.addMSecs(1));
        QVERIFY(tracker.recentlyCompleted().isEmpty());
    }

    void lookupsNeverMatchEmptyIDs()
    {
        SubagentTracker tracker;
        tracker.rebuild({subagentItem("a", "subagent", 3, {{"kind", "fact_check_advisor"}}),
                         subagentItem("b", "subagent", 2),
                         subagentItem("c", "subagent", 1, {{"kanban_task_id", "K"}})});
        QCOMPARE(tracker.subagentForKanbanTask(QString()), std::nullopt);
        QCOMPARE(tracker.subagentForKanbanTask(QStringLiteral("K"))->id, QStringLiteral("c"));
        QVERIFY(tracker.threadSubagents(QString()).isEmpty());
        QVERIFY(tracker.activeSubagents(QString()).isEmpty());

        SubagentTracker threaded;
        ActivityItem advisor = subagentItem("a", "subagent", 3, {{"kind", "fact_check_advisor"}});
        advisor.threadID = QStringLiteral("t1");
        ActivityItem worker = subagentItem("b", "subagent", 2);
        worker.threadID = QStringLiteral("t1");
        threaded.rebuild({advisor, worker});
        QCOMPARE(entryIDs(threaded.activeSubagents("t1")), QStringList{"a"});
        QCOMPARE(entryIDs(threaded.threadSubagents("t1")), (QStringList{"a", "b"}));
        QVERIFY(threaded.activeSubagents("t2").isEmpty());
    }

    void bindFollowsTheActivityModel()
    {
        ActivityViewModel model;
        SubagentTracker tracker;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QJsonObject started{{"source", "subagent"}, {"state", "started"}, {"job_id", "j1"}, {"ts_ms", now},
                                  {"summary", "reading"}, {"meta", QJsonObject{{"profile", "council_researcher"}}}};
        model.applyEventBatch({QString::fromUtf8(QJsonDocument(started).toJson(QJsonDocument::Compact))});
        tracker.bind(&model);
        QCOMPARE(tracker.active().size(), 1); // at once, without waiting for a delivery
        QCOMPARE(tracker.active()[0].label, QStringLiteral("Athena (Researcher)"));
        QCOMPARE(tracker.active()[0].tier, SubagentTracker::Tier::council);

        QJsonObject done = started;
        done.insert("state", "completed");
        done.insert("ts_ms", now + 1);
        model.applyEventBatch({QString::fromUtf8(QJsonDocument(done).toJson(QJsonDocument::Compact))});
        QTRY_VERIFY(tracker.active().isEmpty());
        QCOMPARE(tracker.recentlyCompleted().size(), 1);
    }
};

KAVO_TEST(TestSubagentTracker)
#include "TestSubagentTracker.moc"
