#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class BackendEndpoint;
class PythonBackend;

// Building backend URLs. Every id that goes into a path passes isSafePathID and travels as
// exactly one encoded path segment; query values are fully percent-encoded ("+" as %2B).

using QueryItems = QList<QPair<QString, QString>>;

// What a rejected path id is replaced by.
inline constexpr char kInvalidPathID[] = "_invalid_id_";

// 1 to 256 bytes of ASCII letters, digits, "-", "_" and "."; no "/", no "..", not dots only.
bool isSafePathID(const QString& id);

// The id itself when it passes isSafePathID, else "_invalid_id_".
QString pathIDOrInvalid(const QString& id);

// Appends a slash-separated relative path segment by segment (slashes at the ends trimmed,
// empty pieces skipped); each piece is percent-encoded as one path segment.
QUrl appendingPathSegments(const QUrl& url, const QString& path);

// Appends exactly one segment; "/" and every other reserved character inside it are encoded.
QUrl appendingPathSegment(const QUrl& url, const QString& segment);

// Appends the components (inner "/" separate segments) and sets the query; nothing when no
// component remains after trimming.
std::optional<QUrl> appendingPathAndQuery(const QUrl& url, const QStringList& components, const QueryItems& queryItems);

// Replaces the query with the items, names and values fully percent-encoded.
QUrl withQueryItems(const QUrl& url, const QueryItems& queryItems);

// One item per entry, in key order.
QueryItems makeQueryItems(const QMap<QString, QString>& query);

// Host "localhost" (any case) becomes "127.0.0.1"; everything else stays.
QUrl loopbackNormalizedURL(const QUrl& url);

// The URL of a relative path on the backend's current base URL; nothing without a base URL.
std::optional<QUrl> backendURL(const QString& path, const std::optional<QUrl>& baseURL);
std::optional<QUrl> backendURL(const QString& path, const BackendEndpoint* backend);
std::optional<QUrl> backendURL(const QString& path, PythonBackend* backend);

// The URL of `path` followed by `id` as one more segment (a rejected id as "_invalid_id_").
std::optional<QUrl> backendURLForID(const QString& path, const QString& id, const std::optional<QUrl>& baseURL);

// Whether the access token may go with a request to `url`: only when it has the scheme
// (http or https), host and port of the backend's base URL. "localhost" counts as 127.0.0.1.
bool isLocalBackendURL(const QUrl& url, const std::optional<QUrl>& backendBaseURL);
// The same against the current supervisor's base URL (false when there is none).
bool isLocalBackendURL(const QUrl& url);
