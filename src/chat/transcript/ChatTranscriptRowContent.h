#pragma once

#include "chat/bubbles/MessageBubble.h"
#include "chat/transcript/MessageRowContent.h"

#include <QPointer>

#include <functional>

class MessageBubbleRowActions;

// The content of one message row of the chat screen: the message's bubble with its controls bound
// through the transcript's row actions. The "Could not load conversation - Click to retry" bubble
// takes the click (and Return or Space) itself and asks for the conversation to be loaded again.
class ChatTranscriptRowContent : public MessageRowContent
{
    Q_OBJECT
public:
    ChatTranscriptRowContent(MessageBubble::Fields base, MessageBubbleRowActions* actions, std::function<void()> retryLoad,
                             const MessageBubbleRowInputs& inputs, QWidget* parent = nullptr);

    // Rows for the transcript, each with the window objects of `base`.
    static MessageRowContentFactory factory(MessageBubble::Fields base, MessageBubbleRowActions* actions,
                                            std::function<void()> retryLoad);
    // The error bubble a failed first load leaves in an empty transcript.
    static bool isLoadRetryMessage(const ChatMessage& message);

    void setInputs(const MessageBubbleRowInputs& inputs) override;
    const ChatMessage& message() const { return m_inputs.message; }
    MessageBubble* bubble() const { return m_bubble; }
    bool offersRetry() const { return isLoadRetryMessage(m_inputs.message); }
    // The retry click, for keyboard and accessibility too.
    void activateRetry();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateRetryAffordance();
    void updateFocusRing();

    std::function<void()> m_retryLoad;
    MessageBubbleRowInputs m_inputs;
    MessageBubble* m_bubble = nullptr;
    QWidget* m_focusRing = nullptr; // over the bubble while the retry row has the keyboard
};
