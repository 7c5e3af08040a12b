#include "support/TestRegistry.h"
#include "trust/TrustCenterRecords.h"
#include "trust/TrustSummaryPayload.h"

#include <QTest>

namespace {

// JSON written with single quotes, so that the texts need no escapes.
QByteArray recordsJson(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

} // namespace

// Strict decoding of the trust center's replies and of the trust summary.
class TestTrustRecords : public QObject
{
    Q_OBJECT
private slots:
    void allowances_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("rows");
        QTest::newRow("empty object") << QByteArray("{}") << true << -1;
        QTest::newRow("null list") << QByteArray(recordsJson("{'allowances':null}")) << true << -1;
        QTest::newRow("one row") << QByteArray(recordsJson("{'allowances':[{'id':'a','label':'A','pending_count':3}]}")) << true << 1;
        QTest::newRow("no label") << QByteArray(recordsJson("{'allowances':[{'id':'a'}]}")) << false << 0;
        QTest::newRow("null id") << QByteArray(recordsJson("{'allowances':[{'id':null,'label':'A'}]}")) << false << 0;
        QTest::newRow("count as text") << QByteArray(recordsJson("{'allowances':[{'id':'a','label':'A','pending_count':'3'}]}"))
                                       << false << 0;
        QTest::newRow("severity any text") << QByteArray(recordsJson("{'allowances':[{'id':'a','label':'A','severity':'warning'}]}"))
                                           << true << 1;
        QTest::newRow("enabled as number") << QByteArray(recordsJson("{'allowances':[{'id':'a','label':'A','enabled':1}]}"))
                                           << false << 0;
        QTest::newRow("array body") << QByteArray("[]") << false << 0;
        QTest::newRow("not json") << QByteArray("nope") << false << 0;
    }
    void allowances()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(int, rows);
        const auto decoded = decodeTrustRecord<TrustAllowancesResponse>(body);
        QCOMPARE(decoded.has_value(), decodes);
        if (!decodes)
            return;
        QCOMPARE(decoded->allowances.has_value(), rows >= 0);
        if (rows >= 0)
            QCOMPARE(decoded->allowances->size(), rows);
    }

    void consentEventIdentity()
    {
        const auto events = decodeTrustRecord<TrustConsentEventsResponse>(
            recordsJson("{'events':[{'id':'','ts':'t1','summary':'s'},{'id':'e9','ts':'t1'},{}]}"));
        QVERIFY(events && events->events);
        QCOMPARE(events->events->at(0).stableID(), QStringLiteral("t1|s"));
        QCOMPARE(events->events->at(1).stableID(), QStringLiteral("e9"));
        QCOMPARE(events->events->at(2).stableID(), QStringLiteral("|"));
        QVERIFY(decodeTrustRecord<TrustConsentEventsResponse>(recordsJson("{'events':[{'summary':4}]}")) == std::nullopt);
    }

    // A decision about a command carries it whole; without one, or null, it has none.
    void consentEventCommand()
    {
        const auto events = decodeTrustRecord<TrustConsentEventsResponse>(
            recordsJson("{'events':[{'detail':'echo one echo two','command':'echo one\\n\\techo two'},{'command':null},{}]}"));
        QVERIFY(events && events->events);
        QCOMPARE(events->events->at(0).command, std::optional<QString>(QStringLiteral("echo one\n\techo two")));
        QCOMPARE(events->events->at(1).command, std::nullopt);
        QCOMPARE(events->events->at(2).command, std::nullopt);
    }

    void receipts()
    {
        const auto receipts = decodeTrustRecord<TrustReceiptsResponse>(
            recordsJson("{'receipts':[{'ts':'t','what':'w','why':'y','where':'Downloads','whereLabel':'x'},{}]}"));
        QVERIFY(receipts && receipts->receipts);
        QCOMPARE(receipts->receipts->at(0).whereLabel, std::optional<QString>(QStringLiteral("Downloads")));
        QCOMPARE(receipts->receipts->at(0).id(), QStringLiteral("t|w|y"));
        QCOMPARE(receipts->receipts->at(1).id(), QStringLiteral("||"));
        QVERIFY(!decodeTrustRecord<TrustReceiptsResponse>(recordsJson("{'receipts':[{'tools':['a',2]}]}")));
        QVERIFY(decodeTrustRecord<TrustReceiptsResponse>(recordsJson("{'receipts':[{'tools':['a','b']}]}")));
    }

    void summaryPayload_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("empty") << QByteArray("{}") << true;
        QTest::newRow("null section") << QByteArray(recordsJson("{'search':null}")) << true;
        QTest::newRow("empty section") << QByteArray(recordsJson("{'mesh':{}}")) << true;
        QTest::newRow("queued text") << QByteArray(recordsJson("{'kanban':{'queued':'3'}}")) << false;
        QTest::newRow("ok as 1") << QByteArray(recordsJson("{'model':{'ok':1}}")) << false;
        QTest::newRow("generated text") << QByteArray(recordsJson("{'generated_at_ms':'5'}")) << false;
        QTest::newRow("kanban array") << QByteArray(recordsJson("{'kanban':[]}")) << false;
        QTest::newRow("run ids list") << QByteArray(recordsJson("{'activity':{'active_run_ids':['a']}}")) << false;
        QTest::newRow("hint bad count") << QByteArray(recordsJson("{'schedule_hints':[{'runs_completed':'2'}]}")) << false;
        QTest::newRow("null hint") << QByteArray(recordsJson("{'schedule_hints':[null]}")) << false;
        QTest::newRow("fraction") << QByteArray(recordsJson("{'scheduled_jobs_active':1.5}")) << false;
        QTest::newRow("other case key") << QByteArray(recordsJson("{'Kanban':[],'model':{'OK':'x'}}")) << true;
        QTest::newRow("top array") << QByteArray("[]") << false;
    }
    void summaryPayload()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QCOMPARE(TrustSummaryPayload::decode(body).has_value(), decodes);
    }

    void summaryPayloadFields()
    {
        const auto payload = TrustSummaryPayload::decode(
            recordsJson("{'scheduled_jobs_active':2,'model':{'ok':true,'engine':'mlx'},'knowledge':{'corpus_count':3,'running':1},"
            "'schedule_hints':[{'id':'j','next_run_at':'2026-01-01T00:00:00Z'}],'generated_at_ms':1700000000000,'x':1,"
            "'mesh':{},'schedule':[]}"));
        QVERIFY(payload);
        QCOMPARE(payload->scheduled_jobs_active, std::optional<qint64>(2));
        QCOMPARE(payload->model->engine, std::optional<QString>(QStringLiteral("mlx")));
        QVERIFY(!payload->model->detail);
        QCOMPARE(payload->knowledge->running, std::optional<qint64>(1));
        QVERIFY(!payload->knowledge->failed);
        QVERIFY(payload->mesh && !payload->mesh->mesh_listening);
        QVERIFY(!payload->search && !payload->kanban);
        QCOMPARE(payload->schedule_hints->size(), 1);
        QVERIFY(!payload->schedule_hints->at(0).schedule);
        QCOMPARE(payload->generated_at_ms, std::optional<qint64>(1700000000000));
        const auto empty = TrustSummaryPayload::decode(recordsJson("{'schedule_hints':[]}"));
        QVERIFY(empty && empty->schedule_hints && empty->schedule_hints->isEmpty());
    }
};

KAVO_TEST(TestTrustRecords)
#include "TestTrustRecords.moc"
