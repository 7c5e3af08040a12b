#include "support/TestRegistry.h"
#include "window/ContentViewTabRules.h"

#include <QTest>

namespace {

Conversation tabRuleConversation(const QString& id, const QString& title)
{
    Conversation conversation;
    conversation.threadID = id;
    conversation.title = title;
    conversation.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    conversation.pinned = true;
    return conversation;
}

using TabRuleMetadata = QHash<QString, BranchMetadataEntry>;

} // namespace

// The main window's tab rules, as tables.
class TestContentViewTabRules : public QObject
{
    Q_OBJECT
private slots:
    void lookUp_data()
    {
        QTest::addColumn<QString>("threadID");
        QTest::addColumn<QString>("expectedTitle"); // empty: nothing found
        QTest::addColumn<bool>("expectedPinned");
        QTest::newRow("listed") << "a" << "Listed A" << true;
        QTest::newRow("the list before the Trash") << "b" << "Listed B" << true;
        QTest::newRow("in the Trash") << "t" << "Trashed" << true;
        QTest::newRow("the Trash before the metadata") << "tb" << "Trashed branch" << true;
        QTest::newRow("only its metadata: title and date, no flags") << "m" << "Branch M" << false;
        QTest::newRow("unknown") << "x" << "" << false;
    }

    void lookUp()
    {
        QFETCH(QString, threadID);
        QFETCH(QString, expectedTitle);
        QFETCH(bool, expectedPinned);
        const QList<Conversation> listed{tabRuleConversation("a", "Listed A"), tabRuleConversation("b", "Listed B")};
        const QList<Conversation> trashed{tabRuleConversation("b", "Trashed B"), tabRuleConversation("t", "Trashed"),
                                          tabRuleConversation("tb", "Trashed branch")};
        const TabRuleMetadata metadata{{"m", {"Branch M", "2026-02-02T00:00:00Z"}}, {"tb", {"Branch TB", ""}}};
        const std::optional<Conversation> found = lookUpConversation(listed, trashed, metadata, threadID);
        QCOMPARE(found.has_value(), !expectedTitle.isEmpty());
        if (!found)
            return;
        QCOMPARE(found->threadID, threadID);
        QCOMPARE(found->title, expectedTitle);
        QCOMPARE(found->pinned.has_value(), expectedPinned);
        if (threadID == QLatin1String("m")) {
            QCOMPARE(found->createdAt, QStringLiteral("2026-02-02T00:00:00Z"));
            QVERIFY(!found->folderID && !found->archived && !found->sortOrder);
        }
    }

    void tabsAreTitledInTabOrder()
    {
        const QList<Conversation> listed{tabRuleConversation("root", "Trip")};
        const TabRuleMetadata metadata{{"b1", {"Side plan", ""}}};
        const QList<ConversationTab> tabs =
            conversationTabsFor({"root", "b1", "b2"}, 1, listed, {}, metadata);
        const QList<ConversationTab> expected{{"root", "Trip", false, false},
                                              {"b1", "Side plan", true, true},
                                              {"b2", "b2", false, true}};
        QCOMPARE(tabs, expected);
        QVERIFY(conversationTabsFor({}, 0, listed, {}, metadata).isEmpty());
        // An index outside the tabs selects none.
        for (const ConversationTab& tab : conversationTabsFor({"root", "b1"}, 5, listed, {}, metadata))
            QVERIFY(!tab.isSelected);
    }

    void tabRows_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("modern");
        QTest::addColumn<int>("tabCount");
        QTest::addColumn<bool>("horizontalStrip");
        QTest::addColumn<bool>("branchTabs");
        QTest::newRow("classic chat") << true << true << false << false << 1 << true << false;
        QTest::newRow("classic, vertical strip") << true << true << true << false << 3 << false << false;
        QTest::newRow("classic, another workspace") << true << false << false << false << 3 << false << false;
        QTest::newRow("classic, backend not ready") << false << true << false << false << 3 << false << false;
        QTest::newRow("modern, one tab") << true << true << false << true << 1 << false << false;
        QTest::newRow("modern, two tabs") << true << true << false << true << 2 << false << true;
        QTest::newRow("modern, two tabs in another workspace") << true << false << false << true << 2 << false << true;
        QTest::newRow("modern, backend not ready") << false << true << false << true << 2 << false << false;
    }

    void tabRows()
    {
        QFETCH(bool, ready);
        QFETCH(bool, chat);
        QFETCH(bool, vertical);
        QFETCH(bool, modern);
        QFETCH(int, tabCount);
        QFETCH(bool, horizontalStrip);
        QFETCH(bool, branchTabs);
        const TabStripConditions conditions{ready, chat, vertical, modern, tabCount};
        QCOMPARE(showsHorizontalTabStrip(conditions), horizontalStrip);
        QCOMPARE(showsBranchTabs(conditions), branchTabs);
        QList<ConversationTab> tabs;
        for (int index = 0; index < tabCount; ++index)
            tabs.append({QString::number(index), QStringLiteral("T%1").arg(index), index == 1, index != 0});
        const QList<BranchTabsCapsule::Item> items = branchTabItemsFor(conditions, tabs);
        QCOMPARE(items.size(), branchTabs ? tabCount : 0);
        if (branchTabs) {
            QCOMPARE(items.first(), (BranchTabsCapsule::Item{"0", "T0", false, true}));
            QCOMPARE(items.at(1), (BranchTabsCapsule::Item{"1", "T1", true, false}));
        }
    }

    void cycling_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("next") << 0 << 3 << 1 << 1;
        QTest::newRow("next wraps to the first") << 2 << 3 << 1 << 0;
        QTest::newRow("previous wraps to the last") << 0 << 3 << -1 << 2;
        QTest::newRow("previous") << 2 << 3 << -1 << 1;
        QTest::newRow("one tab: none") << 0 << 1 << 1 << -1;
        QTest::newRow("no tabs: none") << 0 << 0 << -1 << -1;
    }

    void cycling()
    {
        QFETCH(int, selected);
        QFETCH(int, count);
        QFETCH(int, step);
        QFETCH(int, expected);
        QCOMPARE(cycledTabIndex(selected, count, step), expected < 0 ? std::nullopt : std::optional<int>(expected));
    }
};

KAVO_TEST(TestContentViewTabRules)
#include "TestContentViewTabRules.moc"
