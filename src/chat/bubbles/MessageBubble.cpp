#include "chat/bubbles/MessageBubble.h"

#include "app/AppCommands.h"
#include "app/BackendEndpointCalls.h"
#include "chat/bubbles/BriefHandleItem.h"
#include "chat/bubbles/BubbleSideRoomLayout.h"
#include "chat/bubbles/InlineSpinner.h"
#include "chat/bubbles/KnowledgeCitationChipsView.h"
#include "chat/bubbles/KnowledgeInfluenceCaptionView.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MemoryInfluenceCaptionView.h"
#include "chat/bubbles/MessageActionRow.h"
#include "chat/bubbles/MessageBubbleAttachments.h"
#include "chat/bubbles/MessageBubbleBriefSection.h"
#include "chat/bubbles/MessageBubbleResultsChip.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/VaultCitationChipsView.h"
#include "chat/bubbles/VaultInfluenceCaptionView.h"
#include "chat/bubbles/VideoPreviewChipsView.h"
#include "chat/engine/MessageTimeText.h"
#include "design/AccessibleNameFallback.h"
#include "design/DisplayLinkedArrivalModifier.h"
#include "design/EffectiveAppearance.h"
#include "design/MotionContextProvider.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/AccessibleGroup.h"
#include "platform/AccessibleRole.h"
#include "text/MarkdownRenderer.h"
#include "text/SelectableTextHost.h"

#include <QEvent>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString kMorningBrief = QStringLiteral("morning_brief");
// While a reply longer than this streams, what is drawn from its whole text (source and video
// chips, the accessible name) waits for its end, when the bubble is built again: an update then
// costs about what its new text costs instead of scans and copies of megabytes.
constexpr qsizetype kStreamingWholeTextLimit = 64 * 1024;

bool bubbleDefersWholeTextWork(const ChatMessage& message)
{
    return message.isStreaming && message.text.size() > kStreamingWholeTextLimit;
}

// The bubble's chrome: fill, clip shape and inside border, drawn behind its content.
class BubbleFrame : public QWidget
{
public:
    using QWidget::QWidget;

