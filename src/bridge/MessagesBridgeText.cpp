#include "bridge/MessagesBridge.h"

#include "platform/Log.h"

#include <QHash>
#include <QStringDecoder>

#include <variant>
#include <vector>

KAVO_LOGGING_CATEGORY(lcMessagesBridgeText, "MessagesBridge")

namespace {

// A value of a binary property list, read as plain data: nothing the data names is ever
// instantiated, and every offset, length and reference is checked against the bytes.
struct PlistUid
{
    quint64 value = 0;
};
struct PlistValue;
using PlistArray = std::vector<quint64>;                       // object references
using PlistDict = std::vector<std::pair<quint64, quint64>>;     // key and value references
struct PlistValue
{
    std::variant<std::monostate, bool, qint64, QString, QByteArray, PlistUid, PlistArray, PlistDict> value;
};

class BinaryPlistReader
{
public:
    explicit BinaryPlistReader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool open()
    {
        if (m_bytes.size() < 8 + 32 || !m_bytes.startsWith("bplist00"))
            return false;
        const qsizetype trailer = m_bytes.size() - 32;
        m_offsetSize = quint8(m_bytes[trailer + 6]);
        m_refSize = quint8(m_bytes[trailer + 7]);
        m_objectCount = readBigEndian(trailer + 8, 8).value_or(0);
        m_topObject = readBigEndian(trailer + 16, 8).value_or(0);
        m_offsetTable = readBigEndian(trailer + 24, 8).value_or(0);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return false;
        if (m_objectCount == 0 || m_objectCount > quint64(m_bytes.size()) || m_topObject >= m_objectCount)
            return false;
        return m_offsetTable < quint64(trailer) && m_objectCount * m_offsetSize <= quint64(trailer) - m_offsetTable;
    }

    quint64 top() const { return m_topObject; }

    std::optional<PlistValue> object(quint64 index) const
    {
        if (index >= m_objectCount)
            return std::nullopt;
        const std::optional<quint64> offset = readBigEndian(qsizetype(m_offsetTable + index * m_offsetSize), m_offsetSize);
        if (!offset || *offset < 8 || *offset >= m_offsetTable)
            return std::nullopt;
        qsizetype at = qsizetype(*offset);
        const quint8 marker = quint8(m_bytes[at]);
        const quint8 kind = marker >> 4;
        const quint8 low = marker & 0x0F;
        ++at;
        switch (kind) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return PlistValue{marker == 0x09};
            return PlistValue{std::monostate{}};
        case 0x1: {
            if (low > 3)
                return std::nullopt;
            const std::optional<quint64> number = readBigEndian(at, qsizetype(1) << low);
            if (!number)
                return std::nullopt;
            return PlistValue{qint64(*number)};
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            const std::optional<quint64> count = length(low, at);
            if (!count || *count > quint64(m_bytes.size()))
                return std::nullopt;
            const quint64 bytes = kind == 0x6 ? *count * 2 : *count;
            if (bytes > quint64(m_offsetTable) || quint64(at) + bytes > m_offsetTable)
                return std::nullopt;
            const QByteArray raw = m_bytes.mid(at, qsizetype(bytes));
            if (kind == 0x4)
                return PlistValue{raw};
            if (kind == 0x5)
                return PlistValue{QString::fromLatin1(raw)};
            QString text;
            text.reserve(qsizetype(*count));
            for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
                text.append(QChar(char16_t((quint8(raw[i]) << 8) | quint8(raw[i + 1]))));
            return PlistValue{text};
        }
        case 0x8: {
            const std::optional<quint64> uid = readBigEndian(at, low + 1);
            if (!uid)
                return std::nullopt;
            return PlistValue{PlistUid{*uid}};
        }
        case 0xA:
        case 0xD: {
            const std::optional<quint64> count = length(low, at);
            if (count && *count > quint64(m_bytes.size()))
                return std::nullopt;
            const quint64 refs = count ? (kind == 0xD ? *count * 2 : *count) : 0;
            if (!count || refs > m_objectCount * 2 || quint64(at) + refs * m_refSize > m_offsetTable)
                return std::nullopt;
            std::vector<quint64> references;
            references.reserve(size_t(refs));
            for (quint64 i = 0; i < refs; ++i) {
                const std::optional<quint64> reference = readBigEndian(qsizetype(at + i * m_refSize), m_refSize);
                if (!reference || *reference >= m_objectCount)
                    return std::nullopt;
                references.push_back(*reference);
            }
            if (kind == 0xA)
                return PlistValue{PlistArray(references)};
            PlistDict dict;
            for (quint64 i = 0; i < *count; ++i)
                dict.emplace_back(references[size_t(i)], references[size_t(i + *count)]);
            return PlistValue{dict};
        }
        default:
            return PlistValue{std::monostate{}};
        }
    }

