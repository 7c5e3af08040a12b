#include "quickpanel/QuickMessageListView.h"

#include "app/BackendEndpointCalls.h"
#include "chat/approvals/WebUnlockCard.h"
#include "chat/approvals/WebUnlockCardModel.h"
#include "chat/bubbles/ChatRemoteImage.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/composer/ChatAttachmentChipView.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "chat/transcript/AgentActivityRow.h"
#include "design/AccessibleNameFallback.h"
#include "design/ColorAlpha.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleGroup.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "quickpanel/QuickPanelSizing.h"
#include "quickpanel/QuickPanelTexts.h"
#include "quickpanel/QuickReplyTextView.h"
#include "text/MarkdownSpokenText.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <utility>

namespace {

bool quickListIsDark()
{
    return ThemeLookup::currentAppearance() == KavoAppearance::Dark;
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

// A text bubble as a screen reader hears it, as the chat's bubbles are: who spoke and the
// opening of what the bubble shows, without the Markdown's marks.
QString quickBubbleHeardName(const QuickPanelMessage& message, const QString& markdown)
{
    const QString who = message.isUser ? QStringLiteral("You")
                        : message.bubbleType == QuickPanelMessage::BubbleType::error ? QStringLiteral("Error")
                                                                                      : QStringLiteral("Kavo");
    const QString heard = MarkdownSpokenText::opening(markdown);
    return heard.isEmpty() ? who : who + QStringLiteral(": ") + heard;
}

// Shows `message`'s text in its bubble's text view, and names the bubble by it.
void showQuickBubbleText(QuickReplyTextView* text, const QuickPanelMessage& message)
{
    text->setText(message.text, message.isStreaming);
    if (QWidget* bubble = text->parentWidget())
        setAccessibleNameOnChange(bubble, quickBubbleHeardName(message, text->markdown()));
}

// Lays a sample out in the reply text's style once per process, so fonts, shaping and the
// parser's patterns are ready before the first reply arrives rather than during its first update.
void warmQuickReplyText(const MarkdownColors& colors)
{
    static bool warmed = false;
    if (warmed)
        return;
    warmed = true;
    QuickReplyTextView sample(colors, QuickMessageListView::kBubbleMaxWidth - 22);
    sample.setText(QStringLiteral("**Reply:** *text* `code` and a link https://example.com/ in ~/Documents"), false);
    sample.sizeHint();
}

// The stand-in of a row not built yet: its estimated height, nothing drawn.
constexpr const char* kQuickStandInName = "QuickRowStandIn";

// How far beyond the visible area rows are built when many arrive at once, in viewport heights.
constexpr int kQuickBuildReach = 2;
// Time one later turn may spend building pending rows.
constexpr qint64 kQuickPendingSliceNanoseconds = 4'000'000;

} // namespace

QuickMessageListView::QuickMessageListView(CompactQuickViewModel* model, BackendEndpoint* backend, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_backend(backend)
    , m_theme(ThemeLookup::currentTheme())
{
    setObjectName(QStringLiteral("QuickMessageList"));
    // A stop the keys scroll, heard as the chat's own message list is.
    setAccessibleName(tr("Messages"));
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
    m_pendingTimer = new QTimer(this);
    m_pendingTimer->setSingleShot(true);
    m_pendingTimer->setInterval(0);
    connect(m_pendingTimer, &QTimer::timeout, this, &QuickMessageListView::buildPendingSlice);
    m_activity = new AgentActivityRow(QuickPanelTexts::thinking, true, nullptr, m_content);
    m_activity->setObjectName(QStringLiteral("quick-panel-agent-activity"));
    m_activity->hide();
    m_activity->sizeHint(); // lays its text out now, so showing it later costs little
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        m_followsNewest = value >= bar->maximum() - 4;
        buildStandInsNearView();
    });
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
    delete m_spareReplyRow;
    prepareSpareReplyRow();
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
    // A text bubble is one element, marked before anything asks for its interface: its name the
    // opening of what it shows, the rest read as its text, rendered when a reader asks.
    const auto shown = std::make_shared<QPointer<QuickReplyTextView>>();
    if (!message.isToolRow()) {
        AccessibleGroup::combineChildren(bubble, [shown, heard = std::make_shared<std::pair<QString, QString>>()] {
            const QString markdown = *shown ? (*shown)->markdown() : QString();
            if (heard->second.isNull() || heard->first != markdown)
                *heard = {markdown, MarkdownSpokenText::whole(markdown)};
            return heard->second;
        });
        bubble->setAccessibleDescription(message.isUser ? QStringLiteral("Your message") : QStringLiteral("Assistant message"));
    }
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
        inputs.setOutcome(message.toolSuccess, message.toolDeclined);
        inputs.rawText = message.text;
        inputs.argsSummary = message.toolArgsSummary;
        inputs.threadID = m_model ? m_model->currentQuickThreadID() : QString();
        layout->addWidget(new ToolOutputPreviewView(inputs, bubble));
    } else {
        const MarkdownColors colors{m_theme.ink.primary, accent, withAlpha(m_theme.ink.secondary, 0.15)};
        auto* text = new QuickReplyTextView(colors, kBubbleMaxWidth - 22, bubble);
        layout->addWidget(text);
        *shown = text;
        showQuickBubbleText(text, message);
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
    const QString token = m_backend ? endpointAuthToken(m_backend) : QString();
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
           && message.toolSuccess == other.toolSuccess && message.toolDeclined == other.toolDeclined
           && message.toolName == other.toolName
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
        showQuickBubbleText(state.text, message);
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
    QSet<QUuid> fresh; // rows to make anew
    bool rebuilt = false;
    for (const QuickPanelMessage& message : shown) {
        order.append(message.id);
        const bool inProgress = message.isToolRow() && !message.toolSuccess && running;
        QWidget* row = m_rows.value(message.id);
        const auto state = m_rowStates.find(message.id);
        if (row && state != m_rowStates.end()) {
            if (!state->built) {
                // A stand-in keeps the newest entry until it is built.
                state->message = message;
                state->inProgress = inProgress;
                row->setFixedHeight(int(QuickPanelSizing::estimatedBubbleHeight(message)));
                continue;
            }
            if (updateRowInPlace(*state, message, inProgress))
                continue;
        }
        fresh.insert(message.id);
    }
    const QSet<QUuid> buildNow = rowsToBuildNow(order, shown, fresh);
    bool pending = false;
    for (const QuickPanelMessage& message : shown) {
        if (!fresh.contains(message.id))
            continue;
        delete m_rows.value(message.id);
        const bool inProgress = message.isToolRow() && !message.toolSuccess && running;
        const bool build = buildNow.contains(message.id);
        QWidget* row = build ? makeRow(message, inProgress) : buildStandIn(message);
        pending = pending || !build;
        recordRow(message, inProgress, row, build);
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
    const bool activityChanged = running != m_activityShown;
    if (running) {
        if (!m_activity) {
            m_activity = new AgentActivityRow(m_model->activityStatusDisplay(), true, nullptr, m_content);
            m_activity->setObjectName(QStringLiteral("quick-panel-agent-activity"));
        }
        m_activity->setText(m_model->activityStatusDisplay());
    }
    m_activityShown = running;
    // The column is put in order again only when its rows changed.
    if (rebuilt || activityChanged || order != m_order) {
        m_order = order;
        while (m_column->count() > 2) {
            QLayoutItem* item = m_column->takeAt(1);
            delete item;
        }
        for (const QUuid& id : std::as_const(m_order))
            m_column->insertWidget(m_column->count() - 1, m_rows.value(id));
        if (m_activityShown) {
            m_column->insertWidget(m_column->count() - 1, m_activity);
            m_activity->show();
        } else if (m_activity) {
            m_activity->hide();
        }
    }
    if (pending)
        m_pendingTimer->start();
}

QWidget* QuickMessageListView::makeRow(const QuickPanelMessage& message, bool inProgress)
{
    const bool plainReply = message.isAgentText() && message.fileAttachments.isEmpty() && message.imageURLs.isEmpty();
    if (!plainReply || !m_spareReplyRow)
        return buildRow(message, inProgress);
    // The spare row is this very shape: it only needs the text.
    QWidget* row = m_spareReplyRow;
    m_spareReplyRow = nullptr;
    if (auto* text = row->findChild<QuickReplyTextView*>())
        showQuickBubbleText(text, message);
    row->show();
    // The next one is made when the panel has a moment.
    QTimer::singleShot(0, this, &QuickMessageListView::prepareSpareReplyRow);
    return row;
}

void QuickMessageListView::prepareSpareReplyRow()
{
    if (m_spareReplyRow)
        return;
    const QuickPanelMessage blank = [] {
        QuickPanelMessage message;
        message.isStreaming = true;
        return message;
    }();
    warmQuickReplyText({m_theme.ink.primary, m_theme.accent.base, withAlpha(m_theme.ink.secondary, 0.15)});
    m_spareReplyRow = buildRow(blank, false);
    m_spareReplyRow->hide();
}

QWidget* QuickMessageListView::buildStandIn(const QuickPanelMessage& message)
{
    auto* standIn = new QWidget(m_content);
    standIn->setObjectName(QString::fromLatin1(kQuickStandInName));
    standIn->setFixedHeight(int(QuickPanelSizing::estimatedBubbleHeight(message)));
    return standIn;
}

void QuickMessageListView::recordRow(const QuickPanelMessage& message, bool inProgress, QWidget* row, bool built)
{
    m_rows.insert(message.id, row);
    RowState state{message, inProgress, built, built ? row->findChild<QuickReplyTextView*>() : nullptr};
    // A text row's own views hold its text; a copy here would make every streamed chunk copy
    // the whole reply.
    if (state.text)
        state.message.text.clear();
    m_rowStates.insert(message.id, state);
}

QSet<QUuid> QuickMessageListView::rowsToBuildNow(const QList<QUuid>& order, const QList<QuickPanelMessage>& shown,
                                                 const QSet<QUuid>& fresh) const
{
    if (fresh.size() <= kEagerRowLimit)
        return fresh;
    // Where each row would stand, from built rows' heights and estimates of the others.
    const int spacing = m_column->spacing();
    QList<int> tops;
    tops.reserve(order.size());
    int y = 0;
    for (const QuickPanelMessage& message : shown) {
        tops.append(y);
        QWidget* row = m_rows.value(message.id);
        const bool known = row && !fresh.contains(message.id) && m_rowStates.value(message.id).built;
        y += (known ? row->sizeHint().height() : int(QuickPanelSizing::estimatedBubbleHeight(message))) + spacing;
    }
    const int view = std::max(viewport()->height(), 400);
    const int reach = view * kQuickBuildReach;
    int from = y - view - reach;
    int to = y;
    if (!m_followsNewest) {
        from = verticalScrollBar()->value() - reach;
        to = verticalScrollBar()->value() + view + reach;
    }
    QSet<QUuid> now;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const int bottom = i + 1 < tops.size() ? tops[i + 1] : y;
        if (fresh.contains(order[i]) && bottom >= from && tops[i] <= to)
            now.insert(order[i]);
    }
    return now;
}

