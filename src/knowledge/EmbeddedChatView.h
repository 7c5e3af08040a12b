#pragma once

#include "chat/engine/ChatMessage.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class AgentActivityRow;
struct KavoTheme;
class ChatInputBar;
class ChatViewModel;
class MarkdownRenderCache;
class MessageBubble;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// A compact chat inside a workspace's side pane: the view model's transcript, a working row
// while a reply runs, the send error and a composer. It never picks a conversation; the pane
// that embeds it binds the view model and hands in the focus sent with each message.
class EmbeddedChatView : public QWidget
{
    Q_OBJECT
public:
    struct Focus
    {
        std::optional<QJsonObject> knowledge;
        std::optional<QJsonObject> vault;
        std::optional<QJsonObject> results;

        bool operator==(const Focus&) const = default;
    };

    static constexpr const char* bottomAnchorName = "embedded_chat_bottom";

    EmbeddedChatView(ChatViewModel* viewModel, QWidget* parent = nullptr);
    ~EmbeddedChatView() override;

    // The pane's texts and focus; they may change while the view stays on screen.
    void setPlaceholder(const QString& placeholder);
    void setEmptyPrompt(const QString& prompt);
    void setFocusDictionaries(const Focus& focus);
    const Focus& focusDictionaries() const { return m_focus; }
    // While held, a send waits (in flight) until the pane has bound the conversation it shows.
    void setSendsHeld(bool held);
    bool sendsHeld() const { return m_sendsHeld; }

    // The transcript as shown: hidden messages left out, user notes that only record context
    // shown as system lines without those lines.
    static QList<ChatMessage> visibleMessages(const QList<ChatMessage>& messages);
    static bool hasUserMessage(const QList<ChatMessage>& visible);

    // The composer's actions.
    void send();
    void stop();
    void resetComposer();
    void scrollToBottom();

    // View state and parts, for the pane and tests.
    const QString& inputText() const { return m_inputText; }
    void setInputText(const QString& text);
    bool sendInFlight() const { return m_sendInFlight; }
    ChatInputBar* inputBar() const { return m_inputBar; }
    QLabel* emptyPromptLabel() const { return m_emptyPrompt; }
    QLabel* errorLabel() const { return m_errorLabel; }
    AgentActivityRow* activityRow() const { return m_activityRow; }
    QScrollArea* transcript() const { return m_scroll; }
    QList<MessageBubble*> bubbles() const;

private:
    void buildLayout();
    void applyTheme(const KavoTheme& theme);
    void refreshTranscript();
    void refreshActivity();
    void refreshError();
    void placeAnchorAtBottom();
    // The scroll value that puts the bottom anchor at the transcript's bottom edge.
    int anchorBottomValue() const;
    bool anchorAtBottom() const;
    void applyComposerInputs();
    void startSend(const QString& text, const QString& rawText, const Focus& focus);
    void finishSend(bool accepted, const QString& rawText);
    bool isReplying() const;

    QPointer<ChatViewModel> m_viewModel;
    QString m_placeholder;
    QString m_emptyPromptText;
    Focus m_focus;
    QString m_inputText;
    bool m_sendInFlight = false;
    bool m_sendsHeld = false;
    struct HeldSend
    {
        QString text;
        QString rawText;
        Focus focus;
    };
    std::optional<HeldSend> m_heldSend;
    qsizetype m_lastMessageCount = 0;
    QString m_lastWorkingLine;
    bool m_lastReplying = false;
    bool m_followsLatest = false;
    bool m_placingAnchor = false;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_emptyPrompt = nullptr;
    AgentActivityRow* m_activityRow = nullptr;
    QWidget* m_anchor = nullptr;
    QLabel* m_errorLabel = nullptr;
    ChatInputBar* m_inputBar = nullptr;
    QHash<QUuid, MessageBubble*> m_bubbles;
    std::unique_ptr<MarkdownRenderCache> m_renderCache;
};
