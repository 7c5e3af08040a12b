#include "support/ReadyEndpoint.h"

#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"

void EndpointDeleter::operator()(BackendEndpoint* endpoint) const
{
    delete endpoint;
}

OwnedEndpoint readyEndpoint(const QUrl& baseURL, const QString& token)
{
    return OwnedEndpoint(new StaticBackendEndpoint(baseURL, token));
}

OwnedEndpoint readyEndpoint(const StandinBackend& backend)
{
    return readyEndpoint(backend.baseUrl(), backend.token());
}
