#pragma once

#include <QJsonObject>
#include <QString>

// A tile payload of `kind` in the "ok" state, holding `fields`.
inline QJsonObject dashboardOkTile(const QString& kind, QJsonObject fields)
{
    fields.insert(QStringLiteral("version"), 1);
    fields.insert(QStringLiteral("kind"), kind);
    fields.insert(QStringLiteral("state"), QStringLiteral("ok"));
    return fields;
}
