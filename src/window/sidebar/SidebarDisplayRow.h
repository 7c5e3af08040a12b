#pragma once

#include "app/Conversation.h"
#include "window/ConversationFolder.h"

#include <QString>

// One row of the conversation list's main block: a folder, a top-level conversation, or a
// conversation shown inside an open folder. Rows carry copies of their records.
struct SidebarDisplayRow
{
    enum class Kind { folder, conversation, folderChild };

    Kind kind = Kind::conversation;
    ConversationFolder folder;   // for `folder`
    Conversation conversation;   // for `conversation` and `folderChild`
    QString folderID;            // for `folderChild`: the folder it is shown under

    static SidebarDisplayRow makeFolder(const ConversationFolder& folder)
    {
        SidebarDisplayRow row;
        row.kind = Kind::folder;
        row.folder = folder;
        return row;
    }
    static SidebarDisplayRow makeConversation(const Conversation& conversation)
    {
        SidebarDisplayRow row;
        row.kind = Kind::conversation;
        row.conversation = conversation;
        return row;
    }
    static SidebarDisplayRow makeFolderChild(const Conversation& conversation, const QString& folderID)
    {
        SidebarDisplayRow row;
        row.kind = Kind::folderChild;
        row.conversation = conversation;
        row.folderID = folderID;
        return row;
    }

    // "f:" keeps folder rows apart from conversation rows, whose ids are bare thread ids.
    QString id() const { return kind == Kind::folder ? QStringLiteral("f:") + folder.id : conversation.threadID; }

    bool operator==(const SidebarDisplayRow&) const = default;
};
