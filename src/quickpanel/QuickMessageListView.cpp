#include "quickpanel/QuickMessageListView.h"

#include "app/BackendEndpoint.h"
#include "chat/approvals/WebUnlockCard.h"
#include "chat/approvals/WebUnlockCardModel.h"
#include "chat/approvals/WebUnlockStateStore.h"
#include "chat/bubbles/ChatRemoteImage.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/composer/ChatAttachmentChipView.h"
#include "chat/transcript/AgentActivityRow.h"
#include "design/ColorAlpha.h"
#include "design/ThemeController.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelTexts.h"
#include "quickpanel/QuickReplyTextView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool quickListIsDark()
{
    return ThemeController::currentAppearance() == KavoAppearance::Dark;
}

// A rounded bubble: fill and a 1-point border inside its edge.
class QuickBubbleFrame : public QWidget
{
public:
    QuickBubbleFrame(QColor fill, QColor border, QWidget* parent) : QWidget(parent), m_fill(fill), m_border(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        painter.fillPath(path, m_fill);
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(path);
    }

private:
    QColor m_fill;
    QColor m_border;
};

} // namespace

QuickMessageListView::QuickMessageListView(CompactQuickViewModel* model, BackendEndpoint* backend, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_backend(backend)
    , m_theme(ThemeController::currentTheme())
{
    setObjectName(QStringLiteral("QuickMessageList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumHeight(100);
    viewport()->setAutoFillBackground(false);
    m_content = new QWidget(this);
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(10, 10, 10, 12);
    m_column->setSpacing(10);
    m_unlockCards = new QWidget(m_content);
    m_unlockColumn = new QVBoxLayout(m_unlockCards);
    m_unlockColumn->setContentsMargins(0, 0, 0, 0);
    m_unlockColumn->setSpacing(10);
    m_column->addWidget(m_unlockCards);
    m_column->addStretch(1);
    setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turned it on

    connect(&WebUnlockStateStore::shared(), &WebUnlockStateStore::pendingOffersChanged, this, [this] {
        rebuildUnlockCards();
        if (m_model)
            QTimer::singleShot(0, this, &QuickMessageListView::scrollToNewest);
    });
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followsNewest = value >= bar->maximum() - 4; });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followsNewest)
            bar->setValue(maximum);
    });
    rebuildUnlockCards();
}

void QuickMessageListView::resizeEvent(QResizeEvent* event)
{
    const bool follow = m_followsNewest;
    QScrollArea::resizeEvent(event);
    if (follow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void QuickMessageListView::applyTheme(const KavoTheme& theme)
{
    m_theme = theme;
    m_rowStates.clear(); // rebuild every row in the new colours
    refresh();
    update();
}

void QuickMessageListView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = quickListIsDark();
    QPainterPath path;
    path.addRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, dark ? withAlpha(Qt::white, 0.05) : withAlpha(Qt::black, 0.05));
    painter.setPen(QPen(dark ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.08), 1));
    painter.drawPath(path);
    painter.end();
    QScrollArea::paintEvent(event);
}

void QuickMessageListView::rebuildUnlockCards()
{
    if (!m_model)
        return;
    const QList<WebUnlockOffer> offers = WebUnlockStateStore::shared().pendingOffersForThread(m_model->currentQuickThreadID());
    QStringList hosts;
    for (const WebUnlockOffer& offer : offers)
        hosts << offer.host;
    if (hosts == m_unlockHosts)
        return;
    m_unlockHosts = hosts;
    while (QLayoutItem* item = m_unlockColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const WebUnlockOffer& offer : offers) {
        auto* cardModel = new WebUnlockCardModel(m_backend, offer, m_model->currentQuickThreadID(), &WebUnlockStateStore::shared());
        auto* card = new WebUnlockCard(cardModel, m_unlockCards);
        cardModel->setParent(card);
        m_unlockColumn->addWidget(card);
    }
    m_unlockCards->setVisible(!offers.isEmpty());
}