    QColor fill;
    QColor border;
    qreal borderWidth = 0;
    qreal radius = 12;
    bool clipped = true;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A long reply's bubble is far taller than what is shown: only the shown band is drawn,
        // its cut edges kept well outside it so no rounded corner falls inside.
        const qreal margin = radius + borderWidth + 2;
        const QRectF exposed = QRectF(event->rect()).adjusted(0, -margin, 0, margin);
        QRectF bounds = rect();
        bounds.setTop(std::max(bounds.top(), exposed.top()));
        bounds.setBottom(std::min(bounds.bottom(), exposed.bottom()));
        if (bounds.height() <= 0)
            return;
        if (bounds.top() > 0 || bounds.bottom() < height())
            painter.setClipRect(event->rect());
        if (fill.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            if (clipped)
                painter.drawRoundedRect(bounds, radius, radius);
            else
                painter.drawRect(bounds);
        }
        if (borderWidth > 0 && border.alpha() > 0) {
            const qreal inset = borderWidth / 2;
            painter.setPen(QPen(border, borderWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
        }
    }
};

QLabel* bubbleSymbolLabel(const QString& symbol, const QColor& color, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const int size = QFontMetrics(font).height();
    label->setPixmap(SymbolIcon::pixmap(symbol, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// A wrapping label that asks for the width of its longest line, so a bubble hugs short text and
// wraps long text only when the row is too narrow (QLabel alone guesses a narrower width).
class HuggingLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        const QFontMetrics metrics(font());
        int widest = 0;
        for (const QString& line : text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int width = widest + 1 + margins.left() + margins.right();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        // Never narrower than its widest word (up to a long one), so a squeezed bubble wraps
        // between words rather than inside one ("Think" / "ing…").
        const QSize natural = sizeHint();
        const QFontMetrics metrics(font());
        int widestWord = 0;
        for (const QString& word : text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
        const int margins = contentsMargins().left() + contentsMargins().right();
        const int wordWidth = std::min(widestWord + 1 + margins, metrics.averageCharWidth() * 20);
        const int width = std::min(natural.width(), std::max(metrics.averageCharWidth() * 8, wordWidth));
        return {width, heightForWidth(width)};
    }
};

QLabel* bubbleTextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new HuggingLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(label, color);
    return label;
}

// The marks under a reply that is not whole: cut off, or short of lines it came in.
QStringList replyMarkTexts(const ChatMessage& message)
{
    QStringList marks;
    if (message.isUser() || message.bubbleType != BubbleType::agent || message.isStreaming)
        return marks;
    if (message.isCutOffReply())
        marks.append(ChatMessage::cutOffReplyText());
    if (message.unreadStreamLines > 0)
        marks.append(ChatMessage::unreadStreamLinesText(message.unreadStreamLines));
    return marks;
}

QFont italic(QFont font)
{
    font.setItalic(true);
    return font;
}

bool showsBriefSections(const ChatMessage& message, VerificationKind kind)
{
    return !message.isUser() && message.bubbleType == BubbleType::agent && kind == VerificationKind::none
           && message.kind && *message.kind == kMorningBrief && !message.isStreaming;
}

} // namespace

// What decides which rows a bubble has; a message update that keeps it only changes content.
struct MessageBubble::Shape
{
    BubbleType type = BubbleType::agent;
    bool isUser = false;
    VerificationKind verification = VerificationKind::none;
    bool empty = false;
    bool showsBubble = false;
    bool spinner = false;
    QList<QUrl> images;
    qsizetype files = 0;
    bool brief = false;
    bool captions = false;
    bool timestamp = false;
    QStringList marks;

    bool operator==(const Shape&) const = default;
};

MessageBubble::MessageBubble(Fields fields, QWidget* parent) : MessageRowContent(parent), m_fields(std::move(fields))
{
    m_layout = KavoLayoutEnvironment::layout(this);
    // The other side keeps 200 points free beyond the 8 between them, until the row is too
    // narrow for the bubble's own minimum.
    m_row = new BubbleSideRoomLayout(200 + 8, this);
    m_row->setContentsMargins(12, 6, 12, 6);
    // The first call builds the rows; later ones restyle them for the new theme.
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { rebuild(); });
    startArrival();
}

MessageBubble::~MessageBubble() = default;

MessageBubbleChrome MessageBubble::chrome() const
{
    MessageBubbleChrome chrome;
    chrome.layout = m_layout;
    chrome.appearance = ThemeLookup::currentAppearance();
    chrome.theme = ThemeLookup::currentTheme();
    chrome.hasResultsSummary = m_fields.resultsCompactSummary.has_value();
    return chrome;
}

VerificationKind MessageBubble::verificationKind() const
{
    return ::verificationKind(m_fields.message);
}

QString MessageBubble::preparedText() const
{
    return preparedMessageText(m_fields.message, m_fields.showThinkBubbles);
}

bool MessageBubble::isEmptyReply() const
{
    return chrome().isEmptyReply(m_fields.message);
}

std::optional<QString> MessageBubble::feedbackGiven() const
{
    return m_actions ? m_actions->feedbackGiven() : m_feedbackGiven;
}

QList<QWidget*> MessageBubble::captions() const
{
    return m_captions;
}

MessageBubble::Shape MessageBubble::shapeOf(const ChatMessage& message) const
{
    MessageBubbleChrome look;
    look.layout = m_layout;
    look.hasResultsSummary = m_fields.resultsCompactSummary.has_value();
    Shape shape;
    shape.type = message.bubbleType;
    shape.isUser = message.isUser();
    shape.verification = ::verificationKind(message);
    shape.empty = look.isEmptyReply(message);
    shape.showsBubble = look.showsBubble(message);
    const bool spinnerType = message.bubbleType == BubbleType::user || message.bubbleType == BubbleType::agent
                             || message.bubbleType == BubbleType::thinking;
    shape.spinner = spinnerType && !look.hasResultsSummary && !m_fields.runIsActive && message.isStreaming
                    && message.text.isEmpty();
    shape.images = message.imageURLs;
    shape.files = message.fileAttachments.size();
    shape.brief = showsBriefSections(message, shape.verification);
    shape.captions = !message.isStreaming;
    shape.timestamp = !message.timestamp.isEmpty();
    shape.marks = replyMarkTexts(message);
    return shape;
}

void MessageBubble::setFields(Fields fields)
{
    m_fields = std::move(fields);
    rebuild();
}

void MessageBubble::setMessage(const ChatMessage& message)
{
    const Shape before = shapeOf(m_fields.message);
    const Shape after = shapeOf(message);
    const BubbleType type = message.bubbleType;
    const bool replyText = (type == BubbleType::user || type == BubbleType::agent) && m_text
                           && !m_fields.resultsCompactSummary && after.verification == VerificationKind::none;
    if (before != after || !(replyText || (type == BubbleType::tool && m_tool))) {
        m_fields.message = message;
        rebuild();
        return;
    }
    m_fields.message = message;
    if (replyText) {
        updateReplyText();
    } else {
        ToolOutputPreview inputs = m_tool->inputs();
        inputs.displayVerb = message.toolDisplayVerb;
        inputs.isInProgress = message.isStreaming;
        inputs.setOutcome(message.toolSuccess, message.toolDeclined);
        inputs.rawText = message.text;
        inputs.argsSummary = message.toolArgsSummary;
        inputs.toolName = message.toolName;
        m_tool->setInputs(inputs);
    }
    if (m_actions)
        m_actions->setStreaming(message.isStreaming);
    if (!bubbleDefersWholeTextWork(message) && m_bubble)
        setAccessibleNameOnChange(m_bubble, MessageBubbleChrome::accessibilityText(message));
    if (m_stack)
        setAccessibleNameOnChange(m_stack, MessageBubbleChrome::groupName(message, m_fields.position));
    if (m_time)
        m_time->setText(shownMessageTime(message.timestamp));
}

void MessageBubble::applyInputs(Fields& fields, const MessageBubbleRowInputs& inputs)
{
    fields.message = inputs.message;
    fields.showThinkBubbles = inputs.showThinkBubbles;
    fields.isLastAgentMessage = inputs.isLastAgentMessage;
    fields.runIsActive = inputs.runIsActive;
    fields.memoryInfluenceCaption = inputs.captions.memoryInfluenceCaption;
    fields.knowledgeInfluenceCaption = inputs.captions.knowledgeInfluenceCaption;
    fields.knowledgeInfluenceCorpusSlug = inputs.captions.knowledgeInfluenceCorpusSlug;
    fields.knowledgeInfluenceQuery = inputs.captions.knowledgeInfluenceQuery;
    fields.vaultInfluenceCaption = inputs.captions.vaultInfluenceCaption;
    fields.vaultInfluenceNoteID = inputs.captions.vaultInfluenceNoteID;
    fields.vaultInfluenceProjectID = inputs.captions.vaultInfluenceProjectID;
    fields.isFindTarget = inputs.isFindTarget;
    fields.findQuery = inputs.findQuery;
    fields.threadID = inputs.threadID;
    fields.animateArrival = inputs.animateArrival;
    fields.resultsCompactSummary = inputs.resultsCompactSummary;
    fields.position = inputs.position;
}

void MessageBubble::setInputs(const MessageBubbleRowInputs& inputs)
{
    Fields next = m_fields;
    applyInputs(next, inputs);
    const Fields& now = m_fields;
    const bool sameRest = next.showThinkBubbles == now.showThinkBubbles
                          && next.memoryInfluenceCaption == now.memoryInfluenceCaption
                          && next.knowledgeInfluenceCaption == now.knowledgeInfluenceCaption
                          && next.knowledgeInfluenceCorpusSlug == now.knowledgeInfluenceCorpusSlug
                          && next.knowledgeInfluenceQuery == now.knowledgeInfluenceQuery
                          && next.vaultInfluenceCaption == now.vaultInfluenceCaption
                          && next.vaultInfluenceNoteID == now.vaultInfluenceNoteID
                          && next.vaultInfluenceProjectID == now.vaultInfluenceProjectID
                          && next.isFindTarget == now.isFindTarget && next.threadID == now.threadID
                          && next.resultsCompactSummary == now.resultsCompactSummary;
    if (sameRest && inputs.message.id() == now.message.id()) {
        // A later reply's coming takes only "Regenerate" from this one; the rest stays as it is.
        if (next.isLastAgentMessage != now.isLastAgentMessage) {
            if (!m_captions.isEmpty() || (next.isLastAgentMessage && m_actions)) {
                setFields(std::move(next));
                return;
            }
            m_fields.isLastAgentMessage = next.isLastAgentMessage;
            if (m_actions)
                m_actions->dropRegenerate();
        }
        // A run starting or ending elsewhere changes only a waiting bubble's spinner: the others
        // keep their rows, which built again would each tell a screen reader their names anew.
        if (next.runIsActive != now.runIsActive) {
            const Shape shown = shapeOf(now.message);
            m_fields.runIsActive = next.runIsActive;
            if (shapeOf(now.message) != shown) {
                setFields(std::move(next));
                return;
            }
        }
        m_fields.findQuery = next.findQuery;
        m_fields.position = next.position;
        setMessage(inputs.message);
        return;
    }
    // Another message (a reused row) starts with fresh view state.
    if (inputs.message.id() != now.message.id()) {
        m_feedbackGiven.reset();
        m_markdownHovered = false;
        m_actions = nullptr;
        m_fields = std::move(next);
        rebuild();
        startArrival();
        return;
    }
    setFields(std::move(next));
}

MessageRowContentFactory MessageBubble::factory(const Fields& base)
{
    return [base](const MessageBubbleRowInputs& inputs, QWidget* parent) -> MessageRowContent* {
        Fields fields = base;
        applyInputs(fields, inputs);
        return new MessageBubble(std::move(fields), parent);
    };
}

void MessageBubble::clearRows()
{
    if (m_stack) {
        m_row->removeWidget(m_stack);
        m_stack->hide();
        m_stack->deleteLater();
    }
    while (QLayoutItem* item = m_row->takeAt(0))
        delete item;
    m_stack = nullptr;
    m_stackLayout = nullptr;
    m_bubble = nullptr;
    m_replyColumn = nullptr;
    m_text = nullptr;
    m_spinner = nullptr;
    m_badge = nullptr;
    m_label = nullptr;
    m_tool = nullptr;
    m_files = nullptr;
    m_images = nullptr;
    m_actions = nullptr;
    m_handleSection = nullptr;
    m_learnedSection = nullptr;
    m_videoChips = nullptr;
    m_videoLinks.clear();
    m_knowledgeChips = nullptr;
    m_knowledgeCitations.clear();
    m_vaultChips = nullptr;
    m_vaultCitations.clear();
    m_captions.clear();
    m_time = nullptr;
}

void MessageBubble::rebuild()
{
    // Feedback given in this bubble outlives the rows it was given in.
    if (m_actions && m_actions->feedbackGiven())
        m_feedbackGiven = m_actions->feedbackGiven();
    keepReplyText();
    const QRect oldStack = m_stack ? m_stack->geometry() : QRect();
    clearRows();
    ++m_buildCount;
    const ChatMessage& message = m_fields.message;
    const MessageBubbleChrome look = chrome();
    if (look.isEmptyReply(message)) {
        // Nothing at all, not even the row's padding.
        m_row->setContentsMargins(0, 0, 0, 0);
        setAccessibleName(QString());
        dropKeptReplyText();
        return;
    }
    m_row->setContentsMargins(12, 6, 12, 6);
    const bool isUser = message.isUser();
    const bool plainAgent = !isUser && message.bubbleType == BubbleType::agent && verificationKind() == VerificationKind::none;

    m_stack = new QWidget(this);
    m_stack->setAttribute(Qt::WA_Hover);
    m_stack->installEventFilter(this);
    // The message and the rows under it (its actions, chips and captions) are heard as one named
    // group: the focus entering it tells whose buttons these are. The bubble inside says its text
    // and hint, so the group names only its writer and place.
    AccessibleRole::showAs(m_stack, QAccessible::Grouping);
    m_stack->setAccessibleName(MessageBubbleChrome::groupName(message, m_fields.position));
    m_stackLayout = new QVBoxLayout(m_stack);
    m_stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stackLayout->setSpacing(4);
    const Qt::Alignment side = isUser ? Qt::AlignRight : Qt::AlignLeft;

    if (look.showsBubble(message)) {
        m_bubble = buildBubble(m_stack);
        // The bubble hugs its content on its own side; a tool's output card takes the width it may.
        if (message.bubbleType == BubbleType::tool)
            m_stackLayout->addWidget(m_bubble);
        else
            m_stackLayout->addWidget(m_bubble, 0, side);
    }
    MessageBubbleAttachments attachments;
    attachments.isUser = isUser;
    attachments.threadID = m_fields.threadID;
    attachments.onStudyAttachment = m_fields.onStudyAttachment;
    attachments.onImageTapped = m_fields.onImageTapped;
    if (!message.fileAttachments.isEmpty()) {
        m_files = attachments.makeFileChipsRow(message.fileAttachments, m_stack);
        m_stackLayout->addWidget(m_files, 0, side);
    }
    if (!message.imageURLs.isEmpty()) {
        m_images = attachments.makeImageRow(message.imageURLs, m_stack);
        m_stackLayout->addWidget(m_images, 0, side);
    }
    if (plainAgent && m_fields.showsActionRow) {
        m_actions = new MessageActionRow(m_fields.isLastAgentMessage, message.isStreaming, m_stack);
        m_actions->onFeedback = m_fields.onFeedback;
        m_actions->onBranch = m_fields.onBranch;
        m_actions->onRegenerate = m_fields.onRegenerate;
        if (m_feedbackGiven) {
            // Feedback given earlier survives a rebuild without being reported again.
            auto report = std::move(m_actions->onFeedback);
            m_actions->giveFeedback(*m_feedbackGiven);
            m_actions->onFeedback = std::move(report);
        }
        m_actions->setChromeHovered(m_chromeHovered);
        m_actions->setMarkdownHovered(m_markdownHovered);
        m_stackLayout->addWidget(m_actions, 0, side);
    }
    if (showsBriefSections(message, verificationKind())) {
        const QList<BriefHandleItem> handles = parseBriefItems(message.text, MessageBubbleBriefSection::handleHeading);
        const QList<BriefHandleItem> learned = parseBriefItems(message.text, MessageBubbleBriefSection::learnedHeading);
        if (!handles.isEmpty()) {
            m_handleSection = new MessageBubbleBriefSection(MessageBubbleBriefSection::Kind::handle, handles,
                                                            m_fields.onHandleBriefItem, m_stack);
            m_stackLayout->addWidget(m_handleSection);
        }
        if (!learned.isEmpty()) {
            m_learnedSection = new MessageBubbleBriefSection(MessageBubbleBriefSection::Kind::learned, learned,
                                                             m_fields.onHandleBriefItem, m_stack);
            m_stackLayout->addWidget(m_learnedSection);
        }
    }
    if (plainAgent && m_fields.isLastAgentMessage && !message.isStreaming) {
        if (m_fields.memoryInfluenceCaption)
            m_captions.append(new MemoryInfluenceCaptionView(*m_fields.memoryInfluenceCaption, m_fields.onShowMemoryAtlas, m_stack));
        if (m_fields.knowledgeInfluenceCaption)
            m_captions.append(new KnowledgeInfluenceCaptionView(
                *m_fields.knowledgeInfluenceCaption, m_fields.knowledgeInfluenceCorpusSlug, m_fields.knowledgeInfluenceQuery,
                m_fields.commands, m_stack));
        if (m_fields.vaultInfluenceCaption)
            m_captions.append(new VaultInfluenceCaptionView(*m_fields.vaultInfluenceCaption, m_fields.vaultInfluenceNoteID,
                                                            m_fields.vaultInfluenceProjectID, m_fields.onVaultLibrarySearch, m_stack));
        for (QWidget* caption : std::as_const(m_captions))
            m_stackLayout->addWidget(caption);
    }
    for (const QString& mark : replyMarkTexts(message)) {
        auto* row = new QWidget(m_stack);
        row->setObjectName(QStringLiteral("ReplyMark"));
        row->setAccessibleName(mark);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        rowLayout->addWidget(bubbleSymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), look.theme.status.warn,
                                               ToolViewStyle::caption2(), row));
        rowLayout->addWidget(bubbleTextLabel(mark, ToolViewStyle::caption2(), look.secondaryColor(), row), 1);
        m_stackLayout->addWidget(row, 0, side);
    }
    if (!message.timestamp.isEmpty()) {
        m_time = bubbleTextLabel(shownMessageTime(message.timestamp), ToolViewStyle::caption2(), look.tertiaryColor(),
                                 m_stack);
        m_time->setWordWrap(false);
        m_stackLayout->addWidget(m_time, 0, side);
    }

    m_row->setContent(m_stack, isUser);
    // The new rows start where the old ones were: showing them lays them out at once, and at a
    // made-up width a long text would be measured and wrapped all over again.
    if (oldStack.isValid())
        m_stack->setGeometry(oldStack);
    updateWidestTextWidth();
    m_stack->show();
    dropKeptReplyText();
}

