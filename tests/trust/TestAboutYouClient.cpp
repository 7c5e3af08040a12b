#include "app/OwnerProof.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "trust/AboutYouClient.h"
#include "AboutYouTestSupport.h"
#include "TrustTestSupport.h"

#include <QJsonDocument>
#include <QTest>

using namespace TrustTestSupport;

// The About You client against a scripted peer: status mapping, the ticket header, bodies and
// the lenient and strict records.
class TestAboutYouClient : public QObject
{
    Q_OBJECT
private:
    static AboutYouClient clientFor(StaticBackendEndpoint& endpoint)
    {
        return *AboutYouClient::forEndpoint(&endpoint);
    }

private slots:
    void failuresMapToTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("403 is not locked") << 403 << QByteArray() << QStringLiteral("Request failed (403).");
        QTest::newRow("403 detail") << 403 << jsonBytes("{'detail':'No.'}") << QStringLiteral("No.");
        QTest::newRow("422 list detail") << 422 << jsonBytes("{'detail':[{'msg':'x'}]}") << QStringLiteral("Request failed (422).");
        QTest::newRow("500 empty detail") << 500 << jsonBytes("{'detail':''}") << QStringLiteral("Request failed (500).");
        QTest::newRow("bad utf8") << 500 << QByteArray("{\"detail\":\"\xff\"}") << QStringLiteral("Request failed (500).");
        QTest::newRow("401 is locked") << 401 << jsonBytes("{'detail':'x'}")
                                       << QStringLiteral("About You locked. Unlock it again to keep going.");
    }
    void failuresMapToTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const AboutYouResult<AboutYouDone> result = runAboutYou(clientFor(endpoint).confirmRecent(CancelToken(), "x", "t"));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().userText(), expected);
        QCOMPARE(result.error().isLocked(), status == 401);
    }

    void emptySuccessBodies()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Response{204, {}, {}, 0}; });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const AboutYouClient client = clientFor(endpoint);
        QVERIFY(runAboutYou(client.lock(CancelToken(), "t")).ok());
        QVERIFY(runAboutYou(client.forgetRecent(CancelToken(), "x", "t", true)).ok());
        QVERIFY(runAboutYou(client.confirmRecent(CancelToken(), "x", "t")).ok());
        QVERIFY(runAboutYou(client.restoreExclusion(CancelToken(), "x", false, "t")).ok());
        QVERIFY(runAboutYou(client.removeCorrection(CancelToken(), "c1", "t")).ok());
        QVERIFY(!runAboutYou(client.fetchDocument(CancelToken(), "t")).ok());
    }

    void requestsCarryTicketPathAndBody()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("unlock"))
                return ScriptedHttpServer::json(200, jsonBytes("{'ticket':'T','expires_in':60}"));
            if (request.target.contains("overlaps"))
                return ScriptedHttpServer::json(200, jsonBytes("{'clusters':[]}"));
            return ScriptedHttpServer::json(200, jsonBytes("{'ok':true}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const AboutYouClient client = clientFor(endpoint);
        const AboutYouResult<AboutYouTicket> ticket = runAboutYou(client.unlock(CancelToken()));
        QVERIFY(ticket.ok());
        QCOMPARE(ticket.value(), (AboutYouTicket{QStringLiteral("T"), 60}));
        QVERIFY(runAboutYou(client.fetchOverlaps(CancelToken(), QStringLiteral("T"), 6)).ok());
        QVERIFY(runAboutYou(client.removeCorrection(CancelToken(), QStringLiteral("../x"), "t")).ok());
        QVERIFY(runAboutYou(client.exclude(CancelToken(), QStringLiteral("tea"), true, "t")).ok());
        QCOMPARE(server.requests.size(), 4);
        const ScriptedHttpServer::Request unlock = server.requests.at(0);
        QCOMPARE(unlock.method, QByteArray("POST"));
        QCOMPARE(unlock.target, QByteArray("/about_you/unlock"));
        QVERIFY(!unlock.headers.contains("x-about-you-ticket"));
        QVERIFY(!unlock.headers.contains("content-type"));
        QCOMPARE(unlock.headers.value("x-auth-token"), QByteArray("tok"));
        // Only the unlock, which follows the owner's password, carries the owner's proof.
        QVERIFY(OwnerProof::isProofOf(unlock.headers.value("x-kavo-owner-proof"), QStringLiteral("tok"), "POST",
                                      "/about_you/unlock", {}));
        QVERIFY(!server.requests.at(1).headers.contains("x-kavo-owner-proof"));
        QCOMPARE(server.requests.at(1).target, QByteArray("/about_you/overlaps?limit=6"));
        QCOMPARE(server.requests.at(1).headers.value("x-about-you-ticket"), QByteArray("T"));
        QCOMPARE(server.requests.at(2).target, QByteArray("/user_model/corrections/_invalid_id_/remove"));
        QCOMPARE(jsonObject(server.requests.at(2).body), json("{'revert_source':false}"));
        QCOMPARE(jsonObject(server.requests.at(3).body), json("{'text':'tea','off_limits':true}"));
        QCOMPARE(server.requests.at(3).headers.value("content-type"), QByteArray("application/json"));
    }

    void documentAndSaveReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fetchOK");
        QTest::addColumn<int>("corrections");
        QTest::addColumn<bool>("saveOK");
        QTest::newRow("no corrections") << jsonBytes("{'markdown':'# A','ok':true}") << true << 0 << true;
        QTest::newRow("corrections") << jsonBytes("{'markdown':'# A','ok':true,'corrections':[{},{'id':'x'}]}") << true << 2 << true;
        QTest::newRow("no markdown") << jsonBytes("{'ok':true}") << false << 0 << true;
        QTest::newRow("correction not object") << jsonBytes("{'markdown':'','ok':true,'corrections':[1]}") << false << 0 << true;
        // A save that says it stored nothing is no save.
        QTest::newRow("ok false") << jsonBytes("{'markdown':'','ok':false}") << true << 0 << false;
        QTest::newRow("no ok") << jsonBytes("{'markdown':''}") << true << 0 << false;
    }
    void documentAndSaveReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, fetchOK);
        QFETCH(int, corrections);
        QFETCH(bool, saveOK);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const AboutYouClient client = clientFor(endpoint);
        const AboutYouResult<AboutYouDocumentReply> document = runAboutYou(client.fetchDocument(CancelToken(), "t"));
        QCOMPARE(document.ok(), fetchOK);
        if (fetchOK)
            QCOMPARE(document.value().corrections.size(), corrections);
        const AboutYouResult<std::optional<QString>> saved = runAboutYou(client.saveDocument(CancelToken(), "# A", "t"));
        QCOMPARE(saved.ok(), saveOK);
        if (saveOK)
            QVERIFY(!saved.value().has_value());
        QCOMPARE(jsonObject(server.requests.last().body), json("{'markdown':'# A'}"));
        QCOMPARE(server.requests.last().method, QByteArray("PUT"));
    }

    void lenientRecords()
    {
        const AboutYouRecentEntry entry = AboutYouRecentEntry::decode(json("{'text':'Tea','at':'2026-01-02','provisional':'yes'}"));
        QCOMPARE(entry.id, QStringLiteral("2026-01-02|Tea"));
        QVERIFY(entry.section.isEmpty() && entry.kind.isEmpty() && !entry.provisional);
        const AboutYouCorrection correction = AboutYouCorrection::decode(json("{'subject':'home','corrected_fact':'Oslo','category':3}"));
        QCOMPARE(correction.id, QStringLiteral("home|Oslo"));
        QCOMPARE(correction.category, QStringLiteral("general"));
        const std::optional<AboutYouOverlapCluster> cluster =
            AboutYouOverlapCluster::decode(json("{'keep':{'text':'A'},'drop':[{'text':'B'},{'text':'C','section':5}]}"));
        QVERIFY(cluster);
        QCOMPARE(cluster->id(), QStringLiteral("A|B|C"));
        QVERIFY(!AboutYouOverlapCluster::decode(json("{'keep':{'text':'A'}}")));
        QVERIFY(!AboutYouTicket::decode(json("{'ticket':'T','expires_in':'60'}")));
    }

    void exclusionTotals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint64>("total");
        QTest::newRow("only ok") << jsonBytes("{'ok':true}") << true << qint64(0);
        QTest::newRow("two and three") << jsonBytes("{'ok':true,'purged':{'a':2,'b':3}}") << true << qint64(5);
        QTest::newRow("no ok") << jsonBytes("{'purged':{}}") << false << qint64(0);
        QTest::newRow("count text") << jsonBytes("{'ok':true,'purged':{'a':'2'}}") << false << qint64(0);
    }
    void exclusionTotals()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(qint64, total);
        const std::optional<AboutYouExcludeResult> result = AboutYouExcludeResult::decode(QJsonDocument::fromJson(body).object());
        QCOMPARE(result.has_value(), decodes);
        if (result) {
            QCOMPARE(result->purgedTotal(), total);
            QVERIFY(!result->already);
        }
    }

    void noAddressNoClient()
    {
        StaticBackendEndpoint idle;
        QVERIFY(!AboutYouClient::forEndpoint(&idle));
        QVERIFY(!AboutYouClient::forEndpoint(nullptr));
    }
};

KAVO_TEST(TestAboutYouClient)
#include "TestAboutYouClient.moc"
