#pragma once

#include "chat/bubbles/ToolCardRegistry.h"

#include <QHash>
#include <QString>
#include <QStringList>

class BackendEndpoint;

// The chat's own cards of a tool output's offers (capability, web unlock, folder grant, ability
// grant), the first entries of ToolCardRegistry. They need the application's backend, which the
// application installs at its start; until then the outputs still count as cards but none is made.
class ToolOutputCards
{
public:
    // The names the chat registers them under.
    static QString capability() { return QStringLiteral("capability"); }
    static QString webUnlock() { return QStringLiteral("web_unlock"); }
    static QString grantFolder() { return QStringLiteral("grant_folder"); }
    static QString grantOffer() { return QStringLiteral("grant_offer"); }
    // The four names in the order the cards are tried.
    static QStringList names();

    // The four cards by their names.
    static QHash<QString, ToolCardProvider> providers();
    // Makes the cards over `backend`, held weakly. A folder grant asks with dialogs over the card's
    // window; web-unlock cards share the one store.
    static void install(BackendEndpoint* backend);
    // No card is made again until the next install.
    static void uninstall();
};
