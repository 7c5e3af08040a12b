#pragma once

#include "app/BackendState.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// What a backend request needs of the supervisor: where the backend listens, its token, its
// state and a way to start it. PythonBackendEndpoint adapts the supervisor; a fixed endpoint
// (StaticBackendEndpoint) serves a backend started some other way.
class BackendEndpoint : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual BackendState state() const = 0;
    virtual std::optional<QUrl> baseURL() const = 0;
    virtual QString authToken() const = 0;
    virtual void start() = 0;

signals:
    // The state, base URL or token changed.
    void connectionChanged();
};
