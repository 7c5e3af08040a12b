#include "app/AppState.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardNewsFeedsEditorView.h"
#include "dashboard/DashboardPanelController.h"
#include "dashboard/DashboardViewModel.h"
#include "platform/Notifications.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

// Records the order in which windows come back on screen.
class DashboardShowOrder : public QObject
{
public:
    QList<QWidget*> shown;

    void watch(QWidget* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            shown.append(static_cast<QWidget*>(watched));
        return false;
    }
};

QList<QWidget*> dashboardListedWindows(const DashboardPanelController& controller)
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : controller.temporarilyHiddenWindows())
        windows.append(window.data());
    return windows;
}

} // namespace

// The floating dashboard panel: its geometry rules and what a show and a hide change.
class TestDashboardPanelController : public QObject
{
    Q_OBJECT

private:
    // A main window and two tool windows of Kavo, each on screen.
    struct KavoWindows
    {
        std::unique_ptr<QWidget> main = std::make_unique<QWidget>();
        std::unique_ptr<QWidget> inspector = std::make_unique<QWidget>(nullptr, Qt::Tool);
        std::unique_ptr<QWidget> viewer = std::make_unique<QWidget>(nullptr, Qt::Tool);

        KavoWindows()
        {
            for (QWidget* window : {main.get(), inspector.get(), viewer.get()}) {
                window->resize(300, 200);
                window->show();
            }
        }
    };

private slots:
    void firstFrameAndLimits()
    {
        const QRect laptop(0, 25, 1440, 875);
        const QRect first = DashboardPanelController::initialPanelFrame(laptop);
        QCOMPARE(first.size(), QSize(1123, 520));
        QVERIFY(std::abs(first.center().x() - laptop.center().x()) <= 1);
        QCOMPARE(DashboardPanelController::maximumPanelSize(laptop), QSize(1267, 743));
        QCOMPARE(DashboardPanelController::initialPanelFrame(QRect()), QRect(0, 0, 1080, 520));
        QCOMPARE(DashboardPanelController::maximumPanelSize(QRect()), QSize(1056, 680));
        QCOMPARE(DashboardPanelController::initialPanelFrame(QRect(0, 0, 1920, 1080)).width(), 1280);
        // The first show widens a 1280 panel on a 1920 screen to 1400.
        QCOMPARE(DashboardPanelController::fittedWidth(1280, QRect(0, 0, 1920, 1080)), std::optional<int>(1400));
        QCOMPARE(DashboardPanelController::fittedWidth(1395, QRect(0, 0, 1920, 1080)), std::nullopt);
        QCOMPARE(DashboardPanelController::fittedWidth(1000, QRect()), std::nullopt);
    }