QWidget* QuickMessageListView::buildBubble(const QuickPanelMessage& message, bool inProgress, QWidget* parent)
{
    const bool dark = quickListIsDark();
    const QColor accent = m_theme.accent.base;
    QColor fill = dark ? withAlpha(Qt::white, 0.1) : withAlpha(Qt::black, 0.1);
    QColor border = dark ? withAlpha(Qt::white, 0.09) : withAlpha(Qt::black, 0.09);
    if (message.isUser) {
        fill = withAlpha(accent, dark ? 0.28 : 0.22);
        border = withAlpha(accent, 0.35);
    } else if (message.bubbleType == QuickPanelMessage::BubbleType::error) {
        fill = withAlpha(m_theme.status.block, 0.18);
        border = withAlpha(m_theme.status.block, 0.3);
    } else if (message.isToolRow()) {
        fill = withAlpha(m_theme.status.warn, 0.14);
        border = withAlpha(m_theme.status.warn, 0.28);
    }
    auto* bubble = new QuickBubbleFrame(fill, border, parent);
    bubble->setObjectName(QStringLiteral("QuickBubble"));
    bubble->setMaximumWidth(kBubbleMaxWidth);
    auto* layout = new QVBoxLayout(bubble);
    layout->setContentsMargins(11, 8, 11, 8);
    if (message.isToolRow()) {
        ToolOutputPreview inputs;
        inputs.toolName = message.toolName;
        inputs.displayVerb = message.toolDisplayVerb;
        if (!inputs.displayVerb)
            inputs.displayVerb = QuickPanelTexts::quickToolVerb(message.toolName);
        inputs.isInProgress = inProgress;
        inputs.isFailure = message.toolSuccess == false;
        inputs.rawText = message.text;
        inputs.argsSummary = message.toolArgsSummary;
        inputs.threadID = m_model ? m_model->currentQuickThreadID() : QString();
        layout->addWidget(new ToolOutputPreviewView(inputs, bubble));
    } else {
        const MarkdownColors colors{m_theme.ink.primary, accent, withAlpha(m_theme.ink.secondary, 0.15)};
        auto* text = new QuickReplyTextView(colors, kBubbleMaxWidth - 22, bubble);
        text->setText(message.text, message.isStreaming);
        layout->addWidget(text);
    }
    return bubble;
}

