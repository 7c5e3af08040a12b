#include "dashboard/DefaultCalendarApplication.h"

#include "platform/PrivateTemp.h"
#include "platform/StrictDateTime.h"
#include "text/DesktopLinks.h"

#include <QTemporaryFile>
#include <QUuid>

namespace {

std::function<void(const QUrl&)>& calendarOpenHandler()
{
    static std::function<void(const QUrl&)> handler;
    return handler;
}

QString calendarFileTimestamp(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

} // namespace

void DefaultCalendarApplication::setOpenHandlerForTesting(std::function<void(const QUrl&)> handler)
{
    calendarOpenHandler() = std::move(handler);
}

QString DefaultCalendarApplication::escapedText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char(';'))
            out += QStringLiteral("\\;");
        else if (c == QLatin1Char(','))
            out += QStringLiteral("\\,");
        else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029))
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            continue;
        else
            out += c;
    }
    return out;
}

QString DefaultCalendarApplication::foldedLine(const QString& line)
{
    QString out;
    int octets = 0;
    int limit = 75;
    for (qsizetype i = 0; i < line.size(); ++i) {
        qsizetype length = 1;
        if (line.at(i).isHighSurrogate() && i + 1 < line.size())
            length = 2;
        const QString chunk = line.mid(i, length);
        const int size = int(chunk.toUtf8().size());
        if (octets + size > limit) {
            out += QStringLiteral("\r\n ");
            octets = 0;
            limit = 74; // the leading space counts
        }
        out += chunk;
        octets += size;
        i += length - 1;
    }
    return out;
}

std::optional<PimEvent> DefaultCalendarApplication::storeEvent(const DashboardCalendarEvent& event)
{
    const QString identifier = event.eventIdentifier.value_or(QString()).trimmed();
    if (identifier.isEmpty() || PimStore::calendarAuthorization() != PimAuthorizationStatus::FullAccess)
        return std::nullopt;
    return PimStore::event(identifier);
}

std::optional<QString> DefaultCalendarApplication::eventFileText(const DashboardCalendarEvent& event,
                                                                 const std::optional<PimEvent>& stored)
{
    std::optional<QDateTime> start = stored ? stored->start : std::nullopt;
    if (!start && event.start)
        start = parseStrictDateTime(*event.start);
    if (!start)
        return std::nullopt;
    std::optional<QDateTime> end = stored ? stored->end : std::nullopt;
    if (!end && event.end)
        end = parseStrictDateTime(*event.end);
    if (!end)
        end = start->addSecs(3600);
    const QString uid = stored ? stored->identifier : event.eventIdentifier.value_or(event.id);
    QString location = event.location.value_or(QString());
    if (location.isEmpty() && stored)
        location = stored->location;
    const QStringList lines{
        QStringLiteral("BEGIN:VCALENDAR"),
        QStringLiteral("VERSION:2.0"),
        QStringLiteral("PRODID:-//Kavo//Dashboard//"),
        QStringLiteral("BEGIN:VEVENT"),
        QStringLiteral("UID:") + escapedText(uid),
        QStringLiteral("DTSTAMP:") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")),
        QStringLiteral("DTSTART:") + calendarFileTimestamp(*start),
        QStringLiteral("DTEND:") + calendarFileTimestamp(*end),
        QStringLiteral("SUMMARY:") + escapedText(event.title),
        QStringLiteral("LOCATION:") + escapedText(location),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR"),
    };
    QString text;
    for (const QString& line : lines)
        text += foldedLine(line) + QStringLiteral("\r\n");
    return text;
}

std::optional<QString> DefaultCalendarApplication::writeEventFile(const DashboardCalendarEvent& event,
                                                                  const std::optional<PimEvent>& stored)
{
    const std::optional<QString> text = eventFileText(event, stored);
    if (!text)
        return std::nullopt;
    const QString prefix = QStringLiteral("kavo-dashboard-event-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-');
    std::unique_ptr<QTemporaryFile> file = PrivateTemp::createFile(prefix, QStringLiteral(".ics"));
    if (!file)
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    if (file->write(bytes) != bytes.size() || !file->flush())
        return std::nullopt;
    const QString path = file->fileName();
    file->close();
    return path;
}

void DefaultCalendarApplication::openEvent(const DashboardCalendarEvent& event)
{
    const auto open = [](const QUrl& url) {
        if (calendarOpenHandler())
            calendarOpenHandler()(url);
        else
            DesktopLinks::open(url);
    };
    const std::optional<PimEvent> stored = storeEvent(event);
    if (stored && !stored->url.isEmpty()) {
        // Only a web link is handed on; any other scheme could start a local handler.
        const QUrl link(stored->url, QUrl::StrictMode);
        const QString scheme = link.scheme().toLower();
        if (link.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
            open(link);
            return;
        }
    }
    if (const std::optional<QString> path = writeEventFile(event, stored))
        open(QUrl::fromLocalFile(*path));
}
