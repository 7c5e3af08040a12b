#pragma once

#include "dashboard/DashboardTilePayload.h"
#include "platform/PimStore.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Hands a dashboard calendar event to the desktop's calendar application: the calendar store's
// own link for the event when it has one, else a one-event iCalendar file in the private
// temporary folder, opened with the desktop's text/calendar handler. Nothing is reported to the
// user when a step fails.
class DefaultCalendarApplication
{
public:
    static void openEvent(const DashboardCalendarEvent& event);

    // The calendar store's event for the record's identifier (trimmed); none when it is blank,
    // unknown, or calendar access was not granted. Never asks for access.
    static std::optional<PimEvent> storeEvent(const DashboardCalendarEvent& event);

    // The one-event calendar text (CRLF lines, folded at 75 octets, text values escaped);
    // nothing without a start. The store event's times and identifier come first; an absent
    // end is one hour after the start.
    static std::optional<QString> eventFileText(const DashboardCalendarEvent& event,
                                                const std::optional<PimEvent>& stored = std::nullopt);
    // Writes the file; its path, or nothing when it could not be written.
    static std::optional<QString> writeEventFile(const DashboardCalendarEvent& event,
                                                 const std::optional<PimEvent>& stored = std::nullopt);

    // iCalendar TEXT escaping: backslash, ";" and "," escaped, line breaks as "\n", every
    // other control character dropped.
    static QString escapedText(const QString& text);
    // Folds one content line at 75 octets (UTF-8 sequences kept whole), joined by CRLF + space.
    static QString foldedLine(const QString& line);

    static void setOpenHandlerForTesting(std::function<void(const QUrl&)> handler);
};

// The name the calendar tile calls.
inline void openDashboardCalendarEvent(const DashboardCalendarEvent& event)
{
    DefaultCalendarApplication::openEvent(event);
}