void MessageBubble::keepReplyText()
{
    // The reply's text view (and the layout of its text, which for a long reply costs seconds)
    // outlives rows built again for the same message: a reply that ends only gains captions and
    // chrome around it.
    if (!m_text || !m_replyColumn || m_textMessage != m_fields.message.id())
        return;
    m_replyColumn->removeWidget(m_text);
    m_text->hide();
    m_text->setParent(this);
    m_keptText = m_text;
}

void MessageBubble::dropKeptReplyText()
{
    // A reply text the new rows did not take goes with the old rows.
    if (m_keptText)
        std::exchange(m_keptText, nullptr)->deleteLater();
}

QWidget* MessageBubble::buildBubble(QWidget* parent)
{
    const ChatMessage& message = m_fields.message;
    const MessageBubbleChrome look = chrome();
    const bool bare = look.isBareReply(message);
    auto* frame = new BubbleFrame(parent);
    // Marked before anything asks for its accessibility interface (which is then kept). Its name
    // is the opening of what it shows; a reader reads the rest as its text, rendered when asked.
    AccessibleGroup::combineChildren(frame, [this, heard = std::make_shared<std::pair<QString, QString>>()] {
        if (heard->second.isNull() || heard->first != m_fields.message.text)
            *heard = {m_fields.message.text, MessageBubbleChrome::accessibilityWholeText(m_fields.message)};
        return heard->second;
    });
    frame->fill = look.bubbleFill(message);
    frame->radius = look.cornerRadius();
    frame->clipped = !bare;
    if (m_fields.isFindTarget) {
        QColor accent = look.theme.accent.base;
        accent.setAlphaF(0.85f);
        frame->border = accent;
        frame->borderWidth = 2;
    } else if (!bare && message.bubbleType != BubbleType::user) {
        frame->border = look.borderColor(message);
        frame->borderWidth = 1;
    }
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(bare ? 0 : 12, bare ? 0 : 8, bare ? 0 : 12, bare ? 0 : 8);
    column->setSpacing(0);
    column->addWidget(buildContent(frame));
    if (MessageBubbleChrome::hasCappedWidth(message.bubbleType))
        frame->setMaximumWidth(MessageBubbleChrome::kCappedWidth);
    frame->setAccessibleName(MessageBubbleChrome::accessibilityText(message));
    frame->setAccessibleDescription(MessageBubbleChrome::accessibilityHint(message));
    return frame;
}