    // The panel's least size is 1040 by 320, made smaller only where a screen has not the room
    // for it (a 1600 px screen at scale 2 gives 800 by 500 points): the panel stays inside it.
    void minimumSizeFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("laptop") << QRect(0, 25, 1440, 875) << QSize(1040, 320);
        QTest::newRow("no screen") << QRect() << QSize(1040, 320);
        QTest::newRow("800 by 500") << QRect(0, 0, 800, 500) << QSize(704, 320);
        QTest::newRow("640 by 360") << QRect(0, 0, 640, 360) << QSize(563, 306);
    }
    void minimumSizeFitsTheScreen()
    {
        QFETCH(QRect, visible);
        QFETCH(QSize, minimum);
        QCOMPARE(DashboardPanelController::minimumPanelSize(visible), minimum);
        if (visible.isValid()) {
            const QSize maximum = DashboardPanelController::maximumPanelSize(visible);
            QVERIFY(minimum.width() <= maximum.width() && minimum.height() <= maximum.height());
        }
    }

    void heightsFollowTheContent()
    {
        QCOMPARE(DashboardPanelController::targetPanelHeight(100, 743, 875), 320);
        QCOMPARE(DashboardPanelController::targetPanelHeight(500, 743, 875), 524);
        QCOMPARE(DashboardPanelController::targetPanelHeight(2000, 743, 875), 743);
        QCOMPARE(DashboardPanelController::targetPanelHeight(2000, 743, 600), 600);
        QCOMPARE(DashboardPanelController::targetPanelHeight(2000, 743, 0), 743);
    }

    void clampingKeepsTheFrameOnScreen()
    {
        const QRect visible(0, 0, 1000, 800);
        QCOMPARE(DashboardPanelController::clampedFrame(QRect(900, 700, 300, 200), visible), QRect(700, 600, 300, 200));
        QCOMPARE(DashboardPanelController::clampedFrame(QRect(-50, -20, 300, 200), visible), QRect(0, 0, 300, 200));
        QCOMPARE(DashboardPanelController::clampedFrame(QRect(10, 10, 2000, 900), visible), QRect(0, 0, 1000, 800));
        QCOMPARE(DashboardPanelController::clampedFrame(QRect(-50, -20, 300, 200), QRect()), QRect(-50, -20, 300, 200));
    }

    void showAndHide()
    {
        StaticBackendEndpoint endpoint;
        AppState appState;
        appState.setKanbanPresented(true);
        appState.setMissionControlPresented(true);
        DashboardPanelController controller(&endpoint, nullptr, &appState);
        int orderedOut = 0;
        QObject context;
        Notifications::addObserver(KavoNotification::dashboardWillOrderOut, &context,
                                   [&orderedOut](const Notification&) { ++orderedOut; });
        controller.hidePanel(); // never built: nothing
        QCOMPARE(orderedOut, 0);

        controller.showPanel();
        QVERIFY(controller.isPanelVisible());
        QCOMPARE(controller.panel()->windowTitle(), QStringLiteral("Kavo Dashboard"));
        QCOMPARE(controller.panel()->minimumSize(),
                 DashboardPanelController::minimumPanelSize(controller.panel()->screen()->availableGeometry()));
        QVERIFY(appState.dashboardPresented());
        QVERIFY(!appState.kanbanPresented() && !appState.missionControlPresented());
        // A click elsewhere right after the show does not hide it.
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(controller.panel(), &deactivate);
        QTest::qWait(50);
        QVERIFY(controller.isPanelVisible());

        controller.applyPreferredContentHeight(400);
        QCOMPARE(controller.panel()->height(), 424);
        controller.applyPreferredContentHeight(405); // within 8 points: nothing
        QCOMPARE(controller.panel()->height(), 424);

        controller.hidePanel();
        QVERIFY(!controller.isPanelVisible());
        QVERIFY(!appState.dashboardPresented());
        QVERIFY(!controller.viewModel()->isActive());
        controller.hidePanel();
        QCOMPARE(orderedOut, 1);

        // The news editor goes above the visible panel only.
        QWidget editor;
        attachToDashboardPanel(&editor);
        QCOMPARE(editor.parentWidget(), nullptr);
        controller.showPanel();
        attachToDashboardPanel(&editor);
        QCOMPARE(editor.parentWidget(), controller.panel());
        editor.setParent(nullptr);
        controller.hidePanel();
    }

    // Escape hides the shown panel whichever of Kavo's windows has the keys, and goes no further
    // (the main window's own Escape does not run); once the panel is hidden, Escape is the
    // window's again.
    void escapeHidesThePanelWhereverKavoHasTheKeys_data()
    {
        QTest::addColumn<bool>("mainHasTheKeys");
        QTest::newRow("panel has the keys") << false;
        QTest::newRow("main window has the keys") << true;
    }

    void escapeHidesThePanelWhereverKavoHasTheKeys()
    {
        QFETCH(bool, mainHasTheKeys);
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QWidget main;
        auto* field = new QLineEdit(&main);
        int mainEscapes = 0;
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &main);
        connect(escape, &QShortcut::activated, &main, [&mainEscapes] { ++mainEscapes; });
        main.resize(300, 200);
        main.show();
        controller.showPanel();
        QVERIFY(controller.isPanelVisible());
        QWidget* target = controller.panel();
        if (mainHasTheKeys) {
            main.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&main));
            field->setFocus();
            target = field;
        } else {
            QVERIFY(QTest::qWaitForWindowActive(controller.panel()));
            if (QWidget* focused = controller.panel()->focusWidget())
                target = focused;
        }
        QTest::keyClick(target, Qt::Key_A);
        QVERIFY(controller.isPanelVisible());
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!controller.isPanelVisible());
        QCOMPARE(mainEscapes, 0);
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(mainEscapes, 1);
    }

    // Closed while it has the keys, the panel gives them back to the window that had them.
    void hidingGivesTheKeysBack()
    {
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QWidget main;
        main.resize(300, 200);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        controller.showPanel();
        QVERIFY(QTest::qWaitForWindowActive(controller.panel()));
        controller.hidePanel();
        QTRY_VERIFY(main.isActiveWindow());
    }

    void summonedOverHiddenKavoShowsOnlyThePanel()
    {
        KavoWindows kavo;
        kavo.main->showMinimized();
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QCoreApplication::processEvents();

        controller.showPanel();
        QVERIFY(controller.isPanelVisible());
        QVERIFY(controller.appWasHiddenWhenShown());
        QVERIFY(controller.suppressRestoreOnNextDidUnhide());
        QVERIFY(!kavo.inspector->isVisible() && !kavo.viewer->isVisible());
        QVERIFY(kavo.main->isMinimized());
        const QList<QWidget*> listed = dashboardListedWindows(controller);
        QCOMPARE(listed.size(), 2);
        QVERIFY(listed.contains(kavo.inspector.get()) && listed.contains(kavo.viewer.get()));
        // The panel takes the keys.
        QTRY_COMPARE(QApplication::activeWindow(), controller.panel());
        // The un-hide the show made itself restores nothing.
        QTRY_VERIFY(!controller.suppressRestoreOnNextDidUnhide());
        QVERIFY(!kavo.inspector->isVisible());

        controller.hidePanel();
        QVERIFY(!controller.isPanelVisible());
        QVERIFY(!controller.appWasHiddenWhenShown());
        QVERIFY(controller.pendingRestoreAfterUnhide());
        QTest::qWait(20);
        QVERIFY(!kavo.inspector->isVisible() && !kavo.viewer->isVisible());

        // The windows come back, in list order, only when Kavo does.
        DashboardShowOrder order;
        order.watch(kavo.inspector.get());
        order.watch(kavo.viewer.get());
        kavo.main->showNormal();
        QTRY_VERIFY(kavo.inspector->isVisible() && kavo.viewer->isVisible());
        QCOMPARE(order.shown, listed);
        QVERIFY(!controller.pendingRestoreAfterUnhide());
        QVERIFY(controller.temporarilyHiddenWindows().isEmpty());
    }

    void shownOverVisibleKavoHidesNothing()
    {
        KavoWindows kavo;
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        controller.showPanel();
        QVERIFY(!controller.appWasHiddenWhenShown());
        QVERIFY(!controller.suppressRestoreOnNextDidUnhide());
        QVERIFY(kavo.main->isVisible() && kavo.inspector->isVisible() && kavo.viewer->isVisible());
        QVERIFY(controller.temporarilyHiddenWindows().isEmpty());
        controller.hidePanel();
        QVERIFY(!controller.pendingRestoreAfterUnhide());
        QVERIFY(kavo.main->isVisible() && kavo.inspector->isVisible() && kavo.viewer->isVisible());
    }

    void kavoBroughtBackWhileShownRestoresOnHide()
    {
        KavoWindows kavo;
        kavo.main->hide();
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        controller.showPanel();
        QVERIFY(controller.appWasHiddenWhenShown());
        QVERIFY(!kavo.inspector->isVisible());
        // The user opens a main window while the panel shows: Kavo is no longer hidden, so
        // the hide brings the windows back at once.
        kavo.main->show();
        QCoreApplication::processEvents();
        controller.hidePanel();
        QVERIFY(!controller.pendingRestoreAfterUnhide());
        QVERIFY(kavo.inspector->isVisible() && kavo.viewer->isVisible());
        QVERIFY(controller.temporarilyHiddenWindows().isEmpty());
    }

    void secondShowKeepsTheWindowsStillOut()
    {
        KavoWindows kavo;
        kavo.main->showMinimized();
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QCoreApplication::processEvents();
        controller.showPanel();
        QTRY_VERIFY(!controller.suppressRestoreOnNextDidUnhide());
        controller.hidePanel();
        QVERIFY(controller.pendingRestoreAfterUnhide());

        // Summoned again over the still hidden Kavo, with one more window on screen.
        QWidget late(nullptr, Qt::Tool);
        late.show();
        controller.showPanel();
        QVERIFY(controller.appWasHiddenWhenShown());
        QCOMPARE(controller.temporarilyHiddenWindows().size(), 3);
        QVERIFY(!late.isVisible());
        QTRY_VERIFY(!controller.suppressRestoreOnNextDidUnhide());
        controller.hidePanel();
        kavo.main->showNormal();
        QTRY_VERIFY(kavo.inspector->isVisible() && kavo.viewer->isVisible() && late.isVisible());
        QVERIFY(!controller.pendingRestoreAfterUnhide());
    }

    // The news tile's "Modify feeds…" opens the editor in front of the panel: a dialog transient
    // for the panel's window, in the panel's stays-on-top layer (else the window manager keeps it
    // under the panel), centred over the panel and holding the keys.
    void newsFeedsEditorComesUpInFrontOfThePanel()
    {
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        controller.showPanel();
        QWidget* panel = controller.panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        std::unique_ptr<QMenu> menu(controller.dashboardView()->makeContextMenu(QStringLiteral("dash_news"), nullptr));
        QAction* modify = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Modify feeds…"))
                modify = action;
        }
        QVERIFY(modify);
        modify->trigger();
        QPointer<QWidget> editor = DashboardNewsFeedsWindowController::presentedWindow();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->window(), editor.data());
        QCOMPARE(editor->parentWidget(), panel);
        QVERIFY(editor->windowHandle());
        QCOMPARE(editor->windowHandle()->transientParent(), panel->windowHandle());
        QCOMPARE(editor->windowType(), Qt::Dialog); // X11 marks only dialog-like windows transient
        QVERIFY(editor->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const QPoint offset = editor->frameGeometry().center() - panel->frameGeometry().center();
        // The frame the window manager adds is not known before the first show.
        QVERIFY2(qAbs(offset.x()) <= 8 && qAbs(offset.y()) <= 8, "centred over the panel");
        QTRY_VERIFY(editor->isActiveWindow());
        editor->close();
        QTRY_VERIFY(!editor);
        controller.hidePanel();
    }

    void windowsOnThePanelStayWithIt()
    {
        KavoWindows kavo;
        kavo.main->showMinimized();
        StaticBackendEndpoint endpoint;
        DashboardPanelController controller(&endpoint, nullptr);
        QCoreApplication::processEvents();
        controller.showPanel();
        QWidget editor;
        editor.resize(200, 100);
        editor.show();
        attachToDashboardPanel(&editor);
        QCOMPARE(editor.parentWidget(), controller.panel());
        // Kavo hides anew while the panel shows; a second show leaves the panel's own windows.
        kavo.main->hide();
        QCoreApplication::processEvents();
        controller.showPanel();
        QVERIFY(controller.appWasHiddenWhenShown());
        QVERIFY(editor.isVisible());
        QVERIFY(!dashboardListedWindows(controller).contains(&editor));
        editor.setParent(nullptr);
        controller.hidePanel();
    }
};

KAVO_TEST(TestDashboardPanelController)
#include "TestDashboardPanelController.moc"
