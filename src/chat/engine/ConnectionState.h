#pragma once

// The chat stream's connection as the connection strip shows it. Attempt 0 of reconnecting
// means connecting; 1 to 5 the wait before that retry.
class ConnectionState
{
public:
    enum class Kind { reconnecting, connected, disconnected };

    static ConnectionState reconnecting(int attempt) { return ConnectionState(Kind::reconnecting, attempt); }
    static ConnectionState connected() { return ConnectionState(Kind::connected, 0); }
    static ConnectionState disconnected() { return ConnectionState(Kind::disconnected, 0); }

    Kind kind() const { return m_kind; }
    // The 1-based attempt of a reconnecting state; 0 otherwise.
    int attempt() const { return m_attempt; }

    bool operator==(const ConnectionState&) const = default;

private:
    ConnectionState(Kind kind, int attempt) : m_kind(kind), m_attempt(attempt) {}

    Kind m_kind;
    int m_attempt;
};
