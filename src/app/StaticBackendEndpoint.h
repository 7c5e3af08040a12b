#pragma once

#include "app/BackendEndpoint.h"
#include "app/BackendState.h"

#include <functional>

// An endpoint whose address and token are set from outside: a backend that this process does
// not supervise, such as one a test started. start() only counts and calls the start handler.
class StaticBackendEndpoint : public BackendEndpoint
{
    Q_OBJECT
public:
    explicit StaticBackendEndpoint(QObject* parent = nullptr);
    StaticBackendEndpoint(const QUrl& baseURL, const QString& authToken, QObject* parent = nullptr);

    BackendState state() const override { return m_state; }
    std::optional<QUrl> baseURL() const override { return m_baseURL; }
    QString authToken() const override { return m_authToken; }
    void start() override;

    void setState(const BackendState& state);
    void setBaseURL(const std::optional<QUrl>& baseURL);
    void setAuthToken(const QString& token);
    // Sets all three at once: ready at `baseURL` with `token`, or idle without them.
    void setReady(const QUrl& baseURL, const QString& token);
    void setIdle();

    void setStartHandler(std::function<void()> handler) { m_startHandler = std::move(handler); }
    int startCount() const { return m_startCount; }

private:
    BackendState m_state = BackendState::idle();
    std::optional<QUrl> m_baseURL;
    QString m_authToken;
    std::function<void()> m_startHandler;
    int m_startCount = 0;
};
