#include "chat/ChatViewModel.h"

void ChatViewModel::handleToolStartEvent(const QJsonObject&) {}
void ChatViewModel::handleToolProgressEvent(const QJsonObject&) {}
void ChatViewModel::handleToolResultEvent(const QJsonObject&) {}
void ChatViewModel::handleWebUnlockStatusEvent(const QJsonObject&) {}
