#include "app/BootWindowController.h"
#include "app/QuitPath.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/KavoApp.h"
#include "window/LaunchRequests.h"
#include "window/MenuBarStatusController.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

// Ways back to a main window the user closed: launching Kavo again, the tray's first entry, and
// on a desktop without a tray, the close button quitting rather than leaving Kavo unreachable.
class TestMainWindowComingBack : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        BootWindowController::shared().resetForTesting();
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    // A second launch with no request (the desktop's launcher) brings the window back.
    void secondLaunchWithoutARequestShowsTheWindow()
    {
        KavoApp app;
        QWidget* window = app.showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->hide();

        SingleInstance running;
        QVERIFY(running.claim({}));
        connect(&running, &SingleInstance::messageReceived, &app,
                [&app](const QStringList& requests) { LaunchRequests::handOver(app, requests); });
        SingleInstance second;
        QVERIFY2(!second.claim({}), "the second launch hands over to the running one");
        QTRY_VERIFY(window->isVisible());
    }

    // A second launch while a question is open over the window (the quit's) brings the window
    // forward with the question on top and holding the keys.
    void secondLaunchKeepsTheKeysInTheOpenQuestion_data()
    {
        QTest::addColumn<int>("modality");
        QTest::newRow("over the window") << int(Qt::WindowModal);
        QTest::newRow("over the application") << int(Qt::ApplicationModal);
    }
    void secondLaunchKeepsTheKeysInTheOpenQuestion()
    {
        QFETCH(int, modality);
        KavoApp app;
        QWidget* window = app.showMainWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QMessageBox question(QMessageBox::Warning, QStringLiteral("Quit Kavo"), QStringLiteral("Not saved yet."),
                             QMessageBox::Cancel, window);
        question.setWindowModality(Qt::WindowModality(modality));
        question.open();
        question.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&question));
        // The user went to another program; the window manager gave the keys away.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));

        LaunchRequests::handOver(app, {});
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&question));
        QVERIFY(question.isAncestorOf(QApplication::focusWidget()));
        question.reject();
    }

    // Requests that are dropped still bring the window forward; accepted ones act instead.
    void handOverOfNothingAcceptedShowsTheWindow()
    {
        KavoApp app;
        QWidget* window = app.showMainWindow();
        window->hide();
        LaunchRequests::handOver(app, {QStringLiteral("url"), QStringLiteral("https://example.com/")});
        QVERIFY(window->isVisible());
    }

    void trayMenuFirstShowsTheWindow()
    {
        KavoApp app;
        QWidget* window = app.showMainWindow();
        app.wireServicesOnAppear();
        MenuBarStatusController* tray = app.menuBarController();
        QVERIFY(tray->menu());
        QStringList titles;
        for (QAction* action : tray->menu()->actions())
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
        QCOMPARE(titles, (QStringList{"Show Kavo", "—", "Open Quick Panel", "Mission Control", "—", "Quit"}));
        window->hide();
        tray->menu()->actions().first()->trigger();
        QVERIFY(window->isVisible());
    }

    // No tray here (the offscreen desktop has none): the close button quits through the quit
    // path, also while the agreement is on screen.
    void closingWithoutATrayQuits()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        KavoApp app;
        QWidget* window = app.showMainWindow();
        app.wireServicesOnAppear();
        QVERIFY(!app.menuBarController()->isShownInTray());
        QSignalSpy quits(app.quitPath(), &QuitPath::quitRequested);
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QTRY_COMPARE(quits.size(), 1);
    }
};

KAVO_TEST(TestMainWindowComingBack)
#include "TestMainWindowComingBack.moc"
