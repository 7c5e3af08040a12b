#include "chat/transcript/ChatTailPinState.h"
#include "chat/transcript/ChatTailPinning.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A pinning controller over a scripted list: records the moves it is asked for.
struct Harness
{
    ChatTailPinning pinning;
    bool ready = true;
    QList<bool> moves; // animated flag of each move
    QList<bool> focusAnswers{false};

    Harness()
    {
        pinning.transcriptReady = [this] { return ready; };
        pinning.moveToBottom = [this](bool animated) { moves.append(animated); };
        pinning.inertiaAllowed = [] { return true; };
        pinning.composerHasFocus = [this] { return focusAnswers.size() > 1 ? focusAnswers.takeFirst() : focusAnswers.first(); };
    }

    void settle() { QTest::qWait(20); }
};

} // namespace

class TestTailPinning : public QObject
{
    Q_OBJECT

private slots:
    void measuresPinnedWithinThreshold_data()
    {
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("container");
        QTest::addColumn<qreal>("content");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("at the end") << 600.0 << 400.0 << 1000.0 << true;
        QTest::newRow("48 points away") << 552.0 << 400.0 << 1000.0 << true;
        QTest::newRow("49 points away") << 551.0 << 400.0 << 1000.0 << false;
        QTest::newRow("at the top of a long list") << 0.0 << 400.0 << 5000.0 << false;
        QTest::newRow("content shorter than the view") << 0.0 << 400.0 << 100.0 << true;
    }

    void measuresPinnedWithinThreshold()
    {
        QFETCH(qreal, offset);
        QFETCH(qreal, container);
        QFETCH(qreal, content);
        QFETCH(bool, pinned);
        const ChatTailPinState state = ChatTailPinState::measure(offset, container, content);
        QCOMPARE(state.pinned, pinned);
        QCOMPARE(state.contentHeight, content);
        QCOMPARE(state.offsetY, offset);
    }

    void geometryChangeDecides_data()
    {
        QTest::addColumn<bool>("followBefore");
        QTest::addColumn<bool>("chasing");
        QTest::addColumn<qreal>("oldOffset");
        QTest::addColumn<qreal>("newOffset");
        QTest::addColumn<qreal>("oldHeight");
        QTest::addColumn<qreal>("newHeight");
        QTest::addColumn<bool>("newPinned");
        QTest::addColumn<bool>("followAfter");
        QTest::addColumn<int>("moves");

        QTest::newRow("pinned turns following on") << false << false << 100.0 << 120.0 << 900.0 << 900.0 << true << true << 0;
        QTest::newRow("a 3-point bounce keeps following") << true << false << 500.0 << 497.0 << 900.0 << 900.0 << false << true << 0;
        QTest::newRow("scrolling up 5 points stops following") << true << false << 500.0 << 495.0 << 900.0 << 900.0 << false << false << 0;
        QTest::newRow("scrolling up while chasing is ignored") << true << true << 500.0 << 400.0 << 900.0 << 900.0 << false << true << 1;
        QTest::newRow("growth while following scrolls to the end") << true << false << 500.0 << 500.0 << 900.0 << 1200.0 << false << true << 1;
        QTest::newRow("growth after scrolling up stays put") << false << false << 200.0 << 200.0 << 900.0 << 1200.0 << false << false << 0;
        QTest::newRow("growth while chasing starts no second scroll") << true << true << 500.0 << 500.0 << 900.0 << 1200.0 << false << true << 1;
        QTest::newRow("scrolling down without growth does nothing") << false << false << 200.0 << 260.0 << 900.0 << 900.0 << false << false << 0;
    }

    void geometryChangeDecides()
    {
        QFETCH(bool, followBefore);
        QFETCH(bool, chasing);
        QFETCH(qreal, oldOffset);
        QFETCH(qreal, newOffset);
        QFETCH(qreal, oldHeight);
        QFETCH(qreal, newHeight);
        QFETCH(bool, newPinned);
        QFETCH(bool, followAfter);
        QFETCH(int, moves);

        Harness h;
        if (!followBefore)
            h.pinning.handleScrollGeometryChange({false, 900, 600}, {false, 900, 500});
        QCOMPARE(h.pinning.followLiveTail(), followBefore);
        if (chasing) {
            h.pinning.scrollToTail(true, false);
            QVERIFY(h.pinning.isChasingTail());
        }
        h.pinning.handleScrollGeometryChange({false, oldHeight, oldOffset}, {newPinned, newHeight, newOffset});
        if (!chasing)
            QCOMPARE(h.pinning.followLiveTail(), followAfter);
        h.settle();
        QCOMPARE(h.moves.size(), moves);
        QCOMPARE(h.pinning.followLiveTail(), followAfter);
        QCOMPARE(h.pinning.topFadeProgress(), newOffset / 26);
    }

