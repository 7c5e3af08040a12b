#pragma once

#include <QJsonObject>
#include <QString>

// One line of the main window's event stream, read as the window reads it: each "data: " line
// is one event by itself; comments and blank lines are keep-alives; anything else is ignored.
struct SidebarStreamLine
{
    enum class Kind {
        keepAlive,   // blank or ":" comment: dropped silently
        event,       // a JSON object with a text "type"
        unparseable, // a "data: " payload that is not such an object (logged when not empty)
        ignored,     // any other line (logged)
    };

    Kind kind = Kind::keepAlive;
    QJsonObject event;  // for `event`
    QString type;       // for `event`
    QString logPreview; // the payload or line cut to 120 characters, for the debug log; empty for a silent drop

    static constexpr qsizetype previewLength = 120;

    static SidebarStreamLine classify(const QString& line);
};
