#pragma once

#include "activity/ActivityViewModel.h"
#include "activity/ProactiveInboxItem.h"
#include "app/Conversation.h"
#include "app/TrustSeverity.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What the main window does after the inbox's Discuss or Approve: the status text, whether the
// item leaves the inbox, which conversation opens, whether the board opens and the popover closes.
struct InboxActionOutcome
{
    enum class OpenTarget { none, conversation, approvedWork, kanbanBoard };

    std::optional<QString> text;
    TrustSeverity severity = TrustSeverity::info;
    bool removeItem = false;
    bool removeBeforeText = false; // the 409 "already handled" row removes first
    bool closePopover = false;
    OpenTarget open = OpenTarget::none;
    std::optional<Conversation> conversation; // for OpenTarget::conversation
    QString threadID;                         // for OpenTarget::approvedWork
    bool openKanbanForThread = false;
    std::optional<QString> urlToOpen;         // http(s) only
    bool logAgentBusy = false;

    // The reply of "…/engage": no status means the request failed.
    static InboxActionOutcome forDiscussReply(const QString& itemType, std::optional<int> status,
                                              const std::optional<QByteArray>& body);
    static InboxActionOutcome forApproveResult(const ProactiveInboxItem& item,
                                               const ActivityViewModel::ApproveObservationResult& result);
    // The conversation opened for approved work that is not in the list yet.
    static Conversation approvedWorkConversation(const ProactiveInboxItem& item, const QString& threadID,
                                                 const QDateTime& now);
    // A pending observation whose action runs at once.
    static bool isPendingDirectActionItem(const ProactiveInboxItem& item);
};
