#include "chat/ChatViewModel.h"

void ChatViewModel::handleThinkingShowEvent(const QJsonObject&) {}
void ChatViewModel::handleThinkingHideEvent(const QJsonObject&) {}
void ChatViewModel::handleSideQuestionEvent(const QString&, const QJsonObject&) {}
void ChatViewModel::handleMessageAddEvent(const QJsonObject&) {}
void ChatViewModel::handleChunkEvent(const QJsonObject&) {}
void ChatViewModel::handleMessageUpdateEvent(const QJsonObject&) {}
void ChatViewModel::handleStatusEvent(const QJsonObject&) {}
void ChatViewModel::handleSendButtonEvent(const QJsonObject&) {}
void ChatViewModel::handleInputClearEvent(const QJsonObject&) {}
void ChatViewModel::handleSendErrorEvent(const QJsonObject&) {}

void ChatViewModel::applyKanbanEventBatch(const QList<KanbanEvent>&)
{
    // Background work items take these batches.
}

void ChatViewModel::markStreamReplyInterrupted(const QString&)
{
    endStreamTurn();
}

void ChatViewModel::endStreamTurn()
{
    setIsThinking(false);
    setSendButtonState(QStringLiteral("send"));
    setSpinnerVisible(false);
    setSpinnerText(QString());
    setSpinnerStartedAt(std::nullopt);
}
