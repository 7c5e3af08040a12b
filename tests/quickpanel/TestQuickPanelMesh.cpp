#include "quickpanel/QuickPanelMesh.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

QuickPanelMeshSession quickTestSession(const QString& id, const QString& host, const QString& nickname, const QString& hint = {})
{
    QuickPanelMeshSession session;
    session.sessionId = id;
    session.peerFingerprint = QStringLiteral("fp-") + id;
    session.peerHostname = host;
    session.peerNickname = nickname;
    session.meshIntroHint = hint;
    return session;
}

QString quickChoiceText(const QuickPanelMesh::PeerChoice& choice)
{
    if (const auto* session = std::get_if<QuickPanelMeshSession>(&choice))
        return QStringLiteral("session:") + session->sessionId;
    return std::get<QString>(choice);
}

} // namespace

class TestQuickPanelMesh : public QObject
{
    Q_OBJECT

private slots:
    void phrase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isPhrase");
        QTest::addColumn<QString>("name");
        QTest::newRow("send to") << QStringLiteral("please send to Studio") << true << QStringLiteral("Studio");
        QTest::newRow("mesh-send name") << QStringLiteral("/mesh-send Studio") << true << QStringLiteral("Studio");
        QTest::newRow("mesh-send to") << QStringLiteral("/mesh-send to Studio") << true << QStringLiteral("to Studio");
        QTest::newRow("bare mesh-send") << QStringLiteral("/MESH-SEND") << true << QString();
        QTest::newRow("transfer") << QStringLiteral("Transfer to den box") << true << QStringLiteral("den box");
        QTest::newRow("printer") << QStringLiteral("send to printer please") << false << QStringLiteral("printer please");
        QTest::newRow("mailto") << QStringLiteral("send to mailto:a@b.c") << false << QStringLiteral("mailto:a@b.c");
        QTest::newRow("address") << QStringLiteral("send this to bob@example.com") << false << QStringLiteral("bob@example.com");
        QTest::newRow("plain") << QStringLiteral("summarise this") << false << QStringLiteral("summarise this");
    }

    void phrase()
    {
        QFETCH(QString, text);
        QFETCH(bool, isPhrase);
        QFETCH(QString, name);
        QCOMPARE(QuickPanelMesh::isMeshSendPhrase(text), isPhrase);
        QCOMPARE(QuickPanelMesh::extractMeshPeerName(text), name);
    }

    void peerMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nickname") << QStringLiteral("send to studio") << QStringLiteral("Several peers match \"studio\": studio.local (Studio), "
                                                                                     "studio2.local (Studio 2). Use /mesh-send with a clearer "
                                                                                     "nickname, name, or hostname, or send from Mesh settings.");
        QTest::newRow("accent folded") << QStringLiteral("send to cafe") << QStringLiteral("session:c");
        QTest::newRow("query contains field") << QStringLiteral("send to my Caf\u00e9 MacBook please") << QStringLiteral("session:c");
        QTest::newRow("intro hint") << QStringLiteral("send to kitchen") << QStringLiteral("session:c");
        QTest::newRow("none") << QStringLiteral("send to Garage") << QStringLiteral("No connected peer matches \"Garage\". Check nickname, "
                                                                                 "intro hint, or hostname in Settings \u2192 Mesh.");
        QTest::newRow("no name, several") << QStringLiteral("/mesh-send")
                                         << QStringLiteral("Several mesh peers are connected (studio.local (Studio), studio2.local "
                                                           "(Studio 2), cafe). Use /mesh-send to <nickname, intro hint, or "
                                                           "hostname> or send from Mesh settings.");
    }

    void peerMatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QList<QuickPanelMeshSession> sessions{
            quickTestSession(QStringLiteral("a"), QStringLiteral("studio.local"), QStringLiteral("Studio")),
            quickTestSession(QStringLiteral("b"), QStringLiteral("studio2.local"), QStringLiteral("Studio 2")),
            quickTestSession(QStringLiteral("c"), QStringLiteral("cafe"), QString(), QStringLiteral("Kitchen"))};
        QCOMPARE(quickChoiceText(QuickPanelMesh::pickMeshPeer(sessions, text)), expected);
    }

    void singlePeerAndNoPeer()
    {
        const QList<QuickPanelMeshSession> one{quickTestSession(QStringLiteral("a"), QStringLiteral("den"), QString())};
        QCOMPARE(quickChoiceText(QuickPanelMesh::pickMeshPeer(one, QStringLiteral("/mesh-send"))), QStringLiteral("session:a"));
        QCOMPARE(quickChoiceText(QuickPanelMesh::pickMeshPeer({}, QStringLiteral("send to den"))), QuickPanelMesh::noPeerText);
        QVERIFY(!QuickPanelMesh::meshNameMatches(QString(), QStringLiteral("x")));
        QVERIFY(!QuickPanelMesh::meshNameMatches(QStringLiteral("x"), QString()));
    }

    void repliesAndButtonTexts()
    {
        const QByteArray body("{\"sessions\":[{\"session_id\":\"s\",\"peer_fingerprint\":\"f\",\"peer_nickname\":\" Den \"},"
                              "{\"session_id\":\"\",\"peer_fingerprint\":\"f\"}]}");
        const QList<QuickPanelMeshSession> sessions = QuickPanelMesh::sessionsFromReply(body);
        QCOMPARE(sessions.size(), 1);
        // A list holding anything but objects counts as missing as a whole.
        QVERIFY(QuickPanelMesh::sessionsFromReply("{\"sessions\":[{\"session_id\":\"s\",\"peer_fingerprint\":\"f\"},7]}").isEmpty());
        QCOMPARE(sessions.first().peerNickname, QStringLiteral("Den"));
        QVERIFY(QuickPanelMesh::sessionsFromReply("{\"sessions\":{}}").isEmpty());
        QCOMPARE(QuickPanelMesh::meshErrorText(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("error"), QStringLiteral("busy")}}}}, 409),
                 QStringLiteral("busy"));
        QCOMPARE(QuickPanelMesh::meshErrorText(QJsonObject{{QStringLiteral("ok"), false}}, 200), QStringLiteral("Mesh send failed (HTTP 200)."));
        QCOMPARE(QuickPanelMesh::sendButtonAccessibilityLabel(false, QStringLiteral("send to Studio"), 1),
                 QStringLiteral("Mesh send to Studio, one file"));
        QCOMPARE(QuickPanelMesh::sendButtonAccessibilityLabel(false, QStringLiteral("/mesh-send"), 2),
                 QStringLiteral("Mesh send, 2 files \u2014 add send to and a computer name in your message"));
        QCOMPARE(QuickPanelMesh::sendButtonAccessibilityLabel(false, QStringLiteral("hi"), 1), QStringLiteral("Send message with 1 attachments"));
        QCOMPARE(QuickPanelMesh::sendButtonAccessibilityLabel(true, QStringLiteral("hi"), 1), QStringLiteral("Sending"));
        QCOMPARE(QuickPanelMesh::sendButtonHelp(false, QString(), 0), QStringLiteral("Type a message or drop files to send"));
        QCOMPARE(QuickPanelMesh::sendButtonHelp(true, QStringLiteral("send to Studio"), 1),
                 QStringLiteral("Send files over mesh LAN (other computer must accept)"));
    }
};

KAVO_TEST(TestQuickPanelMesh)
#include "TestQuickPanelMesh.moc"
