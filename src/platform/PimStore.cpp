#include "platform/PimStore.h"

#include "platform/OnDemandLibrary.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <libical/ical.h>

#include <cstdlib>
#include <memory>

namespace {

QString pimAccessKey(PimEntity entity)
{
    switch (entity) {
    case PimEntity::Events:
        return QStringLiteral("kavo_pim_calendar_access");
    case PimEntity::Reminders:
        return QStringLiteral("kavo_pim_reminders_access");
    case PimEntity::Contacts:
        return QStringLiteral("kavo_pim_contacts_access");
    }
    return {};
}

// libical is loaded when a calendar or reminders file is first read or written, not with every
// start. Its functions, under their own names.
#define KAVO_PIM_ICAL_FUNCTIONS(X) \
    X(icalcomponent_add_component) \
    X(icalcomponent_add_property) \
    X(icalcomponent_as_ical_string_r) \
    X(icalcomponent_free) \
    X(icalcomponent_get_description) \
    X(icalcomponent_get_dtend) \
    X(icalcomponent_get_dtstart) \
    X(icalcomponent_get_due) \
    X(icalcomponent_get_first_component) \
    X(icalcomponent_get_first_property) \
    X(icalcomponent_get_location) \
    X(icalcomponent_get_next_component) \
    X(icalcomponent_get_next_property) \
    X(icalcomponent_get_status) \
    X(icalcomponent_get_summary) \
    X(icalcomponent_get_uid) \
    X(icalcomponent_isa) \
    X(icalcomponent_new) \
    X(icalcomponent_new_valarm) \
    X(icalcomponent_new_vevent) \
    X(icalcomponent_new_vtodo) \
    X(icalcomponent_remove_component) \
    X(icalcomponent_set_description) \
    X(icalcomponent_set_dtend) \
    X(icalcomponent_set_dtstamp) \
    X(icalcomponent_set_dtstart) \
    X(icalcomponent_set_due) \
    X(icalcomponent_set_location) \
    X(icalcomponent_set_summary) \
    X(icalcomponent_set_uid) \
    X(icaldurationtype_null_duration) \
    X(icalparser_parse_string) \
    X(icalproperty_get_url) \
    X(icalproperty_get_x) \
    X(icalproperty_get_x_name) \
    X(icalproperty_new_action) \
    X(icalproperty_new_prodid) \
    X(icalproperty_new_trigger) \
    X(icalproperty_new_version) \
    X(icalproperty_new_x) \
    X(icalproperty_set_x_name) \
    X(icaltime_as_timet_with_zone) \
    X(icaltime_current_time_with_zone) \
    X(icaltime_from_timet_with_zone) \
    X(icaltime_is_null_time) \
    X(icaltime_is_utc) \
    X(icaltime_is_valid_time) \
    X(icaltime_null_date) \
    X(icaltimezone_get_utc_timezone)

KAVO_ON_DEMAND_LIBRARY(PimIcal, pimIcal, "ical", 3, KAVO_PIM_ICAL_FUNCTIONS, [](const QString&) {})

struct IcalComponentFree
{
    void operator()(icalcomponent* component) const { pimIcal().icalcomponent_free(component); }
};
using IcalComponentPtr = std::unique_ptr<icalcomponent, IcalComponentFree>;

QString pimFolder(const QString& name)
{
    return PimStore::rootPath() + u'/' + name;
}

IcalComponentPtr pimReadCalendarFile(const QString& path)
{
    // Without libical no file reads, so every feature sees no calendar and no list.
    if (!pimIcal().loaded)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    icalcomponent* parsed = pimIcal().icalparser_parse_string(bytes.constData());
    if (parsed && pimIcal().icalcomponent_isa(parsed) != ICAL_VCALENDAR_COMPONENT) {
        pimIcal().icalcomponent_free(parsed);
        parsed = nullptr;
    }
    return IcalComponentPtr(parsed);
}

bool pimWriteCalendarFile(const QString& path, icalcomponent* calendar, QString* error)
{
    char* text = pimIcal().icalcomponent_as_ical_string_r(calendar);
    QSaveFile file(path);
    bool ok = text && file.open(QIODevice::WriteOnly);
    if (ok) {
        file.write(text);
        ok = file.commit();
    }
    std::free(text);
    if (!ok && error)
        *error = file.errorString().isEmpty() ? QStringLiteral("The calendar file could not be written.") : file.errorString();
    return ok;
}

QString pimXProperty(icalcomponent* component, const char* name)
{
    for (icalproperty* property = pimIcal().icalcomponent_get_first_property(component, ICAL_X_PROPERTY); property;
         property = pimIcal().icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        if (qstricmp(pimIcal().icalproperty_get_x_name(property), name) == 0)
            return QString::fromUtf8(pimIcal().icalproperty_get_x(property));
    }
    return {};
}

void pimSetXProperty(icalcomponent* component, const char* name, const QString& value)
{
    icalproperty* property = pimIcal().icalproperty_new_x(value.toUtf8().constData());
    pimIcal().icalproperty_set_x_name(property, name);
    pimIcal().icalcomponent_add_property(component, property);
}

IcalComponentPtr pimNewCalendar(const QString& title, bool isDefault)
{
    IcalComponentPtr calendar(pimIcal().icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    pimIcal().icalcomponent_add_property(calendar.get(), pimIcal().icalproperty_new_version("2.0"));
    pimIcal().icalcomponent_add_property(calendar.get(), pimIcal().icalproperty_new_prodid("-//Kavo//Bridge//EN"));
    pimSetXProperty(calendar.get(), "X-WR-CALNAME", title);
    if (isDefault)
        pimSetXProperty(calendar.get(), "X-KAVO-DEFAULT", QStringLiteral("TRUE"));
    return calendar;
}

std::optional<QDateTime> pimDateFromIcal(icaltimetype time)
{
    if (pimIcal().icaltime_is_null_time(time) || !pimIcal().icaltime_is_valid_time(time))
        return std::nullopt;
    const QDate date(time.year, time.month, time.day);
    if (time.is_date)
        return QDateTime(date, QTime(0, 0));
    if (pimIcal().icaltime_is_utc(time))
        return QDateTime(date, QTime(time.hour, time.minute, time.second), Qt::UTC);
    if (time.zone)
        return QDateTime::fromSecsSinceEpoch(pimIcal().icaltime_as_timet_with_zone(time, time.zone), Qt::UTC).toLocalTime();
    return QDateTime(date, QTime(time.hour, time.minute, time.second));
}

icaltimetype pimIcalFromDate(const QDateTime& when, bool isDate)
{
    if (isDate) {
        icaltimetype time = pimIcal().icaltime_null_date();
        const QDate day = when.toLocalTime().date();
        time.year = day.year();
        time.month = day.month();
        time.day = day.day();
        return time;
    }
    return pimIcal().icaltime_from_timet_with_zone(when.toSecsSinceEpoch(), 0, pimIcal().icaltimezone_get_utc_timezone());
}

QStringList pimCalendarFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList paths;
    const QStringList names = dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        paths.append(dir.filePath(name));
    return paths;
}

QString pimCalendarTitle(icalcomponent* calendar, const QString& path)
{
    const QString title = pimXProperty(calendar, "X-WR-CALNAME");
    return title.isEmpty() ? QFileInfo(path).completeBaseName() : title;
}

PimEvent pimEventFrom(icalcomponent* component, const QString& calendarID, const QString& calendarTitle)
{
    PimEvent event;
    event.identifier = QString::fromUtf8(pimIcal().icalcomponent_get_uid(component));
    if (const char* summary = pimIcal().icalcomponent_get_summary(component))
        event.title = QString::fromUtf8(summary);
    event.calendarIdentifier = calendarID;
    event.calendarTitle = calendarTitle;
    const icaltimetype start = pimIcal().icalcomponent_get_dtstart(component);
    event.start = pimDateFromIcal(start);
    event.end = pimDateFromIcal(pimIcal().icalcomponent_get_dtend(component));
    event.isAllDay = !pimIcal().icaltime_is_null_time(start) && start.is_date;
    if (const char* location = pimIcal().icalcomponent_get_location(component))
        event.location = QString::fromUtf8(location);
    if (const char* notes = pimIcal().icalcomponent_get_description(component))
        event.notes = QString::fromUtf8(notes);
    if (icalproperty* link = pimIcal().icalcomponent_get_first_property(component, ICAL_URL_PROPERTY))
        if (const char* url = pimIcal().icalproperty_get_url(link))
            event.url = QString::fromUtf8(url);
    event.isCancelled = pimIcal().icalcomponent_get_status(component) == ICAL_STATUS_CANCELLED;
    return event;
}

// Unfolded content lines of a vCard file.
QStringList pimUnfoldedLines(const QString& text)
{
    QStringList lines;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : normalized.split(u'\n')) {
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !lines.isEmpty())
            lines.last() += line.mid(1);
        else
            lines.append(line);
    }
    return lines;
}

