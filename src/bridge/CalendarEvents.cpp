#include "bridge/BridgeDates.h"
#include "bridge/CalendarService.h"
#include "platform/Log.h"
#include "text/GraphemeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

KAVO_LOGGING_CATEGORY(lcCalendarEvents, "CalendarService")

namespace {

constexpr qint64 kCalendarMaxEventSeconds = 1209600; // 14 days

QByteArray calendarCompactJSON(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool calendarEventPrecedes(const PimEvent& a, const PimEvent& b)
{
    const QDateTime far = QDateTime::fromSecsSinceEpoch(std::numeric_limits<qint32>::max(), Qt::UTC);
    const QDateTime left = a.start.value_or(far);
    const QDateTime right = b.start.value_or(far);
    if (left != right)
        return left < right;
    return a.title.value_or(QString()) < b.title.value_or(QString());
}

QString calendarTrimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

CalendarService::RouteResult calendarBadRequest(const char* message)
{
    return {"400 Bad Request", R"({"success":false,"message":")" + QByteArray(message) + R"("})"};
}

// "all_day": a boolean, a number, or one of the accepted words; nothing when refused.
std::optional<bool> calendarAllDayValue(const QJsonObject& body)
{
    const auto found = body.constFind(QLatin1String("all_day"));
    if (found == body.constEnd())
        return false;
    const QJsonValue value = *found;
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isString()) {
        const QString word = value.toString().trimmed().toLower();
        if (word == QLatin1String("true") || word == QLatin1String("1") || word == QLatin1String("yes"))
            return true;
        if (word == QLatin1String("false") || word == QLatin1String("0") || word == QLatin1String("no") || word.isEmpty())
            return false;
    }
    return std::nullopt;
}

QString calendarStringMember(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

CalendarService::RouteResult calendarBuiltFailure(const QByteArray& status, const QString& message,
                                                  std::optional<bool> rolledBack, const char* fallback)
{
    QJsonObject object{{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
    if (rolledBack)
        object.insert(QStringLiteral("rolled_back"), *rolledBack);
    const QByteArray body = calendarCompactJSON(object);
    if (body.isEmpty())
        return {status, R"({"success":false,"message":")" + QByteArray(fallback) + R"("})"};
    return {status, body};
}

} // namespace

QString CalendarService::formatUpcomingEvents(const QList<PimEvent>& events, int hours)
{
    if (events.isEmpty())
        return QStringLiteral("No calendar events in the next %1 hours.").arg(hours);
    QStringList blocks;
    for (const PimEvent& event : events) {
        QString line = QStringLiteral("- **");
        line += event.start ? event.start->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("?");
        line += QStringLiteral("** ") + calendarTrimBlanks(event.title.value_or(QStringLiteral("(No title)")));
        if (event.start && event.end) {
            line += QStringLiteral(" — ");
            line += event.isAllDay ? QStringLiteral("all day") : event.end->toLocalTime().toString(QStringLiteral("HH:mm"));
        }
        QStringList lines{line};
        if (!event.calendarTitle.isEmpty())
            lines.append(QStringLiteral("  (") + event.calendarTitle + u')');
        if (!event.location.isEmpty())
            lines.append(QStringLiteral("  Location: ") + event.location);
        blocks.append(lines.join(u'\n'));
    }
    return QStringLiteral("Upcoming calendar events:\n\n") + blocks.join(QStringLiteral("\n\n"));
}

QCoro::Task<CalendarService::RouteResult> CalendarService::calendarEventsResponse(int hours)
{
    if (PimStore::authorization(PimEntity::Events) != PimAuthorizationStatus::FullAccess) {
        QCoro::Task<Handshake> handshaking = performEventKitHandshake();
        const Handshake handshake = co_await std::move(handshaking);
        if (!handshake.ok) {
            qCCritical(lcCalendarEvents, "Calendar still not readable calendarFiles=%s app=%s",
                       qPrintable(authorizationStatusName()), "com.kavo.app");
            co_return RouteResult{"403 Forbidden", calendarAccessDeniedJSON(handshake.errorDescription).toUtf8()};
        }
    }
    const QDateTime start = QDateTime::currentDateTime();
    const QDateTime end = start.addSecs(qint64(hours) * 3600);
    QList<PimCalendar> calendars = PimStore::calendars();
    if (calendars.isEmpty()) {
        qCCritical(lcCalendarEvents, "Calendar granted but 0 calendars; reading the calendar files again");
        calendars = PimStore::calendars();
    }
    QList<PimEvent> events = PimStore::events(start, end);
    std::stable_sort(events.begin(), events.end(), calendarEventPrecedes);
    events.erase(std::remove_if(events.begin(), events.end(), [](const PimEvent& e) { return e.isCancelled; }), events.end());

    QJsonArray rows;
    for (const PimEvent& event : events) {
        QJsonObject row;
        row.insert(QStringLiteral("title"), event.title.value_or(QStringLiteral("(No title)")));
        row.insert(QStringLiteral("calendar"), event.calendarTitle);
        if (!event.identifier.isEmpty())
            row.insert(QStringLiteral("event_identifier"), event.identifier);
        if (event.start)
            row.insert(QStringLiteral("start"), BridgeDates::internetDateTime(*event.start));
        if (event.end)
            row.insert(QStringLiteral("end"), BridgeDates::internetDateTime(*event.end));
        row.insert(QStringLiteral("is_all_day"), event.isAllDay);
        if (!event.location.isEmpty())
            row.insert(QStringLiteral("location"), event.location);
        rows.append(row);
    }
    QStringList titles;
    for (const PimCalendar& calendar : calendars)
        titles.append(calendar.title);
    std::sort(titles.begin(), titles.end());

    QString formatted = QStringLiteral("Calendar access is on, but this computer has no calendars to read. Kavo uses its own calendar files (~/.kavo/bridge/calendars) — not Google Calendar in a browser. Add a calendar file there (or import one), then Retry. You don't need to use a calendar app daily; the calendar just needs to be there on this computer.");
    if (!calendars.isEmpty())
        formatted = formatUpcomingEvents(events, hours);
    QJsonObject reply;
    reply.insert(QStringLiteral("success"), true);
    reply.insert(QStringLiteral("formatted"), formatted);
    reply.insert(QStringLiteral("events"), rows);
    reply.insert(QStringLiteral("calendar_count"), int(calendars.size()));
    reply.insert(QStringLiteral("calendars"), QJsonArray::fromStringList(titles));
    co_return RouteResult{"200 OK", calendarCompactJSON(reply)};
}

QCoro::Task<CalendarService::RouteResult> CalendarService::createEvent(QString bodyText, std::function<bool()> hasGivenUp)
{
    if (PimStore::authorization(PimEntity::Events) != PimAuthorizationStatus::FullAccess) {
        QCoro::Task<Handshake> handshaking = performEventKitHandshake();
        const Handshake handshake = co_await std::move(handshaking);
        if (!handshake.ok) {
            qCCritical(lcCalendarEvents, "Calendar create denied calendarFiles=%s app=%s",
                       qPrintable(authorizationStatusName()), "com.kavo.app");
            co_return RouteResult{"403 Forbidden", calendarAccessDeniedJSON(handshake.errorDescription).toUtf8()};
        }
    }
    const QJsonDocument document = QJsonDocument::fromJson(bodyText.toUtf8());
    if (!document.isObject())
        co_return calendarBadRequest("Invalid JSON body");
    const QJsonObject body = document.object();
    const QString title = calendarStringMember(body, "title");
    const QString startText = calendarStringMember(body, "start");
    const QString endText = calendarStringMember(body, "end");
    const QString location = calendarStringMember(body, "location");
    const QString notes = calendarStringMember(body, "notes");
    const QString calendarName = calendarStringMember(body, "calendar_name");

    if (title.isEmpty())
        co_return calendarBadRequest("title is required");
    if (GraphemeText::countUpTo(title, 513) > 512)
        co_return calendarBadRequest("title too long (max 512 characters)");
    if (startText.isEmpty() || endText.isEmpty())
        co_return calendarBadRequest("start and end are required (ISO 8601)");
    const std::optional<QDateTime> start = BridgeDates::parseISO8601Date(startText);
    const std::optional<QDateTime> end = start ? BridgeDates::parseISO8601Date(endText) : std::nullopt;
    if (!start || !end)
        co_return calendarBadRequest("start/end must be ISO 8601 (e.g. 2026-07-20T15:00:00Z)");
    if (*end <= *start)
        co_return calendarBadRequest("end must be after start");
    if (start->msecsTo(*end) > kCalendarMaxEventSeconds * 1000)
        co_return calendarBadRequest("Event duration exceeds 14-day limit");
    if (GraphemeText::countUpTo(location, 513) > 512)
        co_return calendarBadRequest("location too long (max 512 characters)");
    if (GraphemeText::countUpTo(notes, 8001) > 8000)
        co_return calendarBadRequest("notes too long (max 8000 characters)");
    if (GraphemeText::countUpTo(calendarName, 201) > 200)
        co_return calendarBadRequest("calendar_name too long (max 200 characters)");
    const std::optional<bool> allDay = calendarAllDayValue(body);
    if (!allDay)
        co_return calendarBadRequest("all_day must be a boolean");

    QList<PimCalendar> writable;
    for (const PimCalendar& calendar : PimStore::calendars()) {
        if (calendar.allowsModifications)
            writable.append(calendar);
    }
    if (writable.isEmpty()) {
        co_return calendarBuiltFailure("400 Bad Request",
                                       QStringLiteral("No writable calendars. Add a calendar file under ~/.kavo/bridge/calendars, or check your calendar app."),
                                       std::nullopt, "No writable calendars");
    }
    std::optional<PimCalendar> chosen;
    if (!calendarName.isEmpty()) {
        for (const PimCalendar& calendar : writable) {
            if (calendar.title.compare(calendarName, Qt::CaseInsensitive) == 0) {
                chosen = calendar;
                break;
            }
        }
        if (!chosen) {
            QStringList titles;
            for (const PimCalendar& calendar : writable)
                titles.append(calendar.title);
            std::sort(titles.begin(), titles.end());
            co_return calendarBuiltFailure("400 Bad Request",
                                           QStringLiteral("Writable calendar '") + calendarName + QStringLiteral("' not found. Available: ")
                                               + titles.join(QStringLiteral(", ")),
                                           std::nullopt, "Calendar not found");
        }
    } else {
        const std::optional<QString> defaultID = PimStore::defaultCalendarIdentifier();
        for (const PimCalendar& calendar : writable) {
            if (defaultID && calendar.identifier == *defaultID)
                chosen = calendar;
        }
        if (!chosen)
            chosen = writable.first();
    }

    PimEvent event;
    event.title = title;
    event.calendarIdentifier = chosen->identifier;
    event.calendarTitle = chosen->title;
    event.isAllDay = *allDay;
    event.location = location;
    event.notes = notes;
    event.start = *start;
    event.end = *end;
    if (*allDay) {
        const QDateTime dayStart(start->toLocalTime().date(), QTime(0, 0));
        const QDateTime endDay(end->toLocalTime().date(), QTime(0, 0));
        QDateTime newEnd;
        if (endDay <= dayStart)
            newEnd = dayStart.addDays(1);
        else if (endDay.msecsTo(end->toLocalTime()) < 1000)
            newEnd = endDay;
        else
            newEnd = endDay.addDays(1);
        if (!newEnd.isValid())
            co_return calendarBadRequest("Invalid all-day date range");
        if (dayStart.secsTo(newEnd) > kCalendarMaxEventSeconds)
            co_return calendarBadRequest("Event duration exceeds 14-day limit");
        event.start = dayStart;
        event.end = newEnd;
    }

    if (hasGivenUp && hasGivenUp())
        co_return RouteResult{"504 Gateway Timeout", R"({"success":false,"message":"Calendar create timed out before save."})"};
    QString error;
    if (!PimStore::saveEvent(event, &error)) {
        co_return calendarBuiltFailure("500 Internal Server Error", QStringLiteral("Failed to create event: ") + error,
                                       std::nullopt, "Failed to create event");
    }
    if (hasGivenUp && hasGivenUp()) {
        QString removeError;
        const bool removed = PimStore::removeEvent(event.identifier, &removeError);
        if (!removed)
            qCCritical(lcCalendarEvents, "Calendar create timed out after save; rollback failed: %s", qPrintable(removeError));
        QString message = QStringLiteral("Calendar create timed out after save; rolled back and refusing success.");
        if (!removed)
            message = QStringLiteral("Calendar create timed out after save; rollback failed — check your calendar app for an orphan event, then retry.");
        co_return calendarBuiltFailure("504 Gateway Timeout", message, removed, "Calendar create timed out after save");
    }
    const QString identifier = event.identifier.trimmed();
    const QString startOut = BridgeDates::internetDateTime(*event.start);
    const QString endOut = BridgeDates::internetDateTime(*event.end);
    QJsonObject reply;
    reply.insert(QStringLiteral("success"), true);
    reply.insert(QStringLiteral("message"), QStringLiteral("Created event \"") + title + QStringLiteral("\" on ") + chosen->title
                                                + QStringLiteral(" (") + startOut + QStringLiteral(" → ") + endOut + QStringLiteral(")."));
    reply.insert(QStringLiteral("title"), title);
    reply.insert(QStringLiteral("calendar"), chosen->title);
    reply.insert(QStringLiteral("start"), startOut);
    reply.insert(QStringLiteral("end"), endOut);
    reply.insert(QStringLiteral("is_all_day"), *allDay);
    reply.insert(QStringLiteral("event_identifier"), identifier);
    const QByteArray replyBody = calendarCompactJSON(reply);
    if (replyBody.isEmpty()) {
        // A success that cannot be written out is not left behind as an unreported event.
        PimStore::removeEvent(identifier, nullptr);
        co_return RouteResult{"500 Internal Server Error", R"({"success":false,"message":"JSON serialization failed"})"};
    }
    co_return RouteResult{"200 OK", replyBody};
}

void CalendarService::rollBackTimedOutCreate(const RouteResult& result)
{
    if (!result.status.startsWith("200"))
        return;
    const QJsonObject object = QJsonDocument::fromJson(result.body).object();
    if (object.value(QLatin1String("success")) != QJsonValue(true))
        return;
    const QString identifier = object.value(QLatin1String("event_identifier")).toString().trimmed();
    if (identifier.isEmpty())
        return;
    if (!PimStore::event(identifier)) {
        qCCritical(lcCalendarEvents, "Calendar create timeout rollback: event %s not found", qPrintable(identifier));
        return;
    }
    QString error;
    if (PimStore::removeEvent(identifier, &error))
        qCInfo(lcCalendarEvents, "Calendar create timeout rollback removed event %s", qPrintable(identifier));
    else
        qCCritical(lcCalendarEvents, "Calendar create timeout rollback failed for %s: %s", qPrintable(identifier), qPrintable(error));
}
