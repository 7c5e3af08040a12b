#include "trust/TrustCenterRecords.h"

#include "platform/JsonMembers.h"

std::optional<TrustAllowancesResponse::AllowanceRow> TrustAllowancesResponse::AllowanceRow::fromJson(
    const QJsonObject& object)
{
    AllowanceRow row;
    const std::optional<QString> id = requiredStringMember(object, QStringLiteral("id"));
    const std::optional<QString> label = requiredStringMember(object, QStringLiteral("label"));
    if (!id || !label)
        return std::nullopt;
    row.id = *id;
    row.label = *label;
    const bool ok = readOptionalBoolMember(object, QStringLiteral("enabled"), row.enabled)
        && readOptionalStringMember(object, QStringLiteral("severity"), row.severity)
        && readOptionalStringMember(object, QStringLiteral("revoke_target"), row.revoke_target)
        && readOptionalStringMember(object, QStringLiteral("revoke_limit"), row.revoke_limit)
        && readOptionalStringMember(object, QStringLiteral("settings_pane"), row.settings_pane)
        && readOptionalStringMember(object, QStringLiteral("detail"), row.detail)
        && readOptionalInt64Member(object, QStringLiteral("pending_count"), row.pending_count)
        && readOptionalStringMember(object, QStringLiteral("command"), row.command);
    if (!ok)
        return std::nullopt;
    return row;
}

std::optional<TrustAllowancesResponse> TrustAllowancesResponse::fromJson(const QJsonObject& object)
{
    TrustAllowancesResponse response;
    const bool ok = readOptionalStringMember(object, QStringLiteral("schema"), response.schema)
        && readOptionalStringMember(object, QStringLiteral("generated_at"), response.generated_at)
        && readOptionalObjectListMember(object, QStringLiteral("allowances"), response.allowances, &AllowanceRow::fromJson)
        && readOptionalStringMember(object, QStringLiteral("posture_level"), response.posture_level);
    if (!ok)
        return std::nullopt;
    return response;
}

QString TrustConsentEventsResponse::ConsentEvent::stableID() const
{
    if (id && !id->isEmpty())
        return *id;
    return ts.value_or(QString()) + QLatin1Char('|') + summary.value_or(QString());
}

std::optional<TrustConsentEventsResponse::ConsentEvent> TrustConsentEventsResponse::ConsentEvent::fromJson(
    const QJsonObject& object)
{
    ConsentEvent event;
    const bool ok = readOptionalStringMember(object, QStringLiteral("id"), event.id)
        && readOptionalStringMember(object, QStringLiteral("ts"), event.ts)
        && readOptionalStringMember(object, QStringLiteral("kind"), event.kind)
        && readOptionalStringMember(object, QStringLiteral("summary"), event.summary)
        && readOptionalStringMember(object, QStringLiteral("detail"), event.detail)
        && readOptionalStringMember(object, QStringLiteral("source_label"), event.source_label)
        && readOptionalStringMember(object, QStringLiteral("error_summary"), event.error_summary)
        && readOptionalStringMember(object, QStringLiteral("command"), event.command);
    if (!ok)
        return std::nullopt;
    return event;
}

std::optional<TrustConsentEventsResponse> TrustConsentEventsResponse::fromJson(const QJsonObject& object)
{
    TrustConsentEventsResponse response;
    const bool ok = readOptionalStringMember(object, QStringLiteral("schema"), response.schema)
        && readOptionalObjectListMember(object, QStringLiteral("events"), response.events, &ConsentEvent::fromJson)
        && readOptionalStringMember(object, QStringLiteral("next_cursor"), response.next_cursor);
    if (!ok)
        return std::nullopt;
    return response;
}

QString TrustReceiptsResponse::Receipt::id() const
{
    return ts.value_or(QString()) + QLatin1Char('|') + what.value_or(QString()) + QLatin1Char('|')
        + why.value_or(QString());
}

std::optional<TrustReceiptsResponse::Receipt> TrustReceiptsResponse::Receipt::fromJson(const QJsonObject& object)
{
    Receipt receipt;
    const bool ok = readOptionalStringMember(object, QStringLiteral("ts"), receipt.ts)
        && readOptionalStringMember(object, QStringLiteral("what"), receipt.what)
        && readOptionalStringMember(object, QStringLiteral("why"), receipt.why)
        && readOptionalStringMember(object, QStringLiteral("source"), receipt.source)
        && readOptionalStringListMember(object, QStringLiteral("tools"), receipt.tools)
        && readOptionalStringMember(object, QStringLiteral("where"), receipt.whereLabel)
        && readOptionalStringMember(object, QStringLiteral("where_kind"), receipt.where_kind);
    if (!ok)
        return std::nullopt;
    return receipt;
}

std::optional<TrustReceiptsResponse> TrustReceiptsResponse::fromJson(const QJsonObject& object)
{
    TrustReceiptsResponse response;
    const bool ok = readOptionalStringMember(object, QStringLiteral("schema"), response.schema)
        && readOptionalObjectListMember(object, QStringLiteral("receipts"), response.receipts, &Receipt::fromJson)
        && readOptionalStringMember(object, QStringLiteral("next_cursor"), response.next_cursor);
    if (!ok)
        return std::nullopt;
    return response;
}

std::optional<TrustRevokeResponse> TrustRevokeResponse::fromJson(const QJsonObject& object)
{
    TrustRevokeResponse response;
    const bool ok = readOptionalBoolMember(object, QStringLiteral("ok"), response.ok)
        && readOptionalStringMember(object, QStringLiteral("message"), response.message)
        && readOptionalStringMember(object, QStringLiteral("error"), response.error)
        && readOptionalStringMember(object, QStringLiteral("consent_event_id"), response.consent_event_id)
        && readOptionalStringMember(object, QStringLiteral("consent_warning"), response.consent_warning);
    if (!ok)
        return std::nullopt;
    return response;
}

template<typename Record>
std::optional<Record> decodeTrustRecord(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    return Record::fromJson(*object);
}

template std::optional<TrustAllowancesResponse> decodeTrustRecord<TrustAllowancesResponse>(const QByteArray&);
template std::optional<TrustConsentEventsResponse> decodeTrustRecord<TrustConsentEventsResponse>(const QByteArray&);
template std::optional<TrustReceiptsResponse> decodeTrustRecord<TrustReceiptsResponse>(const QByteArray&);
template std::optional<TrustRevokeResponse> decodeTrustRecord<TrustRevokeResponse>(const QByteArray&);
