#include "activity/ActivityViewModel.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 kEventsNowMs = 1'800'000'000'000;

// One stream payload; single quotes stand for double quotes.
QString eventPayload(const QString& json)
{
    QString text = json;
    return text.replace(u'\'', u'"');
}

QStringList recentIDs(const ActivityViewModel& model)
{
    QStringList ids;
    for (const ActivityItem& item : model.recentItems())
        ids << item.id;
    return ids;
}

} // namespace

// The activity model's lists, applied without a backend.
class TestActivityViewModelEvents : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void terminalEventEndsTheLiveEntry_data()
    {
        QTest::addColumn<QString>("endState");
        QTest::addColumn<bool>("stillLive");
        QTest::newRow("Completed") << "Completed" << false;
        QTest::newRow("ERROR") << "ERROR" << false;
        QTest::newRow("cancelled") << "cancelled" << false;
        QTest::newRow("stopped") << "stopped" << false;
        QTest::newRow("waiting is not an end") << "waiting" << true;
    }

    void terminalEventEndsTheLiveEntry()
    {
        QFETCH(QString, endState);
        QFETCH(bool, stillLive);
        ActivityViewModel model;
        model.setClock([] { return kEventsNowMs; });
        QSignalSpy activeChanged(&model, &ActivityViewModel::activeItemsChanged);
        model.applyEventBatch({eventPayload("{'source':'cron','job_id':'j1','state':'started','ts_ms':%1}").arg(kEventsNowMs)});
        QCOMPARE(model.activeItems().size(), 1);
        model.applyEventBatch({eventPayload("{'source':'cron','job_id':'j1','state':'%1','ts_ms':%2}").arg(endState).arg(kEventsNowMs)});
        QCOMPARE(model.activeItems().size(), stillLive ? 1 : 0);
        QCOMPARE(model.recentItems().size(), 1);
        QCOMPARE(activeChanged.count(), stillLive ? 2 : 2);
    }

    void oneJobIsOneRecentEntryMovedToTheEnd()
    {
        ActivityViewModel model;
        model.applyEventBatch({
            eventPayload("{'source':'cron','job_id':'j1','state':'started','summary':'Nightly','seq':1}"),
            eventPayload("{'source':'mlx','seq':2}"),
            eventPayload("{'source':'cron','job_id':'j1','state':'progress','seq':3}"),
        });
        QCOMPARE(recentIDs(model), QStringList({"stack|cron|j1", "seq_2"}));
        model.applyEventBatch({eventPayload("{'source':'cron','job_id':'j1','state':'completed','seq':4}")});
        QCOMPARE(recentIDs(model), QStringList({"seq_2", "stack|cron|j1"}));
        QCOMPARE(model.recentItems().last().state, "completed");
    }

    void batchPublishesOnceAndDropsBadPayloads()
    {
        ActivityViewModel model;
        QSignalSpy recentChanged(&model, &ActivityViewModel::recentItemsChanged);
        QSignalSpy activeChanged(&model, &ActivityViewModel::activeItemsChanged);
        QStringList batch;
        for (int i = 1; i <= 50; ++i)
            batch << eventPayload("{'source':'cron','job_id':'j%1','state':'progress','seq':%1}").arg(i);
        batch << "not json" << "[1,2]" << eventPayload("{'source':'  '}");
        model.applyEventBatch(batch);
        QCOMPARE(recentChanged.count(), 1);
        QCOMPARE(activeChanged.count(), 1);
        QCOMPARE(model.recentItems().size(), 50);
        model.applyEventBatch({"still not json"});
        QCOMPARE(recentChanged.count(), 1);
    }

    void recentListKeepsTheLast300()
    {
        ActivityViewModel model;
        QStringList batch;
        for (int i = 1; i <= 301; ++i)
            batch << eventPayload("{'source':'mlx','seq':%1}").arg(i);
        model.applyEventBatch(batch);
        QCOMPARE(model.recentItems().size(), 300);
        QCOMPARE(model.recentItems().first().id, "seq_2");
        QCOMPARE(model.recentItems().last().id, "seq_301");
    }

    void staleRule_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("live");
        QTest::newRow("progress 31 s") << "progress" << 31 << false;
        QTest::newRow("progress 29 s") << "progress" << 29 << true;
        QTest::newRow("info 31 s") << "info" << 31 << false;
        QTest::newRow("waiting never stale") << "waiting" << 3600 << true;
    }

    void staleRule()
    {
        QFETCH(QString, state);
        QFETCH(int, ageSeconds);
        QFETCH(bool, live);
        qint64 now = kEventsNowMs;
        ActivityViewModel model;
        model.setClock([&now] { return now; });
        model.applyEventBatch({eventPayload("{'source':'cron','job_id':'j1','state':'%1','ts_ms':%2}").arg(state).arg(kEventsNowMs)});
        QCOMPARE(model.activeItems().size(), 1);
        now += qint64(ageSeconds) * 1000;
        model.refreshActiveItems();
        QCOMPARE(model.activeItems().size(), live ? 1 : 0);
    }

    void snapshotAddsLiveEntriesAndReplacesRecent()
    {
        ActivityViewModel model;
        model.setClock([] { return kEventsNowMs; });
        model.applyEventBatch({eventPayload("{'source':'cron','job_id':'live','state':'waiting','ts_ms':%1}").arg(kEventsNowMs)});
        const QJsonObject snapshot = QJsonDocument::fromJson(eventPayload(
            "{'active':[{'source':'kanban','job_id':'k1','state':'progress','ts_ms':%1},"
            "{'source':'kanban','job_id':'k2','state':'completed','ts_ms':%1}],"
            "'recent':[{'source':'cron','job_id':'a','state':'started'},{'source':'cron','job_id':'a','state':'completed'},"
            "{'source':'mlx','seq':7},{'source':'mlx','seq':7}]}").arg(kEventsNowMs).toUtf8()).object();
        model.applyActivitySnapshot(snapshot);
        QStringList live;
        for (const ActivityItem& item : model.activeItems())
            live << item.jobID;
        live.sort();
        // A finished entry of the snapshot stays out of the live map.
        QCOMPARE(live, QStringList({"k1", "live"}));
        QCOMPARE(recentIDs(model), QStringList({"stack|cron|a", "seq_7"}));

        model.applyActivitySnapshot(QJsonObject{{"active", QJsonArray()}});
        QCOMPARE(recentIDs(model), QStringList({"stack|cron|a", "seq_7"}));
    }

    void kanbanHook()
    {
        ActivityViewModel model;
        QList<QSet<QString>> calls;
        model.setOnKanbanCoordinatorActivity([&calls](const QSet<QString>& threads) { calls << threads; });
        model.applyEventBatch({eventPayload("{'source':'kanban_coordinator','thread_id':' t1 ','meta':{'origin_thread_id':'t2'},'seq':1}")});
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first(), QSet<QString>({"t1", "t2"}));
        model.applyEventBatch({eventPayload("{'source':'Kanban','seq':2}"), eventPayload("{'source':'cron','thread_id':'t9','seq':3}")});
        QCOMPARE(calls.size(), 1);
    }

    void seenMarksKeepTheLatest()
    {
        {
            ActivityViewModel model;
            QStringList ids;
            // Marked in an order unrelated to the ids' sorting: "z…" first, then "a…".
            for (int i = 0; i < 600; ++i)
                ids << QStringLiteral("z%1").arg(i, 4, 10, QChar('0'));
            for (int i = 0; i < 401; ++i)
                ids << QStringLiteral("a%1").arg(i, 4, 10, QChar('0'));
            model.markItemsSeen(ids);
            QCOMPARE(model.seenItemIDs().size(), 1001);
            model.persistSeenIDs();
            QCOMPARE(model.seenItemIDs().size(), 500);
            QVERIFY(model.seenItemIDs().contains("a0400"));
            QVERIFY(model.seenItemIDs().contains("z0599"));
            QVERIFY(!model.seenItemIDs().contains("z0500"));
        }
        ActivityViewModel reloaded;
        QCOMPARE(reloaded.seenItemIDs().size(), 500);

        ActivityViewModel thousand;
        QStringList ids;
        for (int i = 0; i < 1000; ++i)
            ids << QString::number(i);
        thousand.setSeenItemIDs(QSet<QString>(ids.cbegin(), ids.cend()));
        thousand.persistSeenIDs();
        QCOMPARE(thousand.seenItemIDs().size(), 1000);
    }

    void storedSeenListLoadsAtMost1000()
    {
        QStringList stored;
        for (int i = 0; i < 1500; ++i)
            stored << QStringLiteral("id%1").arg(i);
        UserDefaults::standard().setValue(ActivityViewModel::seenIDsKey, stored);
        const QStringList loaded = ActivityViewModel::loadSeenIDs();
        QCOMPARE(loaded.size(), 1000);
        QCOMPARE(loaded.last(), "id1499");
        UserDefaults::standard().setValue(ActivityViewModel::seenIDsKey, QVariantList{"a", 3});
        QVERIFY(ActivityViewModel::loadSeenIDs().isEmpty());
    }

    void backlogKeyIsStable()
    {
        const QString byID = ActivityViewModel::backlogDrainedKey(QUrl("http://127.0.0.1:4711"), "kb_1");
        QCOMPARE(byID, "activity.proactiveBacklogDrained.kb_1");
        QCOMPARE(ActivityViewModel::backlogDrainedKey(QUrl("http://127.0.0.1:4711"), ""),
                 ActivityViewModel::backlogDrainedKey(QUrl("http://127.0.0.1:5822/"), ""));
    }
};

KAVO_TEST(TestActivityViewModelEvents)
#include "TestActivityViewModelEvents.moc"
