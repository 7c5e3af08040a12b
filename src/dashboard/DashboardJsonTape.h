#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1String>

#include <optional>
#include <vector>

// A JSON object read from its bytes into one flat list of values, with no allocation per value:
// a long list of numbers costs one pass over its digits. It reads only what it reads exactly as
// QJsonDocument does, and declines the rest (strings with escapes or beyond printable ASCII,
// duplicate keys, numbers it cannot convert to the same double, deep nesting), so that a caller
// falls back to Qt's parser and gets Qt's answer.
class DashboardJsonTape
{
public:
    enum class Kind : quint8 { Null, False, True, Number, String, Array, Object };

private:
    // 16 bytes: a long list of figures fills few fresh pages.
    struct Node
    {
        Kind kind = Kind::Null;
        bool integral = false; // a whole number, which Qt keeps as an integer
        quint32 end = 0;       // the index just past this value and everything in it
        // What the kind holds.
        union {
            double number = 0;
            quint32 count; // elements, or members
            struct
            {
                quint32 begin;
                quint32 length;
            } text;
        };
    };

public:
    class Value
    {
    public:
        Value() = default;
        Value(const DashboardJsonTape* tape, quint32 index)
            : m_tape(tape)
            , m_index(index)
        {
        }

        bool isUndefined() const { return !m_tape; }
        bool isNull() const { return m_tape && node().kind == Kind::Null; }
        bool isDouble() const { return m_tape && node().kind == Kind::Number; }
        // A number Qt keeps as an integer (a whole number within 64 bits).
        bool isInteger() const { return isDouble() && node().integral; }
        bool isString() const { return m_tape && node().kind == Kind::String; }
        bool isArray() const { return m_tape && node().kind == Kind::Array; }
        bool isObject() const { return m_tape && node().kind == Kind::Object; }
        double toDouble() const { return isDouble() ? node().number : 0; }
        // Elements of an array, or members of an object.
        quint32 count() const { return isArray() || isObject() ? node().count : 0; }
        // The member under `key`; undefined when there is none or this is no object.
        Value value(QLatin1String key) const;
        // Qt's own value for this one (strings, objects and arrays made afresh).
        QJsonValue toJsonValue() const;

        // Walks the elements of an array (or keys and values of an object) in order.
        class Iterator
        {
        public:
            Iterator(const DashboardJsonTape* tape, quint32 index)
                : m_tape(tape)
                , m_index(index)
            {
            }
            Value operator*() const { return Value(m_tape, m_index); }
            Iterator& operator++()
            {
                m_index = m_tape->m_nodes[m_index].end;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

        private:
            const DashboardJsonTape* m_tape;
            quint32 m_index;
        };
        Iterator begin() const { return Iterator(m_tape, m_tape ? m_index + 1 : 0); }
        Iterator end() const { return Iterator(m_tape, m_tape ? node().end : 0); }

        // A string's text (keys included).
        QLatin1String text() const;

    private:
        friend class DashboardJsonTape;
        const Node& node() const { return m_tape->m_nodes[m_index]; }

        const DashboardJsonTape* m_tape = nullptr;
        quint32 m_index = 0;
    };

    // The object in `text`; nothing when it is not a JSON object this reader takes.
    static std::optional<DashboardJsonTape> readObject(const QByteArray& text);

    Value root() const { return Value(this, 0); }

private:
    friend class DashboardJsonTapeReader;

    QByteArray m_text;
    std::vector<Node> m_nodes;
};