QString pimVCardValue(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

} // namespace

PimAuthorizationStatus PimStore::authorization(PimEntity entity)
{
    const QString value = UserDefaults::standard().stringValue(pimAccessKey(entity));
    if (value == QLatin1String("denied"))
        return PimAuthorizationStatus::Denied;
    if (value == QLatin1String("restricted"))
        return PimAuthorizationStatus::Restricted;
    if (value == QLatin1String("write_only"))
        return PimAuthorizationStatus::WriteOnly;
    if (value == QLatin1String("full_access"))
        return PimAuthorizationStatus::FullAccess;
    return PimAuthorizationStatus::NotDetermined;
}

QString PimStore::authorizationKey(PimEntity entity)
{
    return pimAccessKey(entity);
}

void PimStore::setAuthorization(PimEntity entity, PimAuthorizationStatus status)
{
    const QString key = pimAccessKey(entity);
    switch (status) {
    case PimAuthorizationStatus::NotDetermined:
        UserDefaults::standard().remove(key);
        return;
    case PimAuthorizationStatus::Restricted:
        UserDefaults::standard().setValue(key, QStringLiteral("restricted"));
        return;
    case PimAuthorizationStatus::Denied:
        UserDefaults::standard().setValue(key, QStringLiteral("denied"));
        return;
    case PimAuthorizationStatus::FullAccess:
        UserDefaults::standard().setValue(key, QStringLiteral("full_access"));
        return;
    case PimAuthorizationStatus::WriteOnly:
        UserDefaults::standard().setValue(key, QStringLiteral("write_only"));
        return;
    }
}

