#include "design/WindowDragArea.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

class TestWindowDragArea : public QObject
{
    Q_OBJECT
private slots:
    // A double click is two presses, each starting a window move; the window keeps its state.
    void doubleClickStartsTwoMoves()
    {
        QWidget window;
        window.resize(400, 300);
        auto* area = new WindowDragArea(&window);
        area->setGeometry(0, 0, 400, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(area->dragsStarted(), 1);
        // The second press of a double click arrives as a double-click event.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(20, 20), area->mapToGlobal(QPointF(20, 20)),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &doubleClick);
        QCOMPARE(area->dragsStarted(), 2);
        QCOMPARE(window.windowState(), Qt::WindowNoState);
        QTest::mousePress(area, Qt::RightButton, {}, QPoint(20, 20));
        QCOMPARE(area->dragsStarted(), 2);
    }
};

KAVO_TEST(TestWindowDragArea)
#include "TestWindowDragArea.moc"
