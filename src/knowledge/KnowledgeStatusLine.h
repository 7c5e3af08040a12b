#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The one-line status under the library and its pin: a message that answers the user's action
// stays readable for its pin time, and automatic messages never replace it meanwhile.
class KnowledgeStatusLine
{
public:
    static constexpr double kDefaultPinSeconds = 12.0;

    const QString& text() const { return m_text; }
    const std::optional<QDateTime>& pinUntil() const { return m_pinUntil; }

    // Always shows `message`; pins it for `pinSeconds` (12 when none) unless it is blank.
    void set(const QString& message, std::optional<double> pinSeconds, const QDateTime& now);
    // Shows a non-blank `message` unless a pin still runs; an expired pin is cleared either way.
    void show(const QString& message, const QDateTime& now);
    // Empties the line unless a pin still runs.
    void clearExpiredPin(const QDateTime& now);
    // Writes the line without looking at the pin (the few operations that do so).
    void assign(const QString& message) { m_text = message; }

private:
    QString m_text;
    std::optional<QDateTime> m_pinUntil;
};
