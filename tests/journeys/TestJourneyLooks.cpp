#include "design/KavoLayout.h"
#include "design/MotionPreference.h"
#include "design/ThemeController.h"
#include "journeys/JourneyHarness.h"
#include "journeys/ScreenContrast.h"
#include "platform/UserDefaults.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardPanelController.h"
#include "quickpanel/CompactPanelController.h"
#include "settings/PreferencesView.h"
#include "support/VisibleTexts.h"
#include "window/KavoApp.h"
#include "window/MenuBarStatusController.h"
#include "window/SessionStatusCardView.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <utility>

// Every window and pane a person opens, in the light and the dark look: each text and glyph is
// readable on its own background in the screen as drawn, a chosen segment stands out from the
// others, and no text names another desktop's things.
class TestJourneyLooks : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;
    QStringList m_faults;
    QString m_lastAccessQuestion;

    void looksData()
    {
        QTest::addColumn<QString>("look");
        QTest::newRow("light") << QStringLiteral("Light");
        QTest::newRow("dark") << QStringLiteral("Dark");
    }

    // Reads `window` on the screen, keeping each fault under `where`; with `settles`, once the
    // screen stood still.
    void checkWindow(QWidget* window, const QString& where, const QString& pane = QString(), bool settles = true)
    {
        const QImage screen = settles ? ScreenContrast::grabStillScreen() : ScreenContrast::grabScreen();
        QStringList faults = ScreenContrast::lookFaults(window, screen);
        // On a busy machine the screen can lag behind a pane still filling in (a report that just
        // arrived, rows not drawn yet): a person looks again once it stands still, and only what
        // is still wrong then counts.
        if (!faults.isEmpty() && !settles)
            faults = ScreenContrast::lookFaults(window, ScreenContrast::grabStillScreen());
        for (const QString& fault : std::as_const(faults))
            m_faults << where + QStringLiteral(": ") + fault;
        for (const QString& word : ruledOutDesktopWords(visibleTextsUnder(window), allowedDesktopWordsInPane(pane)))
            m_faults << where + QStringLiteral(": says ") + word;
    }

    // A floating panel's corners and margins on openbox, which composites nothing.
    void checkEdges(QWidget* window, const QString& where)
    {
        for (const QString& fault : ScreenContrast::blackEdges(window, ScreenContrast::grabStillScreen()))
            m_faults << where + QStringLiteral(": ") + fault;
    }

    void verifyNoFaults(const QString& stepName)
    {
        const QStringList faults = std::exchange(m_faults, {});
        // Every fault in the log: the failure message keeps only its start.
        for (const QString& fault : faults)
            qInfo("look fault: %s", qPrintable(fault));
        JOURNEY_STEP(*m_journey, stepName);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n   ").arg(faults.size()) + faults.join(QStringLiteral("\n   "))));
    }

    // Settings → General → the look; answers the settings view, left open.
    PreferencesView* showLook(const QString& look)
    {
        QWidget* settings = m_journey->chooseInGeneralSettings(look);
        if (!settings)
            return nullptr;
        const KavoAppearance wanted = look == QLatin1String("Dark") ? KavoAppearance::Dark : KavoAppearance::Light;
        [&] { QTRY_VERIFY(m_journey->app()->themeController()->appearance() == wanted); }();
        auto* view = settings ? settings->findChild<PreferencesView*>() : nullptr;
        if (!view)
            view = qobject_cast<PreferencesView*>(settings);
        return view;
    }

    void closeWindow(QWidget* window)
    {
        const QPointer<QWidget> guarded = window;
        window->close();
        QTRY_VERIFY(!guarded || !guarded->isVisible());
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyLooks"));
        // Calm motion: what is read is what stands still, and panes need not be waited for.
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("calm"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        // The first run's pages, read as they come: its welcome and its done page.
        JOURNEY_DO(m_journey->acceptAgreement());
        QWidget* welcome = JourneyHarness::find(QStringLiteral("SetupWelcomeScreen"));
        QVERIFY(welcome);
        checkWindow(welcome->window(), QStringLiteral("Light first-run welcome"));
        JOURNEY_DO(m_journey->runSetupWizard(FirstLaunchPath::advanced));
        QWidget* done = JourneyHarness::find(QStringLiteral("SetupDoneScreen"));
        QVERIFY(done);
        checkWindow(done->window(), QStringLiteral("Light first-run done page"));
        JOURNEY_DO(m_journey->finishSetup());
        JOURNEY_DO(m_journey->takeWelcomeTour());
        JourneyHarness::takeWarnings();
        JOURNEY_DO(verifyNoFaults(QStringLiteral("first-run")));
    }

    // Each pane of Settings, chosen in the sidebar as a person chooses it.
    void settingsPanes_data() { looksData(); }
    void settingsPanes()
    {
        QFETCH(QString, look);
        PreferencesView* view = nullptr;
        JOURNEY_DO(view = showLook(look));
        QVERIFY2(view, "the settings window holds no settings view");
        QListWidget* sidebar = view->sidebarList();
        for (const PreferencesPane& pane : PreferencesView::visiblePanes(QString())) {
            QListWidgetItem* row = nullptr;
            for (int i = 0; i < sidebar->count() && !row; ++i) {
                if (sidebar->item(i)->text() == pane.title())
                    row = sidebar->item(i);
            }
            QVERIFY2(row, qPrintable(QStringLiteral("no sidebar row ") + pane.title()));
            sidebar->scrollToItem(row);
            QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(row).center());
            QTRY_VERIFY2(view->selectedPane() == pane, qPrintable(pane.title()));
            // The pane fades in; it is read once it stands still.
            QTRY_VERIFY(view->currentPaneView() && !view->currentPaneView()->graphicsEffect());
            checkWindow(view->window(), QStringLiteral("%1 Settings → %2").arg(look, pane.title()), pane.rawValue(), false);
            m_journey->snap(QStringLiteral("settings-%1-%2").arg(look, pane.rawValue()));
        }
        JOURNEY_DO(closeWindow(view->window()));
        JOURNEY_DO(verifyNoFaults(QStringLiteral("settings-") + look));
    }

    // The main window's workspaces, from the mode rail.
    void workspaces_data()
    {
        looksData();
        // Back from the dark look: nothing keeps the dark look's state.
        QTest::newRow("light after dark") << QStringLiteral("Light");
    }
    void workspaces()
    {
        QFETCH(QString, look);
        PreferencesView* view = nullptr;
        JOURNEY_DO(view = showLook(look));
        JOURNEY_DO(closeWindow(view->window()));
        QMainWindow* window = m_journey->mainWindow();
        // The session status card's title follows the window's layout in either look.
        const bool modern = KavoLayoutEnvironment::layout(window) == KavoLayout::Modern;
        for (SessionStatusCardHeader* header : window->findChildren<SessionStatusCardHeader*>()) {
            if (header->isVisible())
                QCOMPARE(header->titleText(), modern ? QStringLiteral("SESSION STATUS") : QStringLiteral("Session status"));
        }
        for (const char* mode : {"Knowledge", "Vault", "Results", "Chat"}) {
            QAbstractButton* rail = JourneyHarness::namedButton(QString::fromLatin1(mode), window);
            QVERIFY2(rail, mode);
            JOURNEY_DO(JourneyHarness::click(rail));
            QTest::qWait(0);
            checkWindow(window, QStringLiteral("%1 %2 workspace").arg(look, QString::fromLatin1(mode)));
            m_journey->snap(QStringLiteral("workspace-%1-%2").arg(look, QString::fromLatin1(mode)));
        }
        JOURNEY_DO(verifyNoFaults(QStringLiteral("workspaces-") + look));
    }

    // The command palette, the shortcut cheat sheet, the quick panel and About Kavo.
    void paletteAndAbout_data() { looksData(); }
    void paletteAndAbout()
    {
        QFETCH(QString, look);
        PreferencesView* view = nullptr;
        JOURNEY_DO(view = showLook(look));
        JOURNEY_DO(closeWindow(view->window()));
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QWidget* palette = nullptr;
        QTRY_VERIFY((palette = JourneyHarness::find(QStringLiteral("CommandPaletteView"))));
        checkWindow(palette->window(), look + QStringLiteral(" command palette"));
        m_journey->snap(QStringLiteral("palette-") + look);
        QWidget* typing = palette->window()->focusWidget();
        QTest::keyClick(typing ? typing : palette, Qt::Key_Escape);
        QTRY_VERIFY(!JourneyHarness::find(QStringLiteral("CommandPaletteView")));

        // The shortcut cheat sheet (Ctrl+Shift+/).
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
        QAbstractButton* done = nullptr;
        QTRY_VERIFY((done = JourneyHarness::find<QAbstractButton>(QStringLiteral("doneButton"))));
        checkWindow(done->window(), look + QStringLiteral(" shortcut cheat sheet"));
        m_journey->snap(QStringLiteral("cheat-sheet-") + look);
        JOURNEY_DO(JourneyHarness::click(done));
        QTRY_VERIFY(!JourneyHarness::find(QStringLiteral("doneButton")));

        // The quick panel, by its global hot key (Ctrl+Alt+Space).
        CompactPanelController* quick = m_journey->app()->compactPanelController();
        QVERIFY(quick);
        JourneyX11::typeChord({0xffe3, 0xffe9, 0x20});
        QTRY_VERIFY_WITH_TIMEOUT(quick->isPanelVisible(), 5000);
        QWidget* quickView = nullptr;
        QTRY_VERIFY((quickView = JourneyHarness::find(QStringLiteral("CompactQuickView"))));
        checkWindow(quickView->window(), look + QStringLiteral(" quick panel"));
        checkEdges(quickView->window(), look + QStringLiteral(" quick panel"));
        m_journey->snap(QStringLiteral("quick-panel-") + look);
        quick->hidePanel();
        QTRY_VERIFY(!quick->isPanelVisible());

        JOURNEY_DO(m_journey->chooseMenu(QStringLiteral("Kavo"), QStringLiteral("About Kavo…")));
        QWidget* about = nullptr;
        QTRY_VERIFY((about = JourneyHarness::find(QStringLiteral("aboutIcon"))));
        about = about->window();
        checkWindow(about, look + QStringLiteral(" About Kavo"));
        m_journey->snap(QStringLiteral("about-") + look);
        JOURNEY_DO(closeWindow(about));
        JOURNEY_DO(verifyNoFaults(QStringLiteral("palette-about-") + look));
    }

    // The Kanban board over the chat, the floating dashboard by its hot key (Shift+Alt+D) and the
    // tray item's menu.
    void boardAndDashboard_data() { looksData(); }
    void boardAndDashboard()
    {
        QFETCH(QString, look);
        PreferencesView* view = nullptr;
        JOURNEY_DO(view = showLook(look));
        JOURNEY_DO(closeWindow(view->window()));
        QMainWindow* window = m_journey->mainWindow();
        QAbstractButton* board = nullptr;
        QTRY_VERIFY((board = JourneyHarness::find<QAbstractButton>(QStringLiteral("kanbanBoard"))));
        JOURNEY_DO(JourneyHarness::click(board));
        QAbstractButton* back = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((back = JourneyHarness::button(QStringLiteral("Back to Chat"))), 10000);
        checkWindow(window, look + QStringLiteral(" Kanban board"));
        m_journey->snap(QStringLiteral("board-") + look);
        JOURNEY_DO(JourneyHarness::click(back));
        QTRY_VERIFY(!JourneyHarness::button(QStringLiteral("Back to Chat")));

        DashboardPanelController* dashboard = m_journey->app()->dashboardPanelController();
        QVERIFY(dashboard);
        JourneyX11::typeChord({0xffe1, 0xffe9, 0x64});
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->isPanelVisible(), 5000);
        // The first time, the calendar and reminders tiles ask for access.
        for (int asked = 0; asked < 2; ++asked) {
            QMessageBox* ask = nullptr;
            if (!QTest::qWaitFor([&] { return (ask = JourneyHarness::topWindow<QMessageBox>()) != nullptr; }, 3000))
                break;
            // One question at a time, each asked once: none stands behind it.
            int asking = 0;
            for (QWidget* top : QApplication::topLevelWidgets())
                asking += qobject_cast<QMessageBox*>(top) && top->isVisible() ? 1 : 0;
            QCOMPARE(asking, 1);
            const QString question = ask->text();
            QVERIFY2(!asked || question != m_lastAccessQuestion, qPrintable(question));
            m_lastAccessQuestion = question;
            const QPointer<QMessageBox> guarded = ask;
            JOURNEY_DO(JourneyHarness::click(JourneyHarness::button(QStringLiteral("Allow"), ask)));
            QTRY_VERIFY(!guarded || !guarded->isVisible());
        }
        QWidget* panel = dashboard->dashboardView()->window();
        checkWindow(panel, look + QStringLiteral(" dashboard"));
        checkEdges(panel, look + QStringLiteral(" dashboard"));
        m_journey->snap(QStringLiteral("dashboard-") + look);
        JourneyX11::typeChord({0xffe1, 0xffe9, 0x64});
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isPanelVisible(), 5000);

        // The tray item's menu, opened at the icon as a tray's right click opens it.
        MenuBarStatusController* tray = m_journey->app()->menuBarController();
        std::optional<QPoint> icon;
        QTRY_VERIFY_WITH_TIMEOUT((icon = m_journey->trayIconCentre()), 10000);
        QVERIFY(tray->menu());
        tray->menu()->popup(*icon);
        QTRY_VERIFY(tray->menu()->isVisible());
        checkWindow(tray->menu(), look + QStringLiteral(" tray menu"));
        m_journey->snap(QStringLiteral("tray-menu-") + look);
        tray->menu()->hide();
        QTRY_VERIFY(!tray->menu()->isVisible());
        JOURNEY_DO(verifyNoFaults(QStringLiteral("board-dashboard-") + look));
    }

    void cleanup()
    {
        m_faults.clear();
        m_journey->recoverIfFailed();
        if (QTest::currentTestFailed())
            m_journey->app()->compactPanelController()->hidePanel();
    }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyLooks)
#include "TestJourneyLooks.moc"
