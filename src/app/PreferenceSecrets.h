#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Preference keys that hold a secret the user typed: API keys, bot tokens, passwords. The save
// that sets one sends it once; the backend keeps it and only ever reports "<name>_set" in its
// place. The application's mirror of the preferences never keeps one, so no later save of the
// same section carries it again. The backend keeps the same list.
namespace PreferenceSecrets {

// Where a secret lives: the keys from the top level down to the object that holds it ("*" for
// every entry of a list on the way), then its name.
struct Location
{
    QStringList holder;
    QString name;
};

const QList<Location>& locations();

// The given top-level keys without any secret and without the "<name>_clear" commands that go
// with them; everything else, "<name>_set" included, stays as it is.
QJsonObject withoutSecrets(const QJsonObject& preferences);

} // namespace PreferenceSecrets
