#pragma once

#include "chat/transcript/MessageRowContent.h"

class MarkdownMessageText;
class MarkdownRenderCache;

// A plain stand-in for the message bubble: the message's Markdown as selectable text, the
// user's own messages on the trailing side over the accent colour. Renderings go through the
// transcript's shared cache.
class MarkdownMessageRowContent : public MessageRowContent
{
    Q_OBJECT
public:
    static constexpr int kHorizontalInset = 12;
    static constexpr int kBubblePadding = 10;

    MarkdownMessageRowContent(MarkdownRenderCache* cache, const MessageBubbleRowInputs& inputs, QWidget* parent = nullptr);

    void setInputs(const MessageBubbleRowInputs& inputs) override;
    MarkdownMessageText* text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static MessageRowContentFactory factory(MarkdownRenderCache* cache);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth(int width) const;
    QRect bubbleRect() const;
    void applyContent();

    MarkdownRenderCache* m_cache;
    MessageBubbleRowInputs m_inputs;
    MarkdownMessageText* m_text;
};
