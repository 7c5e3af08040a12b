#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The calendars, reminders and contacts the application may read and write for the agent. On
// Linux they are plain files under ~/.kavo/bridge/: one iCalendar file per calendar in
// "calendars/" (events) and per list in "reminders/" (to-dos), and vCards in "contacts.vcf".
// The store needs no system permission, but an access state per kind is kept in user defaults,
// so the asking and the denied paths of the features stay real and testable.
// GUI thread only.
enum class PimAuthorizationStatus { NotDetermined, Restricted, Denied, FullAccess, WriteOnly };
enum class PimEntity { Events, Reminders, Contacts };

struct PimCalendar
{
    QString identifier; // the file's base name
    QString title;
    bool allowsModifications = true;
};

struct PimEvent
{
    QString identifier; // UID
    std::optional<QString> title;
    QString calendarIdentifier;
    QString calendarTitle;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    bool isAllDay = false;
    QString location;
    QString notes;
    QString url; // the event's own link (URL property), empty when it has none
    bool isCancelled = false;
};

struct PimReminder
{
    QString identifier;
    std::optional<QString> title;
    std::optional<QString> listTitle; // none when it belongs to no list
    bool completed = false;
    std::optional<QDateTime> due;
    QString notes;
};

struct PimContact
{
    QString identifier;
    QString givenName;
    QString familyName;
    QString organization;
    QStringList phoneNumbers;
    QStringList emailAddresses;
};

class PimStore
{
public:
    static PimAuthorizationStatus authorization(PimEntity entity);
    static void setAuthorization(PimEntity entity, PimAuthorizationStatus status);
    // The user-defaults key that holds the decision, for observers of its changes.
    static QString authorizationKey(PimEntity entity);

    static PimAuthorizationStatus calendarAuthorization() { return authorization(PimEntity::Events); }
    static void setCalendarAuthorization(PimAuthorizationStatus status) { setAuthorization(PimEntity::Events, status); }

    // ~/.kavo/bridge; made, with one calendar "Calendar" and one list "Reminders", on first use.
    static QString rootPath();

    // Calendars in file-name order; the default for new events is the one marked so, else none.
    static QList<PimCalendar> calendars();
    static std::optional<QString> defaultCalendarIdentifier();
    // Events that overlap [from, to), from every calendar.
    static QList<PimEvent> events(const QDateTime& from, const QDateTime& to);
    static std::optional<PimEvent> event(const QString& identifier);
    // Saves a new event into `event.calendarIdentifier`; its new identifier, or the error text.
    static bool saveEvent(PimEvent& event, QString* error);
    static bool removeEvent(const QString& identifier, QString* error);

    static QStringList reminderLists();
    static std::optional<QString> defaultReminderList();
    // Incomplete reminders due before `dueBefore` (all when none), or every reminder.
    static QList<PimReminder> reminders(bool incompleteOnly, const std::optional<QDateTime>& dueBefore);
    // Adds to the list titled `list` (the default list when none); false with the error text.
    static bool saveReminder(PimReminder& reminder, const std::optional<QString>& list, QString* error);

    static QList<PimContact> contacts();
    // Contacts whose given, family or organisation name contains `name` (case-insensitive).
    static QList<PimContact> contactsMatchingName(const QString& name);
    static std::optional<PimContact> contact(const QString& identifier);
};