QWidget* QuickMessageListView::buildRow(const QuickPanelMessage& message, bool inProgress)
{
    auto* row = new QWidget(m_content);
    row->setObjectName(message.isUser ? QStringLiteral("QuickUserRow") : QStringLiteral("QuickAgentRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    const Qt::Alignment side = message.isUser ? Qt::AlignRight : Qt::AlignLeft;
    const bool hasMedia = !message.fileAttachments.isEmpty() || !message.imageURLs.isEmpty();
    const bool showsTextBubble = !message.isUser || !message.text.trimmed().isEmpty() || !hasMedia;
    if (showsTextBubble)
        column->addWidget(buildBubble(message, inProgress, row), 0, side);
    const QString token = m_backend ? m_backend->authToken() : QString();
    const QString threadID = m_model ? m_model->currentQuickThreadID() : QString();
    if (!message.fileAttachments.isEmpty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (message.isUser)
            chips->addStretch(1);
        for (const ChatFileAttachment& file : message.fileAttachments)
            chips->addWidget(new ChatAttachmentChipView(file.filename, ChatAttachmentChipView::Mode::sent(file.url, token, threadID), {}, row));
        if (!message.isUser)
            chips->addStretch(1);
        column->addLayout(chips);
    }
    if (!message.imageURLs.isEmpty()) {
        auto* images = new QHBoxLayout;
        images->setSpacing(6);
        if (message.isUser)
            images->addStretch(1);
        for (const QUrl& url : message.imageURLs)
            images->addWidget(new ChatRemoteImage(url, token, row));
        if (!message.isUser)
            images->addStretch(1);
        column->addLayout(images);
    }
    // The column takes the row's width less the spacer; the bubble hugs its side within it.
    if (message.isUser) {
        line->addSpacing(kSideSpacer);
        line->addLayout(column, 1);
    } else {
        line->addLayout(column, 1);
        line->addSpacing(kSideSpacer);
    }
    return row;
}

bool QuickMessageListView::RowState::sameShape(const QuickPanelMessage& other, bool otherInProgress) const
{
    return inProgress == otherInProgress && message.isUser == other.isUser && message.bubbleType == other.bubbleType
           && message.toolSuccess == other.toolSuccess && message.toolName == other.toolName
           && message.toolDisplayVerb == other.toolDisplayVerb && message.toolArgsSummary == other.toolArgsSummary
           && message.fileAttachments == other.fileAttachments && message.imageURLs == other.imageURLs;
}

bool QuickMessageListView::updateRowInPlace(RowState& state, const QuickPanelMessage& message, bool inProgress)
{
    if (!state.sameShape(message, inProgress))
        return false;
    if (state.text) {
        // Text bubbles change in place: a streaming reply renders only what it added.
        const bool showsBubble = !message.isUser || !message.text.trimmed().isEmpty()
                                 || (message.fileAttachments.isEmpty() && message.imageURLs.isEmpty());
        if (!showsBubble)
            return false;
        state.text->setText(message.text, message.isStreaming);
        return true;
    }
    // Tool rows (and media-only rows) keep their text to compare; it is short.
    return state.message.text == message.text;
}

void QuickMessageListView::refresh()
{
    if (!m_model)
        return;
    rebuildUnlockCards();
    const QList<QuickPanelMessage> shown = m_model->visibleQuickMessages();
    const bool running = m_model->agentRunActive();
    QList<QUuid> order;
    order.reserve(shown.size());
    bool rebuilt = false;
    for (const QuickPanelMessage& message : shown) {
        order.append(message.id);
        const bool inProgress = message.isToolRow() && !message.toolSuccess && running;
        QWidget* row = m_rows.value(message.id);
        const auto state = m_rowStates.find(message.id);
        if (row && state != m_rowStates.end() && updateRowInPlace(*state, message, inProgress))
            continue;
        delete row;
        row = buildRow(message, inProgress);
        m_rows.insert(message.id, row);
        RowState fresh{message, inProgress, row->findChild<QuickReplyTextView*>()};
        // A text row's own views hold its text; a copy here would make every streamed chunk
        // copy the whole reply.
        if (fresh.text)
            fresh.message.text.clear();
        m_rowStates.insert(message.id, fresh);
        rebuilt = true;
    }
    const QSet<QUuid> keep(order.cbegin(), order.cend());
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!keep.contains(it.key())) {
            delete it.value();
            m_rowStates.remove(it.key());
            it = m_rows.erase(it);
            rebuilt = true;
        } else {
            ++it;
        }
    }
    const bool activityChanged = running != bool(m_activity);
    if (running) {
        if (!m_activity) {
            m_activity = new AgentActivityRow(m_model->activityStatusDisplay(), true, nullptr, m_content);
            m_activity->setObjectName(QStringLiteral("quick-panel-agent-activity"));
        }
        m_activity->setText(m_model->activityStatusDisplay());
    } else if (m_activity) {
        delete m_activity;
    }
    // The column is put in order again only when its rows changed.
    if (!rebuilt && !activityChanged && order == m_order)
        return;
    m_order = order;
    while (m_column->count() > 2) {
        QLayoutItem* item = m_column->takeAt(1);
        delete item;
    }
    for (const QUuid& id : std::as_const(m_order))
        m_column->insertWidget(m_column->count() - 1, m_rows.value(id));
    if (m_activity)
        m_column->insertWidget(m_column->count() - 1, m_activity);
}

void QuickMessageListView::scrollToNewest()
{
    if (!m_model)
        return;
    m_column->activate();
    QWidget* target = nullptr;
    if (m_model->agentRunActive())
        target = m_activity;
    else if (!m_model->messages().isEmpty())
        target = m_rows.value(m_model->messages().last().id);
    if (!target)
        return;
    m_followsNewest = true;
    const QPointer<QWidget> guarded = target;
    // Once now and once more after the scroll area has resized its content for the new rows.
    ensureWidgetVisible(target, 0, 12);
    QTimer::singleShot(0, this, [this, guarded] {
        if (guarded)
            ensureWidgetVisible(guarded, 0, 12);
    });
}
