#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpSocket>

// A loopback port that refuses every connection at once, held for as long as this lives. A port
// a closed server gave back can be taken by another test's server meanwhile, and a call to it
// then waits for an answer instead of failing.
class RefusingPort
{
public:
    RefusingPort() { m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress); }

    quint16 port() const { return m_socket.localPort(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path = {}) const { return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path; }

private:
    QTcpSocket m_socket; // bound, never listening
};
