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
    : QObject(parent)
    , m_welcome(std::make_unique<ChatWelcome>(*this))
    , m_threadActivity(std::make_unique<ChatThreadActivity>(*this))
    , m_knowledgeNudge(std::make_unique<ChatKnowledgeNudge>(*this))
    , m_eventStream(std::make_unique<ChatEventStream>(*this))
    , m_history(std::make_unique<ChatHistory>(*this))
    , m_send(std::make_unique<ChatSend>(*this))
    , m_requests(std::make_unique<ChatRequests>(*this))
    , m_turn(std::make_unique<ChatTurn>(*this))
{
    // A failure text about the model server is stale once the server is known to answer.
    QObject::connect(&ModelConnectionNotices::shared(), &ModelConnectionNotices::connectedAgain, this, [this] {
        if (m_sendButtonState != QLatin1String("stop"))
            setSendError(std::nullopt);
    });
}

ChatViewModel::~ChatViewModel() = default;

const QLoggingCategory& ChatViewModel::logger()
{
    return lcChatViewModel();
}

void ChatViewModel::setMessages(const QList<ChatMessage>& value)
{
    m_messages = value;
    m_lastMessagesChangeFrom = 0;
    emit messagesChanged();
}

void ChatViewModel::setIsThinking(bool value)
{
    if (m_isThinking == value)
        return;
    m_isThinking = value;
    emit isThinkingChanged();
}

void ChatViewModel::setSendButtonState(const QString& value)
{
    if (m_sendButtonState == value)
        return;
    m_sendButtonState = value;
    emit sendButtonStateChanged();
}

void ChatViewModel::setSpinnerText(const QString& value)
{
    if (m_spinnerText == value)
        return;
    m_spinnerText = value;
    emit spinnerTextChanged();
}

void ChatViewModel::setSpinnerVisible(bool value)
{
    if (m_spinnerVisible == value)
        return;
    m_spinnerVisible = value;
    emit spinnerVisibleChanged();
}

void ChatViewModel::setSpinnerStartedAt(const std::optional<QDateTime>& value)
{
    if (m_spinnerStartedAt == value)
        return;
    m_spinnerStartedAt = value;
    emit spinnerStartedAtChanged();
}

void ChatViewModel::setConversationsChanged(bool value)
{
    if (m_conversationsChanged == value)
        return;
    m_conversationsChanged = value;
    emit conversationsChangedChanged();
}

void ChatViewModel::setSendError(const std::optional<QString>& value)
{
    if (m_sendError == value)
        return;
    m_sendError = value;
    emit sendErrorChanged();
}

void ChatViewModel::setSendErrorRevision(quint64 value)
{
    if (m_sendErrorRevision == value)
        return;
    m_sendErrorRevision = value;
    emit sendErrorRevisionChanged();
}

void ChatViewModel::setConnectionState(const ConnectionState& value)
{
    if (m_connectionState == value)
        return;
    m_connectionState = value;
    emit connectionStateChanged();
}

void ChatViewModel::setDuplexPartialTranscript(const QString& value)
{
    if (m_duplexPartialTranscript == value)
        return;
    m_duplexPartialTranscript = value;
    emit duplexPartialTranscriptChanged();
}

void ChatViewModel::setDuplexState(const QString& value)
{
    if (m_duplexState == value)
        return;
    m_duplexState = value;
    emit duplexStateChanged();
}

void ChatViewModel::setScrollToEndWhenReady(quint64 value)
{
    if (m_scrollToEndWhenReady == value)
        return;
    m_scrollToEndWhenReady = value;
    emit scrollToEndWhenReadyChanged();
}

void ChatViewModel::setIsEditing(bool value)
{
    if (m_isEditing == value)
        return;
    m_isEditing = value;
    emit isEditingChanged();
}

void ChatViewModel::setIsTransitioning(bool value)
{
    if (m_isTransitioning == value)
        return;
    m_isTransitioning = value;
    emit isTransitioningChanged();
}

void ChatViewModel::setSuppressMessageListAnimation(bool value)
{
    if (m_suppressMessageListAnimation == value)
        return;
    m_suppressMessageListAnimation = value;
    emit suppressMessageListAnimationChanged();
}

void ChatViewModel::setPendingDraftTick(quint64 value)
{
    if (m_pendingDraftTick == value)
        return;
    m_pendingDraftTick = value;
    emit pendingDraftTickChanged();
}

void ChatViewModel::setEditComposerReplaceTick(quint64 value)
{
    if (m_editComposerReplaceTick == value)
        return;
    m_editComposerReplaceTick = value;
    emit editComposerReplaceTickChanged();
}

void ChatViewModel::setComposerClearTick(quint64 value)
{
    if (m_composerClearTick == value)
        return;
    m_composerClearTick = value;
    emit composerClearTickChanged();
}

void ChatViewModel::setShowToolBubblesInChat(bool value)
{
    if (m_showToolBubblesInChat == value)
        return;
    m_showToolBubblesInChat = value;
    emit showToolBubblesInChatChanged();
}

void ChatViewModel::setInterruptedStripVisible(bool value)
{
    if (m_interruptedStripVisible == value)
        return;
    m_interruptedStripVisible = value;
    emit interruptedStripVisibleChanged();
}

void ChatViewModel::modifyMessages(const std::function<void(QList<ChatMessage>&)>& change)
{
    change(m_messages);
    m_lastMessagesChangeFrom = 0;
    emit messagesChanged();
}

void ChatViewModel::modifyMessage(qsizetype index, const std::function<void(ChatMessage&)>& change)
{
    if (index < 0 || index >= m_messages.size())
        return;
    change(m_messages[index]);
    m_lastMessagesChangeFrom = index;
    emit messagesChanged();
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
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->isUser())
            return ChatSend::composerTextForEdit(*it);
    }
    return {};
}

bool ChatViewModel::lastUserMessageHasAttachments() const
{
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->isUser())
            return !it->imageURLs.isEmpty() || !it->fileAttachments.isEmpty();
    }
    return false;
}

std::optional<QString> ChatViewModel::lastAgentReplyText() const
{
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (!it->isUser() && it->bubbleType == BubbleType::agent)
            return it->text;
    }
    return std::nullopt;
}

std::optional<int> ChatViewModel::lastAgentReplyMessageIndex() const
{
    std::optional<int> result;
    int counter = 0;
    for (const ChatMessage& message : m_messages) {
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

void ChatViewModel::refreshMaterializedBubbleIDs()
{
    QSet<QUuid> ids;
    ids.reserve(m_messages.size());
    for (const ChatMessage& message : m_messages)
        ids.insert(message.id());
    m_materializedBubbleIDs = std::move(ids);
}

BackendEndpoint* ChatViewModel::backend() const
{
    return m_backend;
}

void ChatViewModel::setBackend(BackendEndpoint* backend)
{
    m_backend = backend;
}
