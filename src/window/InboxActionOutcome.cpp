#include "window/InboxActionOutcome.h"

#include "activity/InboxItemWording.h"
#include "text/GraphemeText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace {

const QString& inboxDiscussRetryText()
{
    static const QString text = QStringLiteral("Could not discuss this item \u2014 try again.");
    return text;
}

const QString& inboxAlreadyHandledText()
{
    static const QString text = QStringLiteral("That was already handled.");
    return text;
}

const QString& inboxBusyText()
{
    static const QString text = QStringLiteral("Kavo is busy \u2014 try again in a moment.");
    return text;
}

InboxActionOutcome inboxOutcomeText(const QString& text, TrustSeverity severity)
{
    InboxActionOutcome outcome;
    outcome.text = text;
    outcome.severity = severity;
    return outcome;
}

bool isNonEmptyText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

InboxActionOutcome InboxActionOutcome::forDiscussReply(const QString& itemType, std::optional<int> status,
                                                       const std::optional<QByteArray>& body)
{
    if (!status)
        return inboxOutcomeText(inboxDiscussRetryText(), TrustSeverity::warn);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return inboxOutcomeText(inboxDiscussRetryText(), TrustSeverity::warn);
    const QJsonObject reply = document.object();
    const int code = *status;
    const QString error = reply.value(QStringLiteral("error")).toString();

    if (code >= 200 && code <= 299) {
        const QJsonValue threadID = reply.value(QStringLiteral("thread_id"));
        const QJsonValue title = reply.value(QStringLiteral("title"));
        const QJsonValue createdAt = reply.value(QStringLiteral("created_at"));
        if (!reply.isEmpty() && threadID.isString() && title.isString() && createdAt.isString()) {
            InboxActionOutcome outcome = inboxOutcomeText(QStringLiteral("Opened chat with note context."), TrustSeverity::info);
            Conversation conversation;
            conversation.threadID = threadID.toString();
            conversation.title = title.toString();
            conversation.createdAt = createdAt.toString();
            outcome.open = OpenTarget::conversation;
            outcome.conversation = conversation;
            outcome.removeItem = true;
            outcome.closePopover = true;
            return outcome;
        }
    } else if (code == 400 && error == QLatin1String("deliverable_use_approve")) {
        const QJsonValue message = reply.value(QStringLiteral("message"));
        const QString text = message.isString() ? message.toString().trimmed()
                                                : QStringLiteral("Use Save or Study for this download offer.");
        return inboxOutcomeText(text, TrustSeverity::info);
    } else if (code == 404) {
        if (itemType == QLatin1String("proactive")) {
            InboxActionOutcome outcome = inboxOutcomeText(inboxAlreadyHandledText(), TrustSeverity::info);
            outcome.removeItem = true;
            return outcome;
        }
        InboxActionOutcome outcome;
        outcome.removeItem = true;
        return outcome;
    } else if (code == 409) {
        if (error == QLatin1String("already_handled")) {
            InboxActionOutcome outcome = inboxOutcomeText(inboxAlreadyHandledText(), TrustSeverity::info);
            outcome.removeItem = true;
            outcome.removeBeforeText = true;
            return outcome;
        }
        InboxActionOutcome outcome = inboxOutcomeText(inboxBusyText(), TrustSeverity::warn);
        outcome.logAgentBusy = true;
        return outcome;
    } else if (code == 500 && error == QLatin1String("agent_start_failed")) {
        return inboxOutcomeText(QStringLiteral("Could not start the conversation \u2014 the item is still in your inbox."),
                                TrustSeverity::warn);
    }
    return inboxOutcomeText(QStringLiteral("Could not open a conversation \u2014 try again."), TrustSeverity::warn);
}

bool InboxActionOutcome::isPendingDirectActionItem(const ProactiveInboxItem& item)
{
    static const QSet<QString> directActions{QStringLiteral("direct_action"), QStringLiteral("x_publish"),
                                             QStringLiteral("vault_save_deliverable"),
                                             QStringLiteral("knowledge_digest_deliverable"),
                                             QStringLiteral("captions_read_sidecar")};
    return item.itemType == QLatin1String("proactive") && item.approvalStatus.trimmed().toLower() == QLatin1String("pending")
        && directActions.contains(item.actionType.trimmed().toLower());
}

