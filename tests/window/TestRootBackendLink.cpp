#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "kanban/KanbanViewModel.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "window/KavoApp.h"
#include "window/RootView.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <utility>

using namespace BackendTestSupport;

namespace {

// Occupies every worker of the shared thread pool until let go, so work queued meanwhile waits.
class SharedPoolHold
{
public:
    SharedPoolHold()
        : m_workers(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_workers; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_release.acquire();
                m_done.release();
            });
    }
    ~SharedPoolHold()
    {
        let();
        m_done.acquire(m_workers);
    }
    bool holdsEveryWorker() { return m_started.tryAcquire(m_workers, 60000); }
    void let()
    {
        if (!std::exchange(m_let, true))
            m_release.release(m_workers);
    }

private:
    const int m_workers;
    QSemaphore m_started;
    QSemaphore m_release;
    QSemaphore m_done;
    bool m_let = false;
};

} // namespace

// The main content's hold on the backend, with the real supervisor running the stand-in: an idle
// backend is started, any other is left alone, and the kanban model is connected exactly while
// the backend is ready.
class TestRootBackendLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        installInterpreter();
    }

    void cleanupTestCase()
    {
        qunsetenv("KAVO_TEST_EXIT_AFTER_SECONDS");
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void init()
    {
        BootWindowController::shared().resetForTesting();
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        seedFinishedOnboarding();
    }

    void idleBackendIsStartedAndTheKanbanModelFollowsReadiness()
    {
        PythonBackend backend;
        AppState appState;
        BootProgressModel boot({}, {}, false);
        RootView root(&backend, &appState, nullptr, &boot);
        KanbanViewModel* kanban = root.kanbanViewModel();
        QCOMPARE(root.screen(), RootView::Screen::mainContent);
        QVERIFY(backend.state().isIdle());
        QVERIFY2(!kanban->isActive(), "nothing happens before the main content is on screen");

        root.appear();
        QVERIFY(backend.state().isStarting());
        QCOMPARE(backend.generation(), quint64(1));
        // The phase text reported while starting, before boot finished, moves the progress to 0.4.
        QVERIFY(boot.backendFraction() >= 0.4);
        QVERIFY(!kanban->isActive());

        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        QVERIFY(kanban->isActive());
        QCOMPARE(kanban->backend(), &backend);
        QTRY_VERIFY_WITH_TIMEOUT(boot.hasFinished(), 15000); // once the conversation list is in

        // Leaving ready stops the model; the supervisor's restart brings it back.
        QSignalSpy activity(kanban, &KanbanViewModel::activeChanged);
        ::kill(pid_t(backend.processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!kanban->isActive(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        QVERIFY(kanban->isActive());
        QCOMPARE(activity.count(), 2);

        // A setup phase text after boot finished reports nothing.
        const double fraction = boot.backendFraction();
        const QString status = boot.statusText();
        backend.stop();
        QVERIFY(!kanban->isActive());
        QCOMPARE(boot.statusText(), status);
        QCOMPARE(boot.backendFraction(), fraction);
    }

    void theContentIsBuiltOnceTheBackendIsOnItsWay()
    {
        PythonBackend backend;
        AppState appState;
        BootProgressModel boot({}, {}, false);
        RootView root(&backend, &appState, nullptr, &boot);
        // The search runs on the shared pool; holding every worker keeps it from ending before
        // appear() returns, which a fast machine would otherwise allow.
        SharedPoolHold hold;
        QVERIFY(hold.holdsEveryWorker());
        root.appear();
        QVERIFY(backend.isFindingInterpreter());
        QVERIFY2(!root.contentView(), "the content waits for the launch, which needs the main thread");
        bool builtAfterTheLaunch = false;
        connect(&backend, &PythonBackend::interpreterSearchEnded, this,
                [&] { builtAfterTheLaunch = root.contentView() && backend.processId() > 0; });
        hold.let();
        QTRY_VERIFY(!backend.isFindingInterpreter());
        QVERIFY(builtAfterTheLaunch);
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        backend.stop();
    }

    // The application object starts the backend first when its window opens on the main content,
    // whose root would start it, and leaves it to the agreement's or the wizard's way otherwise.
    void theApplicationStartsTheBackendForTheMainContent_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("setupFinished");
        QTest::newRow("main content") << true << true;
        QTest::newRow("agreement") << false << true;
        QTest::newRow("wizard") << true << false;
    }

    void theApplicationStartsTheBackendForTheMainContent()
    {
        QFETCH(bool, accepted);
        QFETCH(bool, setupFinished);
        if (!accepted)
            QVERIFY(QFile::remove(QDir::homePath() + QStringLiteral("/.kavo/.eula_acceptance.json")));
        if (!setupFinished)
            QVERIFY(QFile::remove(QDir::homePath() + QStringLiteral("/.kavo/.setup_wizard_done")));
        const bool mainContent = accepted && setupFinished;
        QCOMPARE(RootView::launchScreen() == RootView::Screen::mainContent, mainContent);
        // The search runs on the shared pool and may end before the constructor returns.
        SharedPoolHold hold;
        QVERIFY(hold.holdsEveryWorker());
        KavoApp app;
        QCOMPARE(app.backend()->state().isStarting(), mainContent);
        QCOMPARE(app.backend()->state().isIdle(), !mainContent);
        if (mainContent)
            QVERIFY(app.backend()->isFindingInterpreter());
        QVERIFY(!app.mainWindow());
        hold.let();
        app.backend()->stop();
    }

    void theWindowIsBuiltOnceTheStartedBackendIsOnItsWay()
    {
        // The search runs on the shared pool; holding every worker keeps it from ending before the
        // window is asked for.
        SharedPoolHold hold;
        QVERIFY(hold.holdsEveryWorker());
        KavoApp app;
        PythonBackend* backend = app.backend();
        QVERIFY(backend->isFindingInterpreter());
        bool launchedBeforeTheWindow = false;
        connect(backend, &PythonBackend::interpreterSearchEnded, this,
                [&] { launchedBeforeTheWindow = backend->processId() > 0 && !app.mainWindow(); });
        bool launched = false;
        app.openMainWindow([&] { launched = true; });
        QVERIFY2(!app.mainWindow(), "the window waits for the launch, which needs the main thread");
        // Built inside a turn of the event loop, it is hidden for the boot before that turn can paint it.
        bool hiddenOnceBuilt = false;
        connect(backend, &PythonBackend::interpreterSearchEnded, this,
                [&] { hiddenOnceBuilt = app.mainWindow() && !app.mainWindow()->isVisible(); });
        hold.let();
        QTRY_VERIFY(app.mainWindow());
        QVERIFY(launchedBeforeTheWindow);
        QVERIFY(hiddenOnceBuilt);
        QTRY_VERIFY(launched);
        QCOMPARE(backend->generation(), quint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(backend->state().isReady(), 20000);
        backend->stop();
    }

    void readyBackendIsNotStartedAgain()
    {
        PythonBackend backend;
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        const quint64 generation = backend.generation();
        AppState appState;
        BootProgressModel boot({}, {}, false);
        RootView root(&backend, &appState, nullptr, &boot);
        root.appear();
        QCOMPARE(backend.generation(), generation);
        QVERIFY(root.kanbanViewModel()->isActive());
        backend.stop();
    }

    void failedBackendIsLeftToTheSupervisor()
    {
        PythonBackend backend;
        PythonBackend::Timing timing;
        timing.restartDelayUnit = std::chrono::milliseconds(20);
        timing.recoveryEventDelay = std::chrono::milliseconds(20);
        backend.setTiming(timing);
        qputenv("KAVO_TEST_EXIT_AFTER_SECONDS", "0.2");
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isFailed(), 30000);
        qunsetenv("KAVO_TEST_EXIT_AFTER_SECONDS");
        const quint64 generation = backend.generation();

        AppState appState;
        BootProgressModel boot({}, {}, false);
        RootView root(&backend, &appState, nullptr, &boot);
        root.appear();
        QTest::qWait(200);
        QCOMPARE(backend.generation(), generation);
        QVERIFY(backend.state().isFailed());
        QCOMPARE(boot.failureMessage(), std::optional(backend.state().failureMessage()));
        QVERIFY(!root.kanbanViewModel()->isActive());

        backend.start(); // the supervisor's Retry
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 20000);
        QVERIFY(root.kanbanViewModel()->isActive());
        backend.stop();
    }
};

KAVO_TEST(TestRootBackendLink)
#include "TestRootBackendLink.moc"
