#include "results/ResultsWireRecords.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QJsonObject resultsRecordJson(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

const QByteArray kRecordsProject = "{\"id\":\"p1\",\"title\":\"Plan\",\"thread_id\":\"t\",\"latest_revision\":2,"
                                   "\"revision_count\":2,\"updated_at\":\"2026-01-01T00:00:00Z\"}";
const QByteArray kRecordsRevision =
    "{\"number\":2,\"title\":\"Plan\",\"content_type\":\"markdown\",\"artifact_relpath\":\"p1/rev-002.md\"}";

} // namespace

class TestResultsWireRecords : public QObject
{
    Q_OBJECT
private slots:
    void projectRecordsDecodeStrictly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::newRow("full") << kRecordsProject << true;
        QTest::newRow("id only") << QByteArray("{\"id\":\"p\"}") << true;
        QTest::newRow("null optionals") << QByteArray("{\"id\":\"p\",\"title\":null,\"updated_at\":null}") << true;
        QTest::newRow("unknown keys") << QByteArray("{\"id\":\"p\",\"extra\":{\"x\":[1]}}") << true;
        QTest::newRow("no id") << QByteArray("{\"title\":\"x\"}") << false;
        QTest::newRow("quoted number") << QByteArray("{\"id\":\"p\",\"latest_revision\":\"2\"}") << false;
        QTest::newRow("fractional number") << QByteArray("{\"id\":\"p\",\"revision_count\":1.5}") << false;
        QTest::newRow("number title") << QByteArray("{\"id\":\"p\",\"title\":3}") << false;
    }
    void projectRecordsDecodeStrictly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QCOMPARE(ResultsCommitClient::ProjectInfo::fromJson(resultsRecordJson(json)).has_value(), readable);
    }

    void repliesFailWhole_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("revisions");
        QTest::newRow("empty revisions") << ("{\"project\":" + kRecordsProject + ",\"revisions\":[]}") << true << 0;
        QTest::newRow("two revisions") << ("{\"project\":" + kRecordsProject + ",\"revisions\":[" + kRecordsRevision + ","
                                           + kRecordsRevision + "]}")
                                       << true << 2;
        QTest::newRow("no revisions key") << ("{\"project\":" + kRecordsProject + "}") << false << 0;
        QTest::newRow("revision without relpath")
            << ("{\"project\":" + kRecordsProject + ",\"revisions\":[" + kRecordsRevision
                + ",{\"number\":1,\"title\":\"a\",\"content_type\":\"text\"}]}")
            << false << 0;
        QTest::newRow("revision element not object")
            << ("{\"project\":" + kRecordsProject + ",\"revisions\":[1]}") << false << 0;
    }
    void repliesFailWhole()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(int, revisions);
        const auto payload = ResultsCommitClient::ProjectPayload::fromJson(resultsRecordJson(json));
        QCOMPARE(payload.has_value(), readable);
        if (payload)
            QCOMPARE(payload->revisions.size(), revisions);
    }

    void catalogRowsNeedEveryKey()
    {
        const QByteArray row = "{\"id\":\"p\",\"thread_id\":\"t\",\"title\":\"x\",\"latest_revision\":1,\"revision_count\":1,"
                               "\"updated_at\":\"u\"}";
        const auto page = ResultsCommitClient::CatalogPayload::fromJson(
            resultsRecordJson("{\"projects\":[" + row + "],\"total_count\":1}"));
        QVERIFY(page);
        QCOMPARE(ResultsProjectSummary::fromCatalogRow(page->projects.value(0)),
                 (ResultsProjectSummary{QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("x"), 1, 1,
                                        QStringLiteral("u")}));
        QCOMPARE(page->hasMore, std::nullopt);
        QByteArray withoutUpdated = row;
        withoutUpdated.replace(",\"updated_at\":\"u\"", "");
        QVERIFY(!ResultsCommitClient::CatalogPayload::fromJson(resultsRecordJson("{\"projects\":[" + withoutUpdated + "]}")));
        QByteArray nullUpdated = row;
        nullUpdated.replace("\"u\"", "null");
        QVERIFY(!ResultsCommitClient::CatalogPayload::fromJson(resultsRecordJson("{\"projects\":[" + nullUpdated + "]}")));
        QVERIFY(!ResultsCommitClient::CatalogPayload::fromJson(
            resultsRecordJson("{\"projects\":[],\"has_more\":\"yes\"}")));
    }

    void commitDedupedFlag_data()
    {
        QTest::addColumn<QByteArray>("deduped");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::addColumn<bool>("readable");
        QTest::newRow("missing") << QByteArray() << std::optional<bool>() << true;
        QTest::newRow("null") << QByteArray(",\"deduped\":null") << std::optional<bool>() << true;
        QTest::newRow("true") << QByteArray(",\"deduped\":true") << std::optional<bool>(true) << true;
        QTest::newRow("text") << QByteArray(",\"deduped\":\"true\"") << std::optional<bool>() << false;
    }
    void commitDedupedFlag()
    {
        QFETCH(QByteArray, deduped);
        QFETCH(std::optional<bool>, expected);
        QFETCH(bool, readable);
        const auto response = ResultsCommitClient::CommitResponse::fromJson(
            resultsRecordJson("{\"project\":" + kRecordsProject + ",\"revision\":" + kRecordsRevision + deduped + "}"));
        QCOMPARE(response.has_value(), readable);
        if (response)
            QCOMPARE(response->deduped, expected);
    }

    void summariesCompareEveryField()
    {
        const ResultsProjectSummary a{QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("x"), 1, 1, QStringLiteral("u")};
        ResultsProjectSummary b = a;
        QCOMPARE(a, b);
        b.title = QStringLiteral("y");
        QVERIFY(a != b);
        b = a;
        b.updatedAt = QStringLiteral("v");
        QVERIFY(a != b);
        QCOMPARE(ResultsCommitClient::supportedContentTypes(),
                 (QSet<QString>{QStringLiteral("markdown"), QStringLiteral("text"), QStringLiteral("html")}));
    }
};

KAVO_TEST(TestResultsWireRecords)
#include "TestResultsWireRecords.moc"
