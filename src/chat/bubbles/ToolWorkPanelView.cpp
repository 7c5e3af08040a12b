#include "chat/bubbles/ToolWorkPanelView.h"

#include "chat/bubbles/ActiveToolFace.h"
#include "chat/bubbles/PriorToolsFolder.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/WorkPanelMotion.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "design/FailureShake.h"
#include "design/ThemeLookup.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

ToolWorkPanelView::ToolWorkPanelView(const QString& threadID, WebUnlockStateStore* store, QWidget* parent)
    : QWidget(parent)
    , m_threadID(threadID)
    , m_store(store ? store : &WebUnlockStateStore::shared())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);
    m_column->setAlignment(Qt::AlignTop);

    auto makeArea = [this](QVBoxLayout*& layout, int spacing) {
        auto* area = new QWidget(this);
        layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        m_column->addWidget(area);
        return area;
    };
    m_cardsArea = makeArea(m_cardsLayout, 8);
    m_enableArea = makeArea(m_enableLayout, 8);
    m_featuredArea = makeArea(m_featuredLayout, 8);
    m_face = new ActiveToolFace(m_featuredArea);
    m_featuredLayout->addWidget(m_face);
    m_folder = new PriorToolsFolder(this);
    m_column->addWidget(m_folder);

    connect(m_folder, &PriorToolsFolder::expandedChanged, this, [this](bool expanded) {
        m_state.priorExpanded = expanded;
        emit viewStateChanged(m_state);
    });
    connect(m_folder, &PriorToolsFolder::expandedPriorIDsChanged, this, [this](const QSet<QUuid>& ids) {
        m_state.expandedPriorIDs = ids;
        emit viewStateChanged(m_state);
    });
    if (m_store)
        connect(m_store, &WebUnlockStateStore::pendingOffersChanged, this, [this] { refreshWebUnlockCards(); });

    setAccessibleName(tr("Tool work panel"));
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        const ToolViewStyle::Colors colors = ToolViewStyle::colors();
        m_fill = colors.regularMaterial;
        m_stroke = colors.primary;
        m_stroke.setAlphaF(0.06f);
        update();
    });
    refresh();
}

void ToolWorkPanelView::setTools(const QList<ChatMessage>& tools)
{
    m_tools = tools;
    std::optional<WorkPanelLayout> layout = WorkPanelLayout::build(tools);
    const std::optional<QUuid> newID = layout ? std::optional<QUuid>(layout->featured.id()) : std::nullopt;
    const std::optional<QUuid> oldID = m_featuredID;
    m_layout = std::move(layout);
    m_featuredID = newID;
    if (oldID && newID && *oldID != *newID)
        featuredChanged(*oldID, *newID);
    refresh();
}

void ToolWorkPanelView::setThreadID(const QString& threadID)
{
    if (m_threadID == threadID)
        return;
    m_threadID = threadID;
    refresh();
}

void ToolWorkPanelView::setViewState(const ViewState& state)
{
    m_state = state;
    refresh();
}

void ToolWorkPanelView::featuredChanged(const QUuid& oldID, const QUuid& newID)
{
    if (oldID == newID)
        return;
    m_state.featuredDetailExpanded = false;
    if (m_layout && m_layout->featured.isRunning()) {
        m_lastHandoffAnimation = WorkPanelMotion::handoffBeat(WorkPanelMotion::currentContext());
        m_state.handoffBeat += 1;
    }
    emit viewStateChanged(m_state);
}

void ToolWorkPanelView::toggleFeaturedDetail()
{
    m_state.featuredDetailExpanded = !m_state.featuredDetailExpanded;
    refreshFeatured();
    if (m_state.featuredDetailExpanded && m_featuredPreview)
        WorkPanelMotion::fadeIn(m_featuredPreview, WorkPanelMotion::disclosure(WorkPanelMotion::currentContext()));
    emit viewStateChanged(m_state);
}

QList<WebUnlockOffer> ToolWorkPanelView::visibleWebUnlockOffers() const
{
    if (!m_store)
        return {};
    return WorkPanelLayout::visibleWebUnlockOffers(m_tools, m_threadID, *m_store);
}

QList<ToolOutputPreviewView*> ToolWorkPanelView::enablePreviews() const
{
    QList<ToolOutputPreviewView*> previews;
    if (!m_layout)
        return previews;
    for (const WorkPanelToolItem& item : m_layout->enableItems) {
        if (ToolOutputPreviewView* preview = m_enablePreviews.value(item.id()))
            previews.append(preview);
    }
    return previews;
}

int ToolWorkPanelView::webUnlockCardCount() const
{
    int count = 0;
    for (const QPointer<QWidget>& card : m_webCards)
        count += card ? 1 : 0;
    return count;
}

ToolOutputPreview ToolWorkPanelView::previewInputs(const WorkPanelToolItem& item, const QString& threadID, bool showsRawOutput)
{
    ToolOutputPreview inputs;
    inputs.toolName = item.message.toolName;
    inputs.displayVerb = item.title();
    inputs.isInProgress = false;
    inputs.setOutcome(item.message.toolSuccess, item.message.toolDeclined);
    inputs.rawText = item.message.text;
    inputs.argsSummary = item.message.toolArgsSummary;
    inputs.threadID = threadID;
    inputs.showsRawOutput = showsRawOutput;
    return inputs;
}

