#pragma once

#include "chat/engine/ChatMessage.h"

#include <QString>
#include <QUuid>

// One tool message of a work panel, identified by the message's id. Running while streaming or
// before its outcome arrived; failed when it finished with a reported failure; declined when the
// user refused it when asked (no failure); a results write that saved nothing new is neither a
// failure nor a success.
struct WorkPanelToolItem
{
    ChatMessage message;

    QUuid id() const { return message.id(); }
    // The display verb trimmed when not empty, else the activity label of the tool name (or of "tool").
    QString title() const;
    bool isRunning() const;
    bool isFinished() const { return !isRunning(); }
    bool isFailed() const;
    bool isDeclined() const;
    bool savedNothingNew() const;
    // The finished mark: a cross for a failure, a raised hand for a declined call, an "i" for a
    // call that saved nothing new, else a tick.
    QString finishedSymbol() const;
    // What a finished call's spoken state says.
    QString finishedStateText() const;

    // The text without any "…".
    static QString withoutEllipsis(const QString& text);
};
