#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>

#include <optional>

// Data-table types of the knowledge tests, declared once for the folder's batches.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

// Fixtures of the knowledge tests are written as JSON text.
inline QJsonObject knowledgeTestObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The value under "v" of {"v": <json>}; an empty text stands for an absent member.
inline QJsonValue knowledgeTestValue(const QByteArray& json)
{
    if (json.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value(QStringLiteral("v"));
}
