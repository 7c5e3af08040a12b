#include "support/ReadyEndpoint.h"

#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"

std::unique_ptr<BackendEndpoint> readyEndpoint(const QUrl& baseURL, const QString& token)
{
    return std::make_unique<StaticBackendEndpoint>(baseURL, token);
}

std::unique_ptr<BackendEndpoint> readyEndpoint(const StandinBackend& backend)
{
    return readyEndpoint(backend.baseUrl(), backend.token());
}
