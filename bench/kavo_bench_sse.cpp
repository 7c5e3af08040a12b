// Cost of reading server-sent events: SseParser against plain byte-level readers written here,
// on the same stream cut into the same network-sized reads, each handing its texts into one list
// for the whole stream. Each pair hands out the same texts (checked); the figures are events per
// second (median of several runs, thread CPU time) and the ratio of SseParser's time to its
// reference's, each against its budget (the program exits non-zero when one is over). Four shapes: many small "chunk" events, as a fast model streams,
// in network-sized reads, in reads of a few bytes to a packet and in reads of 64 KB, and fewer
// large events.
// "events" is feedEvents against the event reference; "lines" is the path most stream readers
// take: feedLines handing each line over from its own buffer, the reader copying out the line's
// "data: " text; "data lines" is the chat stream's: feedDataLines, which decodes only those texts,
// once each. Both are against the data-line reference, one string per "data: " line.
#include "app/SseParser.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "BenchFigures.h"

namespace {

using BenchFigures::median;
using BenchFigures::threadCpuMilliseconds;

constexpr int kRuns = 7;
// Most of SseParser's time to the reference's, per path.
constexpr double kEventsBudget = 1.2;
constexpr double kLinesBudget = 1.2;
constexpr double kDataLinesBudget = 1.2;

// The references: the simplest correct readers, building nothing they do not hand over. Bytes
// split at "\n", "\r\n" or "\r" with memchr (the unfinished line kept in a buffer that keeps its
// capacity), each text decoded once with QString::fromUtf8 and appended to the one list the run
// hands over. The event reader gathers "data:" values as bytes and decodes each event once; the
// data-line reader decodes the text after "data: " of each such line (spaces and tabs around the
// line ignored, a line of white space after the prefix skipped, as the stream readers take it).
template<typename OnLine>
class ReferenceSseLines
{
public:
    template<typename... Args>
    explicit ReferenceSseLines(Args&&... args) : m_onLine(std::forward<Args>(args)...)
    {
    }

    void feed(QByteArrayView bytes, QStringList& out)
    {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        if (m_skipLineFeed && p < end && *p == '\n')
            ++p;
        m_skipLineFeed = false;
        // The next "\r" is looked up again only once passed: a stream without one costs one scan.
        const char* nextCR = findByte(p, end, '\r');
        while (p < end) {
            const char* const stop = std::min(findByte(p, end, '\n'), nextCR);
            if (stop == end) {
                m_pending.append(p, end - p);
                break;
            }
            if (m_pending.isEmpty()) {
                m_onLine(QByteArrayView(p, stop - p), out);
            } else {
                m_pending.append(p, stop - p);
                m_onLine(m_pending, out);
                m_pending.resize(0);
            }
            p = stop + 1;
            if (*stop == '\r') {
                if (p == end)
                    m_skipLineFeed = true;
                else if (*p == '\n')
                    ++p;
                nextCR = findByte(p, end, '\r');
            }
        }
    }

private:
    static const char* findByte(const char* from, const char* end, char byte)
    {
        const void* found = std::memchr(from, byte, size_t(end - from));
        return found ? static_cast<const char*>(found) : end;
    }

    OnLine m_onLine;
    QByteArray m_pending;
    bool m_skipLineFeed = false;
};

class ReferenceEventLine
{
public:
    void operator()(QByteArrayView text, QStringList& events)
    {
        if (text.isEmpty()) {
            if (m_hasData)
                events.append(QString::fromUtf8(m_data));
            m_data.resize(0);
            m_hasData = false;
            return;
        }
        if (text.size() >= 5 && std::memcmp(text.data(), "data:", 5) == 0) {
            QByteArrayView value = text.sliced(5);
            if (value.startsWith(' '))
                value = value.sliced(1);
            if (m_hasData)
                m_data.append('\n');
            m_data.append(value);
            m_hasData = true;
        }
    }

private:
    QByteArray m_data;
    bool m_hasData = false;
};

struct ReferenceDataLine
{
    void operator()(QByteArrayView text, QStringList& payloads) const
    {
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && blank(text[begin]))
            ++begin;
        if (end - begin < 6 || std::memcmp(text.data() + begin, "data: ", 6) != 0)
            return;
        begin += 6;
        while (end > begin && blank(text[end - 1]))
            --end;
        if (end > begin)
            payloads.append(QString::fromUtf8(text.sliced(begin, end - begin)));
    }
};