    void topFadeIsUnclampedAndNeverNegative()
    {
        Harness h;
        h.pinning.handleScrollGeometryChange({}, {false, 2000, -30});
        QCOMPARE(h.pinning.topFadeProgress(), 0.0);
        h.pinning.handleScrollGeometryChange({}, {false, 2000, 260});
        QCOMPARE(h.pinning.topFadeProgress(), 10.0);
    }

    void scrollToTailRespectsReadinessAndFollowing()
    {
        Harness h;
        h.ready = false;
        h.pinning.scrollToTail(true, true);
        QVERIFY(!h.pinning.isChasingTail());
        h.settle();
        QVERIFY(h.moves.isEmpty());

        h.ready = true;
        h.pinning.handleScrollGeometryChange({false, 900, 600}, {false, 900, 500});
        QVERIFY(!h.pinning.followLiveTail());
        h.pinning.scrollToTail(false, false);
        h.settle();
        QVERIFY(h.moves.isEmpty());

        // A reply start forces the scroll and following resumes once it completes.
        h.pinning.scrollToTail(true, true);
        QVERIFY(h.pinning.isChasingTail());
        h.settle();
        QCOMPARE(h.moves, QList<bool>{true});
        QVERIFY(h.pinning.followLiveTail());
        QVERIFY(!h.pinning.isChasingTail());
    }

    void inertiaNeedsEverySetting_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("calm");
        QTest::addColumn<bool>("animated");
        QTest::newRow("all allow") << true << false << false << true;
        QTest::newRow("setting off") << false << false << false << false;
        QTest::newRow("reduce motion") << true << true << false << false;
        QTest::newRow("calm") << true << false << true << false;
    }

    void inertiaNeedsEverySetting()
    {
        QFETCH(bool, setting);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, calm);
        QFETCH(bool, animated);
        QCOMPARE(ChatTailPinning::useInertia(setting, reduceMotion, calm), animated);

        Harness h;
        h.pinning.inertiaAllowed = [&] { return ChatTailPinning::useInertia(setting, reduceMotion, calm); };
        h.pinning.scrollToTail(true, true);
        h.pinning.scrollToTail(true, false); // supersedes the first
        h.settle();
        QCOMPARE(h.moves, QList<bool>{false});
        h.pinning.scrollToTail(true, true);
        h.settle();
        QCOMPARE(h.moves.last(), animated);
    }

    void cancelledTaskLeavesStateAsItWas()
    {
        Harness h;
        h.pinning.scrollToTail(true, false);
        h.pinning.transcriptDisappeared();
        h.settle();
        QVERIFY(h.moves.isEmpty());
        QVERIFY(h.pinning.isChasingTail());
        QVERIFY(!h.pinning.hasTailTask());
    }

    void threadSwitchEndResetsAndMovesWithoutAnimation()
    {
        Harness h;
        h.pinning.handleScrollGeometryChange({false, 900, 600}, {false, 900, 500});
        h.pinning.scrollToTail(true, true);
        h.pinning.threadSwitchEnded();
        QVERIFY(h.pinning.followLiveTail());
        QVERIFY(!h.pinning.isChasingTail());
        QCOMPARE(h.moves, QList<bool>{false});
        h.settle();
        QCOMPARE(h.moves.size(), 1);
    }

    void focusReturnsOnlyWhenTheScrollTookIt_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("movedElsewhere");
        QTest::addColumn<int>("requests");
        QTest::newRow("composer lost focus") << QList<bool>{true, false} << false << 1;
        QTest::newRow("composer kept focus") << QList<bool>{true, true} << false << 0;
        QTest::newRow("composer never had focus") << QList<bool>{false, false} << false << 0;
        // The user took the keys to another control (the conversation list) meanwhile.
        QTest::newRow("keys moved to another control") << QList<bool>{true, false} << true << 0;
    }

    void focusReturnsOnlyWhenTheScrollTookIt()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(bool, movedElsewhere);
        QFETCH(int, requests);
        Harness h;
        h.focusAnswers = answers;
        h.pinning.keysHeldOutside = [movedElsewhere] { return movedElsewhere; };
        QSignalSpy spy(&h.pinning, &ChatTailPinning::composerFocusRequested);
        h.pinning.scrollToTail(true, false);
        h.settle();
        QCOMPARE(spy.size(), requests);
        QCOMPARE(h.pinning.inputFocusTrigger(), requests);
    }

    void followRequestsOnlyWhileFollowing()
    {
        Harness h;
        h.pinning.followIfPinnedRequest();
        h.settle();
        QCOMPARE(h.moves.size(), 1);
        h.pinning.handleScrollGeometryChange({false, 900, 600}, {false, 900, 500});
        h.pinning.followIfPinnedRequest();
        h.settle();
        QCOMPARE(h.moves.size(), 1);
    }
};

KAVO_TEST(TestTailPinning)
#include "TestTailPinning.moc"
