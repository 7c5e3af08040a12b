#include "support/TestRegistry.h"

#include "SidebarListHarness.h"

#include <QMenu>
#include <QToolButton>
#include <QTest>

#include <memory>

using MenuIDSet = QSet<QString>;

class TestSidebarConversationMenus : public QObject
{
    Q_OBJECT
private slots:
    void conversationMenuFollowsTheFlags_data()
    {
        QTest::addColumn<QString>("threadID");
        QTest::addColumn<QString>("pinLabel");
        QTest::addColumn<QString>("archiveLabel");
        // t1 is pinned; t3 and t5 are archived; t8's flags are absent; t7's are set false below.
        QTest::newRow("pinned") << "t1" << "Unpin" << "Archive";
        QTest::newRow("archived, inside a folder") << "t3" << "Pin" << "Unarchive";
        QTest::newRow("flags absent") << "t8" << "Pin" << "Archive";
        QTest::newRow("flags false") << "t7" << "Pin" << "Archive";
    }
    void conversationMenuFollowsTheFlags()
    {
        QFETCH(QString, threadID);
        QFETCH(QString, pinLabel);
        QFETCH(QString, archiveLabel);
        SidebarListHarness harness;
        SidebarListContent content = SidebarListHarness::exampleContent();
        content.conversations[6].pinned = false;
        content.conversations[6].archived = false;
        harness.view.setContent(content);
        const Conversation conversation = *std::find_if(content.conversations.cbegin(), content.conversations.cend(),
                                                        [&threadID](const Conversation& c) { return c.threadID == threadID; });
        std::unique_ptr<QMenu> menu(harness.view.conversationContextMenu(conversation, nullptr));
        QCOMPARE(sidebarMenuTexts(menu.get()),
                 (QStringList{"Rename", pinLabel, archiveLabel, "Move to Folder", "-", "Share...", "Export as Markdown...", "-",
                              "Move to Trash"}));
        for (const QAction* action : menu->actions())
            QVERIFY(action->isEnabled() && action->isVisible());
    }

    void conversationMenuCallsItsCallbacks()
    {
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        // t2 lives in folder a: the submenu still offers a, and Unfiled.
        const Conversation t2 = sidebarConversation("t2", QStringLiteral("a"));
        std::unique_ptr<QMenu> menu(harness.view.conversationContextMenu(t2, nullptr));
        for (const char* text : {"Pin", "Archive", "Share...", "Export as Markdown...", "Move to Trash"})
            sidebarMenuAction(menu.get(), text)->trigger();
        QMenu* move = sidebarMenuAction(menu.get(), "Move to Folder")->menu();
        QVERIFY(move);
        QCOMPARE(sidebarMenuTexts(move), (QStringList{"Unfiled", "Folder a", "Folder b"}));
        for (QAction* entry : move->actions())
            entry->trigger();
        QCOMPARE(harness.calls, (QStringList{"pin toggle t2", "archive toggle t2", "share t2", "export t2", "trash t2",
                                             "move t2 to []", "move t2 to [a]", "move t2 to [b]"}));
        // Rename opens the in-place field with the title; no callback.
        sidebarMenuAction(menu.get(), "Rename")->trigger();
        QCOMPARE(harness.state.editingConversationID(), std::optional<QString>("t2"));
        QCOMPARE(harness.state.renameText(), t2.title);
        QCOMPARE(harness.calls.size(), 8);
    }

    void moveToTrashActsOnTheSelectionItBelongsTo_data()
    {
        QTest::addColumn<MenuIDSet>("selected");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("call");
        QTest::newRow("row in a selection of three") << MenuIDSet{"t1", "t7", "t8"} << "t7" << "Move 3 Conversations to Trash"
                                                     << "trash t1,t7,t8";
        QTest::newRow("row outside the selection") << MenuIDSet{"t1", "t7", "t8"} << "t2" << "Move to Trash" << "trash t2";
        QTest::newRow("row selected alone") << MenuIDSet{"t7"} << "t7" << "Move to Trash" << "trash t7";
        QTest::newRow("nothing selected") << MenuIDSet{} << "t7" << "Move to Trash" << "trash t7";
        QTest::newRow("two selected") << MenuIDSet{"t1", "t7"} << "t1" << "Move 2 Conversations to Trash" << "trash t1,t7";
    }
    void moveToTrashActsOnTheSelectionItBelongsTo()
    {
        QFETCH(MenuIDSet, selected);
        QFETCH(QString, row);
        QFETCH(QString, label);
        QFETCH(QString, call);
        QCOMPARE(SidebarConversationListView::moveToTrashLabel(row, selected), label);
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        harness.state.setSelectedConversationIDs(selected);
        std::unique_ptr<QMenu> menu(harness.view.conversationContextMenu(sidebarConversation(row), nullptr));
        QCOMPARE(menu->actions().last()->text(), label);
        menu->actions().last()->trigger();
        QCOMPARE(harness.calls, QStringList{call});
    }

    void folderAndTrashMenus()
    {
        SidebarListHarness harness;
        harness.view.setContent(SidebarListHarness::exampleContent());
        std::unique_ptr<QMenu> folderMenu(harness.view.contextMenuForItem(harness.item("f:b"), nullptr));
        QCOMPARE(sidebarMenuTexts(folderMenu.get()), (QStringList{"Rename Folder", "Delete Folder"}));
        for (QAction* action : folderMenu->actions())
            action->trigger();
        std::unique_ptr<QMenu> trashMenu(harness.view.contextMenuForItem(harness.item("trash:old2"), nullptr));
        QCOMPARE(sidebarMenuTexts(trashMenu.get()), (QStringList{"Restore", "Erase Permanently"}));
        for (QAction* action : trashMenu->actions())
            action->trigger();
        QCOMPARE(harness.calls, (QStringList{"rename folder b", "delete folder b", "restore old2", "erase old2"}));
        // Archived rows and rows inside folders get the conversation menu; headers and the note none.
        std::unique_ptr<QMenu> archived(harness.view.contextMenuForItem(harness.item("archived:t5"), nullptr));
        QCOMPARE(archived->actions().first()->text(), QStringLiteral("Rename"));
        QVERIFY(!harness.view.contextMenuForItem(harness.item("header:trash"), nullptr));
        QVERIFY(!harness.view.contextMenuForItem(harness.item("header:archived"), nullptr));
    }

    void classicCreateMenu()
    {
        SidebarListHarness harness;
        KavoLayoutEnvironment::setLayout(&harness.view, KavoLayout::Classic);
        auto* create = harness.view.findChild<QToolButton*>();
        QVERIFY(create);
        QCOMPARE(create->toolTip(), QStringLiteral("Create"));
        QCOMPARE(sidebarMenuTexts(create->menu()), (QStringList{"New Conversation", "New Folder"}));
        for (QAction* action : create->menu()->actions())
            action->trigger();
        QCOMPARE(harness.calls, (QStringList{"new conversation", "new folder"}));
    }
};

KAVO_TEST(TestSidebarConversationMenus)
#include "TestSidebarConversationMenus.moc"
