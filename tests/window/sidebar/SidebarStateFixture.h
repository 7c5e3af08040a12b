#pragma once

#include "window/ConversationService.h"
#include "window/sidebar/SidebarDropEnvironment.h"

#include <QStringList>

#include <functional>

// The main window's sidebar state as the drop handling sees it, with a record of what it did.
// Conversations are written "X" (top level) or "X@F" (filed in folder F); folders by id.
struct SidebarStateFixture
{
    QStringList sidebarOrder;
    QList<Conversation> conversations;
    QList<ConversationFolder> folders;
    std::optional<QStringList> folderDisplayOrder;
    std::optional<QUrl> baseURL;
    QString authToken;
    ConversationService service;

    int dropTargetClears = 0;
    QStringList actionErrors;
    QStringList organized;  // "thread>folder"
    QStringList sanitizeReasons;
    int folderOrderStores = 0;
    int conversationOrderStores = 0;
    // Extra work of the storing closures (integration tests send the orders).
    std::function<QCoro::Task<>()> storeFolderOrder;
    std::function<void()> storeConversationOrder;
    std::function<QCoro::Task<>(QString, std::optional<QString>)> organizeOnBackend;

    static QList<Conversation> conversationsFrom(const QStringList& entries)
    {
        QList<Conversation> list;
        for (const QString& entry : entries) {
            Conversation conversation;
            conversation.threadID = entry.section(QLatin1Char('@'), 0, 0);
            conversation.title = conversation.threadID;
            if (entry.contains(QLatin1Char('@')))
                conversation.folderID = entry.section(QLatin1Char('@'), 1);
            list << conversation;
        }
        return list;
    }
    static QStringList entriesOf(const QList<Conversation>& list)
    {
        QStringList entries;
        for (const Conversation& conversation : list)
            entries << (conversation.folderID ? conversation.threadID + QLatin1Char('@') + *conversation.folderID
                                            : conversation.threadID);
        return entries;
    }
    static QList<ConversationFolder> foldersFrom(const QStringList& ids)
    {
        QList<ConversationFolder> list;
        for (const QString& id : ids)
            list << ConversationFolder{id, QStringLiteral("Folder ") + id, 0};
        return list;
    }
    QStringList folderIDs() const
    {
        QStringList ids;
        for (const ConversationFolder& folder : folders)
            ids << folder.id;
        return ids;
    }

    SidebarDropEnvironment environment()
    {
        return SidebarDropEnvironment{
            [this] { return sidebarOrder; },
            [this](QStringList order) { sidebarOrder = order; },
            [this] { return conversations; },
            [this](QList<Conversation> list) { conversations = list; },
            [this] { return folders; },
            [this](QList<ConversationFolder> list) { folders = list; },
            [this](QStringList order) { folderDisplayOrder = order; },
            [this] { ++dropTargetClears; },
            [this] { return baseURL; },
            [this] { return authToken; },
            service,
            [this](QString text) { actionErrors << text; },
            [this](QString threadID, std::optional<QString> folderID) -> QCoro::Task<> {
                organized << threadID + QLatin1Char('>') + folderID.value_or(QStringLiteral("<none>"));
                if (organizeOnBackend) {
                    QCoro::Task<> work = organizeOnBackend(threadID, folderID);
                    co_await std::move(work);
                }
            },
            [this](QString reason) { sanitizeReasons << reason; },
            [this]() -> QCoro::Task<> {
                ++folderOrderStores;
                if (storeFolderOrder) {
                    QCoro::Task<> work = storeFolderOrder();
                    co_await std::move(work);
                }
            },
            [this] {
                ++conversationOrderStores;
                if (storeConversationOrder)
                    storeConversationOrder();
            },
        };
    }
};
