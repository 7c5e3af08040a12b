#include "dashboard/DashboardJsonTape.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// Well inside Qt's own nesting limit.
constexpr int kDashboardJsonTapeDepthLimit = 256;
// Objects up to this size are checked for repeated keys pair by pair.
constexpr quint32 kDashboardJsonTapePairwiseKeys = 16;

bool dashboardJsonTapeIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool dashboardJsonTapeIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// One pass over the text, declining at the first thing it would not read as Qt does.
class DashboardJsonTapeReader
{
public:
    explicit DashboardJsonTapeReader(DashboardJsonTape& tape)
        : m_tape(tape)
        , m_at(tape.m_text.constData())
        , m_begin(tape.m_text.constData())
        , m_end(tape.m_text.constData() + tape.m_text.size())
    {
    }

    bool readDocument()
    {
        skipSpace();
        if (m_at == m_end || *m_at != '{' || !readValue(0))
            return false;
        skipSpace();
        return m_at == m_end;
    }

private:
    using Node = DashboardJsonTape::Node;
    using Kind = DashboardJsonTape::Kind;

    void skipSpace()
    {
        while (m_at != m_end && dashboardJsonTapeIsSpace(*m_at))
            ++m_at;
    }

    quint32 push(Kind kind)
    {
        Node node;
        node.kind = kind;
        m_tape.m_nodes.push_back(node);
        return quint32(m_tape.m_nodes.size() - 1);
    }

    void close(quint32 index) { m_tape.m_nodes[index].end = quint32(m_tape.m_nodes.size()); }

    bool readLiteral(const char* word, Kind kind)
    {
        const size_t length = std::strlen(word);
        if (size_t(m_end - m_at) < length || std::memcmp(m_at, word, length) != 0)
            return false;
        m_at += length;
        close(push(kind));
        return true;
    }

    bool readValue(int depth)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{': return depth < kDashboardJsonTapeDepthLimit && readObject(depth + 1);
        case '[': return depth < kDashboardJsonTapeDepthLimit && readArray(depth + 1);
        case '"': return readString();
        case 't': return readLiteral("true", Kind::True);
        case 'f': return readLiteral("false", Kind::False);
        case 'n': return readLiteral("null", Kind::Null);
        default: return readNumber();
        }
    }

    // Printable ASCII without escapes: the bytes are the text, as Qt would read them.
    bool readString()
    {
        ++m_at;
        const char* start = m_at;
        while (m_at != m_end && *m_at != '"') {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte < 0x20 || byte >= 0x80 || byte == '\\')
                return false;
            ++m_at;
        }
        if (m_at == m_end)
            return false;
        const quint32 index = push(Kind::String);
        Node& node = m_tape.m_nodes[index];
        node.text.begin = quint32(start - m_begin);
        node.text.length = quint32(m_at - start);
        close(index);
        ++m_at;
        return true;
    }

    // RFC 8259 numbers only. Qt keeps an integer that fits 64 bits as that integer (so "-0" is
    // 0) and converts any other number correctly rounded, refusing overflow and underflow.
    bool readNumber()
    {
        const char* start = m_at;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        if (m_at == m_end || !dashboardJsonTapeIsDigit(*m_at))
            return false;
        if (*m_at == '0')
            ++m_at;
        else
            while (m_at != m_end && dashboardJsonTapeIsDigit(*m_at))
                ++m_at;
        bool integral = true;
        if (m_at != m_end && *m_at == '.') {
            integral = false;
            ++m_at;
            if (m_at == m_end || !dashboardJsonTapeIsDigit(*m_at))
                return false;
            while (m_at != m_end && dashboardJsonTapeIsDigit(*m_at))
                ++m_at;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            integral = false;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (m_at == m_end || !dashboardJsonTapeIsDigit(*m_at))
                return false;
            while (m_at != m_end && dashboardJsonTapeIsDigit(*m_at))
                ++m_at;
        }
        // Qt refuses a document that ends inside a number.
        if (m_at == m_end)
            return false;
        double number = 0;
        bool keptAsInteger = false;
        if (integral) {
            long long integer = 0;
            const auto [end, error] = std::from_chars(start, m_at, integer);
            if (error == std::errc() && end == m_at) {
                // Beyond 2^53 the double is not the integer Qt keeps: let Qt read it.
                if (integer > (1LL << 53) || integer < -(1LL << 53))
                    return false;
                number = double(integer);
                keptAsInteger = true;
            } else if (!readDouble(start, number)) {
                return false;
            }
        } else if (!readDouble(start, number)) {
            return false;
        }
        // Qt keeps any whole number that fits 64 bits as an integer, so "-0.0" reads as 0.
        if (!keptAsInteger && number == std::trunc(number) && number >= -0x1p63 && number < 0x1p63) {
            number = double(qint64(number));
            keptAsInteger = true;
        }
        const quint32 index = push(Kind::Number);
        m_tape.m_nodes[index].number = number;
        m_tape.m_nodes[index].integral = keptAsInteger;
        close(index);
        return true;
    }

    bool readDouble(const char* start, double& number) const
    {
        if (readShortDecimal(start, number))
            return true;
        const auto [end, error] = std::from_chars(start, m_at, number);
        // Out of range, subnormal or zero from non-zero digits: Qt's verdict, not ours.
        return error == std::errc() && end == m_at && std::isfinite(number)
            && (number == 0 ? !hasNonZeroMantissa(start) : std::isnormal(number));
    }

    // Up to 15 digits and a power of ten up to 22: both are exact doubles, so one multiplication
    // or division gives the correctly rounded value, as a full conversion would.
    bool readShortDecimal(const char* start, double& number) const
    {
        static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const char* at = start;
        const bool negative = *at == '-';
        if (negative)
            ++at;
        qint64 mantissa = 0;
        int digits = 0;
        int exponent = 0;
        for (; at != m_at && *at != 'e' && *at != 'E'; ++at) {
            if (*at == '.') {
                exponent = -int(m_at - at - 1);
                continue;
            }
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + (*at - '0');
        }
        if (at != m_at)
            return false;
        // Digits after the point, counted above up to the end: exponents come only from there.
        if (exponent < -22)
            return false;
        const double value = exponent < 0 ? double(mantissa) / powers[-exponent] : double(mantissa);
        number = negative ? -value : value;
        return true;
    }

    bool hasNonZeroMantissa(const char* start) const
    {
        for (const char* at = start; at != m_at && *at != 'e' && *at != 'E'; ++at) {
            if (*at >= '1' && *at <= '9')
                return true;
        }
        return false;
    }

    bool readArray(int depth)
    {
        const quint32 index = push(Kind::Array);
        ++m_at;
        skipSpace();
        quint32 count = 0;
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
        } else {
            for (bool closed = false; !closed;) {
                if (!readValue(depth))
                    return false;
                ++count;
                if (!readMemberEnd(']', closed))
                    return false;
            }
        }
        m_tape.m_nodes[index].count = count;
        close(index);
        return true;
    }

    // After an array's or an object's member: its closing bracket (read, `closed` set) or a
    // comma (read with the space after it); anything else is malformed.
    bool readMemberEnd(char closing, bool& closed)
    {
        skipSpace();
        if (m_at == m_end)
            return false;
        if (*m_at == closing) {
            ++m_at;
            closed = true;
            return true;
        }
        if (*m_at != ',')
            return false;
        ++m_at;
        skipSpace();
        return true;
    }

    bool readObject(int depth)
    {
        const quint32 index = push(Kind::Object);
        ++m_at;
        skipSpace();
        quint32 count = 0;
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
        } else {
            for (bool closed = false; !closed;) {
                if (m_at == m_end || *m_at != '"' || !readString())
                    return false;
                skipSpace();
                if (m_at == m_end || *m_at != ':')
                    return false;
                ++m_at;
                skipSpace();
                if (!readValue(depth))
                    return false;
                ++count;
                if (!readMemberEnd('}', closed))
                    return false;
            }
        }
        m_tape.m_nodes[index].count = count;
        close(index);
        return hasUniqueKeys(index);
    }

    // Qt keeps the last of repeated keys; this reader leaves such objects to Qt.
    bool hasUniqueKeys(quint32 object) const
    {
        const DashboardJsonTape::Value value(&m_tape, object);
        std::vector<QLatin1String> keys;
        keys.reserve(value.count());
        bool isKey = true;
        for (const DashboardJsonTape::Value member : value) {
            if (isKey)
                keys.push_back(member.text());
            isKey = !isKey;
        }
        if (keys.size() <= kDashboardJsonTapePairwiseKeys) {
            for (size_t i = 0; i < keys.size(); ++i) {
                for (size_t j = i + 1; j < keys.size(); ++j) {
                    if (keys[i] == keys[j])
                        return false;
                }
            }
            return true;
        }
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
    }

    DashboardJsonTape& m_tape;
    const char* m_at;
    const char* m_begin;
    const char* m_end;
};

