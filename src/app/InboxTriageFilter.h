#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The two views of the notes inbox: the active queue and the archived items.
class InboxTriageFilter
{
public:
    enum Value { onMyMind, archived };

    constexpr InboxTriageFilter(Value value) : m_value(value) {}

    static QList<InboxTriageFilter> allCases() { return {onMyMind, archived}; }
    // Accepts exactly "onMyMind" and "archived".
    static std::optional<InboxTriageFilter> fromRawValue(const QString& raw);

    constexpr Value value() const { return m_value; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // Localised; the English text is the fallback.
    QString label() const;
    QString emptyStateText() const;

    constexpr bool operator==(const InboxTriageFilter&) const = default;

private:
    Value m_value;
};

inline size_t qHash(InboxTriageFilter filter, size_t seed = 0) noexcept
{
    return ::qHash(int(filter.value()), seed);
}
