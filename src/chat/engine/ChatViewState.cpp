#include "chat/engine/ChatViewState.h"

#include <utility>

ChatViewState::ChatViewState(QObject* parent) : QObject(parent) {}

ChatViewState::~ChatViewState() = default;

void ChatViewState::setMessages(const QList<ChatMessage>& value)
{
    m_messages = value;
    m_lastMessagesChangeFrom = 0;
    emit messagesChanged();
}

void ChatViewState::setIsThinking(bool value)
{
    if (m_isThinking == value)
        return;
    m_isThinking = value;
    emit isThinkingChanged();
}

void ChatViewState::setSendButtonState(const QString& value)
{
    if (m_sendButtonState == value)
        return;
    m_sendButtonState = value;
    emit sendButtonStateChanged();
}

void ChatViewState::setSpinnerText(const QString& value)
{
    if (m_spinnerText == value)
        return;
    m_spinnerText = value;
    emit spinnerTextChanged();
}

void ChatViewState::setSpinnerVisible(bool value)
{
    if (m_spinnerVisible == value)
        return;
    m_spinnerVisible = value;
    emit spinnerVisibleChanged();
}

void ChatViewState::setSpinnerStartedAt(const std::optional<QDateTime>& value)
{
    if (m_spinnerStartedAt == value)
        return;
    m_spinnerStartedAt = value;
    emit spinnerStartedAtChanged();
}

void ChatViewState::setConversationsChanged(bool value)
{
    if (m_conversationsChanged == value)
        return;
    m_conversationsChanged = value;
    emit conversationsChangedChanged();
}

void ChatViewState::setSendError(const std::optional<QString>& value)
{
    if (m_sendError == value)
        return;
    m_sendError = value;
    emit sendErrorChanged();
}

void ChatViewState::setSendErrorRevision(quint64 value)
{
    if (m_sendErrorRevision == value)
        return;
    m_sendErrorRevision = value;
    emit sendErrorRevisionChanged();
}

void ChatViewState::setConnectionState(const ConnectionState& value)
{
    if (m_connectionState == value)
        return;
    m_connectionState = value;
    emit connectionStateChanged();
}

void ChatViewState::setDuplexPartialTranscript(const QString& value)
{
    if (m_duplexPartialTranscript == value)
        return;
    m_duplexPartialTranscript = value;
    emit duplexPartialTranscriptChanged();
}

void ChatViewState::setDuplexState(const QString& value)
{
    if (m_duplexState == value)
        return;
    m_duplexState = value;
    emit duplexStateChanged();
}

void ChatViewState::setScrollToEndWhenReady(quint64 value)
{
    if (m_scrollToEndWhenReady == value)
        return;
    m_scrollToEndWhenReady = value;
    emit scrollToEndWhenReadyChanged();
}

void ChatViewState::setIsEditing(bool value)
{
    if (m_isEditing == value)
        return;
    m_isEditing = value;
    emit isEditingChanged();
}

void ChatViewState::setIsTransitioning(bool value)
{
    if (m_isTransitioning == value)
        return;
    m_isTransitioning = value;
    emit isTransitioningChanged();
}

void ChatViewState::setSuppressMessageListAnimation(bool value)
{
    if (m_suppressMessageListAnimation == value)
        return;
    m_suppressMessageListAnimation = value;
    emit suppressMessageListAnimationChanged();
}

void ChatViewState::setPendingDraftTick(quint64 value)
{
    if (m_pendingDraftTick == value)
        return;
    m_pendingDraftTick = value;
    emit pendingDraftTickChanged();
}

void ChatViewState::setEditComposerReplaceTick(quint64 value)
{
    if (m_editComposerReplaceTick == value)
        return;
    m_editComposerReplaceTick = value;
    emit editComposerReplaceTickChanged();
}

void ChatViewState::setComposerClearTick(quint64 value)
{
    if (m_composerClearTick == value)
        return;
    m_composerClearTick = value;
    emit composerClearTickChanged();
}

void ChatViewState::setShowToolBubblesInChat(bool value)
{
    if (m_showToolBubblesInChat == value)
        return;
    m_showToolBubblesInChat = value;
    emit showToolBubblesInChatChanged();
}

void ChatViewState::setInterruptedStripVisible(bool value)
{
    if (m_interruptedStripVisible == value)
        return;
    m_interruptedStripVisible = value;
    emit interruptedStripVisibleChanged();
}

void ChatViewState::modifyMessages(const std::function<void(QList<ChatMessage>&)>& change)
{
    change(m_messages);
    m_lastMessagesChangeFrom = 0;
    emit messagesChanged();
}

void ChatViewState::modifyMessage(qsizetype index, const std::function<void(ChatMessage&)>& change)
{
    if (index < 0 || index >= m_messages.size())
        return;
    change(m_messages[index]);
    m_lastMessagesChangeFrom = index;
    emit messagesChanged();
}

void ChatViewState::refreshMaterializedBubbleIDs()
{
    QSet<QUuid> ids;
    ids.reserve(m_messages.size());
    for (const ChatMessage& message : m_messages)
        ids.insert(message.id());
    m_materializedBubbleIDs = std::move(ids);
}

void ChatViewState::dropMaterializedBubblesNotInTranscript()
{
    QSet<QUuid> present;
    present.reserve(m_messages.size());
    for (const ChatMessage& message : std::as_const(m_messages))
        present.insert(message.id());
    m_materializedBubbleIDs.intersect(present);
}
