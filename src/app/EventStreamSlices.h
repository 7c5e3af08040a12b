#pragma once

#include "app/SseParser.h"

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <concepts>

class QNetworkReply;
class QTimer;

// Bytes of an event stream parsed per turn of the event loop: a large read is taken a slice at
// a time so the window keeps painting and answering input in between. A line of megabytes is
// decoded slice by slice as it arrives, so the turn that ends it decodes only its last slice.
inline constexpr qint64 kEventStreamSliceBytes = 64 * 1024;

// The lines completed by the next slice of `reply`'s body. When more is waiting, `wake` is
// started so the reading loop comes back for it after one turn of the event loop. A line or an
// event over the parser's cap aborts the reply: the reading loop then ends with a failed
// connection and reconnects with its usual back-off.
QStringList readEventStreamLines(QNetworkReply& reply, QTimer& wake, SseParser& parser);
// The same slice read, each line handed to `onLine` from the parser's buffer (SseParser::feedLines).
template<std::invocable<const SseParser::Line&> OnLine>
void readEventStreamLines(QNetworkReply& reply, QTimer& wake, SseParser& parser, OnLine&& onLine);
// The same slice read for the "data: " text of its complete lines only (SseParser::feedDataLines),
// put in `texts` in place of what it held: a reader keeping one list reuses its room from read to read.
void readEventStreamDataLines(QNetworkReply& reply, QTimer& wake, SseParser& parser, QStringList& texts);

namespace EventStreamSlice {
QByteArray take(QNetworkReply& reply);
// Aborts the reply once the parser went over a cap; otherwise wakes the loop when more is waiting.
void finish(QNetworkReply& reply, QTimer& wake, const SseParser& parser);

// Every slice read: the next slice handed to `feed`, which parses it, then the reply's follow-up.
template<typename Feed>
void read(QNetworkReply& reply, QTimer& wake, const SseParser& parser, Feed&& feed)
{
    feed(take(reply));
    finish(reply, wake, parser);
}
} // namespace EventStreamSlice

template<std::invocable<const SseParser::Line&> OnLine>
void readEventStreamLines(QNetworkReply& reply, QTimer& wake, SseParser& parser, OnLine&& onLine)
{
    EventStreamSlice::read(reply, wake, parser, [&](QByteArrayView slice) { parser.feedLines(slice, onLine); });
}
