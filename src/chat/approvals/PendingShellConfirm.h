#pragma once

#include "chat/approvals/ConfirmDetailsModel.h"
#include "chat/approvals/ShownCommand.h"

#include <QList>
#include <QString>

#include <optional>

// A shell or AppleScript request waiting for the user's answer in the approval sheet.
struct PendingShellConfirm
{
    QString id;
    QString title;
    QString message;
    bool allowCache = false;
    QString kind;
    double timeoutSeconds = 300;
    QString command; // as received, shown whole
    std::optional<ConfirmDetailsModel> details;
    // Where secrets Kavo keeps stand in the command (they show as their names).
    QList<CommandSecret> commandSecrets;
    // Who asks: a conversation, or a board task working in it.
    QString threadID;
    QString taskID;
    QString taskTitle;

    bool operator==(const PendingShellConfirm&) const = default;
};
