#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <concepts>
#include <cstring>
#include <optional>

// The one reader of server-sent-event bodies. Bytes arrive in arbitrary chunks: a line, a
// "\r\n" pair or a UTF-8 sequence may be split between two chunks, so the parser keeps state.
// Lines end at "\n", "\r\n" or "\r". Lines are split on bytes and each complete line (or, for
// events, each complete event) is decoded once, so a chunk ending inside a broken UTF-8
// sequence never swallows the line break after it. When lines are read, an unfinished line of
// more than `decodeAheadBytes` is decoded as its bytes come (cut only where no UTF-8 sequence
// can span the cut, so it comes out as if decoded whole): a line of megabytes costs each read
// about the same instead of one long decode when it ends. A parser reads lines or events, not both.
// One decoder serves the whole stream; it keeps no state between texts, so each line or event
// decodes (and cuts broken UTF-8) as if alone.
//
// A line or an event longer than the caps below stops the parser: it logs once, forgets what it
// held and hands out nothing more until reset(). Whoever reads the stream then drops the
// connection (see app/EventStreamSlices.h).
class SseParser
{
public:
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxEventBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kDecodeAheadBytes = 64 * 1024;

    // One complete line as feedLines hands it over, valid until the handler returns. Its text
    // is decoded only when asked for, into the parser's own buffer; a reader that keeps only the
    // line's "data: " text has that decoded from the bytes straight into a string of its own.
    class Line
    {
    public:
        QStringView text() const;
        // The text after "data: ", as dataLinePayload gives it.
        std::optional<QString> dataPayload() const;

    private:
        friend class SseParser;
        Line(SseParser& parser, QByteArrayView bytes) : m_parser(parser), m_bytes(bytes) {}
        std::optional<QString> decodedTextPayload() const;

        SseParser& m_parser;
        QByteArrayView m_bytes;
        mutable std::optional<QStringView> m_text;
    };

    explicit SseParser(qsizetype decodeAheadBytes = kDecodeAheadBytes);

    // The complete lines in `bytes` (without their terminators), the unfinished tail kept.
    QStringList feedLines(QByteArrayView bytes);
    // The same lines handed to `onLine` one by one: any callable taking a `const Line&`, called
    // where it is (never copied or wrapped), so that a line costs no call through a pointer. A
    // handler that throws leaves the rest of that read unread: reset() before feeding more.
    template<std::invocable<const Line&> OnLine>
    void feedLines(QByteArrayView bytes, OnLine&& onLine);

    // The "data: " text of each complete "data: " line in `bytes` (as dataLinePayload gives it);
    // other lines are skipped undecoded, so each such line is decoded once, from its bytes.
    QStringList feedDataLines(QByteArrayView bytes);
    // The same texts appended to `payloads`: a reader that keeps one list from read to read
    // reuses its room instead of building a list per read.
    void feedDataLines(QByteArrayView bytes, QStringList& payloads);

    // The events completed by `bytes`: the "data:" lines of each event joined with "\n",
    // handed out at the blank line that ends it. Comments and other fields are skipped.
    QStringList feedEvents(QByteArrayView bytes);
    // The same events appended to `events`.
    void feedEvents(QByteArrayView bytes, QStringList& events);

    // The text after "data: " in one stream line, spaces and tabs around the line ignored;
    // nothing for any other line.
    static std::optional<QString> dataLinePayload(const QString& line);
    static std::optional<QStringView> dataLinePayloadView(QStringView line);
    // The same read from a line's bytes: the bytes of the text after "data: ".
    static std::optional<QByteArrayView> dataLinePayloadBytes(QByteArrayView line);

    // True once a line or an event went over its cap; cleared by reset().
    bool overflowed() const { return m_overflowed; }

    // Stream bytes held for the unfinished line (decoded or not) and event.
    qsizetype bufferedBytes() const { return m_partialLineBytes + m_eventData.size(); }

    // Forgets every partial line and event (a new connection starts clean).
    void reset();

private:
    // A buffer that once held a huge line or event is given back rather than kept for the stream's life.
    static constexpr qsizetype kKeptCapacityBytes = 1024 * 1024;

    template<typename OnLine>
    void splitLines(QByteArrayView bytes, OnLine&& onLine);
    void releaseLargeLineText();
    bool appendToPartialLine(QByteArrayView bytes);
    void decodeAhead();
    QString takeLine(QByteArrayView rest);
    QStringView lineText(QByteArrayView rest);
    QString decoded(QByteArrayView bytes);
    void appendDecoded(QString& text, QByteArrayView bytes);
    // Decodes `bytes` to `out` (room for requiredSpace units); returns the end of what it wrote.
    QChar* decodeInto(QChar* out, QByteArrayView bytes);
    void clearPartialLine();
    void addEventLine(QByteArrayView line, QStringList& events);
    // Adds a "data" field's value (after its colon) to the event.
    void appendEventData(QByteArrayView value);
    void overflow(const char* what, qsizetype limit);
    template<typename Buffer>
    static void releaseIfLarge(Buffer& buffer);
    template<typename Buffer>
    static void reserveForGrowth(Buffer& buffer, qsizetype needed, qsizetype limit);

