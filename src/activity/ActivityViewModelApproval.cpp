#include "activity/ActivityViewModel.h"

#include "platform/JsonMembers.h"
#include "platform/Log.h"

#include <QJsonObject>
#include <QJsonValue>

KAVO_DECLARE_LOGGING_CATEGORY(lcActivityViewModel)

namespace {

const QString& approvalStartFailedText()
{
    static const QString text = QStringLiteral("Could not start approved work — it is still in your inbox.");
    return text;
}

std::optional<QString> approvalStringMember(const std::optional<QJsonObject>& body, const QString& key)
{
    if (!body)
        return std::nullopt;
    const QJsonValue value = body->value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool approvalMemberIs(const std::optional<QJsonObject>& body, const QString& key, const char* expected)
{
    const std::optional<QString> value = approvalStringMember(body, key);
    return value && *value == QLatin1String(expected);
}

} // namespace

ActivityViewModel::ApprovalOutcome ActivityViewModel::approveObservationOutcome(std::optional<int> status,
                                                                                const std::optional<QJsonObject>& body)
{
    using Kind = ApproveObservationFailure::Kind;
    using Change = ApprovalOutcome::InboxChange;
    ApprovalOutcome outcome;
    auto fail = [&outcome](Kind kind) { outcome.result = ApproveObservationResult::failed(kind); };
    auto failDirect = [&outcome](const QString& text) {
        outcome.result = ApproveObservationResult();
        outcome.result.failure = ApproveObservationFailure::directActionFailed(text);
    };
    fail(Kind::general);
    if (!status)
        return outcome;
    const int code = *status;
    const std::optional<QString> error = approvalStringMember(body, QStringLiteral("error"));
    const std::optional<QString> message = approvalStringMember(body, QStringLiteral("message"));
    const bool hasMessage = message && !message->isEmpty();

    if (code >= 200 && code <= 299) {
        const QJsonValue ok = body ? body->value(QStringLiteral("ok")) : QJsonValue();
        const std::optional<QString> tier = approvalStringMember(body, QStringLiteral("tier"));
        const std::optional<QString> thread = approvalStringMember(body, QStringLiteral("thread_id"));
        const std::optional<QString> kanban = approvalStringMember(body, QStringLiteral("kanban_task_id"));
        const std::optional<QString> tweet = approvalStringMember(body, QStringLiteral("tweet_url"));
        const bool directAction = tier && tier->trimmed().toLower() == QLatin1String("direct_action");
        const bool startedSomething = (thread && !thread->isEmpty()) || (kanban && !kanban->isEmpty()) || (tweet && !tweet->isEmpty());
        if (!(ok.isBool() && ok.toBool()) || !(directAction || startedSomething))
            return outcome;
        ApproveObservationResult result;
        result.ok = true;
        result.threadID = thread;
        result.kanbanTaskID = kanban;
        result.tweetURL = tweet;
        result.successMessage = message;
        const QJsonValue warning = body->value(QStringLiteral("queue_finalize_warning"));
        result.queueFinalizeWarning = warning.isBool() && warning.toBool();
        outcome.result = result;
        outcome.inboxChange = Change::remove;
        return outcome;
    }
    switch (code) {
    case 400:
        if (hasMessage && error
            && (*error == QLatin1String("captions_extract_unavailable") || *error == QLatin1String("invalid_observation_source")
                || *error == QLatin1String("invalid_deliverable_action") || *error == QLatin1String("invalid_tier"))) {
            failDirect(*message);
            outcome.inboxChange = Change::summary;
            outcome.summaryText = *message;
        } else if (error
                   && (*error == QLatin1String("invalid_observation_source") || *error == QLatin1String("invalid_deliverable_action")
                       || *error == QLatin1String("invalid_tier"))) {
            failDirect(QStringLiteral("Could not start that."));
        }
        break;
    case 404:
        fail(Kind::alreadyHandled);
        outcome.inboxChange = Change::remove;
        break;
    case 409:
        if (approvalMemberIs(body, QStringLiteral("error"), "already_handled")) {
            fail(Kind::alreadyHandled);
            outcome.inboxChange = Change::remove;
        } else if (approvalMemberIs(body, QStringLiteral("error"), "in_progress")
                   || approvalMemberIs(body, QStringLiteral("reason"), "agent_busy")) {
            fail(Kind::agentBusy);
        }
        break;
    case 500:
        if (approvalMemberIs(body, QStringLiteral("error"), "agent_start_failed")) {
            fail(Kind::agentStartFailed);
            const QString trimmed = message.value_or(QString()).trimmed();
            outcome.inboxChange = Change::summary;
            outcome.summaryText = trimmed.isEmpty() ? approvalStartFailedText() : trimmed;
        } else if (approvalMemberIs(body, QStringLiteral("error"), "kanban_create_failed")) {
            fail(Kind::kanbanCreateFailed);
        }
        break;
    case 502:
        if (approvalMemberIs(body, QStringLiteral("error"), "deliverable_action_failed") && hasMessage) {
            failDirect(*message);
            outcome.inboxChange = Change::summary;
            outcome.summaryText = *message;
        }
        break;
    case 503:
        if (approvalMemberIs(body, QStringLiteral("error"), "kanban_disabled"))
            fail(Kind::kanbanDisabled);
        break;
    default:
        break;
    }
    return outcome;
}

QCoro::Task<ActivityViewModel::ApproveObservationResult> ActivityViewModel::approveObservation(CancelToken token, QUrl baseURL,
                                                                                               QString authToken, QString itemID,
                                                                                               std::optional<QString> threadID)
{
    const QPointer<ActivityViewModel> self = this;
    QJsonObject body{{QStringLiteral("item_id"), itemID}};
    if (threadID && !threadID->isEmpty())
        body.insert(QStringLiteral("thread_id"), *threadID);
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("proactive/approve"), {}, "POST", body);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "Proactive approve error: %s", qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
        co_return ApproveObservationResult::failed(ApproveObservationFailure::Kind::general);
    }
    const std::optional<QJsonObject> replyObject = jsonObjectOf(reply.data.value_or(QByteArray()));
    const ApprovalOutcome outcome = approveObservationOutcome(reply.status, replyObject);
    if (self) {
        if (outcome.inboxChange == ApprovalOutcome::InboxChange::remove)
            removeInboxItems(itemID);
        else if (outcome.inboxChange == ApprovalOutcome::InboxChange::summary)
            recordApprovalError(itemID, outcome.summaryText);
    }
    co_return outcome.result;
}

QCoro::Task<bool> ActivityViewModel::dismissObservation(CancelToken token, QUrl baseURL, QString authToken, QString itemID)
{
    const QPointer<ActivityViewModel> self = this;
    const QJsonObject body{{QStringLiteral("item_id"), itemID}};
    QCoro::Task<BackendReply> sending =
        sendActivityRequest(token, baseURL, authToken, QStringLiteral("proactive/dismiss"), {}, "POST", body);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (!reply.status) {
        qCCritical(lcActivityViewModel, "Proactive dismiss observation error: %s",
                   qUtf8Printable(Log::privateValue(reply.error.value_or(QString()))));
        co_return false;
    }
    const int status = *reply.status;
    if (!reply.isSuccess() && status != 404 && status != 409)
        co_return false;
    if (self)
        removeInboxItems(itemID);
    co_return true;
}

void ActivityViewModel::recordApprovalError(const QString& itemID, const QString& text)
{
    for (qsizetype i = 0; i < m_inboxItems.size(); ++i) {
        if (m_inboxItems.at(i).id != itemID)
            continue;
        QList<ProactiveInboxItem> next = m_inboxItems;
        next[i] = next.at(i).withApprovalError(text);
        setInboxItems(std::move(next));
        return;
    }
}
