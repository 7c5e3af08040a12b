#include "support/TestRegistry.h"
#include "window/ContentViewListRules.h"

#include <QTest>
#include <limits>

namespace {

Conversation listRuleConversation(const QString& id, std::optional<QString> folderID = std::nullopt,
                                  std::optional<bool> archived = std::nullopt)
{
    Conversation conversation;
    conversation.threadID = id;
    conversation.title = id.toUpper();
    conversation.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    conversation.folderID = folderID;
    conversation.archived = archived;
    return conversation;
}

ConversationFolder listRuleFolder(const QString& id, qint64 sortOrder)
{
    return ConversationFolder{id, id.toUpper(), sortOrder};
}

QStringList listRuleFolderIDs(const QList<ConversationFolder>& folders)
{
    QStringList ids;
    for (const ConversationFolder& folder : folders)
        ids << folder.id;
    return ids;
}

} // namespace

// The main window's rules for its copy of the conversation store, as tables.
class TestContentViewListRules : public QObject
{
    Q_OBJECT
private slots:
    void sidebarOrderAfterALoad_data()
    {
        using Conversations = QList<Conversation>;
        using Folders = QList<ConversationFolder>;
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<Conversations>("conversations");
        QTest::addColumn<Folders>("folders");
        QTest::addColumn<QStringList>("expectedOrder");
        QTest::addColumn<QStringList>("expectedExpanded");

        const Conversations plain{listRuleConversation("a"), listRuleConversation("b")};
        QTest::newRow("first run: folders by sort number, then roots in backend order")
            << QStringList() << QStringList() << QStringList() << plain
            << Folders{listRuleFolder("f2", 5), listRuleFolder("f1", 1), listRuleFolder("f3", 5)}
            << QStringList{"f1", "f2", "f3", "a", "b"} << QStringList{"f1", "f2", "f3"};
        QTest::newRow("user order kept; a new folder on top, open; a new root at the bottom")
            << QStringList{"b", "f1", "a"} << QStringList{"f1"} << QStringList()
            << Conversations{listRuleConversation("a"), listRuleConversation("b"), listRuleConversation("c")}
            << Folders{listRuleFolder("f1", 0), listRuleFolder("f9", 0)}
            << QStringList{"f9", "b", "f1", "a", "c"} << QStringList{"f9"};
        QTest::newRow("a deleted folder and a trashed conversation leave")
            << QStringList{"f1", "f2", "a", "b"} << QStringList{"f1", "f2"} << QStringList{"f2"}
            << Conversations{listRuleConversation("a")} << Folders{listRuleFolder("f1", 0)}
            << QStringList{"f1", "a"} << QStringList();
        QTest::newRow("archived and filed conversations are not roots; blank folder ids neither")
            << QStringList() << QStringList() << QStringList()
            << Conversations{listRuleConversation("a", std::nullopt, true), listRuleConversation("b", QString("f1")),
                             listRuleConversation("c", QString("  ")), listRuleConversation("d", QString())}
            << Folders{listRuleFolder("f1", 0)} << QStringList{"f1", "d"} << QStringList{"f1"};
    }

