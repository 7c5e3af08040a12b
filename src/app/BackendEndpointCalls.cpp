#include "app/BackendEndpointCalls.h"

#include "app/BackendEndpoint.h"
#include "app/PythonBackendEndpoint.h"

BackendState endpointState(const BackendEndpoint* endpoint)
{
    return endpoint ? endpoint->state() : BackendState::idle();
}

std::optional<QUrl> baseURLOf(const BackendEndpoint* endpoint)
{
    if (!endpoint)
        return std::nullopt;
    return endpoint->baseURL();
}

QString endpointAuthToken(const BackendEndpoint* endpoint)
{
    return endpoint ? endpoint->authToken() : QString();
}

void startEndpoint(BackendEndpoint* endpoint)
{
    if (endpoint)
        endpoint->start();
}

QString endpointAddressKey(const BackendEndpoint* endpoint)
{
    const std::optional<QUrl> base = baseURLOf(endpoint);
    const QString address = base ? base->toString() : QStringLiteral("nil");
    return address + u'|' + endpointAuthToken(endpoint);
}

QMetaObject::Connection observeEndpointConnection(BackendEndpoint* endpoint, const QObject* context,
                                                  std::function<void()> onChange)
{
    if (!endpoint)
        return {};
    return QObject::connect(endpoint, &BackendEndpoint::connectionChanged, context, std::move(onChange));
}

BackendEndpoint* endpointOf(PythonBackend* backend)
{
    return PythonBackendEndpoint::of(backend);
}
