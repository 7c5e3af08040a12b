#include "support/TestRegistry.h"
#include "window/sidebar/SidebarDisplayRows.h"
#include "window/sidebar/SidebarListItems.h"

#include "SidebarFixtures.h"

#include <QTest>

using SidebarConversations = QList<Conversation>;
using SidebarFolders = QList<ConversationFolder>;
using SidebarIDSet = QSet<QString>;

class TestSidebarDisplayRows : public QObject
{
    Q_OBJECT
private slots:
    void buildsTheMainBlock_data()
    {
        QTest::addColumn<SidebarConversations>("conversations");
        QTest::addColumn<SidebarFolders>("folders");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<SidebarIDSet>("expanded");
        QTest::addColumn<QStringList>("rows");

        const SidebarConversations example = exampleSidebarConversations();
        const SidebarFolders folders = exampleSidebarFolders();
        QTest::newRow("worked example") << example << folders << exampleSidebarOrder() << SidebarIDSet{"a"}
                                        << QStringList{"conversation:t1", "folder:f:b", "folder:f:a", "child:t2@a",
                                                       "conversation:t7"};
        QTest::newRow("every folder closed") << example << folders << exampleSidebarOrder() << SidebarIDSet{}
                                             << QStringList{"conversation:t1", "folder:f:b", "folder:f:a", "conversation:t7"};
        QTest::newRow("open id naming no folder") << example << folders << exampleSidebarOrder() << SidebarIDSet{"z", "gone"}
                                                  << QStringList{"conversation:t1", "folder:f:b", "folder:f:a", "conversation:t7"};
        QTest::newRow("both folders open") << example << folders << exampleSidebarOrder() << SidebarIDSet{"a", "b"}
                                           << QStringList{"conversation:t1", "folder:f:b", "child:t4@b", "folder:f:a",
                                                          "child:t2@a", "conversation:t7"};
        QTest::newRow("open folder whose conversations are all archived")
            << SidebarConversations{sidebarConversation("x", QStringLiteral("a"), true)} << folders << QStringList{"a"}
            << SidebarIDSet{"a"} << QStringList{"folder:f:a"};
        QTest::newRow("pinned does not move a conversation")
            << SidebarConversations{sidebarConversation("p", std::nullopt, false, true), sidebarConversation("q", std::nullopt, std::nullopt, false)}
            << SidebarFolders{} << QStringList{"q", "p"} << SidebarIDSet{} << QStringList{"conversation:q", "conversation:p"};
        QTest::newRow("children keep list order, not sort order")
            << SidebarConversations{sidebarConversation("c2", QStringLiteral("a")), sidebarConversation("c1", QStringLiteral("a"))}
            << folders << QStringList{"a"} << SidebarIDSet{"a"} << QStringList{"folder:f:a", "child:c2@a", "child:c1@a"};
        QTest::newRow("an id naming a folder and a conversation is the folder")
            << SidebarConversations{sidebarConversation("a")} << folders << QStringList{"a"} << SidebarIDSet{}
            << QStringList{"folder:f:a"};
        QTest::newRow("archived id in the order is skipped")
            << SidebarConversations{sidebarConversation("old", std::nullopt, true)} << SidebarFolders{} << QStringList{"old"}
            << SidebarIDSet{} << QStringList{};
        QTest::newRow("empty inputs") << SidebarConversations{} << SidebarFolders{} << QStringList{} << SidebarIDSet{}
                                      << QStringList{};
    }
    void buildsTheMainBlock()
    {
        QFETCH(SidebarConversations, conversations);
        QFETCH(SidebarFolders, folders);
        QFETCH(QStringList, order);
        QFETCH(SidebarIDSet, expanded);
        QFETCH(QStringList, rows);
        QCOMPARE(describeSidebarRows(buildSidebarDisplayRows(conversations, folders, order, expanded)), rows);
    }

    void rowsCarryCopiesOfTheirRecords()
    {
        const QList<SidebarDisplayRow> rows =
            buildSidebarDisplayRows(exampleSidebarConversations(), exampleSidebarFolders(), exampleSidebarOrder(), {"a"});
        QCOMPARE(rows.at(2).folder, sidebarFolder("a"));
        QCOMPARE(rows.at(3).conversation, sidebarConversation("t2", QStringLiteral("a")));
        QCOMPARE(rows.at(3).folderID, QStringLiteral("a"));
    }

    void groupsByFolderInInputOrder()
    {
        const QHash<QString, QList<Conversation>> groups = groupConversationsByFolder(exampleSidebarConversations());
        auto ids = [&groups](const QString& folder) {
            QStringList threadIDs;
            for (const Conversation& conversation : groups.value(folder))
                threadIDs << conversation.threadID;
            return threadIDs;
        };
        QCOMPARE(ids("a"), (QStringList{"t2", "t3"}));
        QCOMPARE(ids("b"), QStringList{"t4"});
        QCOMPARE(ids("z"), QStringList{"t6"});
        // Without a folder id, or with an empty one, a conversation is filed under "".
        QCOMPARE(ids(""), (QStringList{"t1", "t5", "t7", "t8"}));
    }

    void listHasArchivedBlockOnlyWithArchivedConversations()
    {
        SidebarListContent content;
        content.conversations = exampleSidebarConversations();
        content.folders = exampleSidebarFolders();
        content.sidebarOrder = exampleSidebarOrder();
        SidebarListModel model = SidebarListModel::build(content, {"a"});
        QStringList keys;
        for (const SidebarListItem& item : model.items)
            keys << model.itemKey(item);
        QCOMPARE(keys, (QStringList{"t1", "f:b", "f:a", "t2", "t7", "header:archived", "archived:t3", "archived:t5",
                                    "header:trash", "note:trash"}));
        QCOMPARE(model.dropTargetID(model.items.at(1)), std::optional<QString>("f:b"));
        QCOMPARE(model.dropTargetID(model.items.at(6)), std::nullopt);

        content.conversations = {sidebarConversation("t1")};
        content.folders = {};
        content.sidebarOrder = {"t1"};
        content.trashedConversations = {sidebarConversation("gone1"), sidebarConversation("gone2")};
        model = SidebarListModel::build(content, {});
        keys.clear();
        for (const SidebarListItem& item : model.items)
            keys << model.itemKey(item);
        QCOMPARE(keys, (QStringList{"t1", "header:trash", "trash:gone1", "trash:gone2"}));
    }
};

KAVO_TEST(TestSidebarDisplayRows)
#include "TestSidebarDisplayRows.moc"
