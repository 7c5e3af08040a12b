#include "activity/ActivityViewModel.h"
#include "activity/ProactiveInboxView.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardPanelController.h"
#include "app/QuitPath.h"
#include "journeys/JourneyHarness.h"
#include "platform/SingleInstance.h"
#include "quickpanel/CompactPanelController.h"
#include "window/ContentView.h"
#include "window/KavoApp.h"
#include "window/MenuBarStatusController.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// X keysyms of the default global hot keys: Ctrl+Alt+Space (quick panel), Shift+Alt+D (dashboard).
constexpr quint32 kJourneyControlL = 0xffe3;
constexpr quint32 kJourneyShiftL = 0xffe1;
constexpr quint32 kJourneyAltL = 0xffe9;
constexpr quint32 kJourneySpace = 0x20;
constexpr quint32 kJourneyD = 0x64;
constexpr quint32 kJourneyEscape = 0xff1b;
const QList<quint32> kJourneyQuickPanelKeys{kJourneyControlL, kJourneyAltL, kJourneySpace};
const QList<quint32> kJourneyDashboardKeys{kJourneyShiftL, kJourneyAltL, kJourneyD};
} // namespace

// The pieces that live outside the main window: the quick panel and the floating dashboard by
// their global hot keys, the command palette, the shortcut cheat sheet, a dialog the dashboard
// raises, and the ways back to a main window closed to the tray.
class TestJourneyGlobalPieces : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    CompactPanelController* quick() const { return m_journey->app()->compactPanelController(); }
    DashboardPanelController* dashboard() const { return m_journey->app()->dashboardPanelController(); }

    // Three rounds of the hot key: shown, then hidden by the hot key or (every other round) by the
    // panel's own close button.
    template<typename Panel, typename FindClose>
    void toggleThreeTimes(Panel* panel, const QList<quint32>& keys, const QString& name, FindClose findClose)
    {
        for (int round = 0; round < 3; ++round) {
            JourneyX11::typeChord(keys);
            QTRY_VERIFY2_WITH_TIMEOUT(panel->isPanelVisible(), qPrintable(QStringLiteral("%1 round %2 did not show").arg(name).arg(round)), 5000);
            m_journey->snap(QStringLiteral("%1-shown-%2").arg(name).arg(round));
            if (round == 1) {
                // The panel may lay its controls out after it shows; look again, as a person would.
                QAbstractButton* close = nullptr;
                QTRY_VERIFY2_WITH_TIMEOUT((close = findClose()), qPrintable(name + ": no close button"), 10000);
                JOURNEY_DO(JourneyHarness::click(close));
            } else {
                JourneyX11::typeChord(keys);
            }
            QTRY_VERIFY2_WITH_TIMEOUT(!panel->isPanelVisible(), qPrintable(QStringLiteral("%1 round %2 did not hide").arg(name).arg(round)), 5000);
        }
    }

    // The quick panel's × shows while the pointer is over the panel.
    static QAbstractButton* quickPanelCloseButton()
    {
        if (QWidget* view = JourneyHarness::find(QStringLiteral("CompactQuickView"))) {
            // From the panel's margin onto the view, so the view sees the pointer come in.
            QTest::mouseMove(view->window(), QPoint(1, 1));
            QTest::mouseMove(view, view->rect().center());
            static_cast<void>(QTest::qWaitFor([] { return JourneyHarness::namedButton(QStringLiteral("Close Quick Panel")); }, 1000));
        }
        return JourneyHarness::namedButton(QStringLiteral("Close Quick Panel"));
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyGlobalPieces"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
        QTRY_VERIFY(quick() && dashboard());
    }

    void dashboardAsksForAccessAboveItself()
    {
        JourneyX11::typeChord(kJourneyDashboardKeys);
        QTRY_VERIFY2_WITH_TIMEOUT(dashboard()->isPanelVisible(), "the dashboard's hot key showed nothing", 5000);
        QWidget* panel = dashboard()->dashboardView()->window();
        // The calendar and reminders tiles ask for access, each in a dialog of its own.
        QStringList asked;
        bool allAbove = true;
        for (int dialog = 0; dialog < 2; ++dialog) {
            QMessageBox* ask = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((ask = JourneyHarness::topWindow<QMessageBox>()), 10000);
            asked << ask->text();
            static_cast<void>(QTest::qWaitFor([&] { return JourneyX11::isStackedAbove(ask, panel); }, 2000));
            allAbove = allAbove && JourneyX11::isStackedAbove(ask, panel);
            m_journey->snap(QStringLiteral("access-asked-%1").arg(dialog));
            const QPointer<QMessageBox> guardedAsk = ask;
            JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Allow"), ask)));
            QTRY_VERIFY(!guardedAsk || !guardedAsk->isVisible());
        }
        asked.sort();
        QCOMPARE(asked, (QStringList{"Allow Kavo to use your calendars?", "Allow Kavo to use your reminders?"}));
        QVERIFY2(allAbove, "an access dialog opened under the dashboard");
        // The tiles load again by themselves once access is granted.
        QTRY_VERIFY2_WITH_TIMEOUT(!JourneyHarness::showing(QStringLiteral("Calendar is unavailable."), panel)
                                      && !JourneyHarness::showing(QStringLiteral("Reminders is unavailable."), panel),
                                  "a tile still shows unavailable after access was allowed", 10000);
        JourneyX11::typeChord(kJourneyDashboardKeys);
        QTRY_VERIFY2_WITH_TIMEOUT(!dashboard()->isPanelVisible(), "the dashboard's hot key did not hide it", 5000);
        JOURNEY_STEP(*m_journey, "dashboard-access");
    }

    void quickPanelByItsHotKey()
    {
        JOURNEY_DO(toggleThreeTimes(quick(), kJourneyQuickPanelKeys, QStringLiteral("quick-panel"),
                                    [] { return quickPanelCloseButton(); }));
        JOURNEY_DO(JourneyHarness::verifyQuickPanelReplyWhole(quick(), QStringLiteral("Plan the pond")));
        JOURNEY_STEP(*m_journey, "quick-panel");
    }

    // A thought saved with Ctrl+Return is on the "On my mind" list, and stays there once the list
    // has loaded again from the backend (it does as its popover opens).
    void aThoughtSavedFromTheQuickPanelIsOnMyMind()
    {
        const QString thought = QStringLiteral("Call the dentist about Tuesday");
        quick()->showPanel();
        QTRY_VERIFY_WITH_TIMEOUT(quick()->isPanelVisible(), 10000);
        QWidget* field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = quick()->panel()->findChild<QWidget*>(QStringLiteral("QuickMessageInput")))
                                     && field->isVisible(),
                                 10000);
        JOURNEY_DO(JourneyHarness::click(field));
        JOURNEY_DO(JourneyHarness::type(field, thought));
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus() && field->window()->isActiveWindow(), 10000);
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::showing(QStringLiteral("Saved to Inbox"), quick()->panel()),
                                  "the quick panel did not say the thought was saved", 10000);
        m_journey->snap(QStringLiteral("thought-saved"));
        quick()->hidePanel();
        QTRY_VERIFY_WITH_TIMEOUT(!quick()->isPanelVisible(), 10000);

        auto* content = m_journey->mainWindow()->findChild<ContentView*>();
        QVERIFY(content && content->activityViewModel());
        QSignalSpy loading(content->activityViewModel(), &ActivityViewModel::inboxLoadingChanged);
        QToolButton* onMyMind = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((onMyMind = JourneyHarness::find<QToolButton>(QStringLiteral("onMyMind"))), 10000);
        JOURNEY_DO(JourneyHarness::click(onMyMind));
        ProactiveInboxView* inbox = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((inbox = JourneyHarness::find<ProactiveInboxView>(QStringLiteral("proactiveInboxView"))), 10000);
        // A load that ended after the popover opened.
        QTRY_VERIFY_WITH_TIMEOUT(!loading.isEmpty() && !loading.last().at(0).toBool(), 20000);
        m_journey->snap(QStringLiteral("thought-on-my-mind"));
        QVERIFY2(JourneyHarness::showing(thought, inbox), "the inbox does not list the thought");
        QCOMPARE(inbox->content(), ProactiveInboxView::Content::list);
        // Escape in the open filter list closes the list only; the next one the popover.
        const QPointer<QWidget> popover = inbox->window();
        JOURNEY_DO(JourneyHarness::click(inbox->filterPicker()));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() && QApplication::activePopupWidget() != popover, 10000);
        JourneyX11::typeChord({kJourneyEscape});
        QTRY_VERIFY_WITH_TIMEOUT(!popover || QApplication::activePopupWidget() == popover, 10000);
        QVERIFY2(popover && popover->isVisible(), "Escape in the filter list closed the popover too");
        JourneyX11::typeChord({kJourneyEscape});
        QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::find<ProactiveInboxView>(QStringLiteral("proactiveInboxView")), 10000);
        JOURNEY_STEP(*m_journey, "thought-on-my-mind");
    }

    void dashboardByItsHotKeyAndBothKeysStillWork()
    {
        JOURNEY_DO(toggleThreeTimes(dashboard(), kJourneyDashboardKeys, QStringLiteral("dashboard"),
                                    [] { return JourneyHarness::find<QAbstractButton>(QStringLiteral("DashboardCloseButton")); }));
        // The grabs outlive the dashboard's show and hide cycles.
        JourneyX11::typeChord(kJourneyQuickPanelKeys);
        QTRY_VERIFY2_WITH_TIMEOUT(quick()->isPanelVisible(), "the quick panel's hot key stopped working", 5000);
        JourneyX11::typeChord(kJourneyQuickPanelKeys);
        QTRY_VERIFY_WITH_TIMEOUT(!quick()->isPanelVisible(), 5000);
        JourneyX11::typeChord(kJourneyDashboardKeys);
        QTRY_VERIFY2_WITH_TIMEOUT(dashboard()->isPanelVisible(), "the dashboard's hot key stopped working", 5000);
        JourneyX11::typeChord(kJourneyDashboardKeys);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard()->isPanelVisible(), 5000);
        JOURNEY_STEP(*m_journey, "dashboard");
    }

    void commandPaletteAndCheatSheet()
    {
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QWidget* palette = nullptr;
        QTRY_VERIFY((palette = JourneyHarness::find(QStringLiteral("CommandPaletteView"))));
        m_journey->snap("command-palette");
        QWidget* typing = palette->window()->focusWidget();
        QTest::keyClick(typing ? typing : palette, Qt::Key_Escape);
        QTRY_VERIFY(!JourneyHarness::find(QStringLiteral("CommandPaletteView")));

        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
        QAbstractButton* done = nullptr;
        QTRY_VERIFY((done = JourneyHarness::find<QAbstractButton>(QStringLiteral("doneButton"))));
        QVERIFY(JourneyHarness::showing(QStringLiteral("Command palette"), done->window()));
        m_journey->snap("cheat-sheet");
        JOURNEY_DO(JourneyHarness::click(done));
        QTRY_VERIFY(!JourneyHarness::find(QStringLiteral("doneButton")));
        JOURNEY_STEP(*m_journey, "palette-and-cheat-sheet");
    }

    void trayMenuOpensTheQuickPanel()
    {
        MenuBarStatusController* tray = m_journey->app()->menuBarController();
        QVERIFY2(tray->isInstalled(), "no tray item");
        std::optional<QPoint> icon;
        QTRY_VERIFY_WITH_TIMEOUT((icon = m_journey->trayIconCentre()), 10000);
        // The small tray host here docks the icon but does not pass it the pointer (no XEmbed
        // focus and input forwarding), so the menu opens at the icon as a tray's right click opens it.
        QVERIFY(tray->menu());
        // A menu popped up by hand while no window of Kavo is active closes at once (a real tray
        // click gives the menu the pointer). The window manager may still move the focus a moment
        // after the window reports itself active (the panels of the steps before going away), and
        // the menu then closes under the pointer: a person would open it again, and so does this.
        QMainWindow* window = m_journey->mainWindow();
        QStringList attempts;
        for (int attempt = 1; attempt <= 4 && !quick()->isPanelVisible(); ++attempt) {
            window->activateWindow();
            if (!QTest::qWaitFor([window] { return window->isActiveWindow(); }, 10000)) {
                attempts << QStringLiteral("%1: the main window never became active").arg(attempt);
                continue;
            }
            tray->menu()->popup(*icon);
            if (!QTest::qWaitFor([tray] { return tray->menu()->isVisible(); }, 5000)) {
                attempts << QStringLiteral("%1: the menu did not show").arg(attempt);
                continue;
            }
            m_journey->snap(QStringLiteral("tray-menu-%1").arg(attempt));
            QAction* open = nullptr;
            for (QAction* action : tray->menu()->actions()) {
                if (action->text().remove(QLatin1Char('&')) == QLatin1String("Open Quick Panel"))
                    open = action;
            }
            QVERIFY2(open, "no Open Quick Panel in the tray menu");
            if (!tray->menu()->isVisible()) {
                attempts << QStringLiteral("%1: the menu closed at once").arg(attempt);
                continue;
            }
            const QPoint at = tray->menu()->actionGeometry(open).center();
            QTest::mouseMove(tray->menu(), at);
            QTest::mouseClick(tray->menu(), Qt::LeftButton, {}, at);
            if (!QTest::qWaitFor([this] { return quick()->isPanelVisible(); }, 10000))
                attempts << QStringLiteral("%1: choosing Open Quick Panel showed no panel").arg(attempt);
        }
        QVERIFY2(quick()->isPanelVisible(),
                 qPrintable(QStringLiteral("the tray menu never opened the quick panel (the window manager took the "
                                           "focus from the menu each time): ")
                            + attempts.join(QStringLiteral("; "))));
        tray->menu()->hide();
        m_journey->snap("tray-quick-panel");
        JOURNEY_DO(JourneyHarness::click(quickPanelCloseButton()));
        QTRY_VERIFY(!quick()->isPanelVisible());
        JOURNEY_STEP(*m_journey, "tray-menu");
    }

    // With a tray the close button only puts the window away; the tray's first entry and a
    // second launch of Kavo each bring it back.
    void closedWindowComesBackFromTheTrayAndASecondLaunch()
    {
        QMainWindow* window = m_journey->mainWindow();
        MenuBarStatusController* tray = m_journey->app()->menuBarController();
        QVERIFY2(tray->isShownInTray(), "no tray item");
        QSignalSpy quits(m_journey->app()->quitPath(), &QuitPath::quitRequested);
        QVERIFY(window->close());
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(quits.size(), 0);
        m_journey->snap("window-closed");
        // The tray host here passes no pointer to its icons, and with no window of Kavo active a
        // menu popped up by hand closes at once: the entry is chosen as the tray's menu chooses it.
        QAction* showKavo = tray->menu()->actions().value(0);
        QVERIFY(showKavo);
        QCOMPARE(showKavo->text(), MenuBarStatusController::showMainWindowTitle());
        showKavo->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && window->isActiveWindow(), 5000);
        m_journey->snap("window-back-from-tray");

        QVERIFY(window->close());
        QTRY_VERIFY(!window->isVisible());
        SingleInstance secondLaunch;
        QVERIFY2(!secondLaunch.claim({}), "the running Kavo takes the second launch");
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && window->isActiveWindow(), 5000);
        QCOMPARE(quits.size(), 0);
        JOURNEY_STEP(*m_journey, "window-back-from-second-launch");
    }

    void cleanup()
    {
        m_journey->recoverIfFailed();
        if (!QTest::currentTestFailed())
            return;
        // The next step starts from the plain main window whatever this one left open.
        quick()->hidePanel();
        dashboard()->hidePanel();
        while (QMessageBox* box = JourneyHarness::topWindow<QMessageBox>())
            box->reject();
    }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyGlobalPieces)
#include "TestJourneyGlobalPieces.moc"
