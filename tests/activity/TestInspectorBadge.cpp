#include "activity/InspectorBadgeCount.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTimeZone>

namespace {

const QDateTime kSince(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

ActivityItem item(const QString& id, const QString& state, int secondsAfterSince)
{
    ActivityItem made;
    made.id = id;
    made.state = state;
    made.timestamp = kSince.addSecs(secondsAfterSince);
    return made;
}

} // namespace

class TestInspectorBadge : public QObject
{
    Q_OBJECT
private slots:
    void compute_data()
    {
        QTest::addColumn<QList<ActivityItem>>("items");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("severity"); // -1: absent

        QTest::newRow("empty") << QList<ActivityItem>{} << QStringList{} << 0 << -1;
        QTest::newRow("all at or before since")
            << QList<ActivityItem>{item("a", "failed", 0), item("b", "error", -5)} << QStringList{} << 0 << -1;
        QTest::newRow("completed and progress count, no severity")
            << QList<ActivityItem>{item("a", "completed", 1), item("b", "progress", 2)} << QStringList{} << 2 << -1;

        QList<ActivityItem> started;
        for (int i = 0; i < 10; ++i)
            started << item(QStringLiteral("s%1").arg(i), QStringLiteral("started"), i + 1);
        started.insert(4, item("f", "FAILED", 3));
        QTest::newRow("one FAILED among ten started") << started << QStringList{} << 11 << int(TrustSeverity::block);

        QTest::newRow("seen error neither counted nor graded")
            << QList<ActivityItem>{item("e", "error", 1), item("w", "heartbeat", 2)} << QStringList{"e"} << 1 << -1;
        QTest::newRow("slow then crashed") << QList<ActivityItem>{item("a", "slow", 1), item("b", "crashed", 2)} << QStringList{} << 2
                                           << int(TrustSeverity::block);
        QTest::newRow("crashed then slow") << QList<ActivityItem>{item("a", "crashed", 1), item("b", "slow", 2)} << QStringList{} << 2
                                           << int(TrustSeverity::block);
        QTest::newRow("warn words") << QList<ActivityItem>{item("a", "Stale_Plan", 1), item("b", "completed", 2)} << QStringList{} << 2
                                    << int(TrustSeverity::warn);
    }

    void compute()
    {
        QFETCH(QList<ActivityItem>, items);
        QFETCH(QStringList, seen);
        QFETCH(int, count);
        QFETCH(int, severity);
        const InspectorBadge badge = InspectorBadges::fromActivity(items, QSet<QString>(seen.begin(), seen.end()), kSince);
        QCOMPARE(badge.count, count);
        if (severity < 0)
            QVERIFY(!badge.severity);
        else
            QCOMPARE(int(badge.severity.value_or(TrustSeverity::ok)), severity);
    }

    void equality()
    {
        QCOMPARE((InspectorBadge{2, std::nullopt}), (InspectorBadge{2, std::nullopt}));
        QVERIFY((InspectorBadge{2, std::nullopt}) != (InspectorBadge{2, TrustSeverity::warn}));
        QVERIFY((InspectorBadge{2, TrustSeverity::warn}) != (InspectorBadge{3, TrustSeverity::warn}));
    }
};

KAVO_TEST(TestInspectorBadge)
#include "TestInspectorBadge.moc"
