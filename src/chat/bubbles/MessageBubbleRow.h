#pragma once

#include "chat/transcript/MessageRowContent.h"

#include <QPointer>
#include <QWidget>

#include <utility>

// One message of the transcript: its content (a bubble from the factory) with 2 points above
// and below. The row is reused for other messages and updated in place.
class MessageBubbleRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kVerticalPadding = 2;

    MessageBubbleRow(const MessageRowContentFactory& factory, const MessageBubbleRowInputs& inputs, QWidget* parent = nullptr);

    // Hands the content new inputs; a row whose inputs are unchanged is left alone.
    void setItem(const MessageBubbleRowInputs& inputs);
    const MessageBubbleRowInputs& inputs() const { return m_inputs; }
    // The jumps of the transcript scroll to this id: the message's UUID string.
    QString viewID() const;
    MessageRowContent* content() const { return m_content; }
    int updateCount() const { return m_updates; }
    // Whether the row's size may have changed since the last call.
    bool takeGeometryDirty() { return std::exchange(m_geometryDirty, false); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Whether two inputs show the same thing; cheap for long texts that are shared.
    static bool sameInputs(const MessageBubbleRowInputs& a, const MessageBubbleRowInputs& b);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<MessageRowContent> m_content;
    MessageBubbleRowInputs m_inputs;
    int m_updates = 0;
    bool m_geometryDirty = true;
};

// Whether two states of one message show the same; texts that share storage compare at once.
bool sameMessageContent(const ChatMessage& a, const ChatMessage& b);
