#pragma once

#include <QString>

// The load state of the folder list: idle, loading, loaded or failed with a message.
class CorporaLoadState
{
public:
    enum class Kind { idle, loading, loaded, failed };

    static CorporaLoadState idle() { return CorporaLoadState(Kind::idle, {}); }
    static CorporaLoadState loading() { return CorporaLoadState(Kind::loading, {}); }
    static CorporaLoadState loaded() { return CorporaLoadState(Kind::loaded, {}); }
    static CorporaLoadState failed(const QString& message) { return CorporaLoadState(Kind::failed, message); }

    CorporaLoadState() = default;

    Kind kind() const { return m_kind; }
    // The failure's message; empty for the other states.
    const QString& message() const { return m_message; }

    bool operator==(const CorporaLoadState&) const = default;

private:
    CorporaLoadState(Kind kind, const QString& message) : m_kind(kind), m_message(message) {}

    Kind m_kind = Kind::idle;
    QString m_message;
};
