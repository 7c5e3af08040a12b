#include "app/EventStreamSlices.h"

#include "app/SseParser.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QTimer>

namespace {

template<typename Feed>
QStringList readEventStreamSlice(QNetworkReply& reply, QTimer& wake, SseParser& parser, Feed feed)
{
    const QByteArray slice = reply.read(kEventStreamSliceBytes);
    QStringList lines = (parser.*feed)(slice);
    if (parser.overflowed()) {
        reply.abort();
        return lines;
    }
    if (reply.bytesAvailable() > 0)
        wake.start();
    return lines;
}

} // namespace

QStringList readEventStreamLines(QNetworkReply& reply, QTimer& wake, SseParser& parser)
{
    return readEventStreamSlice(reply, wake, parser, &SseParser::feedLines);
}

QStringList readEventStreamDataLines(QNetworkReply& reply, QTimer& wake, SseParser& parser)
{
    return readEventStreamSlice(reply, wake, parser, &SseParser::feedDataLines);
}
