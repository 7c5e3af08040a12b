#pragma once

#include "activity/ProactiveInboxItem.h"

#include <QString>

#include <optional>

// What every view of an inbox item says about it, derived from the record alone. Tier, action and
// approval-mode values are compared trimmed and lower-cased; everything else exactly.

// A pending observation that runs at once without chat.
bool isDirectActionObservation(const ProactiveInboxItem& item);
QString approveButtonLabel(const ProactiveInboxItem& item);
bool canDiscussInChat(const ProactiveInboxItem& item);
QString discussButtonLabel(const ProactiveInboxItem& item);
// The badge saying how approving a pending observation runs; absent for everything else.
std::optional<QString> approvalTierLabel(const ProactiveInboxItem& item);
// A SymbolIcon name, present exactly when the label is.
std::optional<QString> approvalTierSymbol(const ProactiveInboxItem& item);
std::optional<QString> deliverableExplanation(const ProactiveInboxItem& item);
std::optional<QString> directActionSuccessMessage(const ProactiveInboxItem& item);
// A pending observation that only informs and needs no decision.
bool isNotifyObservation(const ProactiveInboxItem& item);
std::optional<QString> autoStartNote(const ProactiveInboxItem& item);
QString kindLabel(const ProactiveInboxItem& item);
std::optional<QString> sourceLabel(const ProactiveInboxItem& item);

// A short title in place of the temporary names of pasted files; other texts come back trimmed.
QString pastedFilesTitle(const QString& text);

// The trimmed title through pastedFilesTitle, "Untitled" when blank.
QString displayTitle(const ProactiveInboxItem& item);
// The update time when there is one, else the creation time.
QString effectiveTimestamp(const ProactiveInboxItem& item);
// A title from the body's preview text when it says something other than the stored title.
std::optional<QString> bodyDerivedTitle(const ProactiveInboxItem& item);
// Whether the stored title or body still carries raw pasted-file names.
bool bodyDiffersFromContent(const ProactiveInboxItem& item);
