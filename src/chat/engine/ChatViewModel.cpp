#include "chat/engine/ChatViewModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/BurstThrottle.h"
#include "app/ModelConnectionNotices.h"
#include "chat/engine/ChatEventPayload.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatHistory.h"
#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatRequests.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatStreamEvent.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatWelcome.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoTheme.h"
#include "text/MarkdownRenderer.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QPalette>

#include <algorithm>

KAVO_LOGGING_CATEGORY(lcChatViewModel, "ChatViewModel")

namespace {
bool isNonBlank(const QString& text, bool hasAttachments)
{
    const QString trimmed = text.trimmed();
    return (!trimmed.isEmpty() && trimmed.toLower() != QLatin1String("init")) || hasAttachments;
}
} // namespace

ChatViewModel::ChatViewModel(QObject* parent)
    : ChatViewState(parent)
    , m_welcome(std::make_unique<ChatWelcome>(*this))
    , m_threadActivity(std::make_unique<ChatThreadActivity>(*this))
    , m_knowledgeNudge(std::make_unique<ChatKnowledgeNudge>(*this))
    , m_eventStream(std::make_unique<ChatEventStream>(*this, static_cast<ChatStreamReceiver&>(*this)))
    , m_history(std::make_unique<ChatHistory>(*this))
    , m_send(std::make_unique<ChatSend>(*this))
    , m_requests(std::make_unique<ChatRequests>(*this))
    , m_turn(std::make_unique<ChatTurn>(*this))
{
    // A failure text about the model server is stale once the server is known to answer.
    QObject::connect(&ModelConnectionNotices::shared(), &ModelConnectionNotices::connectedAgain, this, [this] {
        if (sendButtonState() != QLatin1String("stop"))
            setSendError(std::nullopt);
    });
}

ChatViewModel::~ChatViewModel() = default;

const QLoggingCategory& ChatViewModel::logger()
{
    return lcChatViewModel();
}

void ChatViewModel::handleStreamEvent(const QString& payload)
{
    m_eventStream->handleDecodedStreamEvent(decodeStreamEvent(payload));
}

void ChatViewModel::dispatchStreamEvent(ChatStreamEventKind kind, const QString& type, const QJsonObject& event)
{
    using K = ChatStreamEventKind;
    switch (kind) {
    case K::duplexUserPartial: m_turn->handleDuplexUserPartialEvent(event); break;
    case K::duplexUserFinal: m_turn->handleDuplexUserFinalEvent(event); break;
    case K::duplexAgentState: m_turn->handleDuplexAgentStateEvent(event); break;
    case K::duplexInterrupted: m_turn->handleDuplexInterruptedEvent(event); break;
    case K::thinkingShow: m_turn->handleThinkingShowEvent(event); break;
    case K::thinkingHide: m_turn->handleThinkingHideEvent(event); break;
    case K::sideQuestion: m_turn->handleSideQuestionEvent(type, event); break;
    case K::messageAdd: m_turn->handleMessageAddEvent(event); break;
    case K::chunk: m_turn->handleChunkEvent(event); break;
    case K::messageUpdate: m_turn->handleMessageUpdateEvent(event); break;
    case K::toolStart: m_turn->handleToolStartEvent(event); break;
    case K::toolProgress: m_turn->handleToolProgressEvent(event); break;
    case K::toolResult: m_turn->handleToolResultEvent(event); break;
    case K::contextUsage: m_turn->handleContextUsageEvent(event); break;
    case K::memoryTurnSummary: m_turn->handleMemoryTurnSummaryEvent(event); break;
    case K::knowledgeTurnSummary: m_turn->handleKnowledgeTurnSummaryEvent(event); break;
    case K::vaultTurnSummary: m_turn->handleVaultTurnSummaryEvent(event); break;
    case K::imageAdd: m_turn->handleImageAddEvent(event); break;
    case K::uiOpenMeshSend: m_turn->handleUiOpenMeshSendEvent(event); break;
    case K::displayWindow: m_turn->handleDisplayWindowEvent(event); break;
    case K::resultsProjectRenamed: m_turn->handleResultsProjectRenamedEvent(event); break;
    case K::status: m_turn->handleStatusEvent(event); break;
    case K::sendButton: m_turn->handleSendButtonEvent(event); break;
    case K::inputClear: m_turn->handleInputClearEvent(event); break;
    case K::sendError: m_turn->handleSendErrorEvent(event); break;
    case K::messagesReload: m_turn->handleMessagesReloadEvent(event); break;
    case K::threadStateReload: m_turn->handleThreadStateReloadEvent(event); break;
    case K::kanbanEvent: m_turn->handleKanbanEvent(event); break;
    case K::systemEvent: m_turn->handleSystemEvent(event); break;
    case K::webUnlockStatus: m_turn->handleWebUnlockStatusEvent(event); break;
    }
}

QString ChatViewModel::lastUserMessageComposerText() const
{
    for (auto it = messages().crbegin(); it != messages().crend(); ++it) {
        if (it->isUser())
            return ChatSend::composerTextForEdit(*it);
    }
    return {};
}

bool ChatViewModel::lastUserMessageHasAttachments() const
{
    for (auto it = messages().crbegin(); it != messages().crend(); ++it) {
        if (it->isUser())
            return !it->imageURLs.isEmpty() || !it->fileAttachments.isEmpty();
    }
    return false;
}

std::optional<QString> ChatViewModel::lastAgentReplyText() const
{
    for (auto it = messages().crbegin(); it != messages().crend(); ++it) {
        if (!it->isUser() && it->bubbleType == BubbleType::agent)
            return it->text;
    }
    return std::nullopt;
}

std::optional<int> ChatViewModel::lastAgentReplyMessageIndex() const
{
    std::optional<int> result;
    int counter = 0;
    for (const ChatMessage& message : messages()) {
        if (message.bubbleType != BubbleType::user && message.bubbleType != BubbleType::agent)
            continue;
        const bool hasAttachments = message.isUser() && (!message.imageURLs.isEmpty() || !message.fileAttachments.isEmpty());
        if (!isNonBlank(message.text, hasAttachments))
            continue;
        if (message.bubbleType == BubbleType::agent)
            result = counter;
        ++counter;
    }
    return result;
}

BackendEndpoint* ChatViewModel::backend() const
{
    return m_backend;
}

void ChatViewModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