QString PimStore::rootPath()
{
    const QString root = QDir::homePath() + QStringLiteral("/.kavo/bridge");
    if (!QFileInfo::exists(root) && pimIcal().loaded) {
        QDir().mkpath(root + QStringLiteral("/calendars"));
        QDir().mkpath(root + QStringLiteral("/reminders"));
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        IcalComponentPtr calendar = pimNewCalendar(QStringLiteral("Calendar"), true);
        pimWriteCalendarFile(root + QStringLiteral("/calendars/Calendar.ics"), calendar.get(), nullptr);
        IcalComponentPtr list = pimNewCalendar(QStringLiteral("Reminders"), true);
        pimWriteCalendarFile(root + QStringLiteral("/reminders/Reminders.ics"), list.get(), nullptr);
    }
    return root;
}

QList<PimCalendar> PimStore::calendars()
{
    QList<PimCalendar> result;
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("calendars")))) {
        IcalComponentPtr calendar = pimReadCalendarFile(path);
        if (!calendar)
            continue;
        PimCalendar entry;
        entry.identifier = QFileInfo(path).completeBaseName();
        entry.title = pimCalendarTitle(calendar.get(), path);
        entry.allowsModifications = pimXProperty(calendar.get(), "X-KAVO-READ-ONLY").compare(u"TRUE", Qt::CaseInsensitive) != 0
                                    && QFileInfo(path).isWritable();
        result.append(entry);
    }
    return result;
}

std::optional<QString> PimStore::defaultCalendarIdentifier()
{
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("calendars")))) {
        IcalComponentPtr calendar = pimReadCalendarFile(path);
        if (calendar && pimXProperty(calendar.get(), "X-KAVO-DEFAULT").compare(u"TRUE", Qt::CaseInsensitive) == 0)
            return QFileInfo(path).completeBaseName();
    }
    return std::nullopt;
}

QList<PimEvent> PimStore::events(const QDateTime& from, const QDateTime& to)
{
    QList<PimEvent> result;
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("calendars")))) {
        IcalComponentPtr calendar = pimReadCalendarFile(path);
        if (!calendar)
            continue;
        const QString id = QFileInfo(path).completeBaseName();
        const QString title = pimCalendarTitle(calendar.get(), path);
        for (icalcomponent* c = pimIcal().icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); c;
             c = pimIcal().icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
            PimEvent event = pimEventFrom(c, id, title);
            const QDateTime start = event.start.value_or(QDateTime());
            const QDateTime end = event.end.value_or(start);
            if (!start.isValid() || start >= to || (end.isValid() && end <= from && start < from))
                continue;
            result.append(event);
        }
    }
    return result;
}