void ToolWorkPanelView::refresh()
{
    const bool empty = !m_layout.has_value();
    // An empty panel draws nothing and is no accessibility element.
    m_column->setContentsMargins(empty ? QMargins() : QMargins(12, 12, 12, 12));
    setAccessibleName(empty ? QString() : tr("Tool work panel"));
    m_featuredArea->setVisible(!empty);
    m_folder->setVisible(!empty && m_tools.size() >= 2);
    refreshWebUnlockCards();
    refreshEnableItems();
    refreshFeatured();
    if (!empty && m_tools.size() >= 2)
        m_folder->setState(m_layout->priors, m_state.priorExpanded, m_state.expandedPriorIDs,
                           m_layout->priorFailureCount(), m_threadID);
    update();
}

void ToolWorkPanelView::refreshWebUnlockCards()
{
    const QList<WebUnlockOffer> offers = visibleWebUnlockOffers();
    QSet<QString> hosts;
    for (const WebUnlockOffer& offer : offers) {
        hosts.insert(offer.host);
        QPointer<QWidget>& card = m_webCards[offer.host];
        if (!card) {
            // A pending offer is shown as the page reader's output that carries it.
            ToolOutputPreview inputs;
            inputs.toolName = *WebUnlockOffer::toolNames().cbegin();
            inputs.rawText = WebUnlockOffer::markerBlock(offer);
            inputs.threadID = m_threadID;
            card = ToolCardRegistry::make(ToolOutputCards::webUnlock(), inputs, m_cardsArea);
            if (card)
                m_cardsLayout->addWidget(card);
        }
    }
    for (auto it = m_webCards.begin(); it != m_webCards.end();) {
        if (!hosts.contains(it.key()) || !it.value()) {
            delete it.value().data();
            it = m_webCards.erase(it);
        } else {
            ++it;
        }
    }
    m_cardsArea->setVisible(!m_webCards.isEmpty());
}

void ToolWorkPanelView::refreshEnableItems()
{
    QSet<QUuid> present;
    if (m_layout) {
        int index = 0;
        for (const WorkPanelToolItem& item : m_layout->enableItems) {
            present.insert(item.id());
            QPointer<ToolOutputPreviewView>& preview = m_enablePreviews[item.id()];
            const ToolOutputPreview inputs = previewInputs(item, m_threadID, false);
            if (preview) {
                preview->setInputs(inputs);
            } else {
                preview = new ToolOutputPreviewView(inputs, m_enableArea);
            }
            m_enableLayout->insertWidget(index++, preview);
        }
    }
    for (auto it = m_enablePreviews.begin(); it != m_enablePreviews.end();) {
        if (!present.contains(it.key()) || !it.value()) {
            delete it.value().data();
            it = m_enablePreviews.erase(it);
        } else {
            ++it;
        }
    }
    m_enableArea->setVisible(!m_enablePreviews.isEmpty());
}

void ToolWorkPanelView::refreshFeatured()
{
    if (!m_layout) {
        delete m_featuredPreview.data();
        return;
    }
    const WorkPanelToolItem& featured = m_layout->featured;
    const bool finished = featured.isFinished();
    std::function<void()> toggle;
    if (finished)
        toggle = [this] { toggleFeaturedDetail(); };
    m_face->setState(featured, m_state.handoffBeat, finished && m_state.featuredDetailExpanded, toggle);
    setShakeTrigger(featured.isFailed() ? featured.id().toString() : QString());

    // A finished tool that made something (landed a file) shows its card while the output is closed.
    const ToolOutputPreview deliverableInputs = previewInputs(featured, m_threadID, false);
    std::optional<QString> outcomeCard;
    if (finished && !m_state.featuredDetailExpanded && !featured.isFailed())
        outcomeCard = ToolCardRegistry::cardFor(deliverableInputs, ToolCardRole::outcome);
    const bool showsDeliverable = outcomeCard.has_value();
    if (m_deliverableCard && (!showsDeliverable || m_deliverableFor != featured.id()))
        delete m_deliverableCard.data();
    if (showsDeliverable && !m_deliverableCard) {
        m_deliverableCard = ToolCardRegistry::make(*outcomeCard, deliverableInputs, m_featuredArea);
        m_deliverableFor = featured.id();
        if (m_deliverableCard)
            m_featuredLayout->insertWidget(1, m_deliverableCard);
    }

    const bool showsOutput = finished && m_state.featuredDetailExpanded;
    if (showsOutput) {
        const ToolOutputPreview inputs = previewInputs(featured, m_threadID, true);
        if (m_featuredPreview) {
            m_featuredPreview->setInputs(inputs);
        } else {
            m_featuredPreview = new ToolOutputPreviewView(inputs, m_featuredArea);
            m_featuredLayout->addWidget(m_featuredPreview);
        }
    } else if (m_featuredPreview) {
        delete m_featuredPreview.data();
    }
}

void ToolWorkPanelView::setShakeTrigger(const QString& trigger)
{
    if (!m_shakeTrigger) {
        m_shakeTrigger = trigger;
        return;
    }
    if (*m_shakeTrigger == trigger)
        return;
    const QString previous = *m_shakeTrigger;
    m_shakeTrigger = trigger;
    if (!m_shake) {
        m_shake = new FailureShake(m_face, m_motion);
        m_shake->setTrigger(previous);
        // Off again once the shake has come to rest, so the face draws directly; however late
        // its steps run.
        connect(m_shake, &FailureShake::finished, this, &ToolWorkPanelView::dropShake);
    }
    m_shake->setTrigger(trigger);
    if (!m_shake->isShaking())
        dropShake();
}

void ToolWorkPanelView::dropShake()
{
    if (m_shake && m_face->graphicsEffect() == m_shake)
        m_face->setGraphicsEffect(nullptr); // deletes it
}

void ToolWorkPanelView::paintEvent(QPaintEvent*)
{
    if (!m_layout)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, m_fill);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 11.75, 11.75);
    painter.setPen(QPen(m_stroke, 0.5));
    painter.drawPath(outline);
}
