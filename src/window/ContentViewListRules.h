#pragma once

#include "app/Conversation.h"
#include "window/ConversationBranch.h"
#include "window/ConversationFolder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The rules the main window applies to its copy of the conversation store, kept free of the
// window so each can be checked against a table.

// The folders completed with a placeholder for every folder id the conversations use that the
// base lacks (the fetched folders, else the current ones when the folder request failed).
// Placeholders are "Quick Panel" for the quick panel's folder, else "Recovered Folder", in
// ascending id order, sorted after every ordinary folder.
QList<ConversationFolder> addRecoveredFolders(const std::optional<QList<ConversationFolder>>& fetchedFolders,
                                              const QList<ConversationFolder>& currentFolders,
                                              const QList<Conversation>& conversations, const QString& quickFolderID);

// The sidebar column's folders and mixed order, rebuilt by every applied list load.
struct SidebarFolderLayout
{
    QList<ConversationFolder> folders; // in sidebar order
    QStringList sidebarOrder;          // folder ids and root thread ids, mixed
    QStringList folderDisplayOrder;    // the folder ids of sidebarOrder
    QSet<QString> expandedFolderIDs;
    QSet<QString> seenFolderIDs;       // folders present at the previous load

    bool operator==(const SidebarFolderLayout&) const = default;
};

// The user's order survives for what is still present; new folders go to the top (open), new
// root conversations to the bottom, and vanished entries leave.
SidebarFolderLayout rebuiltSidebarFolderLayout(const SidebarFolderLayout& current,
                                               const QList<Conversation>& conversations,
                                               const std::optional<QList<ConversationFolder>>& fetchedFolders,
                                               const QString& quickFolderID);

// A conversation without a folder, neither archived.
bool isSidebarRootConversation(const Conversation& conversation);

// A new unfiled conversation joins the column just below the leading run of folders.
QStringList sidebarOrderPlacingNewConversation(const QStringList& sidebarOrder,
                                               const QList<ConversationFolder>& folders, const QString& threadID);

// The "X-Kavo-Current-Thread-Id" hint, trimmed; nothing when absent or blank.
std::optional<QString> currentThreadIDHeader(const std::optional<QByteArray>& header);

// The hinted conversation if listed, else the stored last one if listed, else the first.
std::optional<Conversation> resolveInitialSelection(const QList<Conversation>& conversations,
                                                    const std::optional<QString>& currentThreadHint,
                                                    const QString& lastSelectedThreadID);

// Title and creation date of one branch tab.
struct BranchMetadataEntry
{
    QString title;
    QString createdAt;

    bool operator==(const BranchMetadataEntry&) const = default;
};

// A conversation's tabs: the root followed by its branches in the backend's order.
struct ConversationBranchTabs
{
    QStringList tabThreadIDs;
    QHash<QString, BranchMetadataEntry> metadata; // a repeated id keeps its later record
};
ConversationBranchTabs branchTabsFor(const QString& rootThreadID, const QList<ConversationBranch>& branches);

// The selected tab kept when it still exists, else the last tab (0 with none).
int clampedSelectedTabIndex(int selectedTabIndex, int tabCount);

// What the command-availability flags of the state hub are computed from.
struct MenuCommandInputs
{
    int openTabCount = 0;
    int selectedTabIndex = 0;
    bool hasCurrentTabThread = false;
    bool hasRecentlyClosedBranches = false;
    bool showOnboarding = false;
    bool showSearchAll = false;
    bool showCommandPalette = false;
    bool approvalPromptPending = false;
    std::optional<QString> pendingType;      // the approval poller's request type
    std::optional<QString> pendingShellKind; // the kind of a pending shell confirmation
    bool overlayPresented = false;           // dashboard, kanban board or Mission Control
};

struct MenuCommandFlags
{
    bool canCycleConversationTabs = false;
    bool hasPendingShellConfirmation = false;
    bool canReopenClosedTab = false;
    bool canDuplicateTab = false;

    bool operator==(const MenuCommandFlags&) const = default;
};

// A pending confirmation counts as a shell confirmation only for a plain command, never for a
// "shell" request of kind "applescript" or "document_change".
MenuCommandFlags menuCommandFlags(const MenuCommandInputs& inputs);
