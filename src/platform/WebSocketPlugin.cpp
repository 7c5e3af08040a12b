#include "platform/WebSocketPlugin.h"

#include "platform/PluginLibrary.h"

#include <QCoreApplication>

namespace {

OnDemandPlugin& webSocketPluginLibrary()
{
    static OnDemandPlugin plugin(QStringLiteral("kavowebsocket.so"), webSocketPluginEntryName);
    return plugin;
}

} // namespace

PluginWebSocket* WebSocketPlugin::makeSocket(QObject* parent, PluginWebSocket::Handlers handlers)
{
    WebSocketPluginFunctions functions;
    if (const auto entry = reinterpret_cast<WebSocketPluginEntry>(webSocketPluginLibrary().entry()))
        entry(&functions);
    return functions.makeSocket ? functions.makeSocket(parent, std::move(handlers)) : nullptr;
}

QString WebSocketPlugin::notInstalledText()
{
    return QCoreApplication::translate("WebSocketPlugin", "The voice stream is not installed.");
}

void WebSocketPlugin::forgetForTesting()
{
    webSocketPluginLibrary().forget();
}
