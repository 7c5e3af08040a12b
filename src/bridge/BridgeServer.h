#pragma once

#include "bridge/BridgeHTTPRequest.h"
#include "bridge/BridgeResponse.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// The bridge's listener: a QTcpServer on a thread of its own that reads one request per
// connection, screens its header there, and hands a screened request to the router on a worker
// of its own pool (a route may block its worker while it waits for work elsewhere, such as an
// access dialog), then writes the reply. So a request that waits never holds up the others, nor
// the refusals. Only loopback peers are served; a request's header must arrive whole within a
// deadline, idle connections time out, and the connections whose header has not yet passed the
// screen are capped: past that, the oldest of them makes room, so a crowd of connections that
// never present the token cannot shut out one that does.
class BridgeServer : public QObject
{
    Q_OBJECT
public:
    using Router = std::function<BridgeResponse(const BridgeHTTPRequest&)>;
    using Screen = BridgeRequestReader::Screen;

    struct Limits
    {
        std::chrono::milliseconds idleTimeout{10000};
        // From the connection to the end of the request's header, however it trickles in.
        std::chrono::milliseconds headDeadline{5000};
        int maxConnections = 32;
        // Connections whose header has not passed the screen yet.
        int maxUnscreened = 24;
        int routingThreads = 8;
    };

    BridgeServer(Router router, Screen screen, Limits limits);
    ~BridgeServer() override;

    // Starts the thread and listens on 127.0.0.1:`port` (0: any free port). Blocks until the
    // listener is up or has failed; the bound port, or nothing with the error text.
    std::optional<quint16> listen(quint16 port, QString* errorText = nullptr);
    void stop();

    // Whether a peer at `address` may be served.
    static bool isAllowedPeer(const QHostAddress& address);

private:
    void acceptPending();
    bool makeRoomFor();
    void serve(QTcpSocket* socket);

    Router m_router;
    Screen m_screen;
    Limits m_limits;
    QThread m_thread;
    QObject* m_context = nullptr;   // lives on m_thread
    QTcpServer* m_server = nullptr; // lives on m_thread
    int m_openConnections = 0;      // touched on m_thread only
    QList<QTcpSocket*> m_unscreened; // oldest first; touched on m_thread only
    QThreadPool m_routing;
};
