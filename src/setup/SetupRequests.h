#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "platform/OwnedTask.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <initializer_list>
#include <optional>

class BackendEndpoint;

// The wizard's requests: they never wait for the backend or start it. Each reads the backend's
// address and token when it is built; without an address nothing is sent.

// The URL of `path` on the backend's current address; nothing while it has none.
std::optional<QUrl> setupBackendURL(const BackendEndpoint* backend, const QString& path);
// The same with `id` as one more, checked path segment (job ids).
std::optional<QUrl> setupBackendURLForID(const BackendEndpoint* backend, const QString& path, const QString& id);

// Sends one request to `url` (a URL on the backend) with the current token; a JSON body goes
// with "Content-Type: application/json".
QCoro::Task<BackendReply> sendSetupRequest(CancelToken token, BackendEndpointRef backend, QUrl url,
                                           QByteArray method, std::optional<QJsonObject> body,
                                           std::chrono::milliseconds timeout);

// This user's local engine address as the backend names it in its preferences (the usual one
// when it names none or does not answer in time).
QCoro::Task<QString> setupLocalEngineURL(CancelToken token, BackendEndpointRef backend);

// The description of a request that got no HTTP reply.
QString setupTransportError(const BackendReply& reply);
// The HTTP status, 0 without an HTTP reply.
int setupReplyStatus(const BackendReply& reply);
// The first of the named members that is a string (an empty string counts),
// else `fallback`.
QString setupReplyText(const QJsonObject& object, std::initializer_list<const char*> keys, const QString& fallback);
