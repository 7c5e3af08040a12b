#include "quickpanel/CompactQuickViewModel.h"

#include "chat/engine/ChatMessage.h"
#include "chat/engine/CutOffReplyHandOver.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>

namespace {

// A row of the panel as the chat's cut-off replies are handed over.
ChatMessage cutOffReplyMessage(const QuickPanelMessage& message)
{
    ChatMessage part(message.text, false, message.isToolRow() ? BubbleType::tool : BubbleType::agent);
    part.toolName = message.toolName;
    part.toolCallID = message.toolCallID;
    part.toolArgsSummary = message.toolArgsSummary;
    part.toolDisplayVerb = message.toolDisplayVerb;
    part.toolSuccess = message.toolSuccess;
    part.toolDeclined = message.toolDeclined;
    return part;
}

} // namespace

void CompactQuickViewModel::keepCutOffReply()
{
    removeBlankAgentMessages();
    const auto question = std::find_if(m_messages.crbegin(), m_messages.crend(),
                                       [](const QuickPanelMessage& message) { return message.isUser; });
    if (question != m_messages.crend()) {
        CutOffReply kept{currentQuickThreadID(), question->text, {}, {}};
        QList<ChatMessage> shownParts;
        for (auto it = question.base(); it != m_messages.cend(); ++it) {
            if (it->bubbleType == QuickPanelMessage::BubbleType::error)
                continue;
            shownParts.append(cutOffReplyMessage(*it));
            QuickPanelMessage shown = *it;
            shown.isStreaming = false;
            kept.shown.append(shown);
        }
        kept.parts = CutOffReplyHandOver::parts(shownParts);
        m_cutOffReply = std::move(kept);
    }
    for (QuickPanelMessage& message : m_messages)
        message.isStreaming = false;
    resetRunState();
    m_activityStatus.clear();
    touch();
}

// Handed over as the chat hands over its own.
QCoro::Task<> CompactQuickViewModel::handOverCutOffReply(CancelToken token, BackendConnection connection)
{
    const CutOffReply kept = *m_cutOffReply;
    const QJsonObject body = CutOffReplyHandOver::body(kept.threadID, kept.question, kept.parts, false);
    QPointer<QNetworkAccessManager> session = m_apiSession;
    const std::optional<bool> settled = co_await token.task(CutOffReplyHandOver::post(token, session, connection, body));
    // A reply cut off again meanwhile is another one, handed over on its own.
    if (settled.value_or(false) && m_cutOffReply && m_cutOffReply->threadID == kept.threadID
        && m_cutOffReply->parts == kept.parts)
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
