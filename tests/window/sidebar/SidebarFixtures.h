#pragma once

#include "app/Conversation.h"
#include "window/ConversationFolder.h"
#include "window/sidebar/SidebarDisplayRow.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// The records ride in data tables of several sidebar tests.
Q_DECLARE_METATYPE(Conversation)
Q_DECLARE_METATYPE(ConversationFolder)

// Records for sidebar tests: a conversation titled after its id unless given a title.
inline Conversation sidebarConversation(const QString& threadID, std::optional<QString> folderID = std::nullopt,
                                        std::optional<bool> archived = std::nullopt,
                                        std::optional<bool> pinned = std::nullopt, const QString& title = {})
{
    Conversation conversation;
    conversation.threadID = threadID;
    conversation.title = title.isEmpty() ? QStringLiteral("Conversation ") + threadID : title;
    conversation.createdAt = QStringLiteral("2026-12-15T09:30:00Z");
    conversation.folderID = std::move(folderID);
    conversation.archived = archived;
    conversation.pinned = pinned;
    return conversation;
}

inline ConversationFolder sidebarFolder(const QString& id, const QString& name = {})
{
    ConversationFolder folder;
    folder.id = id;
    folder.name = name.isEmpty() ? QStringLiteral("Folder ") + id : name;
    return folder;
}

// "conversation:t1", "folder:f:a", "child:t2@a": one word per row for table comparisons.
inline QStringList describeSidebarRows(const QList<SidebarDisplayRow>& rows)
{
    QStringList words;
    for (const SidebarDisplayRow& row : rows) {
        switch (row.kind) {
        case SidebarDisplayRow::Kind::folder: words << QStringLiteral("folder:") + row.id(); break;
        case SidebarDisplayRow::Kind::conversation: words << QStringLiteral("conversation:") + row.id(); break;
        case SidebarDisplayRow::Kind::folderChild:
            words << QStringLiteral("child:") + row.id() + QLatin1Char('@') + row.folderID;
            break;
        }
    }
    return words;
}

// The worked example of the row builder: folders a and b; t1 unfiled, t2 in a, t3 in a and
// archived, t4 in b, t5 unfiled and archived, t6 in the unknown folder z, t7 with an empty
// folder id, t8 unfiled but missing from the order.
inline QList<ConversationFolder> exampleSidebarFolders()
{
    return {sidebarFolder(QStringLiteral("a")), sidebarFolder(QStringLiteral("b"))};
}

inline QList<Conversation> exampleSidebarConversations()
{
    return {sidebarConversation(QStringLiteral("t1")),
            sidebarConversation(QStringLiteral("t2"), QStringLiteral("a")),
            sidebarConversation(QStringLiteral("t3"), QStringLiteral("a"), true),
            sidebarConversation(QStringLiteral("t4"), QStringLiteral("b")),
            sidebarConversation(QStringLiteral("t5"), std::nullopt, true),
            sidebarConversation(QStringLiteral("t6"), QStringLiteral("z")),
            sidebarConversation(QStringLiteral("t7"), QString()),
            sidebarConversation(QStringLiteral("t8"))};
}

inline QStringList exampleSidebarOrder()
{
    return {QStringLiteral("t1"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("t2"),
            QStringLiteral("gone"), QStringLiteral("t7")};
}