QWidget* MessageBubble::buildContent(QWidget* parent)
{
    const ChatMessage& message = m_fields.message;
    const MessageBubbleChrome look = chrome();
    const bool idleEmptyStream = !m_fields.runIsActive && message.isStreaming && message.text.isEmpty();
    switch (message.bubbleType) {
    case BubbleType::user:
    case BubbleType::agent:
        if (m_fields.resultsCompactSummary) {
            auto* chip = new MessageBubbleResultsChip(*m_fields.resultsCompactSummary, message.text,
                                                      look.textColor(message), messageTypeScale(m_layout, look.theme),
                                                      m_fields.onOpenResultsProject, parent);
            chip->onMarkdownHoverChange = [this](bool hovered) { setMarkdownHovered(hovered); };
            return chip;
        }
        if (idleEmptyStream) {
            auto* spinner = new InlineSpinner(parent);
            m_spinner = spinner;
            return spinner;
        }
        return verificationKind() == VerificationKind::none ? buildReply(parent) : buildVerifiedReply(parent);
    case BubbleType::tool: {
        ToolOutputPreview inputs;
        inputs.toolName = message.toolName;
        inputs.displayVerb = message.toolDisplayVerb;
        inputs.isInProgress = message.isStreaming;
        inputs.setOutcome(message.toolSuccess, message.toolDeclined);
        inputs.rawText = message.text;
        inputs.argsSummary = message.toolArgsSummary;
        inputs.threadID = m_fields.threadID;
        m_tool = new ToolOutputPreviewView(inputs, parent);
        return m_tool;
    }
    case BubbleType::error: {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        const QColor red = KavoSystemColors::red(look.appearance);
        layout->addWidget(bubbleSymbolLabel(QStringLiteral("exclamationmark.triangle"), red, ToolViewStyle::body(), row), 0,
                          Qt::AlignTop);
        m_label = bubbleTextLabel(message.text, ToolViewStyle::body(), red, row);
        layout->addWidget(m_label, 1);
        return row;
    }
    case BubbleType::thinking:
        if (idleEmptyStream) {
            m_spinner = new InlineSpinner(parent);
            return m_spinner;
        }
        m_label = bubbleTextLabel(message.text, italic(ToolViewStyle::body()), look.tertiaryColor(), parent);
        return m_label;
    case BubbleType::system:
    case BubbleType::btwEcho:
    case BubbleType::btwPending:
    case BubbleType::btwResult:
        break;
    }
    return buildSideRow(parent);
}

