#pragma once

#include <QJsonObject>
#include <QString>

// The simulated local engine's address. The backend holds one for this user from its start (the
// usual port when it is free) and names it in its preferences reply; another user's engine on the
// same computer has another.
namespace LocalEngineAddress {

// The usual address, for as long as the backend has named none.
QString preferredURL();
// The address the preferences reply names ("local_engine_base_url"), else the usual one.
QString inUse(const QJsonObject& preferences);
// The address the backend last held for the Kavo home `kavoFolder`, else the usual one: for what
// decides before the backend runs.
QString remembered(const QString& kavoFolder);
// The port of a local engine address (8452 for the usual one).
int portOf(const QString& url);

} // namespace LocalEngineAddress
