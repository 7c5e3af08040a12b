#include "app/EventStreamSlices.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QTimer>

namespace {

template<typename Feed>
void readEventStreamSlice(QNetworkReply& reply, QTimer& wake, SseParser& parser, Feed&& feed)
{
    const QByteArray slice = reply.read(kEventStreamSliceBytes);
    feed(slice);
    if (parser.overflowed()) {
        reply.abort();
        return;
    }
    if (reply.bytesAvailable() > 0)
        wake.start();
}

} // namespace

QStringList readEventStreamLines(QNetworkReply& reply, QTimer& wake, SseParser& parser)
{
    QStringList lines;
    readEventStreamSlice(reply, wake, parser, [&](QByteArrayView slice) { lines = parser.feedLines(slice); });
    return lines;
}

void readEventStreamLines(QNetworkReply& reply, QTimer& wake, SseParser& parser, const SseParser::LineHandler& onLine)
{
    readEventStreamSlice(reply, wake, parser, [&](QByteArrayView slice) { parser.feedLines(slice, onLine); });
}

void readEventStreamDataLines(QNetworkReply& reply, QTimer& wake, SseParser& parser, QStringList& texts)
{
    texts.clear();
    readEventStreamSlice(reply, wake, parser, [&](QByteArrayView slice) { parser.feedDataLines(slice, texts); });
}