    std::optional<QString> string(quint64 index) const
    {
        const std::optional<PlistValue> value = object(index);
        if (value && std::holds_alternative<QString>(value->value))
            return std::get<QString>(value->value);
        return std::nullopt;
    }

    // The value reference stored under `key` in the dictionary `index`.
    std::optional<quint64> member(quint64 index, const QString& key) const
    {
        const std::optional<PlistValue> value = object(index);
        if (!value || !std::holds_alternative<PlistDict>(value->value))
            return std::nullopt;
        for (const auto& [keyRef, valueRef] : std::get<PlistDict>(value->value)) {
            if (string(keyRef) == key)
                return valueRef;
        }
        return std::nullopt;
    }

    std::optional<PlistValue> memberValue(quint64 index, const QString& key) const
    {
        const std::optional<quint64> reference = member(index, key);
        return reference ? object(*reference) : std::nullopt;
    }

private:
    std::optional<quint64> readBigEndian(qsizetype at, qsizetype size) const
    {
        if (at < 0 || size < 1 || size > 8 || at > m_bytes.size() - size)
            return std::nullopt;
        quint64 value = 0;
        for (qsizetype i = 0; i < size; ++i)
            value = (value << 8) | quint8(m_bytes[at + i]);
        return value;
    }

    // A length in the low nibble, or, at 0xF, an integer object that follows.
    std::optional<quint64> length(quint8 low, qsizetype& at) const
    {
        if (low != 0x0F)
            return low;
        if (at >= m_bytes.size())
            return std::nullopt;
        const quint8 marker = quint8(m_bytes[at]);
        if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3)
            return std::nullopt;
        const qsizetype size = qsizetype(1) << (marker & 0x0F);
        const std::optional<quint64> value = readBigEndian(at + 1, size);
        at += 1 + size;
        return value;
    }

    const QByteArray& m_bytes;
    quint8 m_offsetSize = 0;
    quint8 m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_offsetTable = 0;
};

// The archive's object that a UID value refers to.
std::optional<quint64> keyedArchiveObject(const BinaryPlistReader& plist, quint64 objects, const std::optional<PlistValue>& uid)
{
    if (!uid || !std::holds_alternative<PlistUid>(uid->value))
        return std::nullopt;
    const std::optional<PlistValue> list = plist.object(objects);
    if (!list || !std::holds_alternative<PlistArray>(list->value))
        return std::nullopt;
    const PlistArray& references = std::get<PlistArray>(list->value);
    const quint64 index = std::get<PlistUid>(uid->value).value;
    if (index >= references.size())
        return std::nullopt;
    return references[size_t(index)];
}

// A string object, or an NSString archived as a dictionary with "NS.string".
std::optional<QString> keyedArchiveString(const BinaryPlistReader& plist, quint64 objects, quint64 index)
{
    if (std::optional<QString> text = plist.string(index))
        return text;
    const std::optional<PlistValue> inner = plist.memberValue(index, QStringLiteral("NS.string"));
    if (inner && std::holds_alternative<QString>(inner->value))
        return std::get<QString>(inner->value);
    if (const std::optional<quint64> target = keyedArchiveObject(plist, objects, inner))
        return plist.string(*target);
    return std::nullopt;
}

bool isPrintableRunByte(quint8 byte)
{
    return (byte >= 0x20 && byte <= 0x7E) || byte == 0x09 || byte == 0x0A;
}

} // namespace

