#pragma once

#include "bridge/BridgeHTTPRequest.h"
#include "bridge/BridgeResponse.h"

#include <QHostAddress>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// The bridge's listener: a QTcpServer on a thread of its own that reads one request per
// connection, hands it to the router (which may block this thread while it waits for work
// elsewhere, so requests are served one at a time) and writes the reply. Only loopback peers
// are served; idle connections time out and the number of open connections is capped.
class BridgeServer : public QObject
{
    Q_OBJECT
public:
    using Router = std::function<BridgeResponse(const BridgeHTTPRequest&)>;
    using Screen = BridgeRequestReader::Screen;

    struct Limits
    {
        std::chrono::milliseconds idleTimeout{10000};
        int maxConnections = 32;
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
    void serve(QTcpSocket* socket);

    Router m_router;
    Screen m_screen;
    Limits m_limits;
    QThread m_thread;
    QObject* m_context = nullptr;   // lives on m_thread
    QTcpServer* m_server = nullptr; // lives on m_thread
    int m_openConnections = 0;      // touched on m_thread only
};
