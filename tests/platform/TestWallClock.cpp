#include "platform/WallClock.h"
#include "support/TestRegistry.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

class TestWallClock : public QObject
{
    Q_OBJECT
private slots:
    void announcesOnlyANewMinute()
    {
        WallClock& clock = WallClock::shared();
        const auto restore = qScopeGuard([&clock] { clock.setOverride(std::nullopt); });
        const QDate day(2026, 3, 2);
        clock.setOverride(QDateTime(day, QTime(9, 41, 5)));
        QCOMPARE(clock.now(), QDateTime(day, QTime(9, 41, 5)));
        QSignalSpy spy(&clock, &WallClock::minuteChanged);
        clock.setOverride(QDateTime(day, QTime(9, 41, 50)));
        QCOMPARE(spy.count(), 0);
        clock.setOverride(QDateTime(day, QTime(9, 42, 0)));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDateTime(), QDateTime(day, QTime(9, 42, 0)));
    }
};

KAVO_TEST(TestWallClock)
#include "TestWallClock.moc"
