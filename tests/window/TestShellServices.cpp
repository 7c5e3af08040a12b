#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "platform/HotkeyManager.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "quickpanel/CompactPanelController.h"
#include "quickpanel/HandoffActivities.h"
#include "support/TestRegistry.h"
#include "window/HotkeyPanelActions.h"
#include "window/KavoURLHandler.h"
#include "window/MenuBarStatusController.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

class TestShellServices : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void mcpAddURLPostsAcceptedItems_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("keys");
        const QString longValue(513, 'x');
        QTest::newRow("kavo scheme") << "kavo://mcp/add?transport=stdio&command=npx&args=-y%20srv&other=1" << true
                                     << QStringList{"args", "command", "transport"};
        QTest::newRow("kavo-app, upper case scheme") << "KAVO-APP://mcp/add?server_id=a%2Bb&url=http://x" << true
                                                     << QStringList{"server_id", "url"};
        QTest::newRow("value over 512 characters dropped") << "kavo://mcp/add?token=" + longValue + "&cwd=/tmp" << true
                                                           << QStringList{"cwd"};
        QTest::newRow("path in any case") << "kavo-app://MCP/Add?cwd=/a" << true << QStringList{"cwd"};
        QTest::newRow("names are case-sensitive") << "kavo://mcp/add?Token=x" << true << QStringList{};
        QTest::newRow("items without a value skipped") << "kavo://mcp/add?token&url=&cwd" << true << QStringList{"url"};
        QTest::newRow("trailing slash") << "kavo://mcp/add/?url=x" << false << QStringList{};
        QTest::newRow("no path") << "kavo://mcp?url=x" << false << QStringList{};
        QTest::newRow("other path") << "kavo://mcp/remove?url=x" << false << QStringList{};
        QTest::newRow("other host") << "kavo://x-oauth/callback?code=1" << false << QStringList{};
        QTest::newRow("other scheme") << "https://mcp/add?url=x" << false << QStringList{};
    }

    void mcpAddURLPostsAcceptedItems()
    {
        QFETCH(QString, url);
        QFETCH(bool, taken);
        QFETCH(QStringList, keys);
        QList<QVariantMap> posted;
        QObject context;
        Notifications::addObserver("KavoOpenMCPAddServer", &context,
                                   [&](const Notification& n) { posted << n.userInfo; });
        QCOMPARE(handleKavoURL(QUrl(url)), taken);
        QCOMPARE(posted.size(), taken ? 1 : 0);
        if (taken) {
            QStringList got = posted.first().keys();
            got.sort();
            QCOMPARE(got, keys);
        }
    }

    void mcpAddURLValuesAsDecoded()
    {
        QList<QVariantMap> posted;
        QObject context;
        Notifications::addObserver("KavoOpenMCPAddServer", &context,
                                   [&](const Notification& n) { posted << n.userInfo; });
        const QString limit(512, QChar(0xE9)); // 512 characters, 1024 bytes encoded
        const QUrl url(QStringLiteral("kavo://mcp/add?server_id=a&server_id=b&args=-y+srv%20x&url=") + limit);
        QVERIFY(handleKavoURL(url));
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().value("server_id").toString(), QStringLiteral("b"));
        QCOMPARE(posted.first().value("args").toString(), QStringLiteral("-y+srv x"));
        QCOMPARE(posted.first().value("url").toString(), limit);
    }

    void menuBarToolTip_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("tip");
        QTest::newRow("none") << 0 << "Kavo";
        QTest::newRow("negative") << -2 << "Kavo";
        QTest::newRow("one") << 1 << "Kavo — 1 subagent running";
        QTest::newRow("three") << 3 << "Kavo — 3 subagents running";
    }

    void menuBarToolTip()
    {
        QFETCH(int, count);
        QFETCH(QString, tip);
        QCOMPARE(MenuBarStatusController::toolTipForCount(count), tip);
    }

    void trayActionsReachTheHub()
    {
        AppState state;
        int opened = 0;
        int quits = 0;
        state.commands()->onOpenQuickPanel = [&] { ++opened; };
        MenuBarStatusController controller;
        controller.onQuit = [&] { ++quits; };
        controller.install(&state);
        HandoffActivities::reset();
        controller.statusItemClicked(QSystemTrayIcon::Trigger);
        QCOMPARE(opened, 1);
        QVERIFY(HandoffActivities::current(HandoffActivities::quickPanelType));
        controller.statusItemClicked(QSystemTrayIcon::Context);
        QCOMPARE(opened, 1);
        controller.openMissionControl();
        QVERIFY(state.missionControlPresented());
        controller.quitApp();
        QCOMPARE(quits, 1);

        // Without its action the click still publishes the activity and opens nothing.
        state.commands()->onOpenQuickPanel = nullptr;
        HandoffActivities::reset();
        controller.openQuickPanel();
        QVERIFY(HandoffActivities::current(HandoffActivities::quickPanelType));
    }

    void storedShortcutFallsBackToDefault()
    {
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::quickPanel), QStringLiteral("cmd+option+space"));
        UserDefaults::standard().setValue("dashboard_hotkey", "   ");
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::dashboard), QStringLiteral("shift+option+d"));
        UserDefaults::standard().setValue("screen_context_hotkey", " Control+Option+S ");
        QCOMPARE(HotkeyManager::storedShortcut(HotkeyProfile::screenContext), QStringLiteral("Control+Option+S"));
    }

    void inAppKeyRunsTheActionUnlessDeferred()
    {
        HotkeyManager dashboard(HotkeyProfile::dashboard);
        int triggered = 0;
        bool defer = false;
        dashboard.onTrigger = [&] { ++triggered; };
        dashboard.shouldDeferTrigger = [&] { return defer; };
        dashboard.registerHotKey();
        dashboard.installLocalKeyMonitor();
        QWidget target;
        target.show();
        QTest::keyClick(&target, Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
        QTRY_COMPARE(triggered, 1);
        defer = true;
        QTest::keyClick(&target, Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
        QTest::qWait(20);
        QCOMPARE(triggered, 1);
        QTest::keyClick(&target, Qt::Key_E, Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(triggered, 1);
    }

    void defaultDashboardActionWaitsForPendingShellConfirmation()
    {
        installHotkeyPanelActions();
        AppState state;
        hotkeyTargetAppState = &state;
        int toggles = 0;
        state.commands()->onToggleDashboard = [&] { ++toggles; };
        HotkeyManager dashboard(HotkeyProfile::dashboard);
        dashboard.fire();
        QCOMPARE(toggles, 1);
        state.setHasPendingShellConfirmation(true);
        dashboard.fire();
        QCOMPARE(toggles, 1);

        HotkeyManager quick(HotkeyProfile::quickPanel);
        CompactPanelController panel(static_cast<PythonBackend*>(nullptr), nullptr, nullptr);
        hotkeyTargetQuickPanel = &panel;
        quick.fire(); // no onOpenQuickPanel: toggles the panel itself
        QVERIFY(panel.isPanelVisible());
        quick.fire();
        QVERIFY(!panel.isPanelVisible());
        hotkeyTargetAppState = nullptr;
    }
};

KAVO_TEST(TestShellServices)
#include "TestShellServices.moc"
