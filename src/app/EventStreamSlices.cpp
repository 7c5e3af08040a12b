#include "app/EventStreamSlices.h"

#include <QNetworkReply>
#include <QTimer>

QByteArray EventStreamSlice::take(QNetworkReply& reply)
{
    return reply.read(kEventStreamSliceBytes);
}

void EventStreamSlice::finish(QNetworkReply& reply, QTimer& wake, const SseParser& parser)
{
    if (parser.overflowed()) {
        reply.abort();
        return;
    }
    if (reply.bytesAvailable() > 0)
        wake.start();
}

QStringList readEventStreamLines(QNetworkReply& reply, QTimer& wake, SseParser& parser)
{
    QStringList lines;
    EventStreamSlice::read(reply, wake, parser, [&](QByteArrayView slice) { lines = parser.feedLines(slice); });
    return lines;
}

void readEventStreamDataLines(QNetworkReply& reply, QTimer& wake, SseParser& parser, QStringList& texts)
{
    texts.clear();
    EventStreamSlice::read(reply, wake, parser, [&](QByteArrayView slice) { parser.feedDataLines(slice, texts); });
}
