#include "app/SseParser.h"

#include "platform/Log.h"

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

KAVO_LOGGING_CATEGORY(lcSseParser, "SseParser")

namespace {

// Bytes below 0x80 are their own UTF-16 units: a line's ASCII is widened here, a block at a
// time, and only the rest goes through the decoder, which reads byte by byte. An ASCII byte
// ends any sequence before it, so what follows decodes as it would in the whole.
const char* sseWidenAscii(const char* from, const char* end, QChar*& out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - from >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (_mm_movemask_epi8(block) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(block, zero));
        from += 16;
        out += 16;
    }
#else
    constexpr int kBlock = 32;
    while (end - from >= kBlock) {
        // Read into a block of its own: stores to `out` then cannot change it, so the loop vectorises.
        unsigned char block[kBlock];
        std::memcpy(block, from, kBlock);
        std::uint64_t words[kBlock / 8];
        std::memcpy(words, block, kBlock);
        if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL)
            break;
        for (int i = 0; i < kBlock; ++i)
            out[i] = QChar(static_cast<char16_t>(block[i]));
        from += kBlock;
        out += kBlock;
    }
#endif
    while (from < end && static_cast<unsigned char>(*from) < 0x80)
        *out++ = QChar(static_cast<char16_t>(static_cast<unsigned char>(*from++)));
    return from;
}

} // namespace

SseParser::SseParser(qsizetype decodeAheadBytes) : m_decodeAheadBytes(std::max<qsizetype>(1, decodeAheadBytes)) {}

bool SseParser::appendToPartialLine(QByteArrayView bytes)
{
    const qsizetype needed = m_partialLineBytes + bytes.size();
    if (needed > kMaxLineBytes) {
        overflow("line", kMaxLineBytes);
        return false;
    }
    reserveForGrowth(m_partialLine, m_partialLine.size() + bytes.size(), kMaxLineBytes);
    m_partialLine.append(bytes);
    m_partialLineBytes = needed;
    return true;
}

void SseParser::decodeAhead()
{
    if (m_atStreamStart) {
        if (m_partialLine.size() < 3)
            return; // maybe the start of a byte order mark
        m_atStreamStart = false;
        if (m_partialLine.startsWith("\xEF\xBB\xBF"))
            m_partialLine.remove(0, 3);
    }
    // A byte that is no continuation byte (10xxxxxx) always starts afresh in the decoder: a
    // sequence before it either ended or is broken whatever follows. So the bytes before it
    // decode alone exactly as they would within the whole line.
    const auto continues = [this](qsizetype at) { return (static_cast<uchar>(m_partialLine.at(at)) & 0xC0) == 0x80; };
    qsizetype cut = m_partialLine.size() - 1;
    const qsizetype lowest = std::max<qsizetype>(0, cut - 8);
    while (cut > lowest && continues(cut))
        --cut;
    if (cut <= 0 || continues(cut))
        return; // a run of stray continuation bytes: decoded with the rest of the line
    reserveForGrowth(m_partialText, m_partialText.size() + cut, kMaxLineBytes);
    appendDecoded(m_partialText, QByteArrayView(m_partialLine).first(cut));
    m_partialLine.remove(0, cut);
}

QString SseParser::takeLine(QByteArrayView rest)
{
    if (m_partialText.isEmpty())
        return decoded(rest);
    appendDecoded(m_partialText, rest);
    return std::exchange(m_partialText, QString());
}

QStringView SseParser::lineText(QByteArrayView rest)
{
    if (!m_partialText.isEmpty()) {
        appendDecoded(m_partialText, rest); // a long line, decoded as it came
        return m_partialText;
    }
    if (rest.isEmpty())
        return QStringView(); // every event's closing line
    // The buffer only grows (its size is its room), so a line costs no resize.
    const qsizetype room = m_decoder.requiredSpace(rest.size());
    if (m_lineText.size() < room)
        m_lineText.resize(std::max(room, 2 * m_lineText.size()));
    QChar* const start = m_lineText.data();
    return QStringView(start, decodeInto(start, rest) - start);
}

void SseParser::appendDecoded(QString& text, QByteArrayView bytes)
{
    const qsizetype start = text.size();
    text.resize(start + m_decoder.requiredSpace(bytes.size()));
    const QChar* const end = decodeInto(text.data() + start, bytes);
    text.resize(end - text.constData());
}

QChar* SseParser::decodeInto(QChar* out, QByteArrayView bytes)
{
    const char* const end = bytes.data() + bytes.size();
    const char* const from = sseWidenAscii(bytes.data(), end, out);
    if (from == end)
        return out;
    return m_decoder.appendToBuffer(out, QByteArrayView(from, end - from));
}

void SseParser::clearPartialLine()
{
    if (m_partialLineBytes == 0 && m_partialText.isNull())
        return; // the common case: the line lay whole within one read
    releaseIfLarge(m_partialLine);
    m_partialText = QString();
    m_partialLineBytes = 0;
}

template<typename Buffer>
void SseParser::reserveForGrowth(Buffer& buffer, qsizetype needed, qsizetype limit)
{
    // A buffer past the kept size reserves its whole cap at once: the address space costs
    // nothing until written, so a huge line touches new pages slice by slice instead of being
    // copied into ever larger blocks within one turn of the event loop.
    if (needed > kKeptCapacityBytes && needed > buffer.capacity())
        buffer.reserve(limit);
}

