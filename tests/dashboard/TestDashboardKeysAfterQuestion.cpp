#include "app/StaticBackendEndpoint.h"
#include "dashboard/DashboardPanelController.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QKeySequence>
#include <QTest>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// A question over the panel, shown and given the keys; it deletes itself once closed. Modal to
// the panel's window alone when `windowModal`, else to the whole application as a box is.
QMessageBox* askOver(QWidget* panel, bool windowModal)
{
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Kavo"), QStringLiteral("Allow?"),
                                     QMessageBox::Ok, panel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    if (windowModal)
        question->setWindowModality(Qt::WindowModal);
    question->show();
    question->activateWindow();
    return question;
}

} // namespace

// A question over the dashboard closes and the desktop hands the keys to the main window beneath
// the panel: the panel takes them back, and keys pressed beneath it meanwhile activate nothing.
class TestDashboardKeysAfterQuestion : public QObject
{
    Q_OBJECT
private slots:
    void keysComeBackToThePanel_data()
    {
        QTest::addColumn<bool>("questionCloses");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("closed, Return") << true << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("closed, Space") << true << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("closed, a shortcut of the window") << true << int(Qt::Key_N) << int(Qt::ControlModifier);
        QTest::newRow("open, Space") << false << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("closed, nothing typed") << true << 0 << int(Qt::NoModifier);
    }

    void keysComeBackToThePanel()
    {
        QFETCH(bool, questionCloses);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QWidget main;
        main.setWindowTitle(QStringLiteral("Kavo"));
        auto* newConversation = new QPushButton(QStringLiteral("New conversation"), &main);
        newConversation->setDefault(true);
        int presses = 0;
        connect(newConversation, &QPushButton::clicked, &main, [&presses] { ++presses; });
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &main);
        connect(shortcut, &QShortcut::activated, &main, [&presses] { ++presses; });
        main.resize(400, 300);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        newConversation->setFocus();

        controller.showPanel();
        QWidget* panel = controller.panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowActive(panel));
        QTRY_VERIFY(!controller.ignoresLostKeys());

        QPointer<QMessageBox> question = askOver(panel, true);
        QTRY_COMPARE(QGuiApplication::focusWindow(), question->windowHandle());

        // The desktop hands the question's keys to the main window beneath the panel, and a key
        // the person pressed meanwhile (if any) reaches that window before anything else happens.
        bool typed = false;
        connect(qApp, &QGuiApplication::focusWindowChanged, &main, [&](QWindow* focus) {
            if (typed || focus != main.windowHandle())
                return;
            typed = true;
            if (key)
                QTest::keyClick(newConversation, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        });
        if (questionCloses)
            question->close();
        main.activateWindow();
        QTRY_VERIFY(typed);
        QCOMPARE(presses, 0);
        QVERIFY(panel->isVisible());

        // The keys come back to the question while it is open, then to the panel, which stays.
        if (!questionCloses) {
            QTRY_COMPARE(QApplication::activeWindow(), question.data());
            question->close();
            main.activateWindow(); // where the desktop puts the keys of the closed question
        }
        QTRY_COMPARE(QApplication::activeWindow(), panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(presses, 0);
    }

    // The person's click moves the keys to the main window as the question closes: they stay there.
    void clickBeneathKeepsTheKeys()
    {
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QWidget main;
        auto* button = new QPushButton(QStringLiteral("New conversation"), &main);
        int presses = 0;
        connect(button, &QPushButton::clicked, &main, [&presses] { ++presses; });
        main.resize(400, 300);
        main.show();
        controller.showPanel();
        QWidget* panel = controller.panel();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        QTRY_VERIFY(!controller.ignoresLostKeys());
        QPointer<QMessageBox> question = askOver(panel, false);
        QTRY_COMPARE(QGuiApplication::focusWindow(), question->windowHandle());

        bool clicked = false;
        connect(qApp, &QGuiApplication::focusWindowChanged, &main, [&](QWindow* focus) {
            if (clicked || focus != main.windowHandle())
                return;
            clicked = true;
            QTest::mouseClick(button, Qt::LeftButton);
        });
        question->close();
        main.activateWindow();
        QTRY_VERIFY(clicked);
        QCOMPARE(presses, 1);
        // Nothing takes the keys from the window the person clicked, once what is queued has run.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        QCOMPARE(QGuiApplication::focusWindow(), main.windowHandle());
    }

    // A window the window manager does not manage, as the tray icon's is, takes the keys (a tray
    // may hand them to the icon as it docks it): the person went nowhere, and the panel stays
    // and takes them back.
    void keysTakenByAnUnmanagedWindowComeBack()
    {
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QWidget trayIcon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        trayIcon.resize(24, 24);
        trayIcon.show();
        controller.showPanel();
        QWidget* panel = controller.panel();
        QVERIFY(QTest::qWaitForWindowActive(panel));
        QTRY_VERIFY(!controller.ignoresLostKeys());
        bool trayHadTheKeys = false;
        connect(qApp, &QGuiApplication::focusWindowChanged, &trayIcon,
                [&](QWindow* focus) { trayHadTheKeys = trayHadTheKeys || focus == trayIcon.windowHandle(); });
        trayIcon.activateWindow();
        QTRY_VERIFY(trayHadTheKeys);
        QTRY_COMPARE(QApplication::activeWindow(), panel);
        QVERIFY(controller.isPanelVisible());
    }

    // Without a question in between, the keys the main window takes are a click elsewhere.
    void keysTakenElsewhereStillClose()
    {
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QWidget main;
        auto* button = new QPushButton(QStringLiteral("New conversation"), &main);
        int presses = 0;
        connect(button, &QPushButton::clicked, &main, [&presses] { ++presses; });
        main.resize(400, 300);
        main.show();
        controller.showPanel();
        QVERIFY(QTest::qWaitForWindowActive(controller.panel()));
        QTRY_VERIFY(!controller.ignoresLostKeys());
        main.activateWindow();
        QTRY_VERIFY(!controller.isPanelVisible());
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(presses, 1);
    }
};

KAVO_TEST(TestDashboardKeysAfterQuestion)
#include "TestDashboardKeysAfterQuestion.moc"
