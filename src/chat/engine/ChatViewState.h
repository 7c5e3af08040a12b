#pragma once

#include "chat/engine/ChatMessage.h"
#include "chat/engine/ConnectionState.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// What one conversation pane shows and the views bind: the transcript, the composer's and the
// spinner's state, the connection, and the change signals of every published value, including
// the ones the chat's topics hold. Setters announce a change only when the value differs.
// Lives on the GUI thread.
class ChatViewState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isThinking READ isThinking WRITE setIsThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(QString sendButtonState READ sendButtonState WRITE setSendButtonState NOTIFY sendButtonStateChanged)
    Q_PROPERTY(QString spinnerText READ spinnerText WRITE setSpinnerText NOTIFY spinnerTextChanged)
    Q_PROPERTY(bool spinnerVisible READ spinnerVisible WRITE setSpinnerVisible NOTIFY spinnerVisibleChanged)
    Q_PROPERTY(bool conversationsChanged READ conversationsChanged WRITE setConversationsChanged NOTIFY conversationsChangedChanged)
    Q_PROPERTY(QString duplexPartialTranscript READ duplexPartialTranscript WRITE setDuplexPartialTranscript NOTIFY duplexPartialTranscriptChanged)
    Q_PROPERTY(QString duplexState READ duplexState WRITE setDuplexState NOTIFY duplexStateChanged)
    Q_PROPERTY(bool isEditing READ isEditing WRITE setIsEditing NOTIFY isEditingChanged)
    Q_PROPERTY(bool isTransitioning READ isTransitioning WRITE setIsTransitioning NOTIFY isTransitioningChanged)
    Q_PROPERTY(bool suppressMessageListAnimation READ suppressMessageListAnimation WRITE setSuppressMessageListAnimation NOTIFY suppressMessageListAnimationChanged)
    Q_PROPERTY(bool showToolBubblesInChat READ showToolBubblesInChat WRITE setShowToolBubblesInChat NOTIFY showToolBubblesInChatChanged)
    Q_PROPERTY(bool interruptedStripVisible READ interruptedStripVisible WRITE setInterruptedStripVisible NOTIFY interruptedStripVisibleChanged)
public:
    // One background task shown in the chat, at most one per task id.
    struct BackgroundWorkItem
    {
        QString taskID;
        QString title;
        QString note;
        QStringList notes;
        QDateTime updatedAt;
        QString status;

        QString id() const { return taskID; }
        bool operator==(const BackgroundWorkItem&) const = default;
    };

    explicit ChatViewState(QObject* parent = nullptr);
    ~ChatViewState() override;

    const QList<ChatMessage>& messages() const { return m_messages; }
    void setMessages(const QList<ChatMessage>& value);
    // Changes the transcript in place and announces it once.
    void modifyMessages(const std::function<void(QList<ChatMessage>&)>& change);
    // Changes only the message at `index`, so a transcript compares nothing before it.
    void modifyMessage(qsizetype index, const std::function<void(ChatMessage&)>& change);
    // The first index the latest messagesChanged may have touched (0: any).
    qsizetype lastMessagesChangeFrom() const { return m_lastMessagesChangeFrom; }

    bool isThinking() const { return m_isThinking; }
    void setIsThinking(bool value);
    const QString& sendButtonState() const { return m_sendButtonState; }
    void setSendButtonState(const QString& value);
    const QString& spinnerText() const { return m_spinnerText; }
    void setSpinnerText(const QString& value);
    bool spinnerVisible() const { return m_spinnerVisible; }
    void setSpinnerVisible(bool value);
    const std::optional<QDateTime>& spinnerStartedAt() const { return m_spinnerStartedAt; }
    void setSpinnerStartedAt(const std::optional<QDateTime>& value);
    bool conversationsChanged() const { return m_conversationsChanged; }
    void setConversationsChanged(bool value);
    const std::optional<QString>& sendError() const { return m_sendError; }
    void setSendError(const std::optional<QString>& value);
    quint64 sendErrorRevision() const { return m_sendErrorRevision; }
    void setSendErrorRevision(quint64 value);
    const ConnectionState& connectionState() const { return m_connectionState; }
    void setConnectionState(const ConnectionState& value);
    const QString& duplexPartialTranscript() const { return m_duplexPartialTranscript; }
    void setDuplexPartialTranscript(const QString& value);
    const QString& duplexState() const { return m_duplexState; }
    void setDuplexState(const QString& value);
    quint64 scrollToEndWhenReady() const { return m_scrollToEndWhenReady; }
    void setScrollToEndWhenReady(quint64 value);
    bool isEditing() const { return m_isEditing; }
    void setIsEditing(bool value);
    bool isTransitioning() const { return m_isTransitioning; }
    void setIsTransitioning(bool value);
    bool suppressMessageListAnimation() const { return m_suppressMessageListAnimation; }
    void setSuppressMessageListAnimation(bool value);
    quint64 pendingDraftTick() const { return m_pendingDraftTick; }
    void setPendingDraftTick(quint64 value);
    quint64 editComposerReplaceTick() const { return m_editComposerReplaceTick; }
    void setEditComposerReplaceTick(quint64 value);
    quint64 composerClearTick() const { return m_composerClearTick; }
    void setComposerClearTick(quint64 value);
    bool showToolBubblesInChat() const { return m_showToolBubblesInChat; }
    void setShowToolBubblesInChat(bool value);
    bool interruptedStripVisible() const { return m_interruptedStripVisible; }
    void setInterruptedStripVisible(bool value);

    // A draft for the composer; the composer takes it when pendingDraftTick changes.
    const QString& pendingDraftText() const { return m_pendingDraftText; }
    void setPendingDraftText(const QString& text) { m_pendingDraftText = text; }
    // The text an edit puts in the composer; the composer takes it when editComposerReplaceTick changes.
    const QString& editComposerText() const { return m_editComposerText; }
    void setEditComposerText(const QString& text) { m_editComposerText = text; }

    // Bubbles already shown, which appear without their entrance animation.
    const QSet<QUuid>& materializedBubbleIDs() const { return m_materializedBubbleIDs; }
    void markBubbleMaterialized(const QUuid& id) { m_materializedBubbleIDs.insert(id); }
    // Marks every current message as already shown.
    void refreshMaterializedBubbleIDs();
    // Forgets the shown bubbles the transcript no longer holds.
    void dropMaterializedBubblesNotInTranscript();
    void forgetMaterializedBubbles() { m_materializedBubbleIDs.clear(); }

