#pragma once

#include "app/BackendInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

// The one supervisor of the local backend child process.
class PythonBackend : public QObject
{
    Q_OBJECT
public:
    class State
    {
    public:
        enum class Kind { Failed, Idle, Starting, Ready };

        static State failed(const QString& message) { return State(Kind::Failed, message); }
        static State idle() { return State(Kind::Idle); }
        static State starting() { return State(Kind::Starting); }
        static State ready() { return State(Kind::Ready); }

        Kind kind() const { return m_kind; }
        bool isFailed() const { return m_kind == Kind::Failed; }
        bool isIdle() const { return m_kind == Kind::Idle; }
        bool isStarting() const { return m_kind == Kind::Starting; }
        bool isReady() const { return m_kind == Kind::Ready; }
        // The user's message of a failed state; empty otherwise.
        QString failureMessage() const { return m_message; }

        bool operator==(const State&) const = default;

    private:
        explicit State(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) {}
        Kind m_kind;
        QString m_message;
    };

    explicit PythonBackend(quint16 port = 0, QObject* parent = nullptr);
    ~PythonBackend() override;

    // The newest supervisor, if one still exists.
    static PythonBackend* current();

    State state() const { return m_state; }
    std::optional<QUrl> baseURL() const { return m_baseURL; }
    QString authToken() const { return m_authToken; }
    std::optional<BackendInfo> backendInfo() const { return m_backendInfo; }
    QString lastStderr() const { return m_lastStderr; }
    QString setupPhase() const { return m_setupPhase; }
    quint16 port() const { return m_port; }

    void start();
    void stop();

signals:
    void stateChanged();
    void baseURLChanged();
    void authTokenChanged();
    void backendInfoChanged();
    void lastStderrChanged();
    void setupPhaseChanged();

private:
    State m_state = State::idle();
    std::optional<QUrl> m_baseURL;
    QString m_authToken;
    std::optional<BackendInfo> m_backendInfo;
    QString m_lastStderr;
    QString m_setupPhase;
    const quint16 m_port;
};
