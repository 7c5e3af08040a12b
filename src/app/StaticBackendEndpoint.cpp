#include "app/StaticBackendEndpoint.h"

StaticBackendEndpoint::StaticBackendEndpoint(QObject* parent)
    : BackendEndpoint(parent)
{
}

StaticBackendEndpoint::StaticBackendEndpoint(const QUrl& baseURL, const QString& authToken, QObject* parent)
    : BackendEndpoint(parent)
    , m_state(BackendState::ready())
    , m_baseURL(baseURL)
    , m_authToken(authToken)
{
}

void StaticBackendEndpoint::start()
{
    ++m_startCount;
    if (m_startHandler)
        m_startHandler();
}

void StaticBackendEndpoint::setState(const BackendState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit connectionChanged();
}

void StaticBackendEndpoint::setBaseURL(const std::optional<QUrl>& baseURL)
{
    if (m_baseURL == baseURL)
        return;
    m_baseURL = baseURL;
    emit connectionChanged();
}

void StaticBackendEndpoint::setAuthToken(const QString& token)
{
    if (m_authToken == token)
        return;
    m_authToken = token;
    emit connectionChanged();
}

void StaticBackendEndpoint::setReady(const QUrl& baseURL, const QString& token)
{
    m_state = BackendState::ready();
    m_baseURL = baseURL;
    m_authToken = token;
    emit connectionChanged();
}

void StaticBackendEndpoint::setIdle()
{
    m_state = BackendState::idle();
    m_baseURL.reset();
    m_authToken.clear();
    emit connectionChanged();
}
