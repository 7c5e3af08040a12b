#include "KnowledgeTestJson.h"

#include "app/AwaitTask.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeRequestFailure.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(KnowledgeStatusProperty)

// Knowledge POSTs against the stand-in: where each failure's text goes, the 429 texts by path,
// the search-setup back-off window, and the texts of error bodies.
class TestKnowledgePostRequests : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"), "[{'id':'a','filename':'A.txt','text':'alpha beta'}]"));
    }

    void errorBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error text") << knowledgeQuotedJson("{'error':'No such folder'}") << 404 << "No such folder";
        QTest::newRow("detail text") << knowledgeQuotedJson("{'error':'','detail':'Bad slug'}") << 500 << "Bad slug";
        QTest::newRow("detail list") << knowledgeQuotedJson("{'error':'','detail':['one','two']}") << 422 << "one; two";
        QTest::newRow("empty detail list") << knowledgeQuotedJson("{'detail':[]}") << 400 << "Request failed (400)";
        QTest::newRow("error of another kind") << knowledgeQuotedJson("{'error':5}") << 500 << "Request failed (500)";
        QTest::newRow("not JSON") << QByteArray("<html>bad gateway</html>") << 502 << "Request failed (502)";
        QTest::newRow("a JSON list") << QByteArray("[1]") << 503 << "Request failed (503)";
    }

    void errorBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QCOMPARE(backendErrorMessage(body, status), expected);
    }

    void failuresByPathAndDestination_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<KnowledgeStatusProperty>("destination");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("backsOffSearchSetup");
        const auto status = KnowledgeStatusProperty::statusMessage;
        const auto graph = KnowledgeStatusProperty::graphStatusMessage;
        QTest::newRow("reindex busy") << "knowledge/embeddings/reindex"
                                      << knowledgeQuotedJson("{'reindex':{'status':429,'error':'slow'}}") << status
                                      << QStringLiteral("Search setup is busy — Kavo will try again shortly.") << true;
        QTest::newRow("reindex busy, nowhere to say it") << "knowledge/embeddings/reindex"
                                      << knowledgeQuotedJson("{'reindex':{'status':429,'error':'slow'}}")
                                      << KnowledgeStatusProperty::none << QString() << true;
        QTest::newRow("rebuild busy") << "knowledge/docs/connections/rebuild"
                                      << knowledgeQuotedJson("{'connections_rebuild':{'status':429,'error':'slow'}}")
                                      << status << QStringLiteral("Connections rebuild rate limited — wait a minute.")
                                      << false;
        QTest::newRow("graph busy") << "knowledge/graph/suggestions/refresh"
                                    << knowledgeQuotedJson("{'graph_refresh':{'status':429,'error':'slow'}}") << graph
                                    << QStringLiteral("Graph operation rate limited — wait ~45s.") << false;
        QTest::newRow("graph failure hides the body") << "knowledge/graph/suggestions/refresh"
                                    << knowledgeQuotedJson("{'graph_refresh':{'status':404,'error':'no folder'}}")
                                    << graph << QStringLiteral("Graph operation failed.") << false;
        QTest::newRow("other failure shows the body") << "/knowledge/docs/check_staleness/"
                                    << knowledgeQuotedJson("{'check_staleness':{'status':500,'error':'Disk full'}}")
                                    << status << QStringLiteral("Disk full") << false;
    }

    void failuresByPathAndDestination()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, faults);
        QFETCH(KnowledgeStatusProperty, destination);
        QFETCH(QString, expected);
        QFETCH(bool, backsOffSearchSetup);
        QVERIFY(m_standin.scriptFaults(faults.constData()));
        auto model = m_standin.makeModel();
        QString failure;
        const QJsonObject body{{QStringLiteral("corpus"), QStringLiteral("docs")}};
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const std::optional<std::optional<QByteArray>> reply = awaitTask<std::optional<QByteArray>>(
            [&](CancelToken token) { return model->postKnowledgeJSON(token, path, body, destination, &failure); });
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(reply);
        QVERIFY(!*reply);
        if (!expected.isEmpty())
            QCOMPARE(failure, expected);
        const QString shown = destination == KnowledgeStatusProperty::graphStatusMessage ? model->graph()->graphStatusMessage()
                                                                                          : model->statusMessage();
        QCOMPARE(shown, expected);
        QCOMPARE(model->searchSetup()->searchRecoveryRateLimitUntil().has_value(), backsOffSearchSetup);
        if (backsOffSearchSetup) {
            // A minute from when the answer came, however long the request took.
            const QDateTime until = *model->searchSetup()->searchRecoveryRateLimitUntil();
            QVERIFY2(until >= before.addSecs(59) && until <= after.addSecs(61), qPrintable(until.toString(Qt::ISODateWithMs)));
        }
    }

    void slashesAroundThePathMakeNoDifference()
    {
        auto model = m_standin.makeModel();
        const qint64 served = m_standin.servedCount(QStringLiteral("check_staleness"));
        const std::optional<std::optional<QByteArray>> reply = awaitTask<std::optional<QByteArray>>([&](CancelToken token) {
            return model->postKnowledgeJSON(token, QStringLiteral("/knowledge/docs/check_staleness/"), QJsonObject(),
                                            KnowledgeStatusProperty::statusMessage);
        });
        QVERIFY(reply && *reply);
        QCOMPARE(QJsonDocument::fromJson(**reply).object().value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(m_standin.servedCount(QStringLiteral("check_staleness")), served + 1);
        QVERIFY(model->statusMessage().isEmpty());
    }
};

KAVO_TEST(TestKnowledgePostRequests)
#include "TestKnowledgePostRequests.moc"