InboxActionOutcome InboxActionOutcome::forApproveResult(const ProactiveInboxItem& item,
                                                        const ActivityViewModel::ApproveObservationResult& result)
{
    using Kind = ActivityViewModel::ApproveObservationFailure::Kind;
    if (!result.ok) {
        const Kind kind = result.failure ? result.failure->kind() : Kind::general;
        if (kind == Kind::agentBusy)
            return inboxOutcomeText(inboxBusyText(), TrustSeverity::warn);
        if (kind == Kind::alreadyHandled)
            return inboxOutcomeText(inboxAlreadyHandledText(), TrustSeverity::warn);
        if (kind == Kind::kanbanDisabled)
            return inboxOutcomeText(QStringLiteral("The task board is off \u2014 enable Kanban in Settings or use Discuss."),
                                    TrustSeverity::warn);
        if (kind == Kind::kanbanCreateFailed)
            return inboxOutcomeText(QStringLiteral("Could not add this to the board \u2014 it is still in your inbox."),
                                    TrustSeverity::warn);
        if (kind == Kind::agentStartFailed)
            return inboxOutcomeText(QStringLiteral("Could not start approved work \u2014 it is still in your inbox."),
                                    TrustSeverity::warn);
        if (kind == Kind::directActionFailed)
            return inboxOutcomeText(result.failure->text(), TrustSeverity::warn);
        return inboxOutcomeText(QStringLiteral("Could not approve \u2014 try again or use Discuss first."), TrustSeverity::warn);
    }
    if (isNonEmptyText(result.tweetURL)) {
        InboxActionOutcome outcome = inboxOutcomeText(QStringLiteral("Posted to X."), TrustSeverity::info);
        outcome.closePopover = true;
        // Only a web link leaves the application.
        const QUrl url(*result.tweetURL, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            outcome.urlToOpen = *result.tweetURL;
        return outcome;
    }
    const QString boardText = QStringLiteral("Added to your board \u2014 Kavo is working on it.");
    if (isNonEmptyText(result.kanbanTaskID)) {
        InboxActionOutcome outcome = inboxOutcomeText(boardText, TrustSeverity::info);
        outcome.closePopover = true;
        if (isNonEmptyText(result.threadID)) {
            outcome.open = OpenTarget::approvedWork;
            outcome.threadID = *result.threadID;
            outcome.openKanbanForThread = true;
        } else {
            outcome.open = OpenTarget::kanbanBoard;
        }
        return outcome;
    }
    if (result.threadID) {
        InboxActionOutcome outcome = result.queueFinalizeWarning
            ? inboxOutcomeText(QStringLiteral("Approved \u2014 Kavo is working on it. (Inbox sync may be delayed.)"),
                               TrustSeverity::warn)
            : inboxOutcomeText(QStringLiteral("Approved \u2014 Kavo is working on it."), TrustSeverity::info);
        outcome.closePopover = true;
        // An empty thread id opens nothing.
        if (!result.threadID->isEmpty()) {
            outcome.open = OpenTarget::approvedWork;
            outcome.threadID = *result.threadID;
        }
        return outcome;
    }
    if (isPendingDirectActionItem(item)) {
        QString text = QStringLiteral("Done.");
        if (result.successMessage)
            text = *result.successMessage;
        else if (const std::optional<QString> itemText = directActionSuccessMessage(item))
            text = *itemText;
        InboxActionOutcome outcome =
            inboxOutcomeText(text, result.queueFinalizeWarning ? TrustSeverity::warn : TrustSeverity::info);
        outcome.closePopover = true;
        return outcome;
    }
    return inboxOutcomeText(QStringLiteral("Approved, but the response was incomplete \u2014 check your inbox."),
                            TrustSeverity::warn);
}

Conversation InboxActionOutcome::approvedWorkConversation(const ProactiveInboxItem& item, const QString& threadID,
                                                          const QDateTime& now)
{
    Conversation conversation;
    conversation.threadID = threadID;
    const QString source = item.proposedWork.isEmpty() ? item.content : item.proposedWork;
    conversation.title = GraphemeText::left(source, 40);
    conversation.createdAt = now.toUTC().toString(Qt::ISODate);
    return conversation;
}
