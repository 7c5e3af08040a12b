#include "app/EventStreamSlices.h"

#include "app/SseParser.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QTimer>

QStringList readEventStreamLines(QNetworkReply& reply, QTimer& wake, SseParser& parser)
{
    const QByteArray slice = reply.read(kEventStreamSliceBytes);
    QStringList lines = parser.feedLines(slice);
    if (parser.overflowed()) {
        reply.abort();
        return lines;
    }
    if (reply.bytesAvailable() > 0)
        wake.start();
    return lines;
}
