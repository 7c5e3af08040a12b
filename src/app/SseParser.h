#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The one reader of server-sent-event bodies. Bytes arrive in arbitrary chunks: a line, a
// "\r\n" pair or a UTF-8 sequence may be split between two chunks, so the parser keeps state.
// Lines end at "\n", "\r\n" or "\r". Lines are split on bytes and each complete line (or, for
// events, each complete event) is decoded once, so a chunk ending inside a broken UTF-8
// sequence never swallows the line break after it.
//
// A line or an event longer than the caps below stops the parser: it logs once, forgets what it
// held and hands out nothing more until reset(). Whoever reads the stream then drops the
// connection (see app/EventStreamSlices.h).
class SseParser
{
public:
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxEventBytes = 16 * 1024 * 1024;

    // The complete lines in `bytes` (without their terminators), the unfinished tail kept.
    QStringList feedLines(QByteArrayView bytes);

    // The events completed by `bytes`: the "data:" lines of each event joined with "\n",
    // handed out at the blank line that ends it. Comments and other fields are skipped.
    QStringList feedEvents(QByteArrayView bytes);

    // The text after "data: " in one stream line, spaces and tabs around the line ignored;
    // nothing for any other line.
    static std::optional<QString> dataLinePayload(const QString& line);

    // True once a line or an event went over its cap; cleared by reset().
    bool overflowed() const { return m_overflowed; }

    // Bytes held for the unfinished line and event.
    qsizetype bufferedBytes() const { return m_partialLine.size() + m_eventData.size(); }

    // Forgets every partial line and event (a new connection starts clean).
    void reset();

private:
    template<typename OnLine>
    void splitLines(QByteArrayView bytes, OnLine&& onLine);
    bool appendToPartialLine(QByteArrayView bytes);
    void addEventLine(QByteArrayView line, QStringList& events);
    void overflow(const char* what, qsizetype limit);
    void releaseIfLarge(QByteArray& buffer);
    static void reserveForGrowth(QByteArray& buffer, qsizetype needed, qsizetype limit);

    QByteArray m_partialLine;
    QByteArray m_eventData;
    bool m_eventHasData = false;
    bool m_skipNextLineFeed = false;
    bool m_atStreamStart = true;
    bool m_overflowed = false;
};
