#include "chat/transcript/ChatTranscriptRowContent.h"

#include "chat/bubbles/MessageBubbleRowActions.h"
#include "design/AccessibleNameFallback.h"
#include "design/ThemeLookup.h"


#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {
const QString kLoadRetryText = QStringLiteral("Could not load conversation - Click to retry");

// The ring over the retry row while it has the keyboard: the bubble covers the row, so the ring
// is a widget above it that lets every click through.
class RetryRowFocusRing : public QWidget
{
public:
    explicit RetryRowFocusRing(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeLookup::currentTheme().accent.base, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};
} // namespace

ChatTranscriptRowContent::ChatTranscriptRowContent(MessageBubble::Fields base, MessageBubbleRowActions* actions,
                                                   std::function<void()> retryLoad, const MessageBubbleRowInputs& inputs,
                                                   QWidget* parent)
    : MessageRowContent(parent), m_retryLoad(std::move(retryLoad)), m_inputs(inputs)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A row's content stays with one message, so its controls are bound to that message.
    if (actions) {
        MessageBubbleActions bound = actions->actionsFor(inputs.message);
        base.onRegenerate = std::move(bound.onRegenerate);
        base.onBranch = std::move(bound.onBranch);
        base.onEdit = std::move(bound.onEdit);
        base.onFeedback = std::move(bound.onFeedback);
        base.onHandleBriefItem = std::move(bound.onHandleBriefItem);
        base.onImageTapped = std::move(bound.onImageTapped);
        base.onStudyAttachment = std::move(bound.onStudyAttachment);
        base.onOpenResultsProject = std::move(bound.onOpenResultsProject);
    }
    QPointer<ChatTranscriptRowContent> self(this);
    base.onArrivalComplete = [self] {
        if (self && self->onArrivalComplete)
            self->onArrivalComplete(self->message().id());
    };
    MessageBubble::applyInputs(base, inputs);
    m_bubble = new MessageBubble(std::move(base), this);
    m_bubble->onArrivalComplete = [self](const QUuid& id) {
        if (self && self->onArrivalComplete)
            self->onArrivalComplete(id);
    };
    layout->addWidget(m_bubble);
    updateRetryAffordance();
}

MessageRowContentFactory ChatTranscriptRowContent::factory(MessageBubble::Fields base, MessageBubbleRowActions* actions,
                                                           std::function<void()> retryLoad)
{
    QPointer<MessageBubbleRowActions> guarded(actions);
    return [base, guarded, retryLoad](const MessageBubbleRowInputs& inputs, QWidget* parent) -> MessageRowContent* {
        return new ChatTranscriptRowContent(base, guarded.data(), retryLoad, inputs, parent);
    };
}

bool ChatTranscriptRowContent::isLoadRetryMessage(const ChatMessage& message)
{
    return message.bubbleType == BubbleType::error && !message.isUser() && message.text == kLoadRetryText;
}

void ChatTranscriptRowContent::setInputs(const MessageBubbleRowInputs& inputs)
{
    m_inputs = inputs;
    m_bubble->setInputs(inputs);
    updateRetryAffordance();
}

void ChatTranscriptRowContent::activateRetry()
{
    if (offersRetry() && m_retryLoad)
        m_retryLoad();
}

void ChatTranscriptRowContent::updateRetryAffordance()
{
    const bool retry = offersRetry();
    // The bubble's own text would swallow the click; the row takes it instead.
    m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents, retry);
    setCursor(retry ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(retry ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleNameOnChange(this, retry ? QStringLiteral("Could not load conversation. Retry") : QString());
    updateFocusRing();
}

void ChatTranscriptRowContent::updateFocusRing()
{
    const bool shown = offersRetry() && hasFocus();
    if (shown && !m_focusRing)
        m_focusRing = new RetryRowFocusRing(this);
    if (!m_focusRing)
        return;
    m_focusRing->setGeometry(rect());
    m_focusRing->setVisible(shown);
    if (shown)
        m_focusRing->raise();
}

void ChatTranscriptRowContent::focusInEvent(QFocusEvent* event)
{
    MessageRowContent::focusInEvent(event);
    updateFocusRing();
}

void ChatTranscriptRowContent::focusOutEvent(QFocusEvent* event)
{
    MessageRowContent::focusOutEvent(event);
    updateFocusRing();
}

void ChatTranscriptRowContent::resizeEvent(QResizeEvent* event)
{
    MessageRowContent::resizeEvent(event);
    if (m_focusRing)
        m_focusRing->setGeometry(rect());
}

void ChatTranscriptRowContent::mouseReleaseEvent(QMouseEvent* event)
{
    if (offersRetry() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        activateRetry();
        return;
    }
    MessageRowContent::mouseReleaseEvent(event);
}

void ChatTranscriptRowContent::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (offersRetry() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        activateRetry();
        return;
    }
    MessageRowContent::keyPressEvent(event);
}
