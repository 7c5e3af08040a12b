#include "bridge/CalendarService.h"
#include "dashboard/DashboardEscapeMonitor.h"
#include "platform/OwnedTask.h"
#include "platform/PimStore.h"
#include "support/AccessQuestionWindows.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>


// An access question over the floating dashboard answers Return and Escape even when another of
// Kavo's windows took the keys while it was open, and the dashboard stays with the keys.
class TestDashboardAccessQuestionKeys : public QObject
{
    Q_OBJECT
private slots:
    void keysAnswerTheQuestionAndThePanelStays_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("toWindowBehind");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("Return where the keys are") << int(Qt::Key_Return) << false << true;
        QTest::newRow("Escape where the keys are") << int(Qt::Key_Escape) << false << false;
        QTest::newRow("Escape in the window behind") << int(Qt::Key_Escape) << true << false;
    }

    void keysAnswerTheQuestionAndThePanelStays()
    {
        QFETCH(int, key);
        QFETCH(bool, toWindowBehind);
        QFETCH(bool, allowed);
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::NotDetermined);
        CalendarService service(0, CalendarService::Deadlines{});
        AccessQuestionWindows windows;
        QVERIFY(windows.mainWindowExposed());
        QWidget& mainWindow = windows.mainWindow;
        QWidget& panel = windows.panel;
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        int closes = 0;
        DashboardEscapeMonitor monitor(&panel, [&] {
            ++closes;
            panel.hide();
        });
        monitor.install();

        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> asking = service.requestRemindersAccessInteractively();
            co_await token.task(std::move(asking));
            done = true;
        });
        QTRY_VERIFY(shownAccessQuestion());
        QMessageBox* box = shownAccessQuestion();
        QTRY_COMPARE(QApplication::activeWindow(), box);

        // The main window beneath the panel takes the keys, as when a calendar request brings
        // Kavo forward while the question is open.
        QVERIFY(windowTakesTheKeys(mainWindow));
        if (toWindowBehind) {
            QTest::keyClick(&mainWindow, Qt::Key(key));
        } else {
            QTRY_COMPARE(QGuiApplication::focusWindow(), box->windowHandle());
            QCOMPARE(QApplication::activeWindow(), box);
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(key));
        }
        QTRY_VERIFY(done);
        QCOMPARE(PimStore::authorization(PimEntity::Reminders),
                 allowed ? PimAuthorizationStatus::FullAccess : PimAuthorizationStatus::Denied);
        QCOMPARE(closes, 0);
        QVERIFY(panel.isVisible());
        // The keys are the dashboard's again, not the window that took them meanwhile.
        QTRY_COMPARE(QApplication::activeWindow(), &panel);
        PimStore::setAuthorization(PimEntity::Reminders, PimAuthorizationStatus::NotDetermined);
    }
};

KAVO_X11_TEST(TestDashboardAccessQuestionKeys)
#include "TestDashboardAccessQuestionKeys.moc"
