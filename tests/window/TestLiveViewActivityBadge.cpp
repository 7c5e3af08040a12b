#include "activity/ActivityItem.h"
#include "activity/SubagentTracker.h"
#include "design/MotionAnimation.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/LiveViewActivityBadge.h"
#include "window/LiveViewPanel.h"

#include <QDateTime>
#include <QTest>

namespace {

QList<ActivityItem> liveBadgeRunningSubagents(int count)
{
    QList<ActivityItem> items;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        ActivityItem item;
        item.id = QStringLiteral("sub-%1").arg(i);
        item.source = QStringLiteral("subagent");
        item.state = QStringLiteral("progress");
        item.summary = QStringLiteral("Reading sources");
        item.meta.insert(QStringLiteral("profile"), QStringLiteral("researcher"));
        item.tsMs = now - i * 1000;
        item.timestamp = QDateTime::fromMSecsSinceEpoch(item.tsMs, Qt::UTC);
        items.append(item);
    }
    return items;
}

} // namespace

class TestLiveViewActivityBadge : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        UserDefaults::standard().remove(QStringLiteral("kavo_motion_preference"));
        ReduceMotion::shared().setOverride(false);
    }
    void cleanup()
    {
        ReduceMotion::shared().setOverride(std::nullopt);
        UserDefaults::standard().remove(QStringLiteral("kavo_motion_preference"));
    }

    void motionRule_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("scales");
        QTest::newRow("standard") << false << "standard" << true;
        QTest::newRow("vivid") << false << "vivid" << true;
        QTest::newRow("unknown text") << false << "bouncy" << true;
        QTest::newRow("calm") << false << "calm" << false;
        QTest::newRow("reduce motion") << true << "standard" << false;
    }
    void motionRule()
    {
        QFETCH(bool, reduce);
        QFETCH(QString, preference);
        QFETCH(bool, scales);
        QCOMPARE(LiveViewActivityBadge::scalesFor(reduce, preference), scales);
        const MotionAnimation expected = scales ? MotionAnimation::spring(0.22, 0.8) : MotionAnimation::linear(0.08);
        QCOMPARE(LiveViewActivityBadge::animationFor(reduce, preference), expected);
    }

    // The badge follows the tracker's running subagents: it scales in from 0.92, the count rolls
    // with the spring, and it leaves when nothing runs.
    void followsTheTracker_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("standard") << false;
        QTest::newRow("reduced") << true;
    }
    void followsTheTracker()
    {
        QFETCH(bool, reduce);
        ReduceMotion::shared().setOverride(reduce);
        SubagentTracker tracker;
        LiveViewPanel panel(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("t"), QStringLiteral("thread-1"), {},
                            &tracker);
        panel.resize(480, 320);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        LiveViewActivityBadge* badge = panel.badge();
        QVERIFY(!panel.isBadgeShown());
        QVERIFY(badge->isHidden());

        tracker.rebuild(liveBadgeRunningSubagents(1));
        QVERIFY(panel.isBadgeShown());
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->count(), 1);
        QCOMPARE(badge->accessibleName(), QStringLiteral("Active 1"));
        // It starts small (or only transparent, reduced) and grows into place.
        QVERIFY(badge->presence() < 1.0);
        QCOMPARE(badge->drawnScale() < 1.0, !reduce);
        QCOMPARE(badge->isPulsing(), !reduce);
        QTRY_COMPARE_WITH_TIMEOUT(badge->presence(), 1.0, 5000);
        QCOMPARE(badge->drawnScale(), 1.0);
        // Top-trailing: 10 below the top, 12 in from the right.
        QCOMPARE(badge->geometry().top(), 10);
        QCOMPARE(badge->geometry().right(), panel.width() - 12 - 1);

        tracker.rebuild(liveBadgeRunningSubagents(3));
        QCOMPARE(badge->count(), 3);
        QCOMPARE(badge->lastAnimation(),
                 reduce ? MotionAnimation::linear(0.08) : MotionAnimation::spring(0.22, 0.8));
        QVERIFY(badge->countProgress() < 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(badge->countProgress(), 1.0, 5000);
        QCOMPARE(badge->accessibleName(), QStringLiteral("Active 3"));

        tracker.rebuild({});
        QVERIFY(!panel.isBadgeShown());
        QVERIFY(badge->isVisible()); // still leaving
        QTRY_VERIFY_WITH_TIMEOUT(badge->isHidden(), 5000);
        QCOMPARE(badge->presence(), 0.0);
        QVERIFY(!badge->isPulsing());
    }

    void calmPreferenceOnlyFades()
    {
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), QStringLiteral("calm"));
        LiveViewActivityBadge badge;
        badge.setCount(2);
        QCOMPARE(badge.lastAnimation(), MotionAnimation::linear(0.08));
        QCOMPARE(badge.drawnScale(), 1.0);
        QVERIFY(!badge.isPulsing());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        SubagentTracker tracker;
        LiveViewPanel panel(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("t"), QStringLiteral("thread-1"), {},
                            &tracker);
        panel.resize(360, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        tracker.rebuild(liveBadgeRunningSubagents(2));
        QTRY_COMPARE_WITH_TIMEOUT(panel.badge()->presence(), 1.0, 5000);
        QVERIFY(panel.grab().save(shotPath(QStringLiteral("live-view-badge-") + appearance.suffix())));
    }
};

KAVO_TEST(TestLiveViewActivityBadge)
#include "TestLiveViewActivityBadge.moc"