signals:
    void messagesChanged();
    void isThinkingChanged();
    void sendButtonStateChanged();
    void spinnerTextChanged();
    void spinnerVisibleChanged();
    void spinnerStartedAtChanged();
    void conversationsChangedChanged();
    void sendErrorChanged();
    void sendErrorRevisionChanged();
    void connectionStateChanged();
    void duplexPartialTranscriptChanged();
    void duplexStateChanged();
    void scrollToEndWhenReadyChanged();
    void isEditingChanged();
    void isTransitioningChanged();
    void suppressMessageListAnimationChanged();
    void pendingDraftTickChanged();
    void editComposerReplaceTickChanged();
    void composerClearTickChanged();
    void showToolBubblesInChatChanged();
    void interruptedStripVisibleChanged();
    // A word of the system reached the conversation shown as it happened (not from its history).
    void systemEventArrived(const QString& text);

    // Values the topics hold (context usage, thread activity, knowledge nudge).
    void contextUsageChanged();
    void coordinatorModeChanged();
    void coordinatorOpenTasksChanged();
    void coordinatorBatchIDChanged();
    void councilActiveChanged();
    void councilAwaitingSynthesisChanged();
    void councilFailedChanged();
    void councilFailureSummaryChanged();
    void councilFailureBatchIDChanged();
    void councilBatchIDChanged();
    void councilSeatInProgressChanged();
    void councilPendingOfferIDChanged();
    void councilPendingOfferRationaleChanged();
    void coordinatorBlockedTasksChanged();
    void backgroundWorkChanged();
    void attachmentKbIngestNudgeChanged();

private:
    QList<ChatMessage> m_messages;
    qsizetype m_lastMessagesChangeFrom = 0;
    bool m_isThinking{false};
    QString m_sendButtonState{QStringLiteral("send")};
    QString m_spinnerText;
    bool m_spinnerVisible{false};
    std::optional<QDateTime> m_spinnerStartedAt;
    bool m_conversationsChanged{false};
    std::optional<QString> m_sendError;
    quint64 m_sendErrorRevision{0};
    ConnectionState m_connectionState{ConnectionState::connected()};
    QString m_duplexPartialTranscript;
    QString m_duplexState{QStringLiteral("idle")};
    quint64 m_scrollToEndWhenReady{0};
    bool m_isEditing{false};
    bool m_isTransitioning{false};
    bool m_suppressMessageListAnimation{false};
    quint64 m_pendingDraftTick{0};
    quint64 m_editComposerReplaceTick{0};
    quint64 m_composerClearTick{0};
    bool m_showToolBubblesInChat{true};
    bool m_interruptedStripVisible{false};
    QString m_pendingDraftText;
    QString m_editComposerText;
    QSet<QUuid> m_materializedBubbleIDs;
};