std::optional<PimEvent> PimStore::event(const QString& identifier)
{
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("calendars")))) {
        IcalComponentPtr calendar = pimReadCalendarFile(path);
        if (!calendar)
            continue;
        for (icalcomponent* c = pimIcal().icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); c;
             c = pimIcal().icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
            if (QString::fromUtf8(pimIcal().icalcomponent_get_uid(c)) == identifier)
                return pimEventFrom(c, QFileInfo(path).completeBaseName(), pimCalendarTitle(calendar.get(), path));
        }
    }
    return std::nullopt;
}

bool PimStore::saveEvent(PimEvent& event, QString* error)
{
    const QString path = pimFolder(QStringLiteral("calendars")) + u'/' + event.calendarIdentifier + QStringLiteral(".ics");
    IcalComponentPtr calendar = pimReadCalendarFile(path);
    if (!calendar) {
        if (error)
            *error = QStringLiteral("The calendar could not be read.");
        return false;
    }
    event.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    icalcomponent* component = pimIcal().icalcomponent_new_vevent();
    pimIcal().icalcomponent_set_uid(component, event.identifier.toUtf8().constData());
    pimIcal().icalcomponent_set_dtstamp(component, pimIcal().icaltime_current_time_with_zone(pimIcal().icaltimezone_get_utc_timezone()));
    pimIcal().icalcomponent_set_summary(component, event.title.value_or(QString()).toUtf8().constData());
    if (event.start)
        pimIcal().icalcomponent_set_dtstart(component, pimIcalFromDate(*event.start, event.isAllDay));
    if (event.end)
        pimIcal().icalcomponent_set_dtend(component, pimIcalFromDate(*event.end, event.isAllDay));
    if (!event.location.isEmpty())
        pimIcal().icalcomponent_set_location(component, event.location.toUtf8().constData());
    if (!event.notes.isEmpty())
        pimIcal().icalcomponent_set_description(component, event.notes.toUtf8().constData());
    pimIcal().icalcomponent_add_component(calendar.get(), component);
    return pimWriteCalendarFile(path, calendar.get(), error);
}

bool PimStore::removeEvent(const QString& identifier, QString* error)
{
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("calendars")))) {
        IcalComponentPtr calendar = pimReadCalendarFile(path);
        if (!calendar)
            continue;
        for (icalcomponent* c = pimIcal().icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); c;
             c = pimIcal().icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
            if (QString::fromUtf8(pimIcal().icalcomponent_get_uid(c)) != identifier)
                continue;
            pimIcal().icalcomponent_remove_component(calendar.get(), c);
            pimIcal().icalcomponent_free(c);
            return pimWriteCalendarFile(path, calendar.get(), error);
        }
    }
    if (error)
        *error = QStringLiteral("The event does not exist.");
    return false;
}

QStringList PimStore::reminderLists()
{
    QStringList titles;
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("reminders")))) {
        if (IcalComponentPtr list = pimReadCalendarFile(path))
            titles.append(pimCalendarTitle(list.get(), path));
    }
    return titles;
}

std::optional<QString> PimStore::defaultReminderList()
{
    std::optional<QString> first;
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("reminders")))) {
        IcalComponentPtr list = pimReadCalendarFile(path);
        if (!list)
            continue;
        const QString title = pimCalendarTitle(list.get(), path);
        if (pimXProperty(list.get(), "X-KAVO-DEFAULT").compare(u"TRUE", Qt::CaseInsensitive) == 0)
            return title;
        if (!first)
            first = title;
    }
    return first;
}

QList<PimReminder> PimStore::reminders(bool incompleteOnly, const std::optional<QDateTime>& dueBefore)
{
    QList<PimReminder> result;
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("reminders")))) {
        IcalComponentPtr list = pimReadCalendarFile(path);
        if (!list)
            continue;
        const QString title = pimCalendarTitle(list.get(), path);
        for (icalcomponent* c = pimIcal().icalcomponent_get_first_component(list.get(), ICAL_VTODO_COMPONENT); c;
             c = pimIcal().icalcomponent_get_next_component(list.get(), ICAL_VTODO_COMPONENT)) {
            PimReminder reminder;
            reminder.identifier = QString::fromUtf8(pimIcal().icalcomponent_get_uid(c));
            if (const char* summary = pimIcal().icalcomponent_get_summary(c))
                reminder.title = QString::fromUtf8(summary);
            reminder.listTitle = title;
            reminder.completed = pimIcal().icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED
                                 || pimIcal().icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) != nullptr;
            reminder.due = pimDateFromIcal(pimIcal().icalcomponent_get_due(c));
            if (const char* notes = pimIcal().icalcomponent_get_description(c))
                reminder.notes = QString::fromUtf8(notes);
            if (incompleteOnly && reminder.completed)
                continue;
            if (incompleteOnly && dueBefore && (!reminder.due || *reminder.due > *dueBefore))
                continue;
            result.append(reminder);
        }
    }
    return result;
}

