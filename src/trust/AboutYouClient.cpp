#include "trust/AboutYouClient.h"

#include "app/BackendReply.h"
#include "app/BackendURL.h"
#include "app/OwnerProof.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>

namespace {

// What a success reply that is not the expected record reads as.
QString aboutYouUndecodableText()
{
    return QStringLiteral("Kavo's reply couldn't be read.");
}

QString aboutYouLenientString(const QJsonObject& object, const char* key)
{
    return stringMember(object, QLatin1String(key));
}

// A required array of records that must each be an object; one non-object fails the reply.
template<typename T, typename Decode>
std::optional<QList<T>> aboutYouRequiredList(const QJsonObject& object, const char* key, Decode decode)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        return std::nullopt;
    QList<T> list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<T> item = decode(element.toObject());
        if (!item)
            return std::nullopt;
        list.append(std::move(*item));
    }
    return list;
}

std::optional<QJsonObject> aboutYouBodyObject(const QByteArray& body)
{
    return jsonObjectOf(body);
}

} // namespace

QString AboutYouError::userText() const
{
    switch (kind) {
    case Kind::transport:
        return detail;
    case Kind::notRunning:
        return QStringLiteral("Kavo isn't running yet.");
    case Kind::authenticationFailed:
    case Kind::ownerCheckUnavailable:
        return QStringLiteral("Couldn't verify it's you.");
    case Kind::locked:
        return QStringLiteral("About You locked. Unlock it again to keep going.");
    }
    return detail;
}

std::optional<AboutYouTicket> AboutYouTicket::decode(const QJsonObject& object)
{
    const std::optional<QString> ticket = requiredStringMember(object, QStringLiteral("ticket"));
    const std::optional<qint64> expiresIn = requiredInt64Member(object, QStringLiteral("expires_in"));
    if (!ticket || !expiresIn)
        return std::nullopt;
    return AboutYouTicket{*ticket, *expiresIn};
}

AboutYouCorrection AboutYouCorrection::decode(const QJsonObject& object)
{
    AboutYouCorrection correction;
    correction.subject = aboutYouLenientString(object, "subject");
    correction.correctedFact = aboutYouLenientString(object, "corrected_fact");
    correction.category = stringMember(object, QStringLiteral("category"), QStringLiteral("general"));
    correction.createdAt = aboutYouLenientString(object, "created_at");
    correction.id = optionalStringMember(object, QStringLiteral("id"))
                        .value_or(correction.subject + QLatin1Char('|') + correction.correctedFact);
    return correction;
}

AboutYouRecentEntry AboutYouRecentEntry::decode(const QJsonObject& object)
{
    AboutYouRecentEntry entry;
    entry.text = aboutYouLenientString(object, "text");
    entry.section = aboutYouLenientString(object, "section");
    entry.sectionLabel = aboutYouLenientString(object, "section_label");
    entry.source = aboutYouLenientString(object, "source");
    entry.at = aboutYouLenientString(object, "at");
    entry.note = aboutYouLenientString(object, "note");
    entry.provisional = object.value(QStringLiteral("provisional")).isBool()
                        && object.value(QStringLiteral("provisional")).toBool();
    entry.kind = aboutYouLenientString(object, "kind");
    entry.replaced = aboutYouLenientString(object, "replaced");
    entry.origin = aboutYouLenientString(object, "origin");
    entry.id = optionalStringMember(object, QStringLiteral("id")).value_or(entry.at + QLatin1Char('|') + entry.text);
    return entry;
}

AboutYouOverlapLine AboutYouOverlapLine::decode(const QJsonObject& object)
{
    return {aboutYouLenientString(object, "section"), aboutYouLenientString(object, "text")};
}

QString AboutYouOverlapCluster::id() const
{
    QString result = keep.text;
    for (const AboutYouOverlapLine& line : drop)
        result += QLatin1Char('|') + line.text;
    return result;
}

std::optional<AboutYouOverlapCluster> AboutYouOverlapCluster::decode(const QJsonObject& object)
{
    const QJsonValue keep = object.value(QStringLiteral("keep"));
    if (!keep.isObject())
        return std::nullopt;
    std::optional<QList<AboutYouOverlapLine>> drop = aboutYouRequiredList<AboutYouOverlapLine>(
        object, "drop", [](const QJsonObject& line) { return std::optional(AboutYouOverlapLine::decode(line)); });
    if (!drop)
        return std::nullopt;
    return AboutYouOverlapCluster{AboutYouOverlapLine::decode(keep.toObject()), std::move(*drop)};
}

qint64 AboutYouExcludeResult::purgedTotal() const
{
    qint64 total = 0;
    if (purged) {
        for (qint64 count : *purged)
            total += count;
    }
    return total;
}

