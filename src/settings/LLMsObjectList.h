#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The objects listed under `key` of a Models pane reply; nothing unless it is a list of objects only.
std::optional<QList<QJsonObject>> llmsObjectList(const QJsonObject& reply, const QString& key);
// The same of a reply read as JSON; nothing for a reply that is not an object.
std::optional<QList<QJsonObject>> llmsObjectList(const std::optional<QJsonValue>& reply, const QString& key);
