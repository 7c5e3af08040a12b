#include "design/PopupPlacement.h"
#include "support/TestRegistry.h"

#include <QRect>
#include <QTest>

// Where a popup opens beside its control, inside the control's window and screen.
class TestPopupPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placed_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("leftToRight");
        QTest::addColumn<QPoint>("expected");
        // The room is 1000 × 600 at (100, 50); the popups are 300 × 200, 4 px from their control.
        const QSize popup(300, 200);
        const int centred = int(PopupAlignment::centred);
        const int leading = int(PopupAlignment::leading);
        QTest::newRow("centred with room") << QRect(500, 60, 40, 30) << popup << centred << true << QPoint(370, 94);
        QTest::newRow("centred at the right edge")
            << QRect(1050, 60, 40, 30) << popup << centred << true << QPoint(800, 94);
        QTest::newRow("centred at the left edge") << QRect(105, 60, 40, 30) << popup << centred << true << QPoint(100, 94);
        QTest::newRow("leading with room") << QRect(500, 60, 40, 30) << popup << leading << true << QPoint(500, 94);
        QTest::newRow("leading at the right edge ends on the control's edge")
            << QRect(1000, 60, 40, 30) << popup << leading << true << QPoint(740, 94);
        QTest::newRow("leading, right to left") << QRect(500, 60, 40, 30) << popup << leading << false << QPoint(240, 94);
        QTest::newRow("leading, right to left, at the left edge")
            << QRect(110, 60, 40, 30) << popup << leading << false << QPoint(110, 94);
        QTest::newRow("no room below opens above") << QRect(500, 500, 40, 30) << popup << centred << true << QPoint(370, 296);
        QTest::newRow("no room either way stays below")
            << QRect(500, 200, 40, 30) << QSize(300, 500) << centred << true << QPoint(370, 234);
        QTest::newRow("wider than the room keeps its leading edge in it")
            << QRect(500, 60, 40, 30) << QSize(1200, 200) << centred << true << QPoint(100, 94);
    }
    void placed()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(int, alignment);
        QFETCH(bool, leftToRight);
        QTEST(PopupPlacement::placed(anchor, size, QRect(100, 50, 1000, 600), PopupAlignment(alignment),
                                     leftToRight ? Qt::LeftToRight : Qt::RightToLeft, 4),
              "expected");
    }
};

KAVO_TEST(TestPopupPlacement)
#include "TestPopupPlacement.moc"
