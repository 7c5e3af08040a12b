#include "chat/bubbles/WorkPanelLayout.h"

#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/GrantFolderOffer.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"

#include <QSet>

std::optional<WorkPanelLayout> WorkPanelLayout::build(const QList<ChatMessage>& tools)
{
    if (tools.isEmpty())
        return std::nullopt;
    QList<WorkPanelToolItem> items;
    items.reserve(tools.size());
    for (const ChatMessage& message : tools)
        items.append(WorkPanelToolItem{message});

    qsizetype featuredIndex = items.size() - 1;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items[i].isRunning()) {
            featuredIndex = i;
            break;
        }
    }
    WorkPanelLayout layout{items[featuredIndex], {}, {}};
    const QUuid featuredID = layout.featured.id();
    for (const WorkPanelToolItem& item : items) {
        if (item.id() == featuredID)
            continue;
        const bool offer = carriesOffer(item.message);
        if (offer)
            layout.enableItems.append(item);
        else if (item.isFinished())
            layout.priors.append(item);
    }
    return layout;
}

int WorkPanelLayout::priorFailureCount() const
{
    int count = 0;
    for (const WorkPanelToolItem& item : priors)
        count += item.isFailed() ? 1 : 0;
    return count;
}

bool WorkPanelLayout::carriesCapabilityOffer(const ChatMessage& message)
{
    if (message.bubbleType != BubbleType::tool)
        return false;
    if (CapabilityEnableOffer::matchingOffer(message.toolName, message.text))
        return true;
    return CapabilityEnableOffer::needsFallbackCard(message.toolName, message.text);
}

bool WorkPanelLayout::carriesWebUnlockOffer(const ChatMessage& message)
{
    return message.bubbleType == BubbleType::tool && WebUnlockOffer::parse(message.toolName, message.text).has_value();
}

bool WorkPanelLayout::carriesOffer(const ChatMessage& message)
{
    if (carriesCapabilityOffer(message) || carriesWebUnlockOffer(message))
        return true;
    if (message.bubbleType != BubbleType::tool || !message.toolName)
        return false;
    return GrantFolderOffer::toolNames().contains(message.toolName->trimmed())
           && GrantFolderOffer::parse(message.text).has_value();
}

QList<WebUnlockOffer> WorkPanelLayout::visibleWebUnlockOffers(const QList<ChatMessage>& tools, const QString& threadID,
                                                               const WebUnlockStateStore& store)
{
    const QList<WebUnlockOffer> pending = store.pendingOffersForThread(threadID);
    bool anyRunning = false;
    QSet<QString> carried;
    for (const ChatMessage& message : tools) {
        anyRunning = anyRunning || WorkPanelToolItem{message}.isRunning();
        if (const auto offer = WebUnlockOffer::parse(message.toolName, message.text))
            carried.insert(normalizedUnlockHost(offer->host));
    }
    if (!anyRunning)
        return {};
    QList<WebUnlockOffer> shown;
    for (const WebUnlockOffer& offer : pending) {
        if (!carried.contains(normalizedUnlockHost(offer.host)))
            shown.append(offer);
    }
    return shown;
}
