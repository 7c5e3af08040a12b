#include "dashboard/DashboardPanelController.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsWindowController.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

// Settings called up while the floating dashboard is up, under a window manager: it opens over the
// dashboard, not under it where no one sees it, and stands with the other windows again once the
// dashboard is put away.
class TestSettingsOverDashboardX11 : public QObject
{
    Q_OBJECT
private:
    WindowManager m_windowManager;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_windowManager.start(&error), qPrintable(error));
    }

    void settingsOpensOverTheDashboard()
    {
        QWidget mainWindow;
        mainWindow.setWindowTitle(QStringLiteral("Kavo"));
        mainWindow.setGeometry(80, 80, 640, 420);
        mainWindow.show();
        mainWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

        DashboardPanelController dashboard(nullptr, nullptr);
        dashboard.showPanel();
        QWidget* panel = dashboard.panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTRY_VERIFY(windowStackedAbove(*panel, mainWindow));

        SettingsWindowController settings(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        settings.showSettingsWindow();
        QPointer<PreferencesView> window = settings.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(panel->isVisible());
        QTRY_VERIFY(windowStackedAbove(*window, *panel));

        // Put away, the dashboard leaves Settings an ordinary window again.
        dashboard.hidePanel();
        QTRY_VERIFY(!windowKeptAbove(*window));
        window->close();
        QTRY_VERIFY(window.isNull());
    }
};

KAVO_X11_TEST(TestSettingsOverDashboardX11)
#include "TestSettingsOverDashboardX11.moc"