bool PimStore::saveReminder(PimReminder& reminder, const std::optional<QString>& list, QString* error)
{
    const std::optional<QString> wanted = list ? list : defaultReminderList();
    for (const QString& path : pimCalendarFiles(pimFolder(QStringLiteral("reminders")))) {
        IcalComponentPtr calendar = pimReadCalendarFile(path);
        if (!calendar || !wanted || pimCalendarTitle(calendar.get(), path) != *wanted)
            continue;
        reminder.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        reminder.listTitle = *wanted;
        icalcomponent* todo = pimIcal().icalcomponent_new_vtodo();
        pimIcal().icalcomponent_set_uid(todo, reminder.identifier.toUtf8().constData());
        pimIcal().icalcomponent_set_dtstamp(todo, pimIcal().icaltime_current_time_with_zone(pimIcal().icaltimezone_get_utc_timezone()));
        pimIcal().icalcomponent_set_summary(todo, reminder.title.value_or(QString()).toUtf8().constData());
        if (!reminder.notes.isEmpty())
            pimIcal().icalcomponent_set_description(todo, reminder.notes.toUtf8().constData());
        if (reminder.due) {
            pimIcal().icalcomponent_set_due(todo, pimIcalFromDate(*reminder.due, false));
            icalcomponent* alarm = pimIcal().icalcomponent_new_valarm();
            pimIcal().icalcomponent_add_property(alarm, pimIcal().icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icaltriggertype trigger;
            trigger.time = pimIcalFromDate(*reminder.due, false);
            trigger.duration = pimIcal().icaldurationtype_null_duration();
            pimIcal().icalcomponent_add_property(alarm, pimIcal().icalproperty_new_trigger(trigger));
            pimIcal().icalcomponent_add_component(todo, alarm);
        }
        pimIcal().icalcomponent_add_component(calendar.get(), todo);
        return pimWriteCalendarFile(path, calendar.get(), error);
    }
    if (error)
        *error = QStringLiteral("There is no reminders list to add to.");
    return false;
}

QList<PimContact> PimStore::contacts()
{
    QList<PimContact> result;
    QFile file(rootPath() + QStringLiteral("/contacts.vcf"));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    std::optional<PimContact> current;
    for (const QString& line : pimUnfoldedLines(QString::fromUtf8(file.readAll()))) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString head = line.left(colon).toUpper();
        const QString name = head.section(u';', 0, 0).section(u'.', -1); // drops "item1." groups
        const QString value = line.mid(colon + 1);
        if (name == QLatin1String("BEGIN") && value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            current = PimContact();
        } else if (!current) {
            continue;
        } else if (name == QLatin1String("END")) {
            if (current->identifier.isEmpty())
                current->identifier = QStringLiteral("contact-%1").arg(result.size() + 1);
            result.append(*current);
            current.reset();
        } else if (name == QLatin1String("UID")) {
            current->identifier = pimVCardValue(value).trimmed();
        } else if (name == QLatin1String("N")) {
            const QStringList parts = value.split(u';');
            current->familyName = pimVCardValue(parts.value(0));
            current->givenName = pimVCardValue(parts.value(1));
        } else if (name == QLatin1String("ORG")) {
            current->organization = pimVCardValue(value.section(u';', 0, 0));
        } else if (name == QLatin1String("TEL")) {
            current->phoneNumbers.append(pimVCardValue(value));
        } else if (name == QLatin1String("EMAIL")) {
            current->emailAddresses.append(pimVCardValue(value));
        }
    }
    return result;
}

QList<PimContact> PimStore::contactsMatchingName(const QString& name)
{
    QList<PimContact> result;
    const QString needle = name.trimmed();
    for (const PimContact& contact : contacts()) {
        const QString full = contact.givenName + u' ' + contact.familyName;
        if (full.contains(needle, Qt::CaseInsensitive) || contact.organization.contains(needle, Qt::CaseInsensitive))
            result.append(contact);
    }
    return result;
}

std::optional<PimContact> PimStore::contact(const QString& identifier)
{
    for (const PimContact& contact : contacts()) {
        if (contact.identifier == identifier)
            return contact;
    }
    return std::nullopt;
}