QWidget* MessageBubble::buildSideRow(QWidget* parent)
{
    const ChatMessage& message = m_fields.message;
    const MessageBubbleChrome look = chrome();
    const QColor secondary = look.secondaryColor();
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    switch (message.bubbleType) {
    case BubbleType::system:
        layout->addWidget(bubbleSymbolLabel(QStringLiteral("bell.badge"), KavoSystemColors::blue(look.appearance),
                                      ToolViewStyle::caption(), row));
        m_label = bubbleTextLabel(message.text, ToolViewStyle::caption(), secondary, row);
        layout->addWidget(m_label, 1);
        break;
    case BubbleType::btwEcho:
        layout->addWidget(bubbleSymbolLabel(QStringLiteral("sparkle.magnifyingglass"), secondary, ToolViewStyle::callout(), row));
        m_label = bubbleTextLabel(QStringLiteral("(btw) ") + message.text, italic(ToolViewStyle::callout()), secondary, row);
        layout->addWidget(m_label, 1);
        row->setToolTip(QStringLiteral("Ephemeral side-question \u2014 not saved to chat or memory."));
        break;
    case BubbleType::btwPending: {
        layout->setSpacing(8);
        m_spinner = new InlineSpinner(row);
        layout->addWidget(m_spinner);
        const QString text = message.text.isEmpty() ? QStringLiteral("Thinking\u2026") : message.text;
        m_label = bubbleTextLabel(text, italic(ToolViewStyle::callout()), secondary, row);
        layout->addWidget(m_label, 1);
        break;
    }
    default: {
        auto* symbol = bubbleSymbolLabel(QStringLiteral("bubble.left.and.text.bubble.right"), secondary,
                                   ToolViewStyle::callout(), row);
        layout->addWidget(symbol, 0, Qt::AlignTop);
        m_label = bubbleTextLabel(message.text, ToolViewStyle::callout(), secondary, row);
        layout->addWidget(m_label, 1);
        row->setToolTip(QStringLiteral("Ephemeral side-answer \u2014 not saved to chat or memory."));
        break;
    }
    }
    return row;
}

