#pragma once

#include "chat/bubbles/WorkPanelToolItem.h"

#include <QList>

#include <optional>

class WebUnlockStateStore;
struct WebUnlockOffer;

// The split of one work panel's tool messages: the featured tool (the newest running one, else
// the last), the finished tools before it without an offer, and the tools with an offer.
struct WorkPanelLayout
{
    WorkPanelToolItem featured;
    QList<WorkPanelToolItem> priors;
    QList<WorkPanelToolItem> enableItems;

    // None for an empty list.
    static std::optional<WorkPanelLayout> build(const QList<ChatMessage>& tools);
    int priorFailureCount() const;

    // A capability offer for the message's own tool, or the capability settings fallback.
    static bool carriesCapabilityOffer(const ChatMessage& message);
    static bool carriesWebUnlockOffer(const ChatMessage& message);
    // Either of the two, or a folder-grant block in a "search_filesystem" result.
    static bool carriesOffer(const ChatMessage& message);

    // The pending web-unlock offers of the conversation that the panel shows as cards: none once
    // no tool runs, and none for a site that one of the panel's own tools already carries.
    static QList<WebUnlockOffer> visibleWebUnlockOffers(const QList<ChatMessage>& tools, const QString& threadID,
                                                        const WebUnlockStateStore& store);
};
