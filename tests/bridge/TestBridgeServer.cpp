#include "bridge/BridgeServer.h"
#include "bridge/CalendarService.h"
#include "support/TestRegistry.h"

#include "BridgeTestClient.h"

#include <QApplication>
#include <QHostAddress>
#include <QList>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

// The bridge server over real loopback sockets: reading, screening, the token and routing.
class TestBridgeServer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CalendarService> m_service;
    const QByteArray m_token = QByteArray(64, 'a');

    quint16 port() const { return m_service->port(); }

    static QMessageBox* openAccessDialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        CalendarService::Deadlines deadlines;
        deadlines.idleTimeout = std::chrono::milliseconds(1500);
        deadlines.headDeadline = std::chrono::milliseconds(1000);
        m_service = std::make_unique<CalendarService>(0, deadlines);
        QVERIFY(m_service->baseURL());
        QCOMPARE(*m_service->baseURL(), QStringLiteral("http://127.0.0.1:%1").arg(port()));
        m_service->bridgeAuthState().setToken(QString::fromLatin1(m_token));
    }
    void cleanup() { m_service.reset(); }

    void routing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray t = m_token;
        const QByteArray notFound = "{\"success\":false,\"message\":\"Not found\"}";
        const QByteArray unauthorized = "{\"success\":false,\"message\":\"Unauthorized\"}";
        QTest::newRow("health") << bridgeTestRequest("GET", "/health", t) << QByteArray("200 OK")
                                << QByteArray("{\"success\":true,\"service\":\"macos_bridge\"}");
        QTest::newRow("health without token") << bridgeTestRequest("GET", "/health", {}) << QByteArray("401 Unauthorized") << unauthorized;
        QTest::newRow("post health") << bridgeTestRequest("POST", "/health", t) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("dot dot without token") << bridgeTestRequest("GET", "/calendar/../health", {}) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("other prefix without token") << bridgeTestRequest("GET", "/other", {}) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("healthz with token") << bridgeTestRequest("GET", "/healthz", t) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("healthz without token") << bridgeTestRequest("GET", "/healthz", {}) << QByteArray("401 Unauthorized") << unauthorized;
        QTest::newRow("trailing slash") << bridgeTestRequest("GET", "/calendar/events/", t) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("token with spaces") << bridgeTestRequest("GET", "/health", "   " + t + " ") << QByteArray("200 OK")
                                           << QByteArray("{\"success\":true,\"service\":\"macos_bridge\"}");
        QTest::newRow("token upper case") << bridgeTestRequest("GET", "/health", t.toUpper()) << QByteArray("401 Unauthorized") << unauthorized;
        QTest::newRow("token prefix") << bridgeTestRequest("GET", "/health", t.left(63)) << QByteArray("401 Unauthorized") << unauthorized;
        QTest::newRow("get send") << bridgeTestRequest("GET", "/messages/send", t) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("get add") << bridgeTestRequest("GET", "/reminders/add", t) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("post list") << bridgeTestRequest("POST", "/reminders/list", t) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("get ocr") << bridgeTestRequest("GET", "/vision/ocr", t) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("get refresh") << bridgeTestRequest("GET", "/clipboard/image/refresh", t) << QByteArray("404 Not Found") << notFound;
        QTest::newRow("send array") << bridgeTestRequest("POST", "/messages/send", t, "[1]") << QByteArray("400 Bad Request")
                                    << QByteArray("{\"ok\":false,\"status\":\"bad_json\",\"message\":\"Invalid JSON\"}");
        QTest::newRow("put") << QByteArray("PUT /health HTTP/1.1\r\n\r\n") << QByteArray("400 Bad Request")
                             << QByteArray("{\"success\":false,\"message\":\"Invalid request\"}");
        QTest::newRow("no length") << QByteArray("POST /messages/send HTTP/1.1\r\nX-Auth-Token: " + t + "\r\n\r\n")
                                   << QByteArray("411 Length Required") << QByteArray("{\"success\":false,\"message\":\"Invalid request\"}");
        // Path and token are judged from the header alone: a refused request never sends its body.
        QTest::newRow("refused before body") << QByteArray("POST /calendar/events HTTP/1.1\r\nContent-Length: 30000000\r\n\r\n")
                                             << QByteArray("401 Unauthorized") << unauthorized;
    }
    void routing()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        const BridgeTestReply reply = bridgeExchange(port(), request);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QVERIFY(reply.headers.endsWith("\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                                       + "\r\nConnection: close"));
    }

    void emptyTokenRefusesEverything()
    {
        m_service->bridgeAuthState().setToken(QString());
        QCOMPARE(bridgeExchange(port(), bridgeTestRequest("GET", "/health", {})).status, QByteArray("401 Unauthorized"));
        QCOMPARE(bridgeExchange(port(), QByteArray("GET /health HTTP/1.1\r\nX-Auth-Token: \r\n\r\n")).status, QByteArray("401 Unauthorized"));
    }

    void bodyLimits()
    {
        const QByteArray big(8388609, 'x');
        QCOMPARE(bridgeExchange(port(), bridgeTestRequest("POST", "/messages/send", m_token, big)).status,
                 QByteArray("413 Payload Too Large"));
        const BridgeTestReply sendWithNumber
            = bridgeExchange(port(), bridgeTestRequest("POST", "/messages/send", m_token, "{\"handle\":5,\"text\":\"hi\"}"));
        QCOMPARE(sendWithNumber.status, QByteArray("200 OK"));
        QCOMPARE(sendWithNumber.json().value("status").toString(), QStringLiteral("bad_handle"));
    }

    void idleConnectionTimesOut()
    {
        const BridgeTestReply reply = bridgeExchange(port(), QByteArray("GET /health HTTP/1.1\r\n"), 20000);
        QCOMPARE(reply.status, QByteArray("408 Request Timeout"));
    }

    void aTricklingHeaderMeetsItsDeadline()
    {
        // A byte every 200 ms keeps the idle timer going; the header's own deadline still ends it.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port());
        QVERIFY(socket.waitForConnected(10000));
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
        socket.write("GET /health HTTP/1.1\r\nX-Pad: ");
        int sent = 0;
        for (; sent < 50 && socket.state() == QAbstractSocket::ConnectedState; ++sent) {
            socket.write("a");
            socket.flush();
            QTest::qWait(200);
        }
        QVERIFY2(sent < 50, "the connection outlived its header deadline");
        QCOMPARE(bridgeTestReplyFrom(received).status, QByteArray("408 Request Timeout"));
    }

    void aCrowdWithoutTheTokenCannotShutTheTokenOut()
    {
        QList<QTcpSocket*> crowd;
        const auto closeCrowd = qScopeGuard([&] { qDeleteAll(crowd); });
        for (int i = 0; i < 40; ++i) {
            auto* idle = new QTcpSocket;
            idle->connectToHost(QHostAddress::LocalHost, port());
            QVERIFY(idle->waitForConnected(10000));
            crowd << idle;
        }
        QTest::qWait(200); // the listener has taken them all
        QCOMPARE(bridgeExchange(port(), bridgeTestRequest("GET", "/health", m_token), 20000).status, QByteArray("200 OK"));
    }

    void aRouteThatWaitsHoldsUpNoOtherRequest()
    {
        // The calendar route waits for the access dialog; meanwhile the others are served.
        QTcpSocket waiting;
        waiting.connectToHost(QHostAddress::LocalHost, port());
        QVERIFY(waiting.waitForConnected(10000));
        QByteArray waited;
        connect(&waiting, &QTcpSocket::readyRead, &waiting, [&] { waited += waiting.readAll(); });
        waiting.write(bridgeTestRequest("GET", "/calendar/events?hours=24", m_token));
        QMessageBox* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openAccessDialog()) != nullptr, 10000);

        QCOMPARE(bridgeExchange(port(), bridgeTestRequest("GET", "/health", m_token), 10000).status, QByteArray("200 OK"));
        QCOMPARE(bridgeExchange(port(), bridgeTestRequest("GET", "/health", "wrong"), 10000).status,
                 QByteArray("401 Unauthorized"));
        QVERIFY(waited.isEmpty());

        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(waiting.state() == QAbstractSocket::UnconnectedState, 20000);
        QVERIFY(!bridgeTestReplyFrom(waited).status.isEmpty());
    }

    void piecesAndBareLineFeeds()
    {
        const BridgeTestReply reply = bridgeExchange(port(), {"GET /hea", "lth HTTP/1.1\nX-Auth-Token: " + m_token + "\n", "\n"}, 20000, 50);
        QCOMPARE(reply.status, QByteArray("200 OK"));
    }

    void loopbackPeersOnly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.3.4.5") << "127.3.4.5" << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("lan") << "192.168.1.20" << false;
        QTest::newRow("public v6") << "2001:db8::1" << false;
    }
    void loopbackPeersOnly()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(BridgeServer::isAllowedPeer(QHostAddress(address)), allowed);
    }

    void constantTimeEquality()
    {
        QVERIFY(constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abc")));
        QVERIFY(!constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abd")));
        QVERIFY(!constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abc\u0000")));
        QVERIFY(constantTimeEquals(QString(), QString()));
    }

    void listensWhereverItCan_data()
    {
        QTest::addColumn<bool>("portTaken");
        QTest::newRow("port free") << false;
        QTest::newRow("port held by another bridge") << true;
    }
    void listensWhereverItCan()
    {
        QFETCH(bool, portTaken);
        quint16 wanted = port();
        if (!portTaken) {
            m_service.reset();
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            wanted = probe.serverPort();
        }
        CalendarService second(wanted, CalendarService::Deadlines{});
        QVERIFY(second.baseURL());
        QCOMPARE(*second.baseURL(), QStringLiteral("http://127.0.0.1:%1").arg(second.port()));
        QCOMPARE(second.port() == wanted, !portTaken);
        second.bridgeAuthState().setToken(QString::fromLatin1(m_token));
        QCOMPARE(bridgeExchange(second.port(), bridgeTestRequest("GET", "/health", m_token)).status,
                 QByteArray("200 OK"));
    }
};

KAVO_TEST(TestBridgeServer)
#include "TestBridgeServer.moc"
