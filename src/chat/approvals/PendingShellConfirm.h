#pragma once

#include "chat/approvals/ConfirmDetailsModel.h"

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
    QString command; // as received; shown only through the secret redaction
    std::optional<ConfirmDetailsModel> details;

    bool operator==(const PendingShellConfirm&) const = default;
};
