#include "app/AppDelegate.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/IntentNotifications.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/QuitPath.h"
#include "chat/approvals/GrantOfferCard.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/ToolCatalogue.h"
#include "dashboard/DashboardPanelController.h"
#include "platform/HotkeyManager.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsWindowController.h"
#include "support/TestRegistry.h"
#include "trust/AboutYouWindow.h"
#include "window/HotkeyPanelActions.h"
#include "window/KavoApp.h"
#include "window/KavoCommands.h"
#include "window/LaunchRequests.h"
#include "window/RootView.h"

#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestKavoApp : public QObject
{
    Q_OBJECT

    static void acceptAgreement(const QString& version)
    {
        UserDefaults::standard().setValue("kavo_eula_accepted_version_v1", version);
        QFile::remove(QDir::homePath() + "/.kavo/.eula_acceptance.json");
    }

private slots:
    void init()
    {
        BootWindowController::shared().resetForTesting();
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void constructionMigratesTheLayout()
    {
        UserDefaults::standard().setValue("kavo_layout_v1", "sideways");
        UserDefaults::standard().setValue("kavo_layout_default_modern_013_v1", true);
        KavoApp app;
        QCOMPARE(KavoApp::rawLayout(), QStringLiteral("modern"));
        QVERIFY(PythonBackend::current() == app.backend());
        QVERIFY(app.bgAgent());
    }

    void constructionInstallsTheToolOutputCards()
    {
        ToolOutputCards::uninstall();
        KavoApp app;
        ToolOutputPreview inputs;
        inputs.toolName = QStringLiteral("propose_ability_grant");
        inputs.rawText = QStringLiteral("<<<kavo_grant_offer>>>\n{\"offer_id\":\"o1\",\"ability\":\"email\",\"suggested_level\":\"ask\"}\n<<<end>>>");
        const ToolOutputPreview::Content content = inputs.content();
        QCOMPARE(content.card, ToolOutputCards::grantOffer());
        QWidget parent;
        QVERIFY(qobject_cast<GrantOfferCard*>(ToolCardRegistry::make(content.card, inputs, &parent)));
    }

    void mainWindowOpensOnTheAgreementScreenUntilAccepted()
    {
        KavoApp app;
        QWidget* window = app.showMainWindow();
        auto* root = window->findChild<RootView*>();
        QVERIFY(root);
        QCOMPARE(root->screen(), RootView::Screen::agreement);
        QVERIFY(root->agreementView());
        QVERIFY2(!root->contentView(), "the main content is built only once the agreement is accepted");
        QVERIFY(app.backend()->state().isIdle());
        QVERIFY(window->isVisible());
        QVERIFY(app.appDelegate()->backend); // the hand-over ran when the root appeared
    }

    void handOverWiresSharedObjectsAndCreatesPanelsOnce()
    {
        KavoApp app;
        app.wireServicesOnAppear();
        QCOMPARE(app.appDelegate()->backend.data(), app.backend());
        QCOMPARE(app.appDelegate()->appState.data(), app.appState());
        QCOMPARE(app.appState()->backend.data(), app.backend());
        QCOMPARE(aboutYouBackend.data(), app.backend());
        QCOMPARE(hotkeyTargetAppState.data(), app.appState());
        QVERIFY(app.hotkeyManager()->didStart());
        QVERIFY(app.dashboardHotkeyManager()->didStart());
        QVERIFY2(!app.screenContextHotkeyManager()->didStart(), "screen context is off by default");

        CompactPanelController* quick = app.compactPanelController();
        DashboardPanelController* dashboard = app.dashboardPanelController();
        QVERIFY(quick && dashboard);
        app.handleDidBecomeActive();
        QCOMPARE(app.compactPanelController(), quick);
        QCOMPARE(app.dashboardPanelController(), dashboard);

        app.appState()->commands()->onOpenQuickPanel();
        QVERIFY(quick->isPanelVisible());
        app.appState()->commands()->onOpenQuickPanel();
        QVERIFY(!quick->isPanelVisible());
        QVERIFY(app.appState()->commands()->onShowShortcutCheatSheet);
    }

    void launchRequestsWaitForTheObserversAndTheMenuBarIsInstalled()
    {
        KavoApp app;
        QStringList posted;
        QObject context;
        for (const QString& name : {KavoIntentNotification::openQuickPanelWithPrompt, KavoIntentNotification::openActivityPane})
            Notifications::addObserver(name, &context, [&](const Notification& n) { posted << n.name; });
        // A launch that starts Kavo: the requests are held until the services are wired.
        LaunchRequests::deliver(app, {"ask", "plan my day", "open-inbox", "", "run", "x"});
        QTest::qWait(20);
        QVERIFY(posted.isEmpty());
        app.wireServicesOnAppear();
        QTRY_COMPARE(posted, (QStringList{"kavo.openQuickPanelWithPrompt", "kavo.openActivityPane"}));
        QTRY_VERIFY(app.compactPanelController()->isPanelVisible());
        app.compactPanelController()->hidePanel();

        auto* window = qobject_cast<QMainWindow*>(app.showMainWindow());
        QVERIFY(window);
        KavoCommands* commands = app.installMenuCommands(window);
        QVERIFY(commands);
        QCOMPARE(app.installMenuCommands(window), commands);
        QCOMPARE(commands->actingState(), app.appState());
        QCOMPARE(window->menuBar()->actions().size(), 7);
    }

    // Only the main window carries the menu bar, yet the application's own commands answer their
    // keys from any of Kavo's windows, a text field there keeping the keys it types; in the main
    // window they act once.
    void applicationCommandsAnswerFromEveryWindow()
    {
        acceptAgreement("0.9.3");
        KavoApp app;
        auto* window = qobject_cast<QMainWindow*>(app.showMainWindow());
        QVERIFY(app.installMenuCommands(window));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QSignalSpy quits(app.quitPath(), &QuitPath::quitRequested);

        QWidget other; // a window of Kavo without a menu bar, a text field holding the keys
        auto* field = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("q,"));
        QCOMPARE(field->text(), QStringLiteral("q,"));
        QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
        SettingsWindowController* settings = SettingsWindowController::current();
        QVERIFY(settings);
        QTRY_VERIFY(settings->window() && settings->window()->isVisible());
        QCOMPARE(field->text(), QStringLiteral("q,"));

        QWidget* preferences = settings->window();
        QVERIFY(QTest::qWaitForWindowActive(preferences));
        QTRY_VERIFY(preferences->focusWidget()); // the settings search field
        QTest::keyClick(preferences->focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.size(), 1);

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.size(), 2);
        preferences->close();
    }

    void dashboardWaitsWhileAShellConfirmationIsPending()
    {
        KavoApp app;
        app.wireServicesOnAppear();
        DashboardPanelController* dashboard = app.dashboardPanelController();
        app.appState()->setHasPendingShellConfirmation(true);
        QVERIFY(app.shouldDeferDashboardHotkey());
        app.appState()->commands()->onToggleDashboard();
        QVERIFY(!dashboard->isPanelVisible());
        app.appState()->setHasPendingShellConfirmation(false);
        app.appState()->commands()->onToggleDashboard();
        QVERIFY(dashboard->isPanelVisible());
        app.appState()->setDashboardPresented(true);
        app.appState()->setDashboardPresented(false); // dismissing the dashboard hides its panel
        QVERIFY(!dashboard->isPanelVisible());
    }

    void updaterStartsOnceStartupHasLeftTheScreen()
    {
        acceptAgreement("0.9.3");
        KavoApp app;
        app.updaterLoopPeriod = 10ms;
        QSignalSpy started(app.updaterLaunch(), &UpdaterLaunchCoordinator::updaterStarted);
        app.wireServicesOnAppear();
        QTest::qWait(60);
        QCOMPARE(started.count(), 0); // start-up still counts as on screen
        BootWindowController::shared().setOnMainWindowRevealed([] {}); // only the loop may start it
        BootWindowController::shared().update(nullptr, false, false, {});
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toString(), QStringLiteral("chat-on-screen"));
        app.onMainWindowRevealed(app.updaterLaunch());
        QTest::qWait(50);
        QCOMPARE(started.count(), 1);
    }

    void updaterFallsBackWhileStartupStaysOnScreen()
    {
        acceptAgreement("0.9.3");
        KavoApp app;
        app.updaterLoopPeriod = 10ms;
        app.updaterBootFallback = 0s;
        QSignalSpy started(app.updaterLaunch(), &UpdaterLaunchCoordinator::updaterStarted);
        app.wireServicesOnAppear();
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toString(), QStringLiteral("boot-fallback"));
    }

    void otherAgreementVersionLeavesOnlyTheRevealPath()
    {
        acceptAgreement("0.9.2");
        KavoApp app;
        app.updaterLoopPeriod = 10ms;
        app.updaterBootFallback = 0s;
        QSignalSpy started(app.updaterLaunch(), &UpdaterLaunchCoordinator::updaterStarted);
        app.wireServicesOnAppear();
        QTest::qWait(80);
        QCOMPARE(started.count(), 0);
        app.onMainWindowRevealed(app.updaterLaunch());
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toString(), QStringLiteral("chat-on-screen"));
    }
};

KAVO_TEST(TestKavoApp)
#include "TestKavoApp.moc"