namespace MessagesBridge {

std::optional<QString> messageText(const std::optional<QString>& text, const std::optional<QByteArray>& body)
{
    if (text && !text->isEmpty())
        return text;
    if (!body || body->isEmpty())
        return std::nullopt;
    if (std::optional<QString> archived = textFromKeyedArchive(*body); archived && !archived->isEmpty())
        return archived;
    if (std::optional<QString> streamed = textFromTypedStream(*body); streamed && !streamed->isEmpty())
        return streamed;
    return longestPrintableRun(*body);
}

std::optional<QString> textFromKeyedArchive(const QByteArray& body)
{
    BinaryPlistReader plist(body);
    if (!plist.open()) {
        qCDebug(lcMessagesBridgeText, "attributedBody keyed unarchive failed: %s", "not a keyed archive");
        return std::nullopt;
    }
    const std::optional<quint64> objects = plist.member(plist.top(), QStringLiteral("$objects"));
    const std::optional<quint64> top = plist.member(plist.top(), QStringLiteral("$top"));
    if (!objects || !top)
        return std::nullopt;
    const std::optional<quint64> root = keyedArchiveObject(plist, *objects, plist.memberValue(*top, QStringLiteral("root")));
    if (!root)
        return std::nullopt;

    // An attributed string: its "NSString" member.
    const std::optional<quint64> classObject = keyedArchiveObject(plist, *objects, plist.memberValue(*root, QStringLiteral("$class")));
    const std::optional<QString> className = classObject ? [&]() -> std::optional<QString> {
        const std::optional<PlistValue> name = plist.memberValue(*classObject, QStringLiteral("$classname"));
        if (name && std::holds_alternative<QString>(name->value))
            return std::get<QString>(name->value);
        return std::nullopt;
    }() : std::nullopt;
    if (className == QLatin1String("NSAttributedString") || className == QLatin1String("NSMutableAttributedString")) {
        if (const std::optional<quint64> string = keyedArchiveObject(plist, *objects, plist.memberValue(*root, QStringLiteral("NSString")))) {
            const QString text = keyedArchiveString(plist, *objects, *string).value_or(QString()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }

    // A dictionary: the first of its string members "NSString", "NS.string" and "$0".
    const std::optional<PlistValue> keys = plist.memberValue(*root, QStringLiteral("NS.keys"));
    const std::optional<PlistValue> values = plist.memberValue(*root, QStringLiteral("NS.objects"));
    for (const QString& wanted : {QStringLiteral("NSString"), QStringLiteral("NS.string"), QStringLiteral("$0")}) {
        std::optional<QString> found;
        if (keys && values && std::holds_alternative<PlistArray>(keys->value) && std::holds_alternative<PlistArray>(values->value)) {
            const PlistArray& keyRefs = std::get<PlistArray>(keys->value);
            const PlistArray& valueRefs = std::get<PlistArray>(values->value);
            for (size_t i = 0; i < keyRefs.size() && i < valueRefs.size() && !found; ++i) {
                const std::optional<QString> key = plist.string(keyRefs[i]);
                const std::optional<quint64> keyObject = keyedArchiveObject(plist, *objects, plist.object(keyRefs[i]));
                const std::optional<QString> keyText = key ? key : (keyObject ? plist.string(*keyObject) : std::nullopt);
                if (keyText != wanted)
                    continue;
                const std::optional<quint64> valueObject = keyedArchiveObject(plist, *objects, plist.object(valueRefs[i]));
                found = valueObject ? plist.string(*valueObject) : plist.string(valueRefs[i]);
            }
        }
        if (found && !found->isEmpty())
            return found;
    }
    return std::nullopt;
}

std::optional<QString> textFromTypedStream(const QByteArray& body)
{
    const qsizetype found = body.indexOf("NSString");
    if (found < 0)
        return std::nullopt;
    const qsizetype windowStart = found + 8;
    const qsizetype windowEnd = std::min<qsizetype>(body.size(), windowStart + 16);
    for (qsizetype i = windowStart; i < windowEnd; ++i) {
        const quint8 byte = quint8(body[i]);
        qsizetype length = -1;
        qsizetype textStart = 0;
        if (byte == 0x2B && i + 1 < body.size()) {
            length = quint8(body[i + 1]);
            textStart = i + 2;
        } else if (byte == 0x81 && i + 2 < body.size()) {
            length = quint8(body[i + 1]) | (qsizetype(quint8(body[i + 2])) << 8);
            textStart = i + 3;
        } else {
            continue;
        }
        if (length == 0 || textStart > body.size() - length)
            return std::nullopt;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(body.mid(textStart, length));
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

std::optional<QString> longestPrintableRun(const QByteArray& body)
{
    if (body.size() < 4)
        return std::nullopt;
    QString best;
    qsizetype runStart = -1;
    auto judge = [&](qsizetype end) {
        if (runStart < 0 || end - runStart < 4)
            return;
        const QString text = QString::fromLatin1(body.mid(runStart, end - runStart)).trimmed();
        if (text.size() > best.size())
            best = text;
    };
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (isPrintableRunByte(quint8(body[i]))) {
            if (runStart < 0)
                runStart = i;
        } else {
            judge(i);
            runStart = -1;
        }
    }
    judge(body.size());
    if (best.isEmpty())
        return std::nullopt;
    return best;
}

} // namespace MessagesBridge
