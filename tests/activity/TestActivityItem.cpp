#include "activity/ActivityItem.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

constexpr qint64 kItemNowMs = 1'700'000'000'123;

// Events are written with single quotes for readability.
QJsonObject itemJson(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

ActivityItem parsedItem(const char* json)
{
    const std::optional<ActivityItem> item = parseActivityItem(itemJson(json), kItemNowMs);
    return item.value_or(ActivityItem());
}

} // namespace

class TestActivityItem : public QObject
{
    Q_OBJECT
private slots:
    void identity_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::newRow("agent uses the run") << "{'source':'agent','run_id':'r7','job_id':'j1'}" << "stack|agent|r7" << "agent:r7";
        QTest::newRow("other sources use the job") << "{'source':'cron','run_id':'r7','job_id':'j1'}" << "stack|cron|j1" << "cron:j1";
        QTest::newRow("agent without run uses the job") << "{'source':'agent','run_id':'','job_id':'j1'}" << "stack|agent|j1"
                                                        << "agent:j1";
        QTest::newRow("agent in any case") << "{'source':'  Agent ','run_id':'r2'}" << "stack|Agent|r2" << "Agent:r2";
        QTest::newRow("seq") << "{'source':'mlx','seq':42,'thread_id':'t1'}" << "seq_42" << "mlx:thread:t1";
        QTest::newRow("seq 0 falls back") << "{'source':'mlx','thread_id':'t1','seq':0,'ts_ms':512}" << "mlx|t1||512"
                                          << "mlx:thread:t1";
        QTest::newRow("negative seq") << "{'source':'mlx','seq':-3,'ts_ms':-5}" << "mlx|||-5" << "mlx:global";
        QTest::newRow("seq as a string") << "{'source':'mlx','seq':'9','ts_ms':7}" << "mlx|||7" << "mlx:global";
        QTest::newRow("empty object") << "{}" << QStringLiteral("unknown|||%1").arg(kItemNowMs) << "unknown:global";
    }

    void identity()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);
        QFETCH(QString, key);
        const ActivityItem item = parsedItem(json.toUtf8().constData());
        QCOMPARE(item.id, id);
        QCOMPARE(activeItemKey(item), key);
    }

    void parsingDefaultsAndTrimming()
    {
        QVERIFY(!parseActivityItem(itemJson("{'source':'   '}"), kItemNowMs));
        const ActivityItem empty = parsedItem("{}");
        QCOMPARE(empty.source, "unknown");
        QCOMPARE(empty.state, "info");
        QCOMPARE(empty.summary, "(no summary)");
        QCOMPARE(empty.tsMs, kItemNowMs);
        QCOMPARE(empty.timestamp.toMSecsSinceEpoch(), kItemNowMs);

        const ActivityItem item = parsedItem("{'source':'cron','state':'  ','summary':'  Ran \\n',             'tags':['a','  ',3,' b '],'meta':{' x ':1,'':'dropped','note':'  spaced  ','ratio':1.5,'on':true},             'ts_ms':512.9,'seq':4}");
        QCOMPARE(item.state, QString());
        QCOMPARE(item.summary, "Ran");
        QCOMPARE(item.tags, QStringList({"a", "b"}));
        QCOMPARE(item.meta.value("x"), "1");
        QCOMPARE(item.meta.value("note"), "  spaced  ");
        QCOMPARE(item.meta.value("ratio"), "1.5");
        QCOMPARE(item.meta.value("on"), "true");
        QVERIFY(!item.meta.contains(""));
        QCOMPARE(item.meta.size(), 4);
        QCOMPARE(item.tsMs, 512);
        QCOMPARE(item.seq, 4);

        const ActivityItem stringTime = parsedItem("{'source':'cron','ts_ms':'512'}");
        QCOMPARE(stringTime.tsMs, kItemNowMs);
        const ActivityItem hugeTime = parsedItem("{'source':'cron','ts_ms':1e300}");
        QCOMPARE(hugeTime.tsMs, kItemNowMs);
    }

    void vocabularies()
    {
        for (const char* state : {"completed", "Error", "CANCELLED", "stopped"})
            QVERIFY2(isTerminalActivityState(state), state);
        for (const char* state : {"started", "progress", "info", "waiting", ""})
            QVERIFY2(!isTerminalActivityState(state), state);
        QVERIFY(isStaleProneActivityState("Progress"));
        QVERIFY(!isStaleProneActivityState("waiting"));
    }

    void mergedSummary_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("merged");
        QTest::newRow("informative newer wins") << "Tool: web_search" << "Found 3 pages" << "progress" << "Found 3 pages";
        QTest::newRow("low signal keeps earlier") << "Tool: web_search" << "tool runtime: 3s" << "progress" << "Tool: web_search";
        QTest::newRow("completed tool") << "Tool: web_search\t " << "Tool runtime: done" << "Completed" << "Tool: web_search: completed";
        QTest::newRow("blank before Tool: kept") << "  Tool: x" << "tool runtime: 1s" << "completed" << "  Tool: x";
        QTest::newRow("completed twice") << "Tool: web_search: completed" << "tool runtime: done" << "completed"
                                         << "Tool: web_search: completed";
        QTest::newRow("live view finished") << "Browsing" << "Live View Finished" << "completed" << "Browsing";
        QTest::newRow("close suffix") << "Browsing" << "viewer: close" << "progress" << "Browsing";
        QTest::newRow("empty earlier") << "" << "viewer: open" << "progress" << "viewer: open";
    }

    void mergedSummary()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, newer);
        QFETCH(QString, state);
        QFETCH(QString, merged);
        QCOMPARE(mergedActivitySummary(earlier, newer, state), merged);
    }

    void mergeKeepsIdentityAndFallsBack()
    {
        const ActivityItem earlier = parsedItem("{'source':'cron','job_id':'j1','run_id':'r1','parent_run_id':'p1',             'tags':['x'],'meta':{'k':'v'},'summary':'Started','seq':1,'ts_ms':1000}");
        const ActivityItem newer = parsedItem("{'source':'cron','job_id':'j1','state':'progress','summary':'Half',             'seq':2,'ts_ms':2000}");
        const ActivityItem merged = mergeActivityItem(earlier, newer);
        QCOMPARE(merged.id, earlier.id);
        QCOMPARE(merged.state, "progress");
        QCOMPARE(merged.summary, "Half");
        QCOMPARE(merged.runID, "r1");
        QCOMPARE(merged.parentRunID, "p1");
        QCOMPARE(merged.tags, QStringList{"x"});
        QCOMPARE(merged.meta.value("k"), "v");
        QCOMPARE(merged.seq, 2);
        QCOMPARE(merged.tsMs, 2000);
    }

    void recentListMergesJobsAndKeepsIdsUnique()
    {
        QList<ActivityItem> events{
            parsedItem("{'source':'cron','job_id':'j1','state':'started','seq':1}"),
            parsedItem("{'source':'mlx','seq':2}"),
            parsedItem("{'source':'cron','job_id':'j1','state':'progress','seq':3}"),
            parsedItem("{'source':'cron','job_id':'j1','state':'completed','seq':4}"),
            // An agent run without a job id merges by its run.
            parsedItem("{'source':'agent','run_id':'r1','state':'started','summary':'Tool: search'}"),
            parsedItem("{'source':'agent','run_id':'r1','state':'progress','summary':'tool runtime: 1s'}"),
            // The same event twice (snapshot, then stream) stays one entry.
            parsedItem("{'source':'mlx','seq':2,'summary':'again'}"),
        };
        const QList<ActivityItem> recent = coalesceRecentItems(events);
        QStringList ids;
        for (const ActivityItem& item : recent)
            ids << item.id;
        QCOMPARE(ids, QStringList({"seq_2", "stack|cron|j1", "stack|agent|r1"}));
        QCOMPARE(recent.at(0).summary, "again");
        QCOMPARE(recent.at(1).state, "completed");
        QCOMPARE(recent.at(2).summary, "Tool: search");
    }

    void exportRecord()
    {
        const ActivityItem item = parsedItem("{'source':'cron','job_id':'j1','summary':'token=abc done',             'meta':{'X-Api-Key':'k1','note':'password: hunter2 ok'},'tags':['t'],'ts_ms':1234.7,'seq':9}");
        const QJsonObject record = item.exportRecord();
        QCOMPARE(record.size(), 12);
        QCOMPARE(record.value("summary").toString(), "token: [redacted] done");
        QCOMPARE(record.value("meta").toObject().value("X-Api-Key").toString(), "[redacted]");
        QCOMPARE(record.value("meta").toObject().value("note").toString(), "password: [redacted] ok");
        QCOMPARE(record.value("ts_ms").toInteger(), 1234);
        const QByteArray json = QJsonDocument(record).toJson(QJsonDocument::Compact);
        QVERIFY2(json.contains("\"ts_ms\":1234") && !json.contains("1234."), json.constData());
        QVERIFY(!record.contains("timestamp"));
    }

    void orderings()
    {
        const ActivityItem early = parsedItem("{'source':'a','ts_ms':1000,'seq':5}");
        const ActivityItem lateLowSeq = parsedItem("{'source':'a','ts_ms':2000,'seq':1}");
        const ActivityItem lateHighSeq = parsedItem("{'source':'a','ts_ms':2000,'seq':2}");
        QVERIFY(activeOrderBefore(lateLowSeq, early));
        QVERIFY(digestOrderBefore(early, lateLowSeq));
        QVERIFY(digestOrderBefore(lateLowSeq, lateHighSeq));
        QVERIFY(qHash(early) == qHash(parsedItem("{'source':'a','ts_ms':1000,'seq':5}")));
    }
};

KAVO_TEST(TestActivityItem)
#include "TestActivityItem.moc"