std::optional<AboutYouExcludeResult> AboutYouExcludeResult::decode(const QJsonObject& object)
{
    const QJsonValue ok = object.value(QStringLiteral("ok"));
    if (!ok.isBool())
        return std::nullopt;
    AboutYouExcludeResult result;
    result.ok = ok.toBool();
    if (!readOptionalBoolMember(object, QStringLiteral("already"), result.already))
        return std::nullopt;
    const QJsonValue purged = object.value(QStringLiteral("purged"));
    if (purged.isObject()) {
        QMap<QString, qint64> counts;
        const QJsonObject map = purged.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            std::optional<qint64> count = requiredInt64Member(map, it.key());
            if (!count)
                return std::nullopt;
            counts.insert(it.key(), *count);
        }
        result.purged = counts;
    } else if (!purged.isUndefined() && !purged.isNull()) {
        return std::nullopt;
    }
    return result;
}

std::optional<AboutYouClient> AboutYouClient::forEndpoint(BackendEndpoint* backend)
{
    std::optional<BackendConnection> connection = connectionNow(backend);
    if (!connection)
        return std::nullopt;
    return AboutYouClient(std::move(*connection), sharedLoopbackSession());
}

std::optional<QString> AboutYouClient::errorDetail(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    const QJsonValue detail = object->value(QStringLiteral("detail"));
    if (!detail.isString() || detail.toString().isEmpty())
        return std::nullopt;
    return detail.toString();
}

AboutYouResult<QByteArray> AboutYouClient::judge(const BackendReply& reply)
{
    // No HTTP reply at all: the exchange's own failure, as the other features word it.
    if (!reply.status)
        return AboutYouError::transport(backendFailureText(reply));
    const int status = *reply.status;
    if (status == 401)
        return AboutYouError::locked();
    if (status >= 200 && status <= 299)
        return reply.data.value_or(QByteArray());
    const QByteArray body = reply.data.value_or(QByteArray());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(body);
    if (!utf8.hasError()) {
        if (std::optional<QString> detail = errorDetail(text.toUtf8()))
            return AboutYouError::transport(*detail);
    }
    return AboutYouError::transport(QStringLiteral("Request failed (%1).").arg(status));
}

QCoro::Task<AboutYouResult<QByteArray>> AboutYouClient::send(CancelToken token, QString path, QueryItems query,
                                                             QByteArray method, std::optional<QString> ticket,
                                                             std::optional<QJsonObject> body, bool ownerConfirmed) const
{
    QUrl url = appendingPathSegments(m_connection.baseURL, path);
    if (!query.isEmpty())
        url = withQueryItems(url, query);
    BackendRequest request = makeBackendRequest(m_connection, url, method);
    if (ticket)
        request.extraHeaders.append({QByteArrayLiteral("X-About-You-Ticket"), ticket->toUtf8()});
    if (body)
        request.jsonBody = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    if (ownerConfirmed)
        OwnerProof::sign(request);
    QCoro::Task<BackendReply> sending = sendBackendRequest(token, m_session, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    co_return judge(reply);
}

QCoro::Task<AboutYouResult<AboutYouTicket>> AboutYouClient::unlock(CancelToken token) const
{
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you/unlock"), {}, "POST", std::nullopt,
                                                         std::nullopt, true);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    const std::optional<QJsonObject> object = aboutYouBodyObject(reply.value());
    std::optional<AboutYouTicket> ticket;
    if (object)
        ticket = AboutYouTicket::decode(*object);
    if (!ticket)
        co_return AboutYouError::transport(aboutYouUndecodableText());
    co_return *ticket;
}

QCoro::Task<AboutYouResult<AboutYouDone>> AboutYouClient::lock(CancelToken token, QString ticket) const
{
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you/lock"), {}, "POST", ticket, std::nullopt);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    co_return AboutYouDone{};
}

QCoro::Task<AboutYouResult<AboutYouDocumentReply>> AboutYouClient::fetchDocument(CancelToken token, QString ticket) const
{
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you"), {}, "GET", ticket, std::nullopt);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    const std::optional<QJsonObject> object = aboutYouBodyObject(reply.value());
    std::optional<QString> markdown;
    if (object)
        markdown = requiredStringMember(*object, QStringLiteral("markdown"));
    std::optional<QList<AboutYouCorrection>> corrections;
    const bool correctionsRead = object
        && readOptionalObjectListMember(*object, QStringLiteral("corrections"), corrections,
                                        [](const QJsonObject& item) { return std::optional(AboutYouCorrection::decode(item)); });
    if (!markdown || !correctionsRead)
        co_return AboutYouError::transport(aboutYouUndecodableText());
    AboutYouDocumentReply document{*markdown, corrections.value_or(QList<AboutYouCorrection>())};
    co_return document;
}