QStringList SseParser::feedLines(QByteArrayView bytes)
{
    m_decodesAhead = true;
    QStringList lines;
    splitLines(bytes, [this, &lines](QByteArrayView line) { lines.append(takeLine(line)); });
    return lines;
}

void SseParser::releaseLargeLineText()
{
    if (m_lineText.size() * qsizetype(sizeof(QChar)) > kKeptCapacityBytes)
        m_lineText = QString();
}

QStringList SseParser::feedDataLines(QByteArrayView bytes)
{
    QStringList payloads;
    feedDataLines(bytes, payloads);
    return payloads;
}

void SseParser::feedDataLines(QByteArrayView bytes, QStringList& payloads)
{
    m_decodesAhead = true;
    splitLines(bytes, [this, &payloads](QByteArrayView line) {
        if (!m_partialText.isEmpty()) {
            if (std::optional<QString> payload = Line(*this, line).dataPayload())
                payloads.append(std::move(*payload));
            return;
        }
        // A line that came whole: its payload's bytes decoded straight into the list.
        if (const std::optional<QByteArrayView> payload = dataLinePayloadBytes(line))
            payloads.append(decoded(*payload));
    });
}

QStringView SseParser::Line::text() const
{
    // Decoded once: the rest of a line decoded ahead is added to what came before it.
    if (!m_text)
        m_text = m_parser.lineText(m_bytes);
    return *m_text;
}

std::optional<QString> SseParser::Line::decodedTextPayload() const
{
    // A long line, decoded as it came.
    if (const std::optional<QStringView> payload = dataLinePayloadView(text()))
        return payload->toString();
    return std::nullopt;
}

QStringList SseParser::feedEvents(QByteArrayView bytes)
{
    QStringList events;
    feedEvents(bytes, events);
    return events;
}

void SseParser::feedEvents(QByteArrayView bytes, QStringList& events)
{
    splitLines(bytes, [this, &events](QByteArrayView line) { addEventLine(line, events); });
}

void SseParser::addEventLine(QByteArrayView line, QStringList& events)
{
    if (line.isEmpty()) {
        if (m_eventHasData)
            events.append(decoded(m_eventData));
        m_eventHasData = false;
        releaseIfLarge(m_eventData);
        return;
    }
    if (line.front() == ':')
        return;
    // Almost every line of an event is its data.
    if (line.size() >= 5 && std::memcmp(line.data(), "data:", 5) == 0) {
        appendEventData(line.sliced(5));
        return;
    }
    const void* colonAt = std::memchr(line.data(), ':', static_cast<size_t>(line.size()));
    const qsizetype colon = colonAt ? static_cast<const char*>(colonAt) - line.data() : -1;
    const QByteArrayView field = colon < 0 ? line : line.first(colon);
    if (field != "data")
        return;
    appendEventData(colon < 0 ? QByteArrayView() : line.sliced(colon + 1));
}

void SseParser::appendEventData(QByteArrayView value)
{
    if (value.startsWith(' '))
        value = value.sliced(1);
    const qsizetype separator = m_eventHasData ? 1 : 0;
    if (m_eventData.size() + separator + value.size() > kMaxEventBytes) {
        overflow("event", kMaxEventBytes);
        return;
    }
    reserveForGrowth(m_eventData, m_eventData.size() + separator + value.size(), kMaxEventBytes);
    if (m_eventHasData)
        m_eventData.append('\n');
    m_eventData.append(value);
    m_eventHasData = true;
}

void SseParser::overflow(const char* what, qsizetype limit)
{
    qCWarning(lcSseParser, "Event stream %s over %lld bytes: dropping the connection", what, static_cast<long long>(limit));
    m_overflowed = true;
    m_partialLine = QByteArray();
    m_partialText = QString();
    m_partialLineBytes = 0;
    m_eventData = QByteArray();
    m_eventHasData = false;
}

template<typename Buffer>
void SseParser::releaseIfLarge(Buffer& buffer)
{
    if (buffer.capacity() * qsizetype(sizeof(*buffer.constData())) > kKeptCapacityBytes)
        buffer = Buffer();
    else
        buffer.resize(0);
}

void SseParser::reset()
{
    clearPartialLine();
    releaseIfLarge(m_eventData);
    m_eventHasData = false;
    m_skipNextLineFeed = false;
    m_atStreamStart = true;
    m_overflowed = false;
}

std::optional<QString> SseParser::dataLinePayload(const QString& line)
{
    if (const std::optional<QStringView> payload = dataLinePayloadView(line))
        return payload->toString();
    return std::nullopt;
}

std::optional<QStringView> SseParser::dataLinePayloadView(QStringView line)
{
    const QChar* begin = line.data();
    const QChar* end = begin + line.size();
    while (begin < end && (*begin == u' ' || *begin == u'\t'))
        ++begin;
    // Most lines are not "data: " lines, and the prefix is looked for before the end is trimmed.
    static constexpr char16_t kPrefix[] = u"data: ";
    constexpr qsizetype kPrefixLength = 6;
    if (end - begin < kPrefixLength || std::memcmp(begin, kPrefix, kPrefixLength * sizeof(char16_t)) != 0)
        return std::nullopt;
    begin += kPrefixLength;
    while (end > begin && (end[-1] == u' ' || end[-1] == u'\t'))
        --end;
    // Only white space after the prefix: trimmed, the line ends in "data:".
    if (end == begin)
        return std::nullopt;
    return QStringView(begin, end - begin);
}
