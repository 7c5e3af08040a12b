#pragma once

#include "app/BackendReply.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A reply of the backend's local model server routes ("preferences/mlx/…"), read the one way
// every caller reads them: a body that is empty, not JSON or not an object is an empty object,
// and a member counts only when it has the type asked for (otherwise it is absent).
class MlxReply
{
public:
    MlxReply() = default;
    explicit MlxReply(const BackendReply& reply);
    static MlxReply fromBody(const QByteArray& body, std::optional<int> httpStatus = std::nullopt);
    static MlxReply fromObject(QJsonObject object, std::optional<int> httpStatus = std::nullopt);

    const QJsonObject& object() const { return m_object; }
    bool isEmpty() const { return m_object.isEmpty(); }
    // The HTTP status; absent when the exchange gave no HTTP reply.
    std::optional<int> httpStatus() const { return m_status; }
    // True only for an HTTP reply outside 200–299 (a reply without a status is not judged).
    bool hasErrorStatus() const;

    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    bool isTrue(const QString& key) const { return boolean(key).value_or(false); }
    std::optional<double> number(const QString& key) const;
    // A number as a 64-bit count, fractions cut off; absent for anything else.
    std::optional<qint64> int64(const QString& key) const;
    std::optional<QJsonObject> nestedObject(const QString& key) const;
    // The array's object elements in order (other elements skipped); absent without an array.
    std::optional<QList<QJsonObject>> objects(const QString& key) const;
    // The array when every element is a string; absent otherwise.
    std::optional<QStringList> strings(const QString& key) const;
    // The first of the members that is a non-empty string.
    std::optional<QString> firstNonEmptyString(const QStringList& keys) const;

private:
    QJsonObject m_object;
    std::optional<int> m_status;
};

// Byte counts for download progress, decimal units, "." as decimal separator whatever the
// locale: "%.2f GB" above 999,999,999, "%.1f MB" above 999,999, else "%.0f KB".
QString formatBytes(qint64 bytes);