QCoro::Task<AboutYouResult<std::optional<QString>>> AboutYouClient::saveDocument(CancelToken token, QString markdown,
                                                                                 QString ticket) const
{
    QJsonObject body{{QStringLiteral("markdown"), markdown}};
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you"), {}, "PUT", ticket, body);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    const std::optional<QJsonObject> object = aboutYouBodyObject(reply.value());
    std::optional<QString> lastUpdated;
    const bool decoded = object && object->value(QStringLiteral("ok")).isBool()
                         && readOptionalStringMember(*object, QStringLiteral("last_updated"), lastUpdated);
    if (!decoded)
        co_return AboutYouError::transport(aboutYouUndecodableText());
    // A success status that says it did not store the text is no save.
    if (!object->value(QStringLiteral("ok")).toBool())
        co_return AboutYouError::transport(errorDetail(reply.value()).value_or(QStringLiteral("Couldn't save About You.")));
    co_return lastUpdated;
}

QCoro::Task<AboutYouResult<QList<AboutYouRecentEntry>>> AboutYouClient::fetchRecent(CancelToken token, QString ticket,
                                                                                     int limit) const
{
    const QueryItems query{{QStringLiteral("limit"), QString::number(limit)}};
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you/recent"), query, "GET", ticket, std::nullopt);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    const std::optional<QJsonObject> object = aboutYouBodyObject(reply.value());
    std::optional<QList<AboutYouRecentEntry>> recent;
    if (object)
        recent = aboutYouRequiredList<AboutYouRecentEntry>(
            *object, "recent", [](const QJsonObject& item) { return std::optional(AboutYouRecentEntry::decode(item)); });
    if (!recent)
        co_return AboutYouError::transport(aboutYouUndecodableText());
    co_return *recent;
}

QCoro::Task<AboutYouResult<QList<AboutYouOverlapCluster>>> AboutYouClient::fetchOverlaps(CancelToken token,
                                                                                         QString ticket, int limit) const
{
    const QueryItems query{{QStringLiteral("limit"), QString::number(limit)}};
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you/overlaps"), query, "GET", ticket, std::nullopt);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    const std::optional<QJsonObject> object = aboutYouBodyObject(reply.value());
    std::optional<QList<AboutYouOverlapCluster>> clusters;
    if (object)
        clusters = aboutYouRequiredList<AboutYouOverlapCluster>(*object, "clusters", &AboutYouOverlapCluster::decode);
    if (!clusters)
        co_return AboutYouError::transport(aboutYouUndecodableText());
    co_return *clusters;
}

QCoro::Task<AboutYouResult<AboutYouExcludeResult>> AboutYouClient::exclude(CancelToken token, QString text,
                                                                           bool offLimits, QString ticket) const
{
    QJsonObject body{{QStringLiteral("text"), text}, {QStringLiteral("off_limits"), offLimits}};
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you/exclude"), {}, "POST", ticket, body);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    const std::optional<QJsonObject> object = aboutYouBodyObject(reply.value());
    std::optional<AboutYouExcludeResult> result;
    if (object)
        result = AboutYouExcludeResult::decode(*object);
    if (!result)
        co_return AboutYouError::transport(aboutYouUndecodableText());
    co_return *result;
}

QCoro::Task<AboutYouResult<AboutYouDone>> AboutYouClient::restoreExclusion(CancelToken token, QString text,
                                                                           bool offLimits, QString ticket) const
{
    QJsonObject body{{QStringLiteral("text"), text}, {QStringLiteral("off_limits"), offLimits}};
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you/exclude/restore"), {}, "POST", ticket, body);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    co_return AboutYouDone{};
}

QCoro::Task<AboutYouResult<AboutYouDone>> AboutYouClient::forgetRecent(CancelToken token, QString text, QString ticket,
                                                                       bool exact) const
{
    QJsonObject body{{QStringLiteral("text"), text}, {QStringLiteral("exact"), exact}};
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you/recent/forget"), {}, "POST", ticket, body);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    co_return AboutYouDone{};
}

QCoro::Task<AboutYouResult<AboutYouDone>> AboutYouClient::confirmRecent(CancelToken token, QString text,
                                                                        QString ticket) const
{
    QJsonObject body{{QStringLiteral("text"), text}};
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, QStringLiteral("/about_you/recent/confirm"), {}, "POST", ticket, body);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    co_return AboutYouDone{};
}

QCoro::Task<AboutYouResult<AboutYouDone>> AboutYouClient::removeCorrection(CancelToken token, QString correctionID,
                                                                           QString ticket) const
{
    // The id travels as one checked path segment.
    const QString path = QStringLiteral("/user_model/corrections/") + pathIDOrInvalid(correctionID)
                         + QStringLiteral("/remove");
    QJsonObject body{{QStringLiteral("revert_source"), false}};
    QCoro::Task<AboutYouResult<QByteArray>> sending = send(token, path, {}, "POST", ticket, body);
    const AboutYouResult<QByteArray> reply = co_await token.task(std::move(sending));
    if (!reply.ok())
        co_return reply.error();
    co_return AboutYouDone{};
}