QWidget* MessageBubble::buildReply(QWidget* parent)
{
    const ChatMessage& message = m_fields.message;
    auto* column = new QWidget(parent);
    m_replyColumn = new QVBoxLayout(column);
    m_replyColumn->setContentsMargins(0, 0, 0, 0);
    m_replyColumn->setSpacing(8);
    if (m_keptText) {
        m_text = std::exchange(m_keptText, nullptr);
        m_text->setParent(column);
        m_text->show();
    } else {
        m_text = new MarkdownMessageText(column);
        m_text->host()->setWaitsForShownWindow(true);
    }
    m_textMessage = message.id();
    if (message.isUser()) {
        if (m_fields.onEdit) {
            m_text->onEditRequested = [this] {
                if (m_fields.onEdit)
                    m_fields.onEdit(m_fields.message.text);
            };
        }
    } else {
        m_text->onHoverChange = [this](bool hovered) { setMarkdownHovered(hovered); };
    }
    m_replyColumn->addWidget(m_text);
    updateReplyText();
    return column;
}

void MessageBubble::updateReplyText()
{
    const ChatMessage& message = m_fields.message;
    const MessageBubbleChrome look = chrome();
    const QString prepared = preparedText();
    MarkdownMessageText::Content content;
    content.markdown = prepared;
    content.textColor = look.textColor(message);
    content.isStreaming = message.isStreaming;
    content.renderedContent = reusableRenderedContent(message, prepared);
    content.linkColor = message.isUser() && m_layout == KavoLayout::Classic ? userBubbleLinkColor()
                                                                            : ToolViewStyle::colors().link;
    content.typeScale = messageTypeScale(m_layout, look.theme);
    content.cache = m_fields.renderCache;
    content.messageID = message.id();
    m_text->setContent(content);
    if (!message.isUser() && !bubbleDefersWholeTextWork(message))
        updateReplyChips(prepared);
}

