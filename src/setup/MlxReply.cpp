#include "setup/MlxReply.h"

#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonValue>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

MlxReply::MlxReply(const BackendReply& reply)
    : m_object(reply.jsonObject())
    , m_status(reply.status)
{
}

MlxReply MlxReply::fromBody(const QByteArray& body, std::optional<int> httpStatus)
{
    return fromObject(jsonObjectOf(body).value_or(QJsonObject{}), httpStatus);
}

MlxReply MlxReply::fromObject(QJsonObject object, std::optional<int> httpStatus)
{
    MlxReply reply;
    reply.m_object = std::move(object);
    reply.m_status = httpStatus;
    return reply;
}

bool MlxReply::hasErrorStatus() const
{
    return m_status && (*m_status < 200 || *m_status > 299);
}

std::optional<QString> MlxReply::string(const QString& key) const
{
    return optionalStringMember(m_object, key);
}

std::optional<bool> MlxReply::boolean(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<double> MlxReply::number(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> MlxReply::int64(const QString& key) const
{
    const std::optional<double> value = number(key);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    const double truncated = std::trunc(*value);
    constexpr double limit = 9.2e18;
    if (truncated > limit)
        return std::numeric_limits<qint64>::max();
    if (truncated < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(truncated);
}

std::optional<QJsonObject> MlxReply::nestedObject(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QList<QJsonObject>> MlxReply::objects(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isObject())
            list.append(element.toObject());
    }
    return list;
}

std::optional<QStringList> MlxReply::strings(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<QString> MlxReply::firstNonEmptyString(const QStringList& keys) const
{
    for (const QString& key : keys) {
        const std::optional<QString> text = string(key);
        if (text && !text->isEmpty())
            return text;
    }
    return std::nullopt;
}

QString formatBytes(qint64 bytes)
{
    const double value = static_cast<double>(bytes);
    char text[64];
    if (bytes > 999'999'999)
        std::snprintf(text, sizeof text, "%.2f GB", value / 1'000'000'000.0);
    else if (bytes > 999'999)
        std::snprintf(text, sizeof text, "%.1f MB", value / 1'000'000.0);
    else
        std::snprintf(text, sizeof text, "%.0f KB", value / 1'000.0);
    // The application runs under the user's locale (Qt sets it), whose decimal mark may be ",".
    QString formatted = QString::fromLatin1(text);
    const char* mark = std::localeconv()->decimal_point;
    if (mark && qstrcmp(mark, ".") != 0 && *mark)
        formatted.replace(QString::fromLocal8Bit(mark), QStringLiteral("."));
    return formatted;
}
