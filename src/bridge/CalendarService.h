#pragma once

#include "app/BackendBridge.h"

#include <QCoroTask>

#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

// The token the bridge server accepts. The backend supervisor writes it from the GUI thread;
// the server reads it on its own thread, so every access goes through the lock.
class BridgeAuthState
{
public:
    QString token() const;
    void setToken(const QString& token);

    // A request is accepted only with a non-empty token equal to ours (both trimmed),
    // compared in constant time.
    bool accepts(const QString& headerToken) const;

private:
    mutable QMutex m_lock;
    QString m_token;
};

// The application's loopback bridge server that serves the backend's calendar, reminders,
// contacts and similar requests. One per process, created on first use, when it registers
// itself with the backend supervisor.
class CalendarService : public QObject, public BackendBridge
{
    Q_OBJECT
public:
    static CalendarService& shared();

    // "http://127.0.0.1:<port>" once the listener is up; none before that or after it failed.
    std::optional<QString> baseURL() const;
    BridgeAuthState& bridgeAuthState() { return m_bridgeAuthState; }

    // Asks for calendar access when the user has not decided yet; gives a status sentence.
    QCoro::Task<QString> requestCalendarAccessInteractively();

    std::optional<QString> bridgeBaseURL() const override { return baseURL(); }
    void setBridgeToken(const QString& token) override { m_bridgeAuthState.setToken(token); }

protected:
    void setBaseURL(const std::optional<QString>& url);

private:
    CalendarService();

    mutable QMutex m_baseURLLock;
    std::optional<QString> m_baseURL;
    BridgeAuthState m_bridgeAuthState;
};
