#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A peer on loopback that takes every connection and then falls silent, before or after the
// headers of a stream, as a hung backend does.
class SilentStreamPeer : public QObject
{
public:
    explicit SilentStreamPeer(bool answersHeaders)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this, answersHeaders] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++accepted;
                socket->setParent(this);
                if (!answersHeaders)
                    continue;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (socket->readAll().contains("\r\n\r\n"))
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

    int accepted = 0;

private:
    QTcpServer m_server;
};
