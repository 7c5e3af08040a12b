#include "platform/PluginLibrary.h"
#include "platform/WebSocketPlugin.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "voice/DuplexSTTClient.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The voice stream's socket: through the WebSocket plug-in, when the session ends before the
// backend answered its handshake, when the backend drops it, and without the plug-in.
class TestDuplexSTTClient : public QObject
{
    Q_OBJECT

    QStringList m_buildFolders;

    struct Disconnect
    {
        QString reason;
        quint64 epoch = 0;
    };

private slots:
    void initTestCase() { m_buildFolders = PluginLibrary::searchFolders(); }

    void cleanup()
    {
        PluginLibrary::setSearchFolders(m_buildFolders);
        WebSocketPlugin::forgetForTesting();
    }

    void aConnectionDroppedBeforeTheHandshakeIsReportedOnce()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket* peer = server.nextPendingConnection())
                peer->disconnectFromHost();
        });
        DuplexSTTClient client;
        auto reports = std::make_shared<QList<Disconnect>>();
        client.onDisconnected = [reports](const QString& reason, quint64 epoch) { reports->append({reason, epoch}); };
        client.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        client.connectToBackend();
        QVERIFY(client.isConnected());
        QTRY_COMPARE_WITH_TIMEOUT(reports->size(), 1, 20000);
        QCOMPARE(reports->at(0).reason, DuplexSTTClient::disconnectReason(0));
        QCOMPARE(reports->at(0).epoch, client.connectionEpoch());
        QVERIFY(!client.isConnected());
    }

    void withoutThePlugInTheStreamSaysItIsNotInstalled()
    {
        const QTemporaryDir empty;
        PluginLibrary::setSearchFolders({empty.path()});
        WebSocketPlugin::forgetForTesting();
        QVERIFY(!WebSocketPlugin::makeSocket(this, {}));

        DuplexSTTClient client;
        auto reports = std::make_shared<QList<Disconnect>>();
        client.onDisconnected = [reports](const QString& reason, quint64 epoch) { reports->append({reason, epoch}); };
        client.baseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
        client.connectToBackend();
        QVERIFY(!client.isConnected());
        QTRY_COMPARE(reports->size(), 1);
        QCOMPARE(reports->at(0).reason, WebSocketPlugin::notInstalledText());
        QCOMPARE(reports->at(0).epoch, client.connectionEpoch());
        // Nothing was opened, so nothing is sent or closed.
        client.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("ping")}});
        client.disconnectFromBackend();
        QCOMPARE(reports->size(), 1);
    }

    void closingBeforeTheHandshakeWritesNothing()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const LogCapture warnings(LogCapture::warnings());
        DuplexSTTClient client;
        client.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        client.streamPath = QStringLiteral("voice_session/stream");
        client.connectToBackend();
        // A session that cannot open the microphone ends at once.
        client.disconnectFromBackend();
        // Whatever the socket had begun settles within a few turns of the event loop.
        QTest::qWait(200);
        QCOMPARE(warnings.lines(), QStringList());
    }
};

KAVO_TEST(TestDuplexSTTClient)
#include "TestDuplexSTTClient.moc"
