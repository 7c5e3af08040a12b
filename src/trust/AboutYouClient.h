#pragma once

#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <variant>

// The About You subsystem's error, with the text the user sees. Equal when the same case with
// equal text.
struct AboutYouError
{
    // `ownerCheckUnavailable`: the owner check cannot be asked for here at all (the user text is
    // the same as for a failed check, but it is shown, unlike a cancel).
    enum class Kind { transport, notRunning, authenticationFailed, ownerCheckUnavailable, locked };
    Kind kind = Kind::transport;
    QString detail; // the transport case's text

    static AboutYouError transport(QString text) { return {Kind::transport, std::move(text)}; }
    static AboutYouError notRunning() { return {Kind::notRunning, {}}; }
    static AboutYouError authenticationFailed() { return {Kind::authenticationFailed, {}}; }
    static AboutYouError ownerCheckUnavailable() { return {Kind::ownerCheckUnavailable, {}}; }
    static AboutYouError locked() { return {Kind::locked, {}}; }

    QString userText() const;
    bool isLocked() const { return kind == Kind::locked; }
    bool operator==(const AboutYouError& other) const { return kind == other.kind && userText() == other.userText(); }
};

// Either the value of a finished About You request or why it failed.
template<typename T>
class AboutYouResult
{
public:
    // A result that holds nothing yet counts as a failure without text.
    AboutYouResult() : m_value(AboutYouError::transport({})) {}
    AboutYouResult(T value) : m_value(std::move(value)) {}
    AboutYouResult(AboutYouError error) : m_value(std::move(error)) {}
    bool ok() const { return std::holds_alternative<T>(m_value); }
    const T& value() const { return std::get<T>(m_value); }
    const AboutYouError& error() const { return std::get<AboutYouError>(m_value); }

private:
    std::variant<T, AboutYouError> m_value;
};

// Requests whose reply carries nothing the caller reads.
struct AboutYouDone
{
};

struct AboutYouTicket
{
    QString ticket;
    qint64 expiresIn = 0;
    bool operator==(const AboutYouTicket&) const = default;
    // Both members required, of their own type.
    static std::optional<AboutYouTicket> decode(const QJsonObject& object);
};

struct AboutYouCorrection
{
    QString id;
    QString subject;
    QString correctedFact;
    QString category = QStringLiteral("general");
    QString createdAt;
    bool operator==(const AboutYouCorrection&) const = default;
    // Lenient: every member falls back to its default.
    static AboutYouCorrection decode(const QJsonObject& object);
};

struct AboutYouRecentEntry
{
    QString id;
    QString text;
    QString section;
    QString sectionLabel;
    QString source;
    QString at;
    QString note;
    bool provisional = false;
    QString kind;
    QString replaced;
    QString origin;
    bool operator==(const AboutYouRecentEntry&) const = default;
    static AboutYouRecentEntry decode(const QJsonObject& object);
};

struct AboutYouOverlapLine
{
    QString section;
    QString text;
    bool operator==(const AboutYouOverlapLine&) const = default;
    static AboutYouOverlapLine decode(const QJsonObject& object);
};

struct AboutYouOverlapCluster
{
    AboutYouOverlapLine keep;
    QList<AboutYouOverlapLine> drop;
    bool operator==(const AboutYouOverlapCluster&) const = default;
    // The keep line's text, then "|" and each drop line's text.
    QString id() const;
    static std::optional<AboutYouOverlapCluster> decode(const QJsonObject& object);
};

struct AboutYouExcludeResult
{
    bool ok = false;
    std::optional<bool> already;
    std::optional<QMap<QString, qint64>> purged;
    bool operator==(const AboutYouExcludeResult&) const = default;
    qint64 purgedTotal() const;
    static std::optional<AboutYouExcludeResult> decode(const QJsonObject& object);
};

struct AboutYouDocumentReply
{
    QString markdown;
    QList<AboutYouCorrection> corrections;
};

// Every request of the About You window. A plain value: built per operation from the backend's
// connection and the shared session; it neither waits for the backend nor starts it. Every
// request but the unlock carries "X-About-You-Ticket". Replies are judged by status: 401 is
// `locked`; other failures carry the reply's "detail" or "Request failed (N).".
class AboutYouClient
{
public:
    AboutYouClient(BackendConnection connection, QPointer<QNetworkAccessManager> session)
        : m_connection(std::move(connection)), m_session(std::move(session))
    {
    }

    // A client for the endpoint's current address; nothing while it has none.
    static std::optional<AboutYouClient> forEndpoint(BackendEndpoint* backend);

    const QUrl& baseURL() const { return m_connection.baseURL; }

    // Only after the owner's password: the request carries the owner's proof.
    QCoro::Task<AboutYouResult<AboutYouTicket>> unlock(CancelToken token) const;
    QCoro::Task<AboutYouResult<AboutYouDone>> lock(CancelToken token, QString ticket) const;
    QCoro::Task<AboutYouResult<AboutYouDocumentReply>> fetchDocument(CancelToken token, QString ticket) const;
    // The reply's "last_updated", possibly absent. The reply's "ok" must be there, and false fails
    // the save (with the reply's "detail" when it has one).
    QCoro::Task<AboutYouResult<std::optional<QString>>> saveDocument(CancelToken token, QString markdown,
                                                                     QString ticket) const;
    QCoro::Task<AboutYouResult<QList<AboutYouRecentEntry>>> fetchRecent(CancelToken token, QString ticket, int limit) const;
    QCoro::Task<AboutYouResult<QList<AboutYouOverlapCluster>>> fetchOverlaps(CancelToken token, QString ticket,
                                                                             int limit) const;
    QCoro::Task<AboutYouResult<AboutYouExcludeResult>> exclude(CancelToken token, QString text, bool offLimits,
                                                               QString ticket) const;
    QCoro::Task<AboutYouResult<AboutYouDone>> restoreExclusion(CancelToken token, QString text, bool offLimits,
                                                               QString ticket) const;
    QCoro::Task<AboutYouResult<AboutYouDone>> forgetRecent(CancelToken token, QString text, QString ticket,
                                                           bool exact) const;
    QCoro::Task<AboutYouResult<AboutYouDone>> confirmRecent(CancelToken token, QString text, QString ticket) const;
    QCoro::Task<AboutYouResult<AboutYouDone>> removeCorrection(CancelToken token, QString correctionID,
                                                               QString ticket) const;

    // The "detail" of a JSON object body when it is a non-empty string.
    static std::optional<QString> errorDetail(const QByteArray& body);
    // The body of a success reply, or the error it maps to.
    static AboutYouResult<QByteArray> judge(const BackendReply& reply);

private:
    QCoro::Task<AboutYouResult<QByteArray>> send(CancelToken token, QString path, QueryItems query, QByteArray method,
                                                 std::optional<QString> ticket, std::optional<QJsonObject> body,
                                                 bool ownerConfirmed = false) const;

    BackendConnection m_connection;
    QPointer<QNetworkAccessManager> m_session;
};