    void sidebarOrderAfterALoad()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, expanded);
        QFETCH(QList<Conversation>, conversations);
        QFETCH(QList<ConversationFolder>, folders);
        QFETCH(QStringList, expectedOrder);
        QFETCH(QStringList, expectedExpanded);
        SidebarFolderLayout current;
        current.sidebarOrder = order;
        current.seenFolderIDs = QSet<QString>(seen.begin(), seen.end());
        current.expandedFolderIDs = QSet<QString>(expanded.begin(), expanded.end());
        const SidebarFolderLayout next = rebuiltSidebarFolderLayout(current, conversations, folders, QString());
        QCOMPARE(next.sidebarOrder, expectedOrder);
        QStringList folderOrder;
        for (const QString& id : expectedOrder) {
            if (id.startsWith('f'))
                folderOrder << id;
        }
        QCOMPARE(next.folderDisplayOrder, folderOrder);
        QCOMPARE(listRuleFolderIDs(next.folders), folderOrder);
        QCOMPARE(next.expandedFolderIDs, QSet<QString>(expectedExpanded.begin(), expectedExpanded.end()));
        QCOMPARE(next.seenFolderIDs, QSet<QString>(folderOrder.begin(), folderOrder.end()));
    }

    void placeholdersStandInForMissingFolders_data()
    {
        QTest::addColumn<bool>("folderRequestFailed");
        QTest::addColumn<QStringList>("expectedIDs");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::newRow("fetched list lacks two ids") << false << QStringList{"f1", "q", "z"}
                                                     << QStringList{"F1", "Quick Panel", "Recovered Folder"};
        QTest::newRow("failed request: current folders, then placeholders")
            << true << QStringList{"old", "f1", "q", "z"}
            << QStringList{"OLD", "Recovered Folder", "Quick Panel", "Recovered Folder"};
    }

    void placeholdersStandInForMissingFolders()
    {
        QFETCH(bool, folderRequestFailed);
        QFETCH(QStringList, expectedIDs);
        QFETCH(QStringList, expectedNames);
        const QList<Conversation> conversations{listRuleConversation("a", QString("z")),
                                                listRuleConversation("b", QString(" q ")),
                                                listRuleConversation("c", QString("f1"))};
        std::optional<QList<ConversationFolder>> fetched;
        if (!folderRequestFailed)
            fetched = QList<ConversationFolder>{listRuleFolder("f1", 3)};
        const QList<ConversationFolder> folders =
            addRecoveredFolders(fetched, {listRuleFolder("old", 0)}, conversations, QStringLiteral("q"));
        QCOMPARE(listRuleFolderIDs(folders), expectedIDs);
        QStringList names;
        for (const ConversationFolder& folder : folders)
            names << folder.name;
        QCOMPARE(names, expectedNames);
        const qint64 top = std::numeric_limits<qint64>::max();
        QCOMPARE(folders.at(folders.size() - 2).sortOrder, top - 2);
        QCOMPARE(folders.last().sortOrder, top - 1);
        // No conversation in a folder: the fetched list as it is, or nothing.
        QVERIFY(addRecoveredFolders(std::nullopt, {listRuleFolder("old", 0)}, {listRuleConversation("a")}, {}).isEmpty());
    }

    void newConversationJoinsBelowTheLeadingFolders_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("below the folders") << QStringList{"f1", "f2", "a", "b"} << QStringList{"f1", "f2"}
                                           << QStringList{"f1", "f2", "new", "a", "b"};
        QTest::newRow("empty column") << QStringList() << QStringList() << QStringList{"new"};
        QTest::newRow("only folders") << QStringList{"f1"} << QStringList{"f1"} << QStringList{"f1", "new"};
        QTest::newRow("no folders: first") << QStringList{"a"} << QStringList() << QStringList{"new", "a"};
        QTest::newRow("already listed moves") << QStringList{"f1", "a", "new"} << QStringList{"f1"}
                                              << QStringList{"f1", "new", "a"};
    }

    void newConversationJoinsBelowTheLeadingFolders()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, expected);
        QList<ConversationFolder> records;
        for (const QString& id : folders)
            records << listRuleFolder(id, 0);
        QCOMPARE(sidebarOrderPlacingNewConversation(order, records, "new"), expected);
    }

    void initialSelection_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hint listed") << "b" << "c" << "b";
        QTest::newRow("hint gone: stored") << "x" << "c" << "c";
        QTest::newRow("neither: first, archived too") << "x" << "y" << "a";
    }

    void initialSelection()
    {
        QFETCH(QString, hint);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QList<Conversation> list{listRuleConversation("a", std::nullopt, true), listRuleConversation("b"),
                                       listRuleConversation("c")};
        QCOMPARE(resolveInitialSelection(list, currentThreadIDHeader(hint.toUtf8() + " \n"), stored)->threadID, expected);
        QVERIFY(!resolveInitialSelection({}, hint, stored));
        QVERIFY(!currentThreadIDHeader(QByteArray("  ")));
    }

    void branchTabsKeepTheBackendOrder()
    {
        const auto branch = [](const QString& id, const QString& title) {
            return ConversationBranch{id, title, QStringLiteral("2026-02-01T00:00:00Z"), 1};
        };
        const ConversationBranchTabs tabs = branchTabsFor("root", {branch("b2", "two"), branch("b1", "one"), branch("b2", "again")});
        QCOMPARE(tabs.tabThreadIDs, (QStringList{"root", "b2", "b1", "b2"}));
        QCOMPARE(tabs.metadata.size(), 2);
        QCOMPARE(tabs.metadata.value("b2").title, QString("again"));
        QCOMPARE(branchTabsFor("root", {}).tabThreadIDs, QStringList{"root"});
        QCOMPARE(clampedSelectedTabIndex(3, 2), 1);
        QCOMPARE(clampedSelectedTabIndex(1, 2), 1);
        QCOMPARE(clampedSelectedTabIndex(0, 0), 0);
    }

    void menuCommandFlags_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // cycle, shell, reopen, duplicate as 0/1
        QTest::newRow("one tab") << 1 << 0 << false << false << false << "" << "" << "0011";
        QTest::newRow("two tabs, onboarding") << 2 << 0 << true << false << false << "" << "" << "0000";
        QTest::newRow("two tabs, search sheet") << 2 << 0 << false << true << false << "" << "" << "1000";
        QTest::newRow("shell command") << 1 << 0 << false << false << false << "shell" << "command" << "0111";
        QTest::newRow("shell of kind applescript") << 1 << 0 << false << false << false << "shell" << "applescript" << "0011";
        QTest::newRow("shell of kind document_change") << 1 << 0 << false << false << false << "shell" << "document_change"
                                                       << "0011";
        QTest::newRow("shell while searching") << 1 << 0 << false << true << false << "shell" << "command" << "0000";
        QTest::newRow("index past the end") << 2 << 5 << false << false << false << "" << "" << "1010";
        QTest::newRow("dashboard shown") << 2 << 0 << false << false << true << "" << "" << "1000";
    }

    void menuCommandFlags()
    {
        QFETCH(int, tabs);
        QFETCH(int, selected);
        QFETCH(bool, onboarding);
        QFETCH(bool, search);
        QFETCH(bool, overlay);
        QFETCH(QString, type);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        MenuCommandInputs inputs;
        inputs.openTabCount = tabs;
        inputs.selectedTabIndex = selected;
        inputs.hasCurrentTabThread = selected < tabs;
        inputs.hasRecentlyClosedBranches = true;
        inputs.showOnboarding = onboarding;
        inputs.showSearchAll = search;
        inputs.overlayPresented = overlay;
        if (!type.isEmpty()) {
            inputs.pendingType = type;
            inputs.pendingShellKind = kind;
        }
        const MenuCommandFlags flags = ::menuCommandFlags(inputs);
        const QString actual = QString("%1%2%3%4")
                                   .arg(int(flags.canCycleConversationTabs))
                                   .arg(int(flags.hasPendingShellConfirmation))
                                   .arg(int(flags.canReopenClosedTab))
                                   .arg(int(flags.canDuplicateTab));
        QCOMPARE(actual, expected);
    }
};

KAVO_TEST(TestContentViewListRules)
#include "TestContentViewListRules.moc"
