#pragma once

#include "app/BackendState.h"

#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class BackendEndpoint;
class PythonBackend;
class QObject;

// What callers do with an endpoint without seeing its class. A null endpoint reads as idle,
// without an address or a token, and ignores start.

BackendState endpointState(const BackendEndpoint* endpoint);
// The endpoint's current base URL. (Coroutine bodies call this instead of a conditional
// expression, which g++ 12 miscompiles inside coroutines.)
std::optional<QUrl> baseURLOf(const BackendEndpoint* endpoint);
QString endpointAuthToken(const BackendEndpoint* endpoint);
void startEndpoint(BackendEndpoint* endpoint);

// The endpoint's address and token in one text, to tell a new backend from a state change.
QString endpointAddressKey(const BackendEndpoint* endpoint);

// Calls `onChange` whenever the endpoint's state, base URL or token changes, until `context`
// or the endpoint goes; an invalid connection for a null endpoint.
QMetaObject::Connection observeEndpointConnection(BackendEndpoint* endpoint, const QObject* context,
                                                  std::function<void()> onChange);

// The supervisor's endpoint, created on first use; null for a null supervisor.
BackendEndpoint* endpointOf(PythonBackend* backend);