int QuickMessageListView::pendingRowCount() const
{
    int pending = 0;
    for (const RowState& state : m_rowStates)
        pending += state.built ? 0 : 1;
    return pending;
}

void QuickMessageListView::buildAllPendingRows()
{
    QList<QUuid> ids;
    for (const QUuid& id : std::as_const(m_order)) {
        if (!m_rowStates.value(id).built)
            ids.append(id);
    }
    buildStandIns(ids);
}

void QuickMessageListView::buildStandIns(const QList<QUuid>& ids, qint64 budgetNanoseconds)
{
    if (ids.isEmpty() || m_buildingStandIns)
        return;
    m_buildingStandIns = true;
    QScrollBar* bar = verticalScrollBar();
    const bool follow = m_followsNewest;
    // The first row on screen keeps its top where it is, built or not.
    std::optional<QUuid> anchor;
    int anchorOffset = 0;
    if (!follow) {
        m_column->activate();
        for (const QUuid& id : std::as_const(m_order)) {
            QWidget* row = m_rows.value(id);
            if (row && row->geometry().bottom() >= bar->value()) {
                anchor = id;
                anchorOffset = row->y() - bar->value();
                break;
            }
        }
    }
    QElapsedTimer spent;
    spent.start();
    for (const QUuid& id : ids) {
        if (budgetNanoseconds >= 0 && spent.nsecsElapsed() > budgetNanoseconds)
            break;
        auto state = m_rowStates.find(id);
        QWidget* standIn = m_rows.value(id);
        if (state == m_rowStates.end() || state->built || !standIn)
            continue;
        const QuickPanelMessage message = state->message;
        const bool inProgress = state->inProgress;
        QWidget* row = makeRow(message, inProgress);
        delete m_column->replaceWidget(standIn, row);
        delete standIn;
        recordRow(message, inProgress, row, true);
    }
    if (anchor) {
        // Lay the column out now so the anchor's new place is known.
        m_column->activate();
        QEvent request(QEvent::LayoutRequest);
        QScrollArea::event(&request);
        if (QWidget* row = m_rows.value(*anchor))
            bar->setValue(row->y() - anchorOffset);
    }
    m_buildingStandIns = false;
}

