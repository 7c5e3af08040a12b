#pragma once

#include <QString>

#include <functional>

class QByteArray;
class QNetworkRequest;
class QObject;

// What the WebSocket plug-in (kavowebsocket.so, Qt WebSockets) hands over. The plug-in uses Qt
// only, nothing of Kavo's own code, so any Kavo binary can load it.

// One client connection. Its handlers run on the thread of the parent it was made with.
class PluginWebSocket
{
public:
    struct Handlers
    {
        std::function<void()> connected;
        std::function<void(const QString& text)> textMessage;
        std::function<void(const QByteArray& bytes)> binaryMessage;
        std::function<void()> disconnected;
    };

    virtual ~PluginWebSocket() = default;
    // The object that owns the connection; deleted with the parent it was made with.
    virtual QObject* object() = 0;
    virtual void open(const QNetworkRequest& request) = 0;
    virtual void sendTextMessage(const QString& text) = 0;
    // Closes with the normal close code.
    virtual void close() = 0;
    virtual void abort() = 0;
    // The close code the peer sent; meaningful once disconnected after an opening handshake.
    virtual int closeCode() const = 0;
    // No handler runs after this.
    virtual void dropHandlers() = 0;
};

struct WebSocketPluginFunctions
{
    // A connection, not yet open, reporting to `handlers`; deleted with `parent`.
    PluginWebSocket* (*makeSocket)(QObject* parent, PluginWebSocket::Handlers handlers) = nullptr;
};

// The plug-in's one entry point, looked up by this name.
using WebSocketPluginEntry = void (*)(WebSocketPluginFunctions* functions);
inline constexpr const char* webSocketPluginEntryName = "kavoWebSocketPlugin";

// WebSockets through the plug-in, loaded with the first connection.
class WebSocketPlugin
{
public:
    // As WebSocketPluginFunctions::makeSocket; none when the plug-in is absent or does not load.
    static PluginWebSocket* makeSocket(QObject* parent, PluginWebSocket::Handlers handlers);
    static QString notInstalledText();
    // The next connection looks for the plug-in again.
    static void forgetForTesting();
};
