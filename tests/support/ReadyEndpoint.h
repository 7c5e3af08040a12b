#pragma once

#include "app/BackendEndpoint.h"

#include <QString>
#include <QUrl>

#include <memory>

class StandinBackend;

// An endpoint ready at `baseURL` with `token`, for tests that only hand an endpoint on: they
// never reach the fixed endpoint's setters, so they need not see its class.
std::unique_ptr<BackendEndpoint> readyEndpoint(const QUrl& baseURL, const QString& token);
// Ready at the stand-in's address with its token.
std::unique_ptr<BackendEndpoint> readyEndpoint(const StandinBackend& backend);