void QuickMessageListView::buildStandInsNearView()
{
    if (m_buildingStandIns || !isVisible())
        return;
    m_column->activate();
    const int top = verticalScrollBar()->value() - viewport()->height();
    const int bottom = verticalScrollBar()->value() + 2 * viewport()->height();
    QList<QUuid> near;
    for (const QUuid& id : std::as_const(m_order)) {
        const auto state = m_rowStates.constFind(id);
        QWidget* row = m_rows.value(id);
        if (state != m_rowStates.cend() && !state->built && row && row->geometry().bottom() >= top && row->y() <= bottom)
            near.append(id);
    }
    buildStandIns(near);
}

void QuickMessageListView::buildPendingSlice()
{
    // Newest first: the panel shows its newest rows, and older ones are reached by scrolling up.
    QList<QUuid> ids;
    for (auto it = m_order.crbegin(); it != m_order.crend(); ++it) {
        if (!m_rowStates.value(*it).built)
            ids.append(*it);
    }
    buildStandIns(ids, kQuickPendingSliceNanoseconds);
    if (pendingRowCount() > 0)
        m_pendingTimer->start();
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
    // The newest entry is the column's last row: showing it is staying at the end. Rows just made
    // (a reload gives every message a new one) are shown by their layout a turn later, still at
    // the top until then, so the end is followed as the column grows instead of the row's place.
    m_followsNewest = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    QTimer::singleShot(0, this, [this] {
        if (m_followsNewest)
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    });
}
