#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "voice/DuplexSTTClient.h"

#include <QTcpServer>
#include <QTest>

// The voice stream's socket when the session ends before the backend answered its handshake.
class TestDuplexSTTClient : public QObject
{
    Q_OBJECT
private slots:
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