using ReferenceEventReader = ReferenceSseLines<ReferenceEventLine>;
using ReferenceDataLineReader = ReferenceSseLines<ReferenceDataLine>;

struct Stream
{
    const char* name;
    QByteArray bytes;
    std::vector<QByteArrayView> reads;
    int events = 0;
};

// Reads of 1 to 16 KB by default, as a loopback socket hands them over.
std::vector<QByteArrayView> cutIntoReads(const QByteArray& bytes, int smallest = 1024, int largest = 16 * 1024)
{
    QRandomGenerator random(7);
    std::vector<QByteArrayView> reads;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype size = std::min<qsizetype>(bytes.size() - at, smallest + random.bounded(largest - smallest + 1));
        reads.emplace_back(bytes.constData() + at, size);
        at += size;
    }
    return reads;
}

Stream smallEvents()
{
    Stream stream{"200,000 chunk events", {}, {}, 200000};
    for (int i = 0; i < stream.events; ++i) {
        if (i % 500 == 0)
            stream.bytes += ": keep-alive\n\n";
        stream.bytes += "data: {\"type\":\"chunk\",\"thread_id\":\"3f2c9a7e-5b1d-4e8a-9c0f-1a2b3c4d5e6f\",\"text\":\"w";
        stream.bytes += QByteArray::number(i % 1000);
        stream.bytes += i % 7 == 0 ? " caf\xC3\xA9 \xF0\x9F\x98\x80\"}\n\n" : " \"}\n\n";
    }
    stream.reads = cutIntoReads(stream.bytes);
    return stream;
}

// The same events in reads of 1 to 1500 bytes, as a slow peer hands them over: most lines and
// many events are split between reads.
Stream smallEventsInSmallReads()
{
    Stream stream = smallEvents();
    stream.name = "200,000 chunk events in reads of 1-1500 bytes";
    stream.reads = cutIntoReads(stream.bytes, 1, 1500);
    return stream;
}

// The same events in reads of 64 KB, as a busy reply's buffer hands them over.
Stream smallEventsInLargeReads()
{
    Stream stream = smallEvents();
    stream.name = "200,000 chunk events in reads of 64 KB";
    stream.reads = cutIntoReads(stream.bytes, 64 * 1024, 64 * 1024);
    return stream;
}

Stream largeEvents()
{
    Stream stream{"2,000 events of 8 KB, two data lines, CRLF", {}, {}, 2000};
    const QByteArray text(4000, 'x');
    for (int i = 0; i < stream.events; ++i) {
        stream.bytes += "event: message_update\r\ndata: {\"type\":\"message_update\",\"text\":\"";
        stream.bytes += text;
        stream.bytes += "\r\ndata: ";
        stream.bytes += text;
        stream.bytes += "\"}\r\n\r\n";
    }
    stream.reads = cutIntoReads(stream.bytes);
    return stream;
}

// Every read fed to a new parser through `feed`, the texts it hands out appended to one list.
template<typename Parser, void (Parser::*feed)(QByteArrayView, QStringList&)>
QStringList feedRun(const Stream& stream)
{
    Parser parser;
    QStringList events;
    for (const QByteArrayView read : stream.reads)
        (parser.*feed)(read, events);
    return events;
}

QStringList linesRun(const Stream& stream)
{
    SseParser parser;
    QStringList events;
    const auto keepPayload = [&events](const SseParser::Line& line) {
        if (std::optional<QString> payload = line.dataPayload())
            events.append(std::move(*payload));
    };
    for (const QByteArrayView read : stream.reads)
        parser.feedLines(read, keepPayload);
    return events;
}

