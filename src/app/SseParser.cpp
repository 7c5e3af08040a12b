#include "app/SseParser.h"

#include "platform/Log.h"

#include <QStringView>

#include <algorithm>
#include <cstring>

KAVO_LOGGING_CATEGORY(lcSseParser, "SseParser")

namespace {

// A buffer that once held a huge line or event is given back rather than kept for the stream's life.
constexpr qsizetype kSseKeptCapacityBytes = 1024 * 1024;

const char* sseFindByte(const char* from, const char* end, char byte)
{
    const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
    return found ? static_cast<const char*>(found) : end;
}

} // namespace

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
    // Looked up again only once passed, so a stream without "\r" costs one scan per chunk.
    const char* nextCR = sseFindByte(p, end, '\r');
    while (p < end) {
        const char* const stop = std::min(sseFindByte(p, end, '\n'), nextCR);
        if (stop == end) {
            appendToPartialLine(QByteArrayView(p, end - p));
            return;
        }
        QByteArrayView line(p, stop - p);
        if (!m_partialLine.isEmpty()) {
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
        releaseIfLarge(m_partialLine);
        p = stop + 1;
        if (*stop == '\r') {
            if (p == end)
                m_skipNextLineFeed = true;
            else if (*p == '\n')
                ++p;
            nextCR = sseFindByte(p, end, '\r');
        }
    }
}

bool SseParser::appendToPartialLine(QByteArrayView bytes)
{
    const qsizetype needed = m_partialLine.size() + bytes.size();
    if (needed > kMaxLineBytes) {
        overflow("line", kMaxLineBytes);
        return false;
    }
    reserveForGrowth(m_partialLine, needed, kMaxLineBytes);
    m_partialLine.append(bytes);
    return true;
}

void SseParser::reserveForGrowth(QByteArray& buffer, qsizetype needed, qsizetype limit)
{
    // A buffer past the kept size reserves its whole cap at once: the address space costs
    // nothing until written, so a huge line touches new pages slice by slice instead of being
    // copied into ever larger blocks within one turn of the event loop.
    if (needed > buffer.capacity() && needed > kSseKeptCapacityBytes)
        buffer.reserve(limit);
}

QStringList SseParser::feedLines(QByteArrayView bytes)
{
    QStringList lines;
    splitLines(bytes, [&lines](QByteArrayView line) { lines.append(QString::fromUtf8(line)); });
    return lines;
}

QStringList SseParser::feedEvents(QByteArrayView bytes)
{
    QStringList events;
    splitLines(bytes, [this, &events](QByteArrayView line) { addEventLine(line, events); });
    return events;
}

void SseParser::addEventLine(QByteArrayView line, QStringList& events)
{
    if (line.isEmpty()) {
        if (m_eventHasData)
            events.append(QString::fromUtf8(m_eventData));
        m_eventHasData = false;
        releaseIfLarge(m_eventData);
        return;
    }
    if (line.front() == ':')
        return;
    const void* colonAt = std::memchr(line.data(), ':', static_cast<size_t>(line.size()));
    const qsizetype colon = colonAt ? static_cast<const char*>(colonAt) - line.data() : -1;
    const QByteArrayView field = colon < 0 ? line : line.first(colon);
    if (field != "data")
        return;
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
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
    m_eventData = QByteArray();
    m_eventHasData = false;
}

void SseParser::releaseIfLarge(QByteArray& buffer)
{
    if (buffer.capacity() > kSseKeptCapacityBytes)
        buffer = QByteArray();
    else
        buffer.resize(0);
}

void SseParser::reset()
{
    releaseIfLarge(m_partialLine);
    releaseIfLarge(m_eventData);
    m_eventHasData = false;
    m_skipNextLineFeed = false;
    m_atStreamStart = true;
    m_overflowed = false;
}

std::optional<QString> SseParser::dataLinePayload(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && (line.at(begin) == u' ' || line.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
        --end;
    const QStringView trimmed = QStringView(line).mid(begin, end - begin);
    if (!trimmed.startsWith(u"data: "))
        return std::nullopt;
    return trimmed.mid(6).toString();
}
