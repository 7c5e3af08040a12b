#pragma once

#include <QString>

#include <utility>

// Where the backend stands: failed (with the user's message), idle, starting or ready.
class BackendState
{
public:
    enum class Kind { Failed, Idle, Starting, Ready };

    static BackendState failed(const QString& message) { return BackendState(Kind::Failed, message); }
    static BackendState idle() { return BackendState(Kind::Idle); }
    static BackendState starting() { return BackendState(Kind::Starting); }
    static BackendState ready() { return BackendState(Kind::Ready); }

    Kind kind() const { return m_kind; }
    bool isFailed() const { return m_kind == Kind::Failed; }
    bool isIdle() const { return m_kind == Kind::Idle; }
    bool isStarting() const { return m_kind == Kind::Starting; }
    bool isReady() const { return m_kind == Kind::Ready; }
    // The user's message of a failed state; empty otherwise.
    QString failureMessage() const { return m_message; }

    bool operator==(const BackendState&) const = default;

private:
    explicit BackendState(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    QString m_message;
};
