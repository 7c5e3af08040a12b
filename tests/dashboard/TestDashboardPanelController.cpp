#include "app/AppState.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "dashboard/DashboardPanelController.h"
#include "dashboard/DashboardViewModel.h"
#include "platform/NotificationCenter.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QWidget>

// The floating dashboard panel: its geometry rules and what a show and a hide change.
class TestDashboardPanelController : public QObject
{
    Q_OBJECT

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
        NotificationCenter::defaultCenter().addObserver(KavoNotification::dashboardWillOrderOut, &context,
                                                        [&orderedOut](const Notification&) { ++orderedOut; });
        controller.hidePanel(); // never built: nothing
        QCOMPARE(orderedOut, 0);

        controller.showPanel();
        QVERIFY(controller.isPanelVisible());
        QCOMPARE(controller.panel()->windowTitle(), QStringLiteral("Kavo Dashboard"));
        QVERIFY(controller.panel()->minimumWidth() >= DashboardPanelController::kMinimumWidth);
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
};

KAVO_TEST(TestDashboardPanelController)
#include "TestDashboardPanelController.moc"
