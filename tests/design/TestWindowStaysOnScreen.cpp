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
        QTest::newRow("a title bar above the screen comes down") << QRect(100, 10, 1100, 800) << QPoint(100, 30);
    }
    void placedInside()
    {
        QFETCH(QRect, frame);
        QTEST(WindowStaysOnScreen::placedInside(frame, QRect(0, 30, 1920, 1170)), "expected");
    }

    // A window larger than the free area (restored from a larger or unscaled screen) is made as
    // large as the area, frame included; one that fits keeps its size.
    void sizedInside_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("fits") << QSize(1100, 700) << QSize(1100, 700);
        QTest::newRow("saved on a larger screen") << QSize(1920, 1200) << QSize(1364, 743);
        QTest::newRow("too high only") << QSize(1100, 799) << QSize(1100, 743);
    }
    void sizedInside()
    {
        QFETCH(QSize, client);
        QTEST(WindowStaysOnScreen::sizedInside(client, QSize(2, 25), QRect(0, 0, 1366, 768)), "expected");
    }
};

KAVO_TEST(TestWindowStaysOnScreen)
#include "TestWindowStaysOnScreen.moc"
