#include "dashboard/DefaultCalendarApplication.h"

#include "platform/PrivateTemp.h"

#include <QDesktopServices>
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

std::optional<QString> DefaultCalendarApplication::eventFileText(const DashboardCalendarEvent& event)
{
    const std::optional<QDateTime> start = event.start ? parseDashboardDate(*event.start) : std::nullopt;
    if (!start)
        return std::nullopt;
    std::optional<QDateTime> end = event.end ? parseDashboardDate(*event.end) : std::nullopt;
    if (!end)
        end = start->addSecs(3600);
    const QString uid = event.eventIdentifier.value_or(event.id);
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
        QStringLiteral("LOCATION:") + escapedText(event.location.value_or(QString())),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR"),
    };
    QString text;
    for (const QString& line : lines)
        text += foldedLine(line) + QStringLiteral("\r\n");
    return text;
}

std::optional<QString> DefaultCalendarApplication::writeEventFile(const DashboardCalendarEvent& event)
{
    const std::optional<QString> text = eventFileText(event);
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
    const std::optional<QString> path = writeEventFile(event);
    if (!path)
        return;
    const QUrl url = QUrl::fromLocalFile(*path);
    if (calendarOpenHandler()) {
        calendarOpenHandler()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}
