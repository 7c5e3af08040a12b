#include "bridge/BridgeDates.h"
#include "bridge/CalendarService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

QByteArray remindersFailure(const QString& message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("message"), message}})
        .toJson(QJsonDocument::Compact);
}

// Leading and trailing blanks go; line breaks stay.
QString remindersTrimBlanks(const QString& text)
{
    auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The access gate of both routes; a 403 reply when access is not there.
std::optional<CalendarService::RouteResult> remindersAccessRefusal()
{
    if (PimStore::authorization(PimEntity::Reminders) == PimAuthorizationStatus::FullAccess)
        return std::nullopt;
    return CalendarService::RouteResult{
        "403 Forbidden",
        remindersFailure(QStringLiteral("Reminders access denied. Allow Reminders in Kavo's Settings → Access, then restart Kavo."))};
}

} // namespace

QString CalendarService::formatRemindersText(const QList<PimReminder>& reminders, std::optional<int> dueWithinHours,
                                             const QDateTime& now)
{
    if (reminders.isEmpty()) {
        QString text = QStringLiteral("No reminders");
        if (dueWithinHours)
            text += QStringLiteral(" due in the next %1 hours").arg(*dueWithinHours);
        return text + u'.';
    }
    QStringList overdue, today, upcoming, undated;
    for (const PimReminder& reminder : reminders) {
        QString label = remindersTrimBlanks(reminder.title.value_or(QStringLiteral("(No title)")));
        if (reminder.listTitle && !reminder.listTitle->isEmpty())
            label += QStringLiteral(" (") + *reminder.listTitle + u')';
        if (reminder.due) {
            const QString formatted = reminder.due->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            if (*reminder.due < now)
                overdue.append(QStringLiteral("- ") + label + QStringLiteral(" — **OVERDUE** (was ") + formatted + u')');
            else if (reminder.due->toLocalTime().date() == now.toLocalTime().date())
                today.append(QStringLiteral("- ") + label + QStringLiteral(" — due ") + formatted);
            else
                upcoming.append(QStringLiteral("- ") + label + QStringLiteral(" — due ") + formatted);
        } else {
            undated.append(QStringLiteral("- ") + label);
        }
    }
    QStringList groups;
    const std::pair<const char*, const QStringList*> order[] = {
        {"**Overdue:**\n", &overdue}, {"**Due today:**\n", &today}, {"**Upcoming:**\n", &upcoming}, {"**No due date:**\n", &undated}};
    for (const auto& [header, lines] : order) {
        if (!lines->isEmpty())
            groups.append(QString::fromUtf8(header) + lines->join(u'\n'));
    }
    return groups.join(QStringLiteral("\n\n"));
}

QCoro::Task<CalendarService::RouteResult> CalendarService::fetchReminders(bool incompleteOnly, std::optional<int> dueWithinHours)
{
    if (PimStore::authorization(PimEntity::Reminders) != PimAuthorizationStatus::FullAccess) {
        QCoro::Task<> asking = ensureRemindersAccess();
        co_await std::move(asking);
    }
    if (std::optional<RouteResult> refusal = remindersAccessRefusal())
        co_return *refusal;
    const QDateTime now = QDateTime::currentDateTime();
    std::optional<QDateTime> windowEnd;
    if (dueWithinHours)
        windowEnd = now.addSecs(qint64(*dueWithinHours) * 3600);
    // The window bounds the incomplete list; it applies to "all reminders" as well, so a request
    // for a window never returns reminders outside it.
    QList<PimReminder> reminders = PimStore::reminders(incompleteOnly, windowEnd);
    if (!incompleteOnly && windowEnd) {
        reminders.erase(std::remove_if(reminders.begin(), reminders.end(),
                                       [&](const PimReminder& r) { return !r.due || *r.due > *windowEnd; }),
                        reminders.end());
    }
    QJsonArray rows;
    for (const PimReminder& reminder : reminders) {
        QJsonObject row;
        row.insert(QStringLiteral("title"), reminder.title.value_or(QStringLiteral("(No title)")));
        if (reminder.due)
            row.insert(QStringLiteral("due_date"), BridgeDates::internetDateTime(*reminder.due));
        if (reminder.listTitle)
            row.insert(QStringLiteral("list"), *reminder.listTitle);
        row.insert(QStringLiteral("completed"), reminder.completed);
        if (!reminder.notes.isEmpty())
            row.insert(QStringLiteral("notes"), reminder.notes);
        rows.append(row);
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("success"), true);
    reply.insert(QStringLiteral("formatted"), formatRemindersText(reminders, dueWithinHours, now));
    reply.insert(QStringLiteral("reminders"), rows);
    co_return RouteResult{"200 OK", QJsonDocument(reply).toJson(QJsonDocument::Compact)};
}

QCoro::Task<CalendarService::RouteResult> CalendarService::addReminder(QString bodyText)
{
    if (PimStore::authorization(PimEntity::Reminders) != PimAuthorizationStatus::FullAccess) {
        QCoro::Task<> asking = ensureRemindersAccess();
        co_await std::move(asking);
    }
    if (std::optional<RouteResult> refusal = remindersAccessRefusal())
        co_return *refusal;
    const QJsonDocument document = QJsonDocument::fromJson(bodyText.toUtf8());
    const QJsonObject body = document.object();
    const QJsonValue title = body.value(QLatin1String("title"));
    if (!document.isObject() || !title.isString() || title.toString().isEmpty())
        co_return RouteResult{"400 Bad Request", R"({"success":false,"message":"Missing required field: title"})"};

    PimReminder reminder;
    reminder.title = title.toString();
    if (body.value(QLatin1String("notes")).isString())
        reminder.notes = body.value(QLatin1String("notes")).toString();
    // An unreadable due date or an unknown list is refused rather than silently dropped, so the
    // agent never reports a reminder that is not what it asked for.
    const QJsonValue due = body.value(QLatin1String("due_date"));
    if (due.isString()) {
        const std::optional<QDateTime> when = BridgeDates::parseInternetDateTime(due.toString(), false);
        if (!when)
            co_return RouteResult{"400 Bad Request", remindersFailure(QStringLiteral("due_date must be ISO 8601 (e.g. 2026-07-20T15:00:00Z)"))};
        reminder.due = QDateTime(when->toLocalTime().date(), QTime(when->toLocalTime().time().hour(), when->toLocalTime().time().minute()));
    }
    std::optional<QString> list;
    const QJsonValue listName = body.value(QLatin1String("list_name"));
    if (listName.isString() && !listName.toString().isEmpty()) {
        if (!PimStore::reminderLists().contains(listName.toString())) {
            co_return RouteResult{"400 Bad Request", remindersFailure(QStringLiteral("Reminders list '") + listName.toString()
                                                                      + QStringLiteral("' not found. Available: ")
                                                                      + PimStore::reminderLists().join(QStringLiteral(", ")))};
        }
        list = listName.toString();
    }
    QString error;
    if (!PimStore::saveReminder(reminder, list, &error))
        co_return RouteResult{"500 Internal Server Error", remindersFailure(QStringLiteral("Failed to save reminder: ") + error)};
    co_return RouteResult{"200 OK", QJsonDocument(QJsonObject{{QStringLiteral("success"), true},
                                                              {QStringLiteral("message"), QStringLiteral("Reminder added: ") + *reminder.title}})
                                        .toJson(QJsonDocument::Compact)};
}
