#include "chat/transcript/MarkdownMessageRowContent.h"

#include "chat/bubbles/MarkdownMessageText.h"
#include "design/ThemeLookup.h"
#include "text/SelectableTextHost.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

MarkdownMessageRowContent::MarkdownMessageRowContent(MarkdownRenderCache* cache, const MessageBubbleRowInputs& inputs,
                                                     QWidget* parent)
    : MessageRowContent(parent), m_cache(cache), m_inputs(inputs), m_text(new MarkdownMessageText(this))
{
    applyContent();
}

MessageRowContentFactory MarkdownMessageRowContent::factory(MarkdownRenderCache* cache)
{
    return [cache](const MessageBubbleRowInputs& inputs, QWidget* parent) -> MessageRowContent* {
        return new MarkdownMessageRowContent(cache, inputs, parent);
    };
}

void MarkdownMessageRowContent::setInputs(const MessageBubbleRowInputs& inputs)
{
    m_inputs = inputs;
    applyContent();
    updateGeometry();
    update();
}

void MarkdownMessageRowContent::applyContent()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const bool user = m_inputs.message.isUser();
    MarkdownMessageText::Content content;
    content.markdown = m_inputs.message.text;
    content.textColor = user ? theme.accent.onAccent : theme.ink.primary;
    content.linkColor = user ? theme.accent.onAccent : theme.accent.base;
    content.isStreaming = m_inputs.message.isStreaming;
    content.cache = m_cache;
    content.messageID = m_inputs.message.id();
    m_text->setContent(content);
}

int MarkdownMessageRowContent::textWidth(int width) const
{
    const int column = int(ThemeLookup::currentTheme().spacing.readingMeasure);
    return std::max(40, std::min(width - 2 * kHorizontalInset, column) - 2 * kBubblePadding);
}

int MarkdownMessageRowContent::heightForWidth(int width) const
{
    return m_text->host()->heightForWidth(textWidth(width)) + 2 * kBubblePadding;
}

QSize MarkdownMessageRowContent::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 600;
    return {width, heightForWidth(width)};
}

QRect MarkdownMessageRowContent::bubbleRect() const
{
    const int inner = textWidth(width());
    const int used = std::min(inner, m_text->host()->sizeThatFits(qreal(inner)).width());
    const int bubbleWidth = used + 2 * kBubblePadding;
    const int x = m_inputs.message.isUser() ? width() - kHorizontalInset - bubbleWidth : kHorizontalInset;
    return {x, 0, bubbleWidth, height()};
}

void MarkdownMessageRowContent::resizeEvent(QResizeEvent* event)
{
    MessageRowContent::resizeEvent(event);
    // The text wraps at the width the bubble may take, however much of it the bubble hugs.
    m_text->host()->setWrapWidth(textWidth(width()));
    const QRect bubble = bubbleRect();
    m_text->setGeometry(bubble.adjusted(kBubblePadding, kBubblePadding, -kBubblePadding, -kBubblePadding));
}

void MarkdownMessageRowContent::paintEvent(QPaintEvent*)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(bubbleRect()), theme.radius.md, theme.radius.md);
    if (m_inputs.message.isUser())
        painter.fillPath(path, theme.accent.base);
    else
        painter.fillPath(path, theme.surface.raised);
    if (m_inputs.isFindTarget) {
        QColor mark = theme.accent.base;
        mark.setAlphaF(0.85f);
        painter.setPen(QPen(mark, 2));
        painter.drawPath(path);
    }
}