    qsizetype m_decodeAheadBytes;
    // A byte order mark inside the stream is content, so it is kept (the stream's own is taken
    // off once, at its very start).
    QStringDecoder m_decoder{QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless};
    // Room for the line handed to a handler (its size, not the line's), kept from line to line.
    QString m_lineText;
    // The unfinished line: its decoded start and the bytes after it.
    QString m_partialText;
    QByteArray m_partialLine;
    qsizetype m_partialLineBytes = 0;
    bool m_decodesAhead = false;
    QByteArray m_eventData;
    bool m_eventHasData = false;
    bool m_skipNextLineFeed = false;
    bool m_atStreamStart = true;
    bool m_overflowed = false;
};

// Inline, here and in each line's handler: a call per line is a good part of a short line's cost.
Q_ALWAYS_INLINE QString SseParser::decoded(QByteArrayView bytes)
{
    // QString::fromUtf8 reads as the decoder does, save that it drops a U+FEFF at the start.
    if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xEF || !bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    return m_decoder.decode(bytes);
}

inline std::optional<QByteArrayView> SseParser::dataLinePayloadBytes(QByteArrayView line)
{
    // As dataLinePayloadView reads the decoded line: the prefix looked for first, then the end trimmed.
    const char* begin = line.data();
    const char* end = begin + line.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    constexpr qsizetype kPrefixLength = 6;
    if (end - begin < kPrefixLength || std::memcmp(begin, "data: ", kPrefixLength) != 0)
        return std::nullopt;
    begin += kPrefixLength;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (end == begin)
        return std::nullopt;
    return QByteArrayView(begin, end - begin);
}

Q_ALWAYS_INLINE std::optional<QString> SseParser::Line::dataPayload() const
{
    if (!m_parser.m_partialText.isEmpty() || m_text)
        return decodedTextPayload();
    // Spaces, tabs and the prefix are ASCII: cut from the bytes, the rest decodes as it would
    // within the whole line.
    if (const std::optional<QByteArrayView> payload = dataLinePayloadBytes(m_bytes))
        return m_parser.decoded(*payload);
    return std::nullopt;
}

template<typename OnLine>
void SseParser::splitLines(QByteArrayView bytes, OnLine&& onLine)
{
    if (m_overflowed || bytes.isEmpty())
        return;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (m_skipNextLineFeed) {
        // The "\n" of a "\r\n" pair split between two chunks.
        m_skipNextLineFeed = false;
        if (*p == '\n')
            ++p;
    }
    const auto findByte = [end](const char* from, char byte) {
        const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    // Looked up again only once passed, so a stream without "\r" costs one scan per chunk.
    const char* nextCR = findByte(p, '\r');
    while (p < end) {
        const char* const stop = std::min(findByte(p, '\n'), nextCR);
        if (stop == end) {
            if (appendToPartialLine(QByteArrayView(p, end - p)) && m_decodesAhead
                && m_partialLine.size() >= m_decodeAheadBytes)
                decodeAhead();
            return;
        }
        QByteArrayView line(p, stop - p);
        if (m_partialLineBytes > 0) {
            if (!appendToPartialLine(line))
                return;
            line = m_partialLine;
        } else if (line.size() > kMaxLineBytes) {
            overflow("line", kMaxLineBytes);
            return;
        }
        if (m_atStreamStart) {
            m_atStreamStart = false;
            if (line.startsWith("\xEF\xBB\xBF"))
                line = line.sliced(3);
        }
        onLine(line);
        if (m_overflowed)
            return;
        if (m_partialLineBytes > 0 || !m_partialText.isNull())
            clearPartialLine();
        p = stop + 1;
        if (*stop == '\r') {
            if (p == end)
                m_skipNextLineFeed = true;
            else if (*p == '\n')
                ++p;
            nextCR = findByte(p, '\r');
        }
    }
}

template<std::invocable<const SseParser::Line&> OnLine>
void SseParser::feedLines(QByteArrayView bytes, OnLine&& onLine)
{
    m_decodesAhead = true;
    splitLines(bytes, [this, &onLine](QByteArrayView bytesOfLine) {
        const Line line(*this, bytesOfLine);
        onLine(line);
    });
    releaseLargeLineText();
}
