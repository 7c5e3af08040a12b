#include "app/AppState.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/CompactQuickViewModel.h"
#include "support/TestRegistry.h"
#include "window/ContentViewStandinWindow.h"
#include "window/DialogAfterOthers.h"
#include "window/KavoApp.h"
#include "window/MenuBarStatusController.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

namespace {

QAction* trayOpenQuickPanelAction(MenuBarStatusController* tray)
{
    for (QAction* action : tray->menu()->actions()) {
        if (action->text() == QLatin1String("Open Quick Panel"))
            return action;
    }
    return nullptr;
}

bool trayQuickPanelCaptured(const PythonBackend& backend, const QString& text)
{
    const ContentViewStandin::Reply reply = ContentViewStandin::fetchReply(backend, "GET", QStringLiteral("captures"));
    for (const QJsonValue& row : reply.document.object().value(QStringLiteral("captures")).toArray()) {
        if (row.toObject().value(QStringLiteral("text")).toString().contains(text))
            return true;
    }
    return false;
}

} // namespace

// The tray menu's "Open Quick Panel" with the panel hidden or already up, over the real
// stand-in: the panel is up afterwards and holds the keys, a thought typed in it stays in its
// field, and Ctrl+Return saves it to the inbox, never to the main chat.
class TestTrayOpensTheQuickPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ContentViewStandin::prepareClass(); }
    void cleanupTestCase() { ContentViewStandin::finishClass(); }
    void init() { ContentViewStandin::resetWindowState(); }

    void openNeverHidesThePanel_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<QString>("typedBefore");
        QTest::newRow("panel hidden") << false << "";
        QTest::newRow("panel up and empty") << true << "";
        QTest::newRow("panel up with a thought begun") << true << "Call the dentist";
    }

    void openNeverHidesThePanel()
    {
        QFETCH(bool, shownBefore);
        QFETCH(QString, typedBefore);
        KavoApp app;
        app.showMainWindow();
        app.wireServicesOnAppear();
        app.backend()->start();
        QTRY_VERIFY_WITH_TIMEOUT(app.backend()->state().isReady(), 20000);
        CompactPanelController* quick = app.compactPanelController();
        QAction* open = trayOpenQuickPanelAction(app.menuBarController());
        QVERIFY(open);
        QPlainTextEdit* field = nullptr;
        if (shownBefore) {
            quick->showPanel();
            QTRY_VERIFY((field = quick->panel()->findChild<QPlainTextEdit*>(QStringLiteral("QuickMessageInput"))));
            QTRY_VERIFY(field->hasFocus());
            QTest::keyClicks(field, typedBefore);
        }

        open->trigger();
        QVERIFY(quick->isPanelVisible());
        QTRY_VERIFY((field = quick->panel()->findChild<QPlainTextEdit*>(QStringLiteral("QuickMessageInput"))));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == field, 5000);
        const QString thought = (typedBefore.isEmpty() ? QStringLiteral("Buy lamp oil") : typedBefore)
                                + QStringLiteral(" on Tuesday");
        QTest::keyClicks(QApplication::focusWidget(), thought.mid(typedBefore.size()));
        QCOMPARE(field->toPlainText(), thought);
        QTRY_COMPARE(quick->model()->text(), thought);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(trayQuickPanelCaptured(*app.backend(), thought), 10000);
        QVERIFY(quick->isPanelVisible());
        // Nothing reached a conversation: the thought is no message of any chat.
        const ContentViewStandin::Reply conversations =
            ContentViewStandin::fetchReply(*app.backend(), "GET", QStringLiteral("conversations"));
        for (const QJsonValue& row : conversations.document.array()) {
            const QString id = row.toObject().value(QStringLiteral("thread_id")).toString();
            const ContentViewStandin::Reply exported =
                ContentViewStandin::fetchReply(*app.backend(), "GET", QStringLiteral("conversations/") + id + QStringLiteral("/export"));
            for (const QJsonValue& message : exported.document.object().value(QStringLiteral("messages")).toArray())
                QVERIFY(!message.toObject().value(QStringLiteral("content")).toString().contains(thought));
        }
        quick->hidePanel();
        app.backend()->stop();
    }

    // The quick panel opened while Kavo still starts keeps the keys as the main window comes:
    // what is typed there goes on landing there.
    void theStartsEndLeavesTheKeysInTheQuickPanel()
    {
        KavoApp app;
        app.showMainWindow();
        app.wireServicesOnAppear();
        CompactPanelController* quick = app.compactPanelController();
        quick->showPanel();
        QPlainTextEdit* field = nullptr;
        QTRY_VERIFY((field = quick->panel()->findChild<QPlainTextEdit*>(QStringLiteral("QuickMessageInput"))));
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("Call the"));
        app.backend()->start();
        QTRY_VERIFY_WITH_TIMEOUT(app.backend()->state().isReady(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!isMainWindowHiddenForBoot() && app.mainWindow() && app.mainWindow()->isVisible(), 20000);
        for (int turn = 0; turn < 20; ++turn)
            QTest::qWait(10);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" dentist"));
        QCOMPARE(field->toPlainText(), QStringLiteral("Call the dentist"));
        quick->hidePanel();
        app.backend()->stop();
    }

    // A dialog coming up over the main window in the very turn the quick panel opens (the welcome
    // tour as the start ends), before the window system handed the panel the keys, waits without
    // taking them: what is typed next lands in the panel.
    void aDialogComingAsThePanelOpensLeavesItTheKeys()
    {
        KavoApp app;
        app.showMainWindow();
        app.wireServicesOnAppear();
        // The window the dialog stands over, the one that has the keys before the panel opens.
        QWidget mainWindow;
        mainWindow.resize(800, 600);
        mainWindow.show();
        mainWindow.activateWindow();
        QTRY_VERIFY(mainWindow.isActiveWindow());
        CompactPanelController* quick = app.compactPanelController();
        quick->showPanel();
        QDialog tour;
        tour.setObjectName(QStringLiteral("Tour"));
        openDialogAfterOthers(&tour, &mainWindow);
        QPlainTextEdit* field = nullptr;
        QTRY_VERIFY((field = quick->panel()->findChild<QPlainTextEdit*>(QStringLiteral("QuickMessageInput"))));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        for (int turn = 0; turn < 20; ++turn)
            QTest::qWait(10);
        QVERIFY(tour.isVisible());
        QCOMPARE(QApplication::activeWindow(), quick->panel());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Call the dentist"));
        QCOMPARE(field->toPlainText(), QStringLiteral("Call the dentist"));
        tour.reject();
        quick->hidePanel();
    }

    // The tray icon's plain click keeps putting the panel away, and what was typed waits in it.
    void aPlainClickStillTogglesAndKeepsTheText()
    {
        KavoApp app;
        app.showMainWindow();
        app.wireServicesOnAppear();
        CompactPanelController* quick = app.compactPanelController();
        MenuBarStatusController* tray = app.menuBarController();
        tray->statusItemClicked(QSystemTrayIcon::Trigger);
        QVERIFY(quick->isPanelVisible());
        QPlainTextEdit* field = nullptr;
        QTRY_VERIFY((field = quick->panel()->findChild<QPlainTextEdit*>(QStringLiteral("QuickMessageInput"))));
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("Half a thought"));
        tray->statusItemClicked(QSystemTrayIcon::Trigger);
        QVERIFY(!quick->isPanelVisible());
        QTRY_COMPARE(quick->model()->text(), QStringLiteral("Half a thought"));
        trayOpenQuickPanelAction(tray)->trigger();
        QVERIFY(quick->isPanelVisible());
        QCOMPARE(field->toPlainText(), QStringLiteral("Half a thought"));
        quick->hidePanel();
    }
};

KAVO_TEST(TestTrayOpensTheQuickPanel)
#include "TestTrayOpensTheQuickPanel.moc"