// Thread CPU milliseconds of one run; the events it saw are kept in `events`.
double timedRun(QStringList (*run)(const Stream&), const Stream& stream, QStringList* events)
{
    const double started = threadCpuMilliseconds();
    QStringList seen = run(stream);
    const double spent = threadCpuMilliseconds() - started;
    *events = std::move(seen);
    return spent;
}

bool measure(const Stream& stream)
{
    // They take turns, so a busy machine slows each alike.
    std::vector<double> reference, dataReference, parsed, lines, dataLines;
    QStringList referenceEvents, dataReferenceTexts, parserEvents, lineEvents, dataLineEvents;
    for (int i = 0; i < kRuns; ++i) {
        reference.push_back(timedRun(&feedRun<ReferenceEventReader, &ReferenceEventReader::feed>, stream, &referenceEvents));
        parsed.push_back(timedRun(&feedRun<SseParser, &SseParser::feedEvents>, stream, &parserEvents));
        dataReference.push_back(
            timedRun(&feedRun<ReferenceDataLineReader, &ReferenceDataLineReader::feed>, stream, &dataReferenceTexts));
        lines.push_back(timedRun(&linesRun, stream, &lineEvents));
        dataLines.push_back(timedRun(&feedRun<SseParser, &SseParser::feedDataLines>, stream, &dataLineEvents));
    }
    const double referenceMs = median(reference);
    const double dataReferenceMs = median(dataReference);
    const double parsedMs = median(parsed);
    const double linesMs = median(lines);
    const double dataLinesMs = median(dataLines);

    const bool same = parserEvents == referenceEvents && referenceEvents.size() == stream.events;
    // Each event has at least one "data: " line.
    const bool sameDataLines = dataLineEvents == dataReferenceTexts && lineEvents == dataReferenceTexts
                               && dataReferenceTexts.size() >= stream.events;
    const auto perSecond = [&stream](double ms) { return double(stream.events) / (ms / 1000.0); };
    const double eventsRatio = parsedMs / referenceMs;
    const double linesRatio = linesMs / dataReferenceMs;
    const double dataLinesRatio = dataLinesMs / dataReferenceMs;
    std::printf("%s (%.1f MB, %zu reads)\n", stream.name, double(stream.bytes.size()) / 1e6, stream.reads.size());
    std::printf("  reference events    %8.1f ms  %10.0f events/s\n", referenceMs, perSecond(referenceMs));
    std::printf("  SseParser events    %8.1f ms  %10.0f events/s  ratio %.2fx (budget %.1fx)  %s\n", parsedMs,
                perSecond(parsedMs), eventsRatio, kEventsBudget, same ? "identical events" : "EVENTS DIFFER");
    std::printf("  reference data lines%8.1f ms  %10.0f events/s\n", dataReferenceMs, perSecond(dataReferenceMs));
    std::printf("  SseParser lines     %8.1f ms  %10.0f events/s  ratio %.2fx (budget %.1fx)\n", linesMs, perSecond(linesMs),
                linesRatio, kLinesBudget);
    std::printf("  SseParser data lines%8.1f ms  %10.0f events/s  ratio %.2fx (budget %.1fx)  %s\n", dataLinesMs,
                perSecond(dataLinesMs), dataLinesRatio, kDataLinesBudget,
                sameDataLines ? "same texts as the reference" : "TEXTS DIFFER");
    const bool inBudget = eventsRatio <= kEventsBudget && linesRatio <= kLinesBudget && dataLinesRatio <= kDataLinesBudget;
    if (!inBudget)
        std::printf("  OVER BUDGET\n");
    return same && sameDataLines && inBudget;
}

} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process: first touches of new pages would swamp the figures.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QCoreApplication app(argc, argv);
    bool ok = measure(smallEvents());
    ok = measure(smallEventsInSmallReads()) && ok;
    ok = measure(smallEventsInLargeReads()) && ok;
    ok = measure(largeEvents()) && ok;
    return ok ? 0 : 1;
}
