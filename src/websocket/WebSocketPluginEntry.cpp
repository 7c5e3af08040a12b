#include "platform/WebSocketPlugin.h"

#include <QNetworkRequest>
#include <QWebSocket>

#include <utility>

namespace {

// The connection is the socket itself, so it goes with its parent like any child.
class QtPluginWebSocket final : public QWebSocket, public PluginWebSocket
{
public:
    QtPluginWebSocket(QObject* parent, Handlers handlers)
        : QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent), m_handlers(std::move(handlers))
    {
        QObject::connect(this, &QWebSocket::connected, this, [this] {
            if (m_handlers.connected)
                m_handlers.connected();
        });
        QObject::connect(this, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            if (m_handlers.textMessage)
                m_handlers.textMessage(text);
        });
        QObject::connect(this, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
            if (m_handlers.binaryMessage)
                m_handlers.binaryMessage(bytes);
        });
        QObject::connect(this, &QWebSocket::disconnected, this, [this] {
            if (m_handlers.disconnected)
                m_handlers.disconnected();
        });
    }

    QObject* object() override { return this; }
    void open(const QNetworkRequest& request) override { QWebSocket::open(request); }
    void sendTextMessage(const QString& text) override { QWebSocket::sendTextMessage(text); }
    void close() override { QWebSocket::close(QWebSocketProtocol::CloseCodeNormal); }
    void abort() override { QWebSocket::abort(); }
    int closeCode() const override { return int(QWebSocket::closeCode()); }
    void dropHandlers() override { m_handlers = {}; }

private:
    Handlers m_handlers;
};

PluginWebSocket* makeQtWebSocket(QObject* parent, PluginWebSocket::Handlers handlers)
{
    return new QtPluginWebSocket(parent, std::move(handlers));
}

} // namespace

extern "C" Q_DECL_EXPORT void kavoWebSocketPlugin(WebSocketPluginFunctions* functions)
{
    functions->makeSocket = &makeQtWebSocket;
}
