#include "activity/ActivityItem.h"
#include "support/TestRegistry.h"
#include "window/ThreadMentions.h"

#include <QTest>

namespace {

ActivityItem mentionItem(const QString& id, const QString& threadID)
{
    ActivityItem item;
    item.id = id;
    item.threadID = threadID;
    return item;
}

} // namespace

// Which threads new agent activity marks: none on the first look, then each new item's thread
// unless it is in front or open in a tab.
class TestThreadMentions : public QObject
{
    Q_OBJECT
private slots:
    void marksThreadsOfNewItems_data()
    {
        QTest::addColumn<QString>("thread");
        QTest::addColumn<QStringList>("openTabs");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("marked");
        QTest::newRow("elsewhere") << "t9" << QStringList{"t1"} << "t1" << true;
        QTest::newRow("no tabs open") << "t9" << QStringList{} << "" << true;
        QTest::newRow("the selected tab's") << "t9" << QStringList{"t1"} << "t9" << false;
        QTest::newRow("open in a tab") << "t9" << QStringList{"t1", "t9"} << "t1" << false;
        QTest::newRow("no thread") << "" << QStringList{"t1"} << "t1" << false;
    }

    void marksThreadsOfNewItems()
    {
        QFETCH(QString, thread);
        QFETCH(QStringList, openTabs);
        QFETCH(QString, current);
        QFETCH(bool, marked);
        ThreadMentions mentions;
        // The first look learns what is there and marks nothing.
        mentions.follow({mentionItem("old", "t7")}, {}, openTabs, current);
        QVERIFY(mentions.threadIDs().isEmpty());
        mentions.follow({mentionItem("old", "t7")}, {mentionItem("new", thread)}, openTabs, current);
        QCOMPARE(mentions.threadIDs().contains(thread), marked);
        QCOMPARE(mentions.threadIDs().size(), marked ? 1 : 0);
    }

    void anItemMarksOnceAndSelectingClears()
    {
        ThreadMentions mentions;
        mentions.follow({mentionItem("a", "t1")}, {}, {}, {});
        mentions.follow({mentionItem("a", "t1"), mentionItem("b", "t2")}, {}, {}, {});
        QCOMPARE(mentions.threadIDs(), QSet<QString>{"t2"});
        mentions.clear("t2");
        // The same item again marks nothing: it was seen.
        mentions.follow({mentionItem("a", "t1"), mentionItem("b", "t2")}, {}, {}, {});
        QVERIFY(mentions.threadIDs().isEmpty());
    }

    void anEmptyFirstLookStaysAFirstLook()
    {
        ThreadMentions mentions;
        mentions.follow({}, {}, {}, {});
        mentions.follow({mentionItem("a", "t1")}, {}, {}, {});
        QVERIFY(mentions.threadIDs().isEmpty());
    }
};

KAVO_TEST(TestThreadMentions)
#include "TestThreadMentions.moc"