void MessageBubble::updateReplyChips(const QString& prepared)
{
    const ChatMessage& message = m_fields.message;
    if (m_chipMessage != message.id()) {
        m_chipMessage = message.id();
        m_chipText = {};
        m_chipSources = {};
    }
    ReplyChipText reply{prepared, message.text, !message.isStreaming, message.vaultInjectedNotes};
    const bool known = reply == m_chipText;
    if (!known && message.text.size() > kStreamingWholeTextLimit) {
        // Reading megabytes for links and citations would hold the window: the chips found
        // before stay until the worker has read the new text.
        showReplyChips(m_chipSources);
        m_chipSearch.start([this, reply = std::move(reply)](CancelToken token) { return findReplyChips(token, reply); });
        return;
    }
    m_chipSearch.cancel();
    if (!known) {
        m_chipSources = findReplyChipSources(reply);
        m_chipText = std::move(reply);
    }
    showReplyChips(m_chipSources);
}

QCoro::Task<> MessageBubble::findReplyChips(CancelToken token, ReplyChipText reply)
{
    const QFuture<ReplyChipSources> finding = findReplyChipSourcesInBackground(reply);
    const ReplyChipSources sources = co_await token.future(finding);
    m_chipSources = sources;
    m_chipText = reply;
    // The rows may have been built again meanwhile, without a reply text this time.
    if (m_text && m_replyColumn && m_textMessage == m_fields.message.id())
        showReplyChips(m_chipSources);
}

void MessageBubble::showReplyChips(const ReplyChipSources& sources)
{
    showKnowledgeChips(sources.knowledge);
    showVaultChips(sources.vault);
    showVideoChips(sources.videos);
}

void MessageBubble::showKnowledgeChips(const QList<KnowledgeCitation>& citations)
{
    if (citations == m_knowledgeCitations)
        return;
    m_knowledgeCitations = citations;
    if (m_knowledgeChips) {
        m_replyColumn->removeWidget(m_knowledgeChips);
        m_knowledgeChips->deleteLater();
        m_knowledgeChips = nullptr;
    }
    if (citations.isEmpty())
        return;
    m_knowledgeChips = new KnowledgeCitationChipsView(citations, KnowledgeCitationChipsView::Style::sources,
                                                      m_fields.commands, m_text->parentWidget());
    // Above the video chips, right under the text.
    const int videoIndex = m_videoChips ? m_replyColumn->indexOf(m_videoChips) : -1;
    m_replyColumn->insertWidget(videoIndex >= 0 ? videoIndex : m_replyColumn->count(), m_knowledgeChips);
}

void MessageBubble::showVaultChips(const QList<VaultCitation>& citations)
{
    if (citations == m_vaultCitations)
        return;
    m_vaultCitations = citations;
    if (m_vaultChips) {
        m_replyColumn->removeWidget(m_vaultChips);
        m_vaultChips->deleteLater();
        m_vaultChips = nullptr;
    }
    if (citations.isEmpty())
        return;
    m_vaultChips = new VaultCitationChipsView(citations, VaultCitationChipsView::Style::sources, m_fields.onVaultLibrarySearch,
                                              m_text->parentWidget());
    // Below the library's chips, above the video chips.
    const int anchor = m_knowledgeChips ? m_replyColumn->indexOf(m_knowledgeChips) + 1
                       : m_videoChips   ? m_replyColumn->indexOf(m_videoChips)
                                        : m_replyColumn->count();
    m_replyColumn->insertWidget(anchor, m_vaultChips);
}

