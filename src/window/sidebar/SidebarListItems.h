#pragma once

#include "app/Conversation.h"
#include "design/KavoLayout.h"
#include "window/ConversationFolder.h"
#include "window/sidebar/SidebarDisplayRow.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The values the main window passes to the conversation list on every change of its lists.
struct SidebarListContent
{
    QList<Conversation> conversations; // not trashed, archived ones included
    QList<ConversationFolder> folders;
    QList<Conversation> trashedConversations;
    QStringList sidebarOrder;
    QSet<QString> mentionedThreadIDs;
};

// One line of the scrolling list, top to bottom: the main block's rows, the Archived block
// (header and rows, only when something is archived) and the Trash block (header, then its rows
// or the explanatory note).
struct SidebarListItem
{
    enum class Kind { displayRow, archivedHeader, archivedConversation, trashHeader, trashConversation, trashNote };

    Kind kind = Kind::displayRow;
    int index = -1; // into the display rows, the archived list or the trash list

    bool operator==(const SidebarListItem&) const = default;
};

// Everything the list draws, rebuilt from the content and the open folders.
struct SidebarListModel
{
    QList<SidebarDisplayRow> rows;
    QList<Conversation> archived;
    QList<Conversation> trashed;
    QList<SidebarListItem> items;

    static SidebarListModel build(const SidebarListContent& content, const QSet<QString>& expandedFolderIDs);

    // The conversation an item shows, or null for folders, headers and the note.
    const Conversation* conversation(const SidebarListItem& item) const;
    // The row id a drag can target on this item; none outside the main block.
    std::optional<QString> dropTargetID(const SidebarListItem& item) const;
    // The item's identity across rebuilds: the row id in the main block, the thread id with a
    // block prefix elsewhere, the header's name for headers.
    QString itemKey(const SidebarListItem& item) const;
};

// Heights in points of the list's lines in each look.
namespace SidebarListMetrics {
inline constexpr int modernRowHeight = 44;
inline constexpr int classicRowHeight = 28;
inline constexpr int classicFolderRowHeight = classicRowHeight + 2 * 2; // 2 points of padding
inline constexpr int sideInset = 10;
inline constexpr int folderChildIndent = 20;
inline constexpr int notePadding = 4;
int itemHeight(const SidebarListModel& model, const SidebarListItem& item, KavoLayout layout, int noteHeight);
} // namespace SidebarListMetrics
