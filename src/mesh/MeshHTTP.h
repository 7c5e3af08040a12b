#pragma once

#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendURL.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class BackendEndpoint;

// The wire of every mesh request: how requests are built, how replies are read and judged.
// Records stay the JSON objects the backend sent; every key is read with a type test.
namespace MeshHTTP {

inline constexpr std::chrono::milliseconds kDefaultTimeout{30000};
inline constexpr std::chrono::milliseconds kSettingsChangeTimeout{20000};
inline constexpr std::chrono::milliseconds kPrepareTimeout{120000};
inline constexpr std::chrono::milliseconds kFetchFileTimeout{600000};
// The most requests one file of an inbound transfer gets while the backend answers 429.
inline constexpr int kMaxFetchAttempts = 12;

// `prefix` + the id (or "_invalid_id_" when it fails the path-id check) + `suffix`.
QString pathWithID(const QString& prefix, const QString& id, const QString& suffix = {});

// A request on `connection` to the relative `path` (joined segment by segment), with a compact
// JSON body when given.
BackendRequest request(const BackendConnection& connection, const QString& path, const QByteArray& method = "GET",
                       const std::optional<QJsonObject>& body = std::nullopt,
                       std::chrono::milliseconds timeout = kDefaultTimeout, const QueryItems& query = {});

// The same with the endpoint's base URL and token as they are now; nothing without a base URL.
std::optional<BackendRequest> directRequest(BackendEndpoint* backend, const QString& path,
                                            const QByteArray& method = "GET",
                                            const std::optional<QJsonObject>& body = std::nullopt,
                                            std::chrono::milliseconds timeout = kDefaultTimeout,
                                            const QueryItems& query = {});

// The list of objects under `key`; nothing when it is missing, not an array, or any element is
// not an object (never filtered).
std::optional<QList<QJsonObject>> recordList(const QJsonObject& object, const QString& key);
std::optional<QList<QJsonObject>> recordList(const QByteArray& body, const QString& key);
// The list, or an empty one.
QList<QJsonObject> recordListOrEmpty(const QJsonObject& object, const QString& key);

// The strings of `key` when it is an array of strings only.
std::optional<QStringList> stringList(const QJsonObject& object, const QString& key);
// An integer value (a whole JSON number); nothing for anything else.
std::optional<qint64> integerMember(const QJsonObject& object, const QString& key);

// Status rules.
bool isAny2xx(const BackendReply& reply);
bool isExactly200(const BackendReply& reply);
// 200 with a JSON object whose "ok" is true; a body that is not an object counts as {}.
bool is200AndOK(const BackendReply& reply);

// The reply's "error" when it is a non-empty string, else nothing.
std::optional<QString> errorText(const QJsonObject& reply);

// The failure text of a send, prepare or commit: "error", else "data"."error", else
// "Mesh send failed (HTTP n)." with n = the body's integer "status_code" when
// `preferStatusCode` (the send sheet) and otherwise the HTTP status.
QString sendFailureText(const QJsonObject& reply, int httpStatus, bool preferStatusCode);

// The wait before another request of a file answered with 429: min(3, 0.35 × (attempt + 1)) s.
std::chrono::milliseconds fetchRetryDelay(int attempt);

// POST mesh/connect's outcome.
enum class ConnectOutcome { Connected, NeedsApproval, Failed };
struct ConnectResult
{
    ConnectOutcome outcome = ConnectOutcome::Failed;
    // The reply's failure text for Failed, when it carried one.
    std::optional<QString> failureText;
};
// The direct form (send sheet): connected only for 200 with "ok" true; 202 needs approval; else
// the reply's "error".
ConnectResult judgeDirectConnect(const BackendReply& reply);
// The settings pane's form: connected only for 200 whose body neither says "ok": false nor
// "status": "pending"; 202, or any reply whose "status" is "pending", needs approval; else the
// reply's "error", else its "reason".
ConnectResult judgeSettingsConnect(const BackendReply& reply);

// The body of POST mesh/connect: exactly the trimmed address and the port.
QJsonObject connectBody(const QString& address, int port);

} // namespace MeshHTTP
