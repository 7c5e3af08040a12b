#pragma once

#include "activity/ActivityItem.h"
#include "app/Conversation.h"
#include "chat/transcript/BranchTabsCapsule.h"
#include "window/ContentViewListRules.h"
#include "window/ConversationTabStrip.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the main window's conversation tabs, kept free of the window so each can be
// checked against a table.

// A thread's conversation: the first listed one, else the first in the Trash, else one made of
// its branch metadata (title and date only), else none.
std::optional<Conversation> lookUpConversation(const QList<Conversation>& listed, const QList<Conversation>& trashed,
                                               const QHash<QString, BranchMetadataEntry>& branchMetadata,
                                               const QString& threadID);

// The parent conversation an activity item's metadata names (its parent, delegating parent or
// root thread, first found), if any.
std::optional<QString> activityParentThreadID(const ActivityItem& item);

// One tab per open thread, in tab order: titled by its conversation (else its id), the root
// first and the rest branches.
QList<ConversationTab> conversationTabsFor(const QStringList& tabThreadIDs, int selectedTabIndex,
                                           const QList<Conversation>& listed, const QList<Conversation>& trashed,
                                           const QHash<QString, BranchMetadataEntry>& branchMetadata);

// What decides which tab rows the window shows.
struct TabStripConditions
{
    bool backendReady = false; // ready, with a base URL
    bool chatWorkspace = false;
    bool verticalTabStrip = false;
    bool modernLayout = false;
    int openTabCount = 0;
};

// The classic layout's row over the chat: in the chat workspace of a ready backend, unless the
// strip is vertical.
bool showsHorizontalTabStrip(const TabStripConditions& conditions);
// The modern layout's capsule: with a ready backend and more than one tab open.
bool showsBranchTabs(const TabStripConditions& conditions);
// The capsule's items for the tabs: none unless it shows.
QList<BranchTabsCapsule::Item> branchTabItemsFor(const TabStripConditions& conditions,
                                                 const QList<ConversationTab>& tabs);

// The tab `step` places on from the selected one, wrapping around; none with fewer than two tabs.
std::optional<int> cycledTabIndex(int selectedTabIndex, int tabCount, int step);
