#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The trust center's replies, decoded strictly: a member of the wrong type, or a row without its
// required members, fails the whole reply. Keys are the backend's own snake_case names.

struct TrustAllowancesResponse
{
    struct AllowanceRow
    {
        QString id;
        QString label;
        std::optional<bool> enabled;
        std::optional<QString> severity;
        std::optional<QString> revoke_target;
        std::optional<QString> revoke_limit;
        std::optional<QString> settings_pane;
        std::optional<QString> detail;
        std::optional<qint64> pending_count;
        // The command a timed allowance lets run, whole.
        std::optional<QString> command;

        static std::optional<AllowanceRow> fromJson(const QJsonObject& object);
    };

    std::optional<QString> schema;
    std::optional<QString> generated_at;
    std::optional<QList<AllowanceRow>> allowances;
    std::optional<QString> posture_level;

    static std::optional<TrustAllowancesResponse> fromJson(const QJsonObject& object);
};

struct TrustConsentEventsResponse
{
    struct ConsentEvent
    {
        std::optional<QString> id;
        std::optional<QString> ts;
        std::optional<QString> kind;
        std::optional<QString> summary;
        std::optional<QString> detail;
        std::optional<QString> source_label;
        std::optional<QString> error_summary;
        // The command the decision was about, whole (a shell question's); the detail only
        // mentions it on one line.
        std::optional<QString> command;

        // The id when it is not empty, else "<ts>|<summary>".
        QString stableID() const;
        static std::optional<ConsentEvent> fromJson(const QJsonObject& object);
    };

    std::optional<QString> schema;
    std::optional<QList<ConsentEvent>> events;
    std::optional<QString> next_cursor;

    static std::optional<TrustConsentEventsResponse> fromJson(const QJsonObject& object);
};

struct TrustReceiptsResponse
{
    struct Receipt
    {
        std::optional<QString> ts;
        std::optional<QString> what;
        std::optional<QString> why;
        std::optional<QString> whereLabel; // "where" on the wire
        std::optional<QString> where_kind;
        std::optional<QStringList> tools;
        std::optional<QString> source;

        // "<ts>|<what>|<why>".
        QString id() const;
        static std::optional<Receipt> fromJson(const QJsonObject& object);
    };

    std::optional<QString> schema;
    std::optional<QList<Receipt>> receipts;
    std::optional<QString> next_cursor;

    static std::optional<TrustReceiptsResponse> fromJson(const QJsonObject& object);
};

struct TrustRevokeResponse
{
    std::optional<bool> ok;
    std::optional<QString> message;
    std::optional<QString> error;
    std::optional<QString> consent_event_id;
    std::optional<QString> consent_warning;

    static std::optional<TrustRevokeResponse> fromJson(const QJsonObject& object);
};

// A reply body decoded as `Record`: nothing unless it is a JSON object that decodes.
template<typename Record>
std::optional<Record> decodeTrustRecord(const QByteArray& body);
