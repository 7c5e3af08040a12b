#include "app/PythonBackendEndpoint.h"

#include "app/PythonBackend.h"

PythonBackendEndpoint* PythonBackendEndpoint::of(PythonBackend* backend)
{
    if (!backend)
        return nullptr;
    if (auto* existing = backend->findChild<PythonBackendEndpoint*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new PythonBackendEndpoint(backend);
}

PythonBackend* PythonBackendEndpoint::backend() const
{
    return m_backend;
}

PythonBackendEndpoint::PythonBackendEndpoint(PythonBackend* backend)
    : BackendEndpoint(backend)
    , m_backend(backend)
{
    connect(backend, &PythonBackend::stateChanged, this, &BackendEndpoint::connectionChanged);
    connect(backend, &PythonBackend::baseURLChanged, this, &BackendEndpoint::connectionChanged);
    connect(backend, &PythonBackend::authTokenChanged, this, &BackendEndpoint::connectionChanged);
}

PythonBackend::State PythonBackendEndpoint::state() const
{
    return m_backend ? m_backend->state() : PythonBackend::State::idle();
}

std::optional<QUrl> PythonBackendEndpoint::baseURL() const
{
    return m_backend ? m_backend->baseURL() : std::nullopt;
}

QString PythonBackendEndpoint::authToken() const
{
    return m_backend ? m_backend->authToken() : QString();
}

void PythonBackendEndpoint::start()
{
    if (m_backend)
        m_backend->start();
}