std::optional<DashboardJsonTape> DashboardJsonTape::readObject(const QByteArray& text)
{
    // Offsets are 32 bits; a tile payload is far smaller.
    if (text.size() >= std::numeric_limits<qint32>::max())
        return std::nullopt;
    DashboardJsonTape tape;
    tape.m_text = text;
    // About one value per five bytes in a list of figures.
    tape.m_nodes.reserve(size_t(text.size() / 4 + 8));
    DashboardJsonTapeReader reader(tape);
    if (!reader.readDocument())
        return std::nullopt;
    return tape;
}

QLatin1String DashboardJsonTape::Value::text() const
{
    if (!m_tape || node().kind != Kind::String)
        return QLatin1String();
    return QLatin1String(m_tape->m_text.constData() + node().text.begin, qsizetype(node().text.length));
}

DashboardJsonTape::Value DashboardJsonTape::Value::value(QLatin1String key) const
{
    if (!isObject())
        return Value();
    bool isKey = true;
    bool found = false;
    for (const Value member : *this) {
        if (isKey)
            found = member.text() == key;
        else if (found)
            return member;
        isKey = !isKey;
    }
    return Value();
}

QJsonValue DashboardJsonTape::Value::toJsonValue() const
{
    if (!m_tape)
        return QJsonValue(QJsonValue::Undefined);
    switch (node().kind) {
    case Kind::Null: return QJsonValue(QJsonValue::Null);
    case Kind::False: return QJsonValue(false);
    case Kind::True: return QJsonValue(true);
    case Kind::Number: return node().integral ? QJsonValue(qint64(node().number)) : QJsonValue(node().number);
    case Kind::String: return QJsonValue(QString(text()));
    case Kind::Array: {
        QJsonArray array;
        for (const Value element : *this)
            array.append(element.toJsonValue());
        return array;
    }
    case Kind::Object: {
        QJsonObject object;
        QString key;
        bool isKey = true;
        for (const Value member : *this) {
            if (isKey)
                key = QString(member.text());
            else
                object.insert(key, member.toJsonValue());
            isKey = !isKey;
        }
        return object;
    }
    }
    return QJsonValue(QJsonValue::Null);
}
