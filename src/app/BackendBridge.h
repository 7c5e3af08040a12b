#pragma once

#include <QString>

#include <optional>

// The application's own loopback server that the backend calls back into, as the backend
// supervisor sees it: the address the backend is given and the token the server accepts.
// The server registers itself when it is made; until then the backend gets no address and
// there is no token to keep.
class BackendBridge
{
public:
    virtual ~BackendBridge();

    // "http://127.0.0.1:<port>" once the server listens; none before that.
    virtual std::optional<QString> bridgeBaseURL() const = 0;
    // Called from the GUI thread; the server may read the token on another thread.
    virtual void setBridgeToken(const QString& token) = 0;

    // The registered server, or none.
    static BackendBridge* registered();
    // Replaces any earlier registration; a bridge that goes away unregisters itself.
    static void registerBridge(BackendBridge* bridge);
};
