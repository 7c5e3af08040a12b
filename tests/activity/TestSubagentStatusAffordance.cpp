#include "activity/SubagentIndicator.h"
#include "activity/SubagentStatusAffordance.h"
#include "activity/SubagentTracker.h"
#include "design/KavoLayout.h"
#include "design/MotionContextProvider.h"
#include "design/ThemeLookup.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "SubagentTestSupport.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

QList<ActivityItem> runningSubagents(int count)
{
    QList<ActivityItem> items;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QStringList profiles{"council_researcher", "readonly_scout", "cautious_editor", "mesh:studio", "writer"};
    for (int i = 0; i < count; ++i)
        items.append(makeSubagentActivity(QStringLiteral("sub-%1").arg(i), profiles[i % profiles.size()],
                                          i == 1 ? QStringLiteral("A very long title that cannot fit on one line of the popover")
                                                 : QString(),
                                          now - (i + 1) * 37000));
    return items;
}

} // namespace

class TestSubagentStatusAffordance : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        ReduceMotion::shared().setOverride(false);
    }
    void cleanup() { ReduceMotion::shared().setOverride(std::nullopt); }

    void displayStatesFollowTheTracker()
    {
        SubagentTracker tracker;
        SubagentStatusAffordance button(&tracker);
        QCOMPARE(button.displayState(), SubagentStatusAffordance::DisplayState::hidden);
        QVERIFY(button.isHidden());

        tracker.rebuild(runningSubagents(1));
        QCOMPARE(button.displayState(), SubagentStatusAffordance::DisplayState::count);
        QCOMPARE(button.countText(), QStringLiteral("1 working"));
        QCOMPARE(button.toolTip(), QStringLiteral("Subagents currently running. Click to inspect."));
        QCOMPARE(button.indicator()->variant().kind, SubagentIndicator::Variant::Kind::stacked);

        tracker.rebuild(runningSubagents(4));
        QCOMPARE(button.countText(), QStringLiteral("4 working"));
        QCOMPARE(button.indicator()->variant().entries.size(), 4);

        tracker.rebuild({});
        QCOMPARE(button.displayState(), SubagentStatusAffordance::DisplayState::finishing);
        QCOMPARE(button.indicator()->variant().kind, SubagentIndicator::Variant::Kind::finishing);
        QCOMPARE(button.indicator()->variant().entries.first().id, tracker.recentlyCompleted().last().id);
        QVERIFY(button.toolTip().isEmpty());

        // Running again while finished ones linger: only the count shows.
        tracker.rebuild(runningSubagents(2));
        QCOMPARE(button.displayState(), SubagentStatusAffordance::DisplayState::count);
    }

    void indicatorsSwitchedOffHideEverything()
    {
        SubagentTracker tracker;
        SubagentStatusAffordance button(&tracker);
        tracker.rebuild(runningSubagents(3));
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_subagent_indicators"), false);
        QTRY_COMPARE(button.displayState(), SubagentStatusAffordance::DisplayState::hidden);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_subagent_indicators"), true);
        QTRY_COMPARE(button.displayState(), SubagentStatusAffordance::DisplayState::count);
        QCOMPARE(button.countText(), QStringLiteral("3 working"));
    }

    void countAnimations_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<MotionAnimation>("running");
        QTest::addColumn<MotionAnimation>("finished");
        QTest::newRow("standard") << false << "standard" << MotionAnimation::spring(0.44, 0.58) << MotionAnimation::spring(0.34, 1.0);
        QTest::newRow("vivid") << false << "vivid" << MotionAnimation::spring(0.55, 0.53) << MotionAnimation::spring(0.425, 0.95);
        QTest::newRow("calm") << false << "calm" << MotionAnimation::linear(0.08) << MotionAnimation::linear(0.08);
        QTest::newRow("reduce motion") << true << "vivid" << MotionAnimation::linear(0.08) << MotionAnimation::linear(0.08);
    }
    void countAnimations()
    {
        QFETCH(bool, reduce);
        QFETCH(QString, preference);
        QFETCH(MotionAnimation, running);
        QFETCH(MotionAnimation, finished);
        ReduceMotion::shared().setOverride(reduce);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), preference);
        SubagentTracker tracker;
        SubagentStatusAffordance button(&tracker);
        tracker.rebuild(runningSubagents(2));
        QCOMPARE(button.lastAnimation(), running); // both counts changed: the running one governs
        tracker.pruneRecentlyCompleted(QDateTime::currentDateTimeUtc());
        tracker.rebuild(runningSubagents(2)); // nothing changed
        QCOMPARE(button.lastAnimation(), running);
        tracker.rebuild(runningSubagents(2).mid(0, 1));
        QCOMPARE(button.lastAnimation(), running);
        tracker.pruneRecentlyCompleted(QDateTime::currentDateTimeUtc());
        QCOMPARE(button.lastAnimation(), finished);
        QCOMPARE(SubagentStatusAffordance::listAnimation(MotionContextProvider::shared().context()), finished);
    }

    void popoverListsRunningSubagents()
    {
        SubagentTracker tracker;
        SubagentStatusAffordance button(&tracker);
        tracker.rebuild(runningSubagents(12));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(button.isPopoverShown());
        SubagentPopover* popover = button.popover();
        QCOMPARE(popover->width(), SubagentPopover::fixedWidth);
        QCOMPARE(popover->rowCount(), 12);
        QVERIFY(!popover->isIdle());
        QCOMPARE(popover->findChild<QScrollArea*>()->height(), SubagentPopover::maximumListHeight);
        QCOMPARE(popover->findChild<QLabel*>(QStringLiteral("SubagentPopoverTitle"))->text(), QStringLiteral("Subagents working"));
        button.togglePopover();
        QVERIFY(!button.isPopoverShown());

        button.togglePopover();
        tracker.rebuild({}); // the popover closes with its button
        QVERIFY(!button.isPopoverShown());

        SubagentPopover idle(&tracker);
        QVERIFY(idle.isIdle());
        QCOMPARE(idle.rowCount(), 0);
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        const QString look = QStringLiteral("%1-%2").arg(appearance.suffix(),
                                                         KavoLayout(layout) == KavoLayout::Modern ? "modern" : "classic");
        SubagentTracker tracker;
        tracker.rebuild(runningSubagents(5));
        QWidget host;
        KavoLayoutEnvironment::setLayout(&host, KavoLayout(layout));
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.canvas);
        host.setPalette(palette);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 12, 16, 12);
        auto* button = new SubagentStatusAffordance(&tracker);
        column->addWidget(button, 0, Qt::AlignHCenter);
        host.resize(220, 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::qWait(400); // past the entrance fade
        QVERIFY(host.grab().save(shotPath(QStringLiteral("subagent-button-") + look)));

        SubagentPopover popover(&tracker);
        popover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QVERIFY(popover.grab().save(shotPath(QStringLiteral("subagent-popover-") + look)));

        tracker.rebuild({});
        QCOMPARE(button->displayState(), SubagentStatusAffordance::DisplayState::finishing);
        QTRY_VERIFY(button->width() < 60); // the capsule shrinks to the badge
        QVERIFY(host.grab().save(shotPath(QStringLiteral("subagent-finishing-") + look)));
    }
};

KAVO_TEST(TestSubagentStatusAffordance)
#include "TestSubagentStatusAffordance.moc"
