#include "chat/bubbles/MessageBubbleRow.h"

#include <QEvent>
#include <QResizeEvent>

namespace {
bool sameText(const QString& a, const QString& b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}
} // namespace

bool sameMessageContent(const ChatMessage& a, const ChatMessage& b)
{
    return a.id() == b.id() && a.bubbleType == b.bubbleType && a.isStreaming == b.isStreaming
        && sameText(a.text, b.text) && a.timestamp == b.timestamp && a.imageURLs == b.imageURLs
        && a.fileAttachments == b.fileAttachments && a.messageIndex == b.messageIndex
        && a.renderedContent.has_value() == b.renderedContent.has_value() && a.toolCallID == b.toolCallID
        && a.toolName == b.toolName && a.toolSuccess == b.toolSuccess && a.toolDeclined == b.toolDeclined && a.toolDisplayVerb == b.toolDisplayVerb
        && a.toolDisplayDetail == b.toolDisplayDetail && a.toolDisplayIcon == b.toolDisplayIcon
        && a.toolArgsSummary == b.toolArgsSummary && a.toolProgressPct == b.toolProgressPct && a.isBtw == b.isBtw
        && a.kind == b.kind && a.unreadStreamLines == b.unreadStreamLines
        && a.vaultInjectedNotes.size() == b.vaultInjectedNotes.size();
}

bool MessageBubbleRow::sameInputs(const MessageBubbleRowInputs& a, const MessageBubbleRowInputs& b)
{
    return a.position == b.position && a.showThinkBubbles == b.showThinkBubbles
        && a.isLastAgentMessage == b.isLastAgentMessage && a.runIsActive == b.runIsActive
        && a.isFindTarget == b.isFindTarget && a.findQuery == b.findQuery && a.threadID == b.threadID
        && a.animateArrival == b.animateArrival && a.captions == b.captions
        && a.resultsCompactSummary == b.resultsCompactSummary && sameMessageContent(a.message, b.message);
}

MessageBubbleRow::MessageBubbleRow(const MessageRowContentFactory& factory, const MessageBubbleRowInputs& inputs,
                                   QWidget* parent)
    : QWidget(parent), m_inputs(inputs)
{
    if (factory)
        m_content = factory(inputs, this);
    if (m_content) {
        m_content->setParent(this);
        m_content->move(0, kVerticalPadding);
        m_content->show();
    }
}

void MessageBubbleRow::setItem(const MessageBubbleRowInputs& inputs)
{
    if (sameInputs(inputs, m_inputs))
        return;
    m_inputs = inputs;
    ++m_updates;
    if (m_content)
        m_content->setInputs(inputs);
    m_geometryDirty = true;
    updateGeometry();
}

bool MessageBubbleRow::event(QEvent* event)
{
    // The content's layout changed (a row of the bubble came or went): tell the list.
    if (event->type() == QEvent::LayoutRequest) {
        m_geometryDirty = true;
        updateGeometry();
    }
    return QWidget::event(event);
}

QString MessageBubbleRow::viewID() const
{
    return m_inputs.message.id().toString(QUuid::WithoutBraces);
}

int MessageBubbleRow::heightForWidth(int width) const
{
    if (!m_content)
        return 2 * kVerticalPadding;
    const int content = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    return content + 2 * kVerticalPadding;
}

QSize MessageBubbleRow::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 600;
    return {width, heightForWidth(width)};
}

void MessageBubbleRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(0, kVerticalPadding, width(), std::max(0, height() - 2 * kVerticalPadding));
}
