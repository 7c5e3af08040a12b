#include "chat/ChatViewModel.h"

void ChatViewModel::handleDuplexUserPartialEvent(const QJsonObject&) {}
void ChatViewModel::handleDuplexUserFinalEvent(const QJsonObject&) {}
void ChatViewModel::handleDuplexAgentStateEvent(const QJsonObject&) {}
void ChatViewModel::handleDuplexInterruptedEvent(const QJsonObject&) {}
void ChatViewModel::handleContextUsageEvent(const QJsonObject&) {}
void ChatViewModel::handleMemoryTurnSummaryEvent(const QJsonObject&) {}
void ChatViewModel::handleKnowledgeTurnSummaryEvent(const QJsonObject&) {}
void ChatViewModel::handleVaultTurnSummaryEvent(const QJsonObject&) {}
void ChatViewModel::handleImageAddEvent(const QJsonObject&) {}
void ChatViewModel::handleUiOpenMeshSendEvent(const QJsonObject&) {}
void ChatViewModel::handleDisplayWindowEvent(const QJsonObject&) {}
void ChatViewModel::handleResultsProjectRenamedEvent(const QJsonObject&) {}
void ChatViewModel::handleMessagesReloadEvent(const QJsonObject&) {}
void ChatViewModel::handleThreadStateReloadEvent(const QJsonObject&) {}
void ChatViewModel::handleKanbanEvent(const QJsonObject&) {}
void ChatViewModel::handleSystemEvent(const QJsonObject&) {}

QCoro::Task<> ChatViewModel::reloadHistoryAfterStreamGap(CancelToken, QString)
{
    co_return;
}

