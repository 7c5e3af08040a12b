#include "mesh/MeshHTTP.h"

#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace MeshHTTP {

QString pathWithID(const QString& prefix, const QString& id, const QString& suffix)
{
    return prefix + pathIDOrInvalid(id) + suffix;
}

BackendRequest request(const BackendConnection& connection, const QString& path, const QByteArray& method,
                       const std::optional<QJsonObject>& body, std::chrono::milliseconds timeout, const QueryItems& query)
{
    QUrl url = appendingPathSegments(connection.baseURL, path);
    if (!query.isEmpty())
        url = withQueryItems(url, query);
    BackendRequest built = makeBackendRequest(connection, url, method);
    if (body)
        built.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    built.timeout = timeout;
    return built;
}

std::optional<BackendRequest> directRequest(BackendEndpoint* backend, const QString& path, const QByteArray& method,
                                            const std::optional<QJsonObject>& body, std::chrono::milliseconds timeout,
                                            const QueryItems& query)
{
    const std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection)
        return std::nullopt;
    return request(*connection, path, method, body, timeout, query);
}

std::optional<QList<QJsonObject>> recordList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> records;
    const QJsonArray array = value.toArray();
    records.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        records.append(element.toObject());
    }
    return records;
}

std::optional<QList<QJsonObject>> recordList(const QByteArray& body, const QString& key)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    return recordList(*object, key);
}

QList<QJsonObject> recordListOrEmpty(const QJsonObject& object, const QString& key)
{
    return recordList(object, key).value_or(QList<QJsonObject>());
}

std::optional<QStringList> stringList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

std::optional<qint64> integerMember(const QJsonObject& object, const QString& key)
{
    return requiredInt64Member(object, key);
}

bool isAny2xx(const BackendReply& reply)
{
    return reply.isSuccess();
}

bool isExactly200(const BackendReply& reply)
{
    return reply.isOK();
}

bool is200AndOK(const BackendReply& reply)
{
    return reply.isOK() && reply.jsonObject().value(QStringLiteral("ok")) == QJsonValue(true);
}

std::optional<QString> errorText(const QJsonObject& reply)
{
    const QString error = stringMember(reply, QStringLiteral("error"));
    if (error.isEmpty())
        return std::nullopt;
    return error;
}

QString sendFailureText(const QJsonObject& reply, int httpStatus, bool preferStatusCode)
{
    if (const std::optional<QString> error = errorText(reply))
        return *error;
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isObject()) {
        if (const std::optional<QString> inner = errorText(data.toObject()))
            return *inner;
    }
    qint64 code = httpStatus;
    if (preferStatusCode) {
        if (const std::optional<qint64> statusCode = integerMember(reply, QStringLiteral("status_code")))
            code = *statusCode;
    }
    return QStringLiteral("Mesh send failed (HTTP %1).").arg(code);
}

std::chrono::milliseconds fetchRetryDelay(int attempt)
{
    const double seconds = std::min(3.0, 0.35 * double(attempt + 1));
    return std::chrono::milliseconds(qRound64(seconds * 1000.0));
}

ConnectResult judgeDirectConnect(const BackendReply& reply)
{
    if (is200AndOK(reply))
        return {ConnectOutcome::Connected, std::nullopt};
    if (reply.status == 202)
        return {ConnectOutcome::NeedsApproval, std::nullopt};
    return {ConnectOutcome::Failed, errorText(reply.jsonObject())};
}

ConnectResult judgeSettingsConnect(const BackendReply& reply)
{
    const QJsonObject body = reply.jsonObject();
    const bool saysPending = body.value(QStringLiteral("status")) == QJsonValue(QStringLiteral("pending"));
    const bool saysNotOK = body.value(QStringLiteral("ok")) == QJsonValue(false);
    // A 200 that still says "not yet" or "not ok" is not a connection.
    if (reply.status == 200 && !saysPending && !saysNotOK)
        return {ConnectOutcome::Connected, std::nullopt};
    if (reply.status == 202 || saysPending)
        return {ConnectOutcome::NeedsApproval, std::nullopt};
    if (std::optional<QString> error = errorText(body))
        return {ConnectOutcome::Failed, error};
    const QString reason = stringMember(body, QStringLiteral("reason"));
    if (!reason.isEmpty())
        return {ConnectOutcome::Failed, reason};
    return {ConnectOutcome::Failed, std::nullopt};
}

QJsonObject connectBody(const QString& address, int port)
{
    return QJsonObject{{QStringLiteral("address"), address.trimmed()}, {QStringLiteral("port"), port}};
}

} // namespace MeshHTTP
