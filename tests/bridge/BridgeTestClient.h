#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>
#include <QTest>

// One raw exchange with a bridge server on loopback: the bytes go out (in pieces when asked),
// and everything the server sends until it closes comes back. Runs on the test's event loop,
// so GUI-thread work of the server goes on meanwhile.
struct BridgeTestReply
{
    QByteArray raw;
    QByteArray status;  // "200 OK"
    QByteArray headers; // the header block
    QByteArray body;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

inline BridgeTestReply bridgeTestReplyFrom(const QByteArray& raw)
{
    BridgeTestReply reply;
    reply.raw = raw;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    reply.headers = raw.left(end);
    reply.body = raw.mid(end + 4);
    const qsizetype lineEnd = raw.indexOf("\r\n");
    const QByteArray statusLine = raw.left(lineEnd);
    if (statusLine.startsWith("HTTP/1.1 "))
        reply.status = statusLine.mid(9);
    return reply;
}

inline BridgeTestReply bridgeExchange(quint16 port, const QList<QByteArray>& pieces, int timeoutMs = 60000,
                                      int pauseMs = 0)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        socket.flush();
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
    }
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    received += socket.readAll();
    return bridgeTestReplyFrom(received);
}

inline BridgeTestReply bridgeExchange(quint16 port, const QByteArray& bytes, int timeoutMs = 60000)
{
    return bridgeExchange(port, QList<QByteArray>{bytes}, timeoutMs);
}

// A request with the token (when given) and a body (sent with its Content-Length for POST).
inline QByteArray bridgeTestRequest(const QByteArray& method, const QByteArray& target, const QByteArray& token,
                                    const QByteArray& body = {})
{
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        bytes += "X-Auth-Token: " + token + "\r\n";
    if (method == "POST")
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "\r\n" + body;
    return bytes;
}
