#include "bridge/BridgeQuery.h"
#include "support/TestRegistry.h"

#include <QTest>

// The bridge's query rules.
class TestBridgeQuery : public QObject
{
    Q_OBJECT
private slots:
    void hours_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("hours");
        QTest::newRow("none") << QString() << 48;
        QTest::newRow("0") << "hours=0" << 48;
        QTest::newRow("169") << "hours=169" << 48;
        QTest::newRow("abc") << "hours=abc" << 48;
        QTest::newRow("empty value") << "hours=" << 48;
        QTest::newRow("other case") << "Hours=5" << 48;
        QTest::newRow("168") << "hours=168" << 168;
        QTest::newRow("+12") << "hours=+12" << 12;
        QTest::newRow("first valid wins") << "hours=24&hours=12" << 24;
        QTest::newRow("invalid skipped") << "hours=abc&hours=12" << 12;
        QTest::newRow("zero skipped") << "hours=0&hours=5" << 5;
    }
    void hours()
    {
        QFETCH(QString, query);
        QFETCH(int, hours);
        QCOMPARE(BridgeQuery::hours(query), hours);
    }

    void reminders_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("incompleteOnly");
        QTest::addColumn<int>("window"); // -1: none
        QTest::newRow("none") << QString() << true << -1;
        QTest::newRow("window 0") << "due_within_hours=0" << true << -1;
        QTest::newRow("window -5") << "due_within_hours=-5" << true << -1;
        QTest::newRow("window 24") << "due_within_hours=24" << true << 24;
        QTest::newRow("last valid window") << "due_within_hours=24&due_within_hours=abc&due_within_hours=2" << true << 2;
        QTest::newRow("incomplete=false") << "incomplete=false" << true << -1;
        QTest::newRow("incomplete=0") << "incomplete=0&due_within_hours=2" << false << 2;
    }
    void reminders()
    {
        QFETCH(QString, query);
        QFETCH(bool, incompleteOnly);
        QFETCH(int, window);
        const BridgeQuery::ReminderListQuery parsed = BridgeQuery::reminderList(query);
        QCOMPARE(parsed.incompleteOnly, incompleteOnly);
        QCOMPARE(parsed.dueWithinHours.value_or(-1), window);
    }

    void contacts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("q");
        QTest::addColumn<int>("limit");
        QTest::newRow("defaults") << QString() << QString() << 5;
        QTest::newRow("limit 0") << "q=a&limit=0" << "a" << 1;
        QTest::newRow("limit -4") << "q=a&limit=-4" << "a" << 1;
        QTest::newRow("limit 100") << "q=a&limit=100" << "a" << 20;
        QTest::newRow("limit abc") << "q=a&limit=abc" << "a" << 5;
        QTest::newRow("escaped space") << "q=a%20b" << "a b" << 5;
        QTest::newRow("plus stays") << "q=a+b" << "a+b" << 5;
        QTest::newRow("broken escape") << "q=a%zz" << "a%zz" << 5;
        QTest::newRow("utf-8") << "q=%C3%A9" << QStringLiteral("é") << 5;
        QTest::newRow("not utf-8") << "q=%FF" << "%FF" << 5;
    }
    void contacts()
    {
        QFETCH(QString, query);
        QFETCH(QString, q);
        QFETCH(int, limit);
        const BridgeQuery::ContactSearchQuery parsed = BridgeQuery::contactSearch(query);
        QCOMPARE(parsed.q, q);
        QCOMPARE(parsed.limit, limit);
    }

    void contactHandleAndPoll()
    {
        const BridgeQuery::ContactHandleQuery handle = BridgeQuery::contactHandle(QStringLiteral("id=abc%2F1&channel=Email"));
        QCOMPARE(handle.id, QStringLiteral("abc/1"));
        QCOMPARE(handle.channel, QStringLiteral("email"));

        const BridgeQuery::MessagesPollQuery poll = BridgeQuery::messagesPoll(
            QStringLiteral("after_rowid=12&limit=x&self_handles=%2B1%20555%2C%20me%40x.org%2C%2C&after_rowid=oops"));
        QCOMPARE(poll.afterRowID, 12);
        QCOMPARE(poll.limit, 5);
        QCOMPARE(poll.selfHandles, (QStringList{QStringLiteral("+1 555"), QStringLiteral("me@x.org")}));
    }
};

KAVO_TEST(TestBridgeQuery)
#include "TestBridgeQuery.moc"
