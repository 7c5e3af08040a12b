#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class BackendEndpoint;
class StandinBackend;

// Deletes an endpoint where its class is seen, so holders need not see it.
struct EndpointDeleter
{
    void operator()(BackendEndpoint* endpoint) const;
};
using OwnedEndpoint = std::unique_ptr<BackendEndpoint, EndpointDeleter>;

// An endpoint ready at `baseURL` with `token`, for tests that only hand an endpoint on: they
// never reach the fixed endpoint's setters, so they need not see its class.
OwnedEndpoint readyEndpoint(const QUrl& baseURL, const QString& token);
// Ready at the stand-in's address with its token.
OwnedEndpoint readyEndpoint(const StandinBackend& backend);
