#pragma once

#include "app/BackendEndpoint.h"
#include "app/BackendState.h"

#include <QPointer>

class PythonBackend;

// The supervisor seen as a request endpoint. One per supervisor, owned by it.
class PythonBackendEndpoint : public BackendEndpoint
{
    Q_OBJECT
public:
    // The endpoint of `backend`, created on first use; null for a null backend.
    static PythonBackendEndpoint* of(PythonBackend* backend);

    PythonBackend* backend() const;

    BackendState state() const override;
    std::optional<QUrl> baseURL() const override;
    QString authToken() const override;
    void start() override;

private:
    explicit PythonBackendEndpoint(PythonBackend* backend);

    QPointer<PythonBackend> m_backend;
};
