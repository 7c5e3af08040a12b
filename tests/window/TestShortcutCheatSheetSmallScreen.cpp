#include "design/ScreenRoom.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"
#include "window/ShortcutCheatSheetView.h"

#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// The shortcuts sheet on a screen lower than its usual minimum (800 × 500, the smallest the app
// supports): its frame fits the screen's free area, Done is on screen and the rows scroll.
class TestShortcutCheatSheetSmallScreen : public QObject
{
    Q_OBJECT
    WindowManager m_windowManager;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_windowManager.start(&error), qPrintable(error));
    }

    void sheetFitsASmallScreen()
    {
        QWidget window;
        window.resize(700, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog* sheet = ShortcutCheatSheetView::present(&window);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QRect area = sheet->screen()->availableGeometry();
        QTRY_VERIFY2(area.contains(ScreenRoom::drawnFrame(sheet)),
                     qPrintable(QStringLiteral("frame %1x%2 at %3,%4 in %5x%6")
                                    .arg(ScreenRoom::drawnFrame(sheet).width())
                                    .arg(ScreenRoom::drawnFrame(sheet).height())
                                    .arg(ScreenRoom::drawnFrame(sheet).x())
                                    .arg(ScreenRoom::drawnFrame(sheet).y())
                                    .arg(area.width())
                                    .arg(area.height())));
        QPushButton* done = nullptr;
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("Done"))
                done = button;
        }
        QVERIFY(done);
        const QRect doneOnScreen(done->mapToGlobal(QPoint(0, 0)), done->size());
        QVERIFY(area.contains(doneOnScreen));
        auto* scroll = sheet->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        delete sheet;
    }
};

KAVO_X11_TEST_ON_SCREEN(TestShortcutCheatSheetSmallScreen, 800, 500)
#include "TestShortcutCheatSheetSmallScreen.moc"
