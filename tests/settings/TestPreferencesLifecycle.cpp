#include "settings/PreferencesLifecycleModifier.h"
#include "app/PreferencesViewModel.h"
#include "app/PythonBackend.h"
#include "app/SourceTree.h"
#include "design/ThemeController.h"
#include "platform/UserDefaults.h"
#include "results/OperationalDownloadPrefs.h"
#include "settings/PreferencesView.h"
#include "support/TestRegistry.h"

#include <QFileInfo>
#include <QTest>

// The settings window against the real stand-in backend, started by the supervisor itself.
class TestPreferencesLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("KAVO_REPO_ROOT", sourceTreePath().toUtf8());
        // This test runs the supervisor for real.
        PythonBackend::setTestHostOverride(false);
    }

    void cleanupTestCase()
    {
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void windowFillsInOnceTheBackendIsReadyAndReloadsOnRestart()
    {
        if (!QFileInfo::exists(sourceTreePath() + QStringLiteral("/backend/.venv/bin/python3")))
            QSKIP("needs backend/.venv (made by `make test`) for the supervisor to find Python");
        PythonBackend backend;
        PreferencesViewModel viewModel;
        PreferencesView view(nullptr, nullptr, nullptr, PreferencesEnvironment{&backend, {}, nullptr}, &viewModel);
        PreferencesLifecycleModifier* lifecycle = view.lifecycle();
        QCOMPARE(lifecycle->loadRequestCount(), 0);

        // Opened before the backend is ready: the load waits (and starts the backend), then the
        // new address and token bring a second load and the operational refresh.
        // A folder left from before: the refresh finds none chosen on the backend and forgets it.
        UserDefaults::standard().setValue(OperationalDownloadPrefs::overrideKey, QStringLiteral("~/Movies"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(viewModel.backend());
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.preferencesLoadToken() >= 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(lifecycle->operationalRefreshCount() >= 1, 20000);
        QVERIFY(lifecycle->loadRequestCount() >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(!UserDefaults::standard().contains(OperationalDownloadPrefs::overrideKey), 20000);
        QTRY_VERIFY(!viewModel.isLoading());

        // Audio loads each time it is chosen; other panes do not.
        int loads = lifecycle->loadRequestCount();
        view.setSelectedPane(PreferencesPane::Audio);
        QCOMPARE(lifecycle->loadRequestCount(), loads + 1);
        view.setSelectedPane(PreferencesPane::Network);
        QCOMPARE(lifecycle->loadRequestCount(), loads + 1);
        view.setSelectedPane(PreferencesPane::Audio);
        QCOMPARE(lifecycle->loadRequestCount(), loads + 2);

        // A restart with a new token reloads without any action from the user.
        const QString oldToken = backend.authToken();
        const quint64 loadToken = viewModel.preferencesLoadToken();
        const int refreshes = lifecycle->operationalRefreshCount();
        loads = lifecycle->loadRequestCount();
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.state().isReady() && backend.authToken() != oldToken, 30000);
        QVERIFY(lifecycle->loadRequestCount() > loads);
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.preferencesLoadToken() > loadToken, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(lifecycle->operationalRefreshCount() > refreshes, 20000);
        backend.stop();
    }
};

KAVO_TEST(TestPreferencesLifecycle)
#include "TestPreferencesLifecycle.moc"
