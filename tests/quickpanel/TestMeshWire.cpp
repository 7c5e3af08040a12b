#include "mesh/MeshActivityView.h"
#include "mesh/MeshActivityViewModel.h"
#include "mesh/MeshAuditRowCard.h"
#include "mesh/MeshFileTransferSendSheet.h"
#include "mesh/MeshHTTP.h"
#include "quickpanel/QuickPanelMesh.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The mesh wire's rules: list and scalar reading, status rules, failure texts, retry waits,
// labels and the activity log's row texts and ids.
class TestMeshWire : public QObject
{
    Q_OBJECT

    static BackendReply meshWireReply(std::optional<int> status, const QByteArray& body)
    {
        BackendReply reply;
        reply.sent = true;
        reply.status = status;
        if (status)
            reply.data = body;
        return reply;
    }

    static QJsonObject meshWireObject(const QByteArray& json)
    {
        return QJsonDocument::fromJson(json).object();
    }

private slots:
    void recordListsAreWholeOrMissing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: missing
        QTest::newRow("objects") << QByteArray("{\"pending\":[{\"a\":1},{\"b\":2}]}") << 2;
        QTest::newRow("empty") << QByteArray("{\"pending\":[]}") << 0;
        QTest::newRow("one string") << QByteArray("{\"pending\":[{\"a\":1},\"x\"]}") << -1;
        QTest::newRow("object not array") << QByteArray("{\"pending\":{\"a\":1}}") << -1;
        QTest::newRow("missing") << QByteArray("{\"other\":[]}") << -1;
        QTest::newRow("top array") << QByteArray("[{\"a\":1}]") << -1;
        QTest::newRow("not json") << QByteArray("nope") << -1;
    }
    void recordListsAreWholeOrMissing()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        const std::optional<QList<QJsonObject>> list = MeshHTTP::recordList(body, QStringLiteral("pending"));
        QCOMPARE(list ? int(list->size()) : -1, count);
    }

    void statusRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("any2xx");
        QTest::addColumn<bool>("exactly200");
        QTest::addColumn<bool>("ok200");
        QTest::newRow("200 ok") << 200 << QByteArray("{\"ok\":true}") << true << true << true;
        QTest::newRow("200 no ok") << 200 << QByteArray("{}") << true << true << false;
        QTest::newRow("200 ok false") << 200 << QByteArray("{\"ok\":false}") << true << true << false;
        QTest::newRow("200 ok string") << 200 << QByteArray("{\"ok\":\"true\"}") << true << true << false;
        QTest::newRow("201 ok") << 201 << QByteArray("{\"ok\":true}") << true << false << false;
        QTest::newRow("202") << 202 << QByteArray("{\"ok\":true}") << true << false << false;
        QTest::newRow("200 not json") << 200 << QByteArray("ok") << true << true << false;
        QTest::newRow("500") << 500 << QByteArray("{\"ok\":true}") << false << false << false;
    }
    void statusRules()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const BackendReply reply = meshWireReply(status, body);
        QTEST(MeshHTTP::isAny2xx(reply), "any2xx");
        QTEST(MeshHTTP::isExactly200(reply), "exactly200");
        QTEST(MeshHTTP::is200AndOK(reply), "ok200");
    }

    void sendFailureTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("preferStatusCode");
        QTest::addColumn<QString>("text");
        QTest::newRow("error") << QByteArray("{\"error\":\"Disk full\"}") << 500 << true << QStringLiteral("Disk full");
        QTest::newRow("inner error") << QByteArray("{\"error\":\"\",\"data\":{\"error\":\"Peer gone\"}}") << 500 << true
                                     << QStringLiteral("Peer gone");
        QTest::newRow("sheet uses status_code") << QByteArray("{\"status_code\":500}") << 502 << true
                                                << QStringLiteral("Mesh send failed (HTTP 500).");
        QTest::newRow("commit uses http status") << QByteArray("{\"status_code\":500}") << 502 << false
                                                 << QStringLiteral("Mesh send failed (HTTP 502).");
        QTest::newRow("ok false at 200") << QByteArray("{\"ok\":false}") << 200 << true
                                         << QStringLiteral("Mesh send failed (HTTP 200).");
        QTest::newRow("status_code not integer") << QByteArray("{\"status_code\":\"409\"}") << 500 << true
                                                 << QStringLiteral("Mesh send failed (HTTP 500).");
    }
    void sendFailureTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, preferStatusCode);
        QTEST(MeshHTTP::sendFailureText(meshWireObject(body), status, preferStatusCode), "text");
        if (!preferStatusCode)
            QTEST(QuickPanelMesh::meshErrorText(meshWireObject(body), status), "text");
    }

    void connectOutcomes_data()
    {
        QTest::addColumn<int>("status"); // -1: no HTTP reply
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("direct");
        QTest::addColumn<int>("settings");
        QTest::addColumn<QString>("settingsText");
        const int connected = int(MeshHTTP::ConnectOutcome::Connected);
        const int approval = int(MeshHTTP::ConnectOutcome::NeedsApproval);
        const int failed = int(MeshHTTP::ConnectOutcome::Failed);
        QTest::newRow("200 ok") << 200 << QByteArray("{\"ok\":true}") << connected << connected << QString();
        QTest::newRow("200 plain") << 200 << QByteArray("{}") << failed << connected << QString();
        QTest::newRow("200 ok false") << 200 << QByteArray("{\"ok\":false,\"error\":\"refused\"}") << failed << failed
                                      << QStringLiteral("refused");
        QTest::newRow("200 pending") << 200 << QByteArray("{\"status\":\"pending\"}") << failed << approval << QString();
        QTest::newRow("202") << 202 << QByteArray() << approval << approval << QString();
        QTest::newRow("409 pending") << 409 << QByteArray("{\"status\":\"pending\"}") << failed << approval << QString();
        QTest::newRow("502 reason") << 502 << QByteArray("{\"reason\":\"unreachable\"}") << failed << failed
                                    << QStringLiteral("unreachable");
        QTest::newRow("no reply") << -1 << QByteArray() << failed << failed << QString();
    }
    void connectOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, settingsText);
        const BackendReply reply = meshWireReply(status < 0 ? std::nullopt : std::optional<int>(status), body);
        QCOMPARE(int(MeshHTTP::judgeDirectConnect(reply).outcome), *static_cast<int*>(QTest::qData("direct", qMetaTypeId<int>())));
        const MeshHTTP::ConnectResult settings = MeshHTTP::judgeSettingsConnect(reply);
        QTEST(int(settings.outcome), "settings");
        QCOMPARE(settings.failureText.value_or(QString()), settingsText);
    }

    void connectBodyHasExactlyTwoKeys()
    {
        const QJsonObject body = MeshHTTP::connectBody(QStringLiteral(" 10.0.0.5\n"), 7100);
        QCOMPARE(body, (QJsonObject{{QStringLiteral("address"), QStringLiteral("10.0.0.5")}, {QStringLiteral("port"), 7100}}));
    }

    void fetchRetryWaits()
    {
        const QList<int> expected{350, 700, 1050, 1400, 1750, 2100, 2450, 2800, 3000, 3000, 3000, 3000};
        int total = 0;
        for (int attempt = 0; attempt < MeshHTTP::kMaxFetchAttempts; ++attempt) {
            QCOMPARE(int(MeshHTTP::fetchRetryDelay(attempt).count()), expected.at(attempt));
            total += expected.at(attempt);
        }
        QCOMPARE(total, 24600);
    }

    void idsInPaths_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("fp_abc-1.2") << QStringLiteral("mesh/peers/fp_abc-1.2/nickname");
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("mesh/peers/_invalid_id_/nickname");
        QTest::newRow("dots") << QStringLiteral("..") << QStringLiteral("mesh/peers/_invalid_id_/nickname");
        QTest::newRow("empty") << QString() << QStringLiteral("mesh/peers/_invalid_id_/nickname");
        QTest::newRow("long") << QString(257, u'a') << QStringLiteral("mesh/peers/_invalid_id_/nickname");
    }
    void idsInPaths()
    {
        QFETCH(QString, id);
        QTEST(MeshHTTP::pathWithID(QStringLiteral("mesh/peers/"), id, QStringLiteral("/nickname")), "path");
    }

    void leadingSlashMakesNoDifference()
    {
        const QUrl base(QStringLiteral("http://127.0.0.1:4100"));
        QCOMPARE(backendURL(QStringLiteral("/mesh/peers/pending"), std::optional<QUrl>(base)).value(),
                 appendingPathSegments(base, QStringLiteral("mesh/peers/pending")));
    }

    void sessionAndPeerLabels()
    {
        const QJsonObject full{{QStringLiteral("peer_nickname"), QStringLiteral("  Studio \n")},
                               {QStringLiteral("peer_hostname"), QStringLiteral("studio.local")},
                               {QStringLiteral("peer_fingerprint"), QString(40, u'f')}};
        QCOMPARE(MeshFileTransferSendSheet::sessionLabel(full),
                 QStringLiteral("Studio \u00b7 studio.local \u00b7 ") + QString(18, u'f') + QStringLiteral("\u2026"));
        const QJsonObject bare{{QStringLiteral("peer_hostname"), 7}};
        QCOMPARE(MeshFileTransferSendSheet::sessionLabel(bare), QStringLiteral("Peer \u00b7 "));
        QCOMPARE(MeshFileTransferSendSheet::peerLabel(QJsonObject{{QStringLiteral("nickname"), QStringLiteral("Mini")},
                                                                  {QStringLiteral("hostname"), QStringLiteral("mini")}}),
                 QStringLiteral("Mini \u00b7 mini"));
    }

    void reconnectEndpoints()
    {
        const QList<QJsonObject> discovered{
            QJsonObject{{QStringLiteral("fingerprint"), QStringLiteral("fp1")}, {QStringLiteral("address"), QStringLiteral("10.0.0.9")},
                        {QStringLiteral("port"), 7200}}};
        const QJsonObject own{{QStringLiteral("fingerprint"), QStringLiteral("fp1")}, {QStringLiteral("address"), QStringLiteral("10.0.0.1")},
                              {QStringLiteral("port"), 7100}};
        QCOMPARE(MeshFileTransferSendSheet::reconnectEndpoint(own, discovered), std::make_optional(std::make_pair(QStringLiteral("10.0.0.1"), 7100)));
        const QJsonObject blank{{QStringLiteral("fingerprint"), QStringLiteral("fp1")}, {QStringLiteral("address"), QStringLiteral("  ")},
                                {QStringLiteral("port"), 0}};
        QCOMPARE(MeshFileTransferSendSheet::reconnectEndpoint(blank, discovered), std::make_optional(std::make_pair(QStringLiteral("10.0.0.9"), 7200)));
        QVERIFY(!MeshFileTransferSendSheet::reconnectEndpoint(blank, {}));
    }

    void auditRowTexts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("expandable");
        QTest::newRow("in") << QByteArray("{\"dir\":\"in\",\"peer_name\":\"mini\",\"type\":\"task\",\"ts\":\"t1\",\"summary\":\"hi\"}")
                            << QStringLiteral("\u2190 mini \u2022 task") << QStringLiteral("t1") << false;
        QTest::newRow("out") << QByteArray("{\"dir\":\"out\"}") << QStringLiteral("\u2192 Peer \u2022 message") << QString()
                             << false;
        QTest::newRow("IN has no arrow") << QByteArray("{\"dir\":\"IN\",\"ts\":5}") << QStringLiteral("Peer \u2022 message")
                                         << QString() << false;
        QTest::newRow("body longer") << QByteArray("{\"summary\":\"\",\"body\":\"hello\"}") << QStringLiteral("Peer \u2022 message")
                                     << QString() << true;
        QTest::newRow("120 chars") << QByteArray("{\"summary\":\"" + QByteArray(120, 'x') + "\"}")
                                   << QStringLiteral("Peer \u2022 message") << QString() << false;
        QTest::newRow("121 chars") << QByteArray("{\"summary\":\"" + QByteArray(121, 'x') + "\"}")
                                   << QStringLiteral("Peer \u2022 message") << QString() << true;
        QTest::newRow("four lines") << QByteArray("{\"summary\":\"a\\nb\\nc\\nd\"}") << QStringLiteral("Peer \u2022 message")
                                    << QString() << true;
        QTest::newRow("three lines") << QByteArray("{\"summary\":\"a\\nb\\nc\"}") << QStringLiteral("Peer \u2022 message")
                                     << QString() << false;
    }
    void auditRowTexts()
    {
        QFETCH(QByteArray, row);
        const QJsonObject object = meshWireObject(row);
        QTEST(MeshAuditRowText::header(object), "header");
        QTEST(MeshAuditRowText::time(object), "time");
        QTEST(MeshAuditRowText::isExpandable(object), "expandable");
    }

    void signaturesAndRowIDs()
    {
        const QJsonObject a = meshWireObject("{\"ts\":\"1\",\"type\":\"t\",\"dir\":\"in\",\"peer_name\":\"n\",\"peer\":\"p\",\"summary\":\"s\",\"conversation_id\":\"c\",\"body\":\"x\"}");
        QJsonObject bodyOnly = a;
        bodyOnly.insert(QStringLiteral("body"), QStringLiteral("other"));
        QCOMPARE(MeshActivityViewModel::meshAuditRowSignature(a), QStringLiteral("1tinnps|c"));
        QVERIFY(MeshActivityViewModel::sameAuditRows({a}, {bodyOnly}));
        const QJsonObject b = meshWireObject("{\"ts\":2}");
        QVERIFY(!MeshActivityViewModel::sameAuditRows({a, b}, {b, a}));
        const auto snapshots = MeshActivityView::auditRowSnapshots({a, b, a, a});
        QCOMPARE(snapshots.at(0).first, QStringLiteral("1tinnps|c"));
        QCOMPARE(snapshots.at(1).first, QStringLiteral("2|"));
        QCOMPARE(snapshots.at(2).first, QStringLiteral("1tinnps|c#1"));
        QCOMPARE(snapshots.at(3).first, QStringLiteral("1tinnps|c#2"));
    }
};

KAVO_TEST(TestMeshWire)
#include "TestMeshWire.moc"
