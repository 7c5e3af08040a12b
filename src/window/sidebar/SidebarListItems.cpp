#include "window/sidebar/SidebarListItems.h"

#include "window/sidebar/SidebarDisplayRows.h"

SidebarListModel SidebarListModel::build(const SidebarListContent& content, const QSet<QString>& expandedFolderIDs)
{
    SidebarListModel model;
    model.rows = buildSidebarDisplayRows(content.conversations, content.folders, content.sidebarOrder, expandedFolderIDs);
    model.archived = archivedSidebarConversations(content.conversations);
    model.trashed = content.trashedConversations;

    auto& items = model.items;
    items.reserve(model.rows.size() + model.archived.size() + model.trashed.size() + 3);
    for (int index = 0; index < model.rows.size(); ++index)
        items.append({SidebarListItem::Kind::displayRow, index});
    if (!model.archived.isEmpty()) {
        items.append({SidebarListItem::Kind::archivedHeader, -1});
        for (int index = 0; index < model.archived.size(); ++index)
            items.append({SidebarListItem::Kind::archivedConversation, index});
    }
    items.append({SidebarListItem::Kind::trashHeader, -1});
    if (model.trashed.isEmpty()) {
        items.append({SidebarListItem::Kind::trashNote, -1});
    } else {
        for (int index = 0; index < model.trashed.size(); ++index)
            items.append({SidebarListItem::Kind::trashConversation, index});
    }
    return model;
}

const Conversation* SidebarListModel::conversation(const SidebarListItem& item) const
{
    switch (item.kind) {
    case SidebarListItem::Kind::displayRow: {
        const SidebarDisplayRow& row = rows.at(item.index);
        return row.kind == SidebarDisplayRow::Kind::folder ? nullptr : &row.conversation;
    }
    case SidebarListItem::Kind::archivedConversation:
        return &archived.at(item.index);
    case SidebarListItem::Kind::trashConversation:
        return &trashed.at(item.index);
    case SidebarListItem::Kind::archivedHeader:
    case SidebarListItem::Kind::trashHeader:
    case SidebarListItem::Kind::trashNote:
        return nullptr;
    }
    return nullptr;
}

std::optional<QString> SidebarListModel::dropTargetID(const SidebarListItem& item) const
{
    if (item.kind != SidebarListItem::Kind::displayRow)
        return std::nullopt;
    return rows.at(item.index).id();
}

QString SidebarListModel::itemKey(const SidebarListItem& item) const
{
    switch (item.kind) {
    case SidebarListItem::Kind::displayRow:
        return rows.at(item.index).id();
    case SidebarListItem::Kind::archivedConversation:
        return QStringLiteral("archived:") + archived.at(item.index).threadID;
    case SidebarListItem::Kind::trashConversation:
        return QStringLiteral("trash:") + trashed.at(item.index).threadID;
    case SidebarListItem::Kind::archivedHeader:
        return QStringLiteral("header:archived");
    case SidebarListItem::Kind::trashHeader:
        return QStringLiteral("header:trash");
    case SidebarListItem::Kind::trashNote:
        return QStringLiteral("note:trash");
    }
    return {};
}

int SidebarListMetrics::itemHeight(const SidebarListModel& model, const SidebarListItem& item, KavoLayout layout,
                                   int noteHeight)
{
    if (item.kind == SidebarListItem::Kind::trashNote)
        return noteHeight + 2 * notePadding;
    if (layout == KavoLayout::Modern)
        return modernRowHeight;
    if (item.kind == SidebarListItem::Kind::displayRow && model.rows.at(item.index).kind == SidebarDisplayRow::Kind::folder)
        return classicFolderRowHeight;
    return classicRowHeight;
}
