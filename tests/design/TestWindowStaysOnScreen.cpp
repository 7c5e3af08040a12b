#include "design/WindowStaysOnScreen.h"
#include "support/TestRegistry.h"

#include <QTest>

// Where a window that grew past its screen's edge slides back to.
class TestWindowStaysOnScreen : public QObject
{
    Q_OBJECT
private slots:
    void placedInside_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("expected");
        // The free area is 1920 × 1170 below a 30 px panel.
        QTest::newRow("inside stays") << QRect(100, 100, 1100, 800) << QPoint(100, 100);
        QTest::newRow("grown past the right edge") << QRect(800, 100, 1136, 800) << QPoint(784, 100);
        QTest::newRow("grown past the bottom") << QRect(100, 500, 1100, 800) << QPoint(100, 400);
        QTest::newRow("wider than the screen keeps its place") << QRect(50, 100, 2000, 800) << QPoint(50, 100);
        QTest::newRow("left of the screen is not moved") << QRect(-20, 100, 1100, 800) << QPoint(-20, 100);
    }
    void placedInside()
    {
        QFETCH(QRect, frame);
        QTEST(WindowStaysOnScreen::placedInside(frame, QRect(0, 30, 1920, 1170)), "expected");
    }
};

KAVO_TEST(TestWindowStaysOnScreen)
#include "TestWindowStaysOnScreen.moc"
