#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstddef>

// One free-form JSON value of task and run metadata. It keeps the parsed value and tells an
// integer from a fractional number: int 1 and double 1.0 are different values.
class KanbanJSONValue
{
public:
    enum class Kind { null, boolean, integer, number, string, array, object };

    KanbanJSONValue() = default;
    explicit KanbanJSONValue(QJsonValue value) : m_value(std::move(value)), m_kind(kindOf(m_value)) {}
    // A fractional-number value even when whole (Qt stores a whole double as an integer).
    static KanbanJSONValue number(double value);

    // Any parsed JSON value reads; only an undefined value fails ("Unsupported JSON value").
    static bool isReadable(const QJsonValue& value);

    Kind kind() const { return m_kind; }
    const QJsonValue& json() const { return m_value; }

    static Kind kindOf(const QJsonValue& value);
    // Same kind and equal payloads; objects as maps, doubles numerically, int never equals double.
    // Qt keeps a whole number read from JSON as an integer, so "5.0" reads as int.
    static bool equal(const QJsonValue& a, const QJsonValue& b);
    static bool equalObjects(const QJsonObject& a, const QJsonObject& b);
    static size_t hashObject(const QJsonObject& object, size_t seed);

    friend bool operator==(const KanbanJSONValue& a, const KanbanJSONValue& b)
    {
        return a.m_kind == b.m_kind && equal(a.m_value, b.m_value);
    }

private:
    QJsonValue m_value;
    Kind m_kind = Kind::null;
};

// Metadata maps travel as JSON objects whose members all read as KanbanJSONValue.
using KanbanJSONObject = QJsonObject;

// True when every member value (recursively) is a readable JSON value.
bool isReadableKanbanObject(const QJsonObject& object);