void MessageBubble::showVideoChips(const QList<VideoPreviewLink>& links)
{
    if (links == m_videoLinks)
        return;
    m_videoLinks = links;
    if (m_videoChips) {
        m_replyColumn->removeWidget(m_videoChips);
        m_videoChips->deleteLater();
        m_videoChips = nullptr;
    }
    if (links.isEmpty())
        return;
    m_videoChips = new VideoPreviewChipsView(links, m_fields.threadID, m_fields.backend, {}, m_text->parentWidget());
    m_replyColumn->addWidget(m_videoChips);
}

QWidget* MessageBubble::buildVerifiedReply(QWidget* parent)
{
    const ChatMessage& message = m_fields.message;
    const MessageBubbleChrome look = chrome();
    const VerificationKind kind = verificationKind();
    const VerificationBadge badge = verificationBadge(kind);
    const QColor tint = look.verificationTint(kind);
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_badge = new QWidget(column);
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(bubbleSymbolLabel(badge.symbol, tint, ToolViewStyle::caption(), m_badge));
    m_label = bubbleTextLabel(badge.word, ToolViewStyle::caption(true), tint, m_badge);
    m_label->setWordWrap(false);
    badgeRow->addWidget(m_label);
    badgeRow->addStretch(1);
    layout->addWidget(m_badge);

    m_text = new MarkdownMessageText(column);
    // A transcript open at start is laid out where the window shows it, once.
    m_text->host()->setWaitsForShownWindow(true);
    m_text->onHoverChange = [this](bool hovered) { setMarkdownHovered(hovered); };
    MarkdownMessageText::Content content;
    content.markdown = stripVerificationMarker(message.text);
    content.textColor = look.textColor(message);
    content.linkColor = ToolViewStyle::colors().link;
    content.typeScale = messageTypeScale(m_layout, look.theme);
    m_text->setContent(content);
    layout->addWidget(m_text);
    return column;
}

void MessageBubble::setMarkdownHovered(bool hovered)
{
    m_markdownHovered = hovered;
    if (m_actions)
        m_actions->setMarkdownHovered(hovered);
}

void MessageBubble::updateWidestTextWidth()
{
    // The reply's text is at most as wide as the bubble's column lets it be, once the rows have
    // been laid out on screen.
    if (!m_text || !m_bubble || !m_stack || !m_bubble->layout() || !m_stack->isVisible())
        return;
    const QMargins margins = m_bubble->layout()->contentsMargins();
    const int column = std::min(m_stack->width(), m_bubble->maximumWidth());
    m_text->host()->setWidestWidth(column - margins.left() - margins.right());
}

bool MessageBubble::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stack && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        updateWidestTextWidth();
        // Telling the text its new widest width invalidates the stack's layout, and a layout so
        // invalidated skips the resize in hand. For a reply whose rows were built while hidden no
        // later request laid the stack out again: its bubble kept the least width it may take.
        m_stackLayout->activate();
    }
    if (watched == m_stack && (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)) {
        m_chromeHovered = event->type() == QEvent::HoverEnter;
        if (m_actions)
            m_actions->setChromeHovered(m_chromeHovered);
    }
    return QWidget::eventFilter(watched, event);
}

bool MessageBubble::event(QEvent* event)
{
    // A bubble built before its pane was placed in the window learns the window's layout when shown.
    if (event->type() == KavoLayoutEnvironment::changeEventType() || event->type() == QEvent::ParentChange
        || event->type() == QEvent::Show) {
        const KavoLayout layout = KavoLayoutEnvironment::layout(this);
        if (layout != m_layout) {
            m_layout = layout;
            rebuild();
        }
    }
    return MessageRowContent::event(event);
}

void MessageBubble::startArrival()
{
    const ChatMessage& message = m_fields.message;
    if (!m_fields.animateArrival || m_arrivalMessage == message.id())
        return;
    m_arrivalMessage = message.id();
    if (m_arrival) {
        m_arrival->finish();
        m_arrival->deleteLater();
    }
    DisplayLinkedArrivalRole role = DisplayLinkedArrivalRole::other;
    if (message.isUser())
        role = DisplayLinkedArrivalRole::user;
    else if (message.bubbleType == BubbleType::agent)
        role = DisplayLinkedArrivalRole::agent;
    const bool opacityOnly = !message.isUser() && message.isStreaming;
    const QUuid id = message.id();
    m_arrival = new DisplayLinkedArrivalModifier(this, role, true, opacityOnly, MotionContextProvider::shared().context(),
                                                 [this, id] {
                                                     if (m_fields.onArrivalComplete)
                                                         m_fields.onArrivalComplete();
                                                     if (onArrivalComplete)
                                                         onArrivalComplete(id);
                                                 });
}

DisplayLinkedArrivalModifier* MessageBubble::arrival() const
{
    return m_arrival;
}
