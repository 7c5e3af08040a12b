#include "quickpanel/CompactQuickViewModel.h"

#include "app/BackendURL.h"
#include "platform/JsonMembers.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kCutOffReplyTimeout{10000};

QJsonObject cutOffReplyPart(const QuickPanelMessage& message)
{
    if (!message.isToolRow())
        return QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), message.text}};
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                       {QStringLiteral("tool_name"), message.toolName.value_or(QString())},
                       {QStringLiteral("tool_call_id"), message.toolCallID.value_or(QString())},
                       {QStringLiteral("args_summary"), message.toolArgsSummary.value_or(QString())},
                       {QStringLiteral("result_preview"), message.text},
                       {QStringLiteral("display_verb"), message.toolDisplayVerb.value_or(QString())},
                       {QStringLiteral("success"), message.toolSuccess.value_or(false)}};
}

} // namespace

void CompactQuickViewModel::keepCutOffReply()
{
    removeBlankAgentMessages();
    const auto question = std::find_if(m_messages.crbegin(), m_messages.crend(),
                                       [](const QuickPanelMessage& message) { return message.isUser; });
    if (question != m_messages.crend()) {
        CutOffReply kept{currentQuickThreadID(), question->text, {}, {}};
        for (auto it = question.base(); it != m_messages.cend(); ++it) {
            if (it->bubbleType == QuickPanelMessage::BubbleType::error)
                continue;
            kept.parts.append(cutOffReplyPart(*it));
            QuickPanelMessage shown = *it;
            shown.isStreaming = false;
            kept.shown.append(shown);
        }
        m_cutOffReply = std::move(kept);
    }
    for (QuickPanelMessage& message : m_messages)
        message.isStreaming = false;
    resetRunState();
    m_activityStatus.clear();
    touch();
}

// The backend stores what it has not kept of the reply, marked cut off, and nothing twice.
QCoro::Task<> CompactQuickViewModel::handOverCutOffReply(CancelToken token, BackendConnection connection)
{
    const CutOffReply kept = *m_cutOffReply;
    BackendRequest request =
        makeBackendRequest(connection, appendingPathSegments(connection.baseURL, QStringLiteral("chat/keep_interrupted")), "POST");
    request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("thread_id"), kept.threadID},
                                                 {QStringLiteral("question"), kept.question},
                                                 {QStringLiteral("reply"), kept.parts},
                                                 {QStringLiteral("dismissed"), false}})
                           .toJson(QJsonDocument::Compact);
    request.timeout = kCutOffReplyTimeout;
    const BackendReply reply = co_await token.task(callBackend(token, request));
    const std::optional<QJsonObject> answer = reply.isSuccess() ? jsonObjectOf(reply.data.value_or(QByteArray())) : std::nullopt;
    // No answer, a full disk, or a turn of the thread still running: asked again at the next history read.
    const bool refused = reply.status && !reply.isSuccess() && !reply.isDiskFull();
    const bool settled = refused || (answer && answer->value(QStringLiteral("ok")) != QJsonValue(false));
    // A reply cut off again meanwhile is another one, handed over on its own.
    if (settled && m_cutOffReply && m_cutOffReply->threadID == kept.threadID && m_cutOffReply->parts == kept.parts)
        m_cutOffReply.reset();
}

void CompactQuickViewModel::showCutOffReplyNotStoredYet(QList<QuickPanelMessage>& loaded) const
{
    if (!m_cutOffReply || m_cutOffReply->threadID != currentQuickThreadID() || loaded.isEmpty())
        return;
    const QuickPanelMessage& last = loaded.last();
    if (last.isUser && last.text.trimmed() == m_cutOffReply->question.trimmed())
        loaded.append(m_cutOffReply->shown);
}
