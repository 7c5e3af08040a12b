#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "design/FirstRunChrome.h"
#include "setup/ImportAgentModel.h"
#include "setup/OptionalToolsModel.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupFailureScreen.h"
#include "setup/SetupSettingUpScreen.h"
#include "setup/SetupWizardView.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

namespace {

// Waits for the step's cross-fade to end, so the screen is drawn whole.
bool settledSetupScreen(SetupWizardView& wizard)
{
    QCoreApplication::processEvents(); // rows built just now are shown on the next turn
    return QTest::qWaitFor([&wizard] { return wizard.currentScreen() && !wizard.currentScreen()->graphicsEffect(); }, 5000);
}

} // namespace

// Every wizard screen drawn offscreen in the light and the dark appearance, saved to look at.
class TestSetupScreensRender : public QObject
{
    Q_OBJECT
private slots:
    void screens_data() { addAppearanceRows(); }

    void screens()
    {
        RowAppearance appearance;
        QDir().mkpath(QDir::homePath() + "/.kavo");
        StaticBackendEndpoint endpoint;
        SetupWizardView wizard(&endpoint, false, [] {});
        wizard.resize(760, 860);
        wizard.checks()->setMachineForTesting("x86_64", "linux");
        wizard.checks()->setAvailableBytesForTesting(std::optional<qint64>(1000));
        wizard.show();
        wizard.checks()->deliverNetworkUpdate(true);
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-welcome-" + appearance.suffix())));

        wizard.choosePath(SetupPath::advanced);
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-setting-up-" + appearance.suffix())));
        endpoint.setState(BackendState::failed(QStringLiteral("The backend exited during start-up (status 1).")));
        QVERIFY(qobject_cast<SetupFailureScreen*>(wizard.currentScreen()));
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-failure-" + appearance.suffix())));

        endpoint.setReady(QUrl("http://127.0.0.1:9"), "t");
        QCOMPARE(wizard.step(), 2);
        auto* tools = qobject_cast<OptionalToolsModel*>(wizard.currentModel());
        QVERIFY(tools);
        tools->toggle("kraken");
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-tools-selecting-" + appearance.suffix())));
        endpoint.setIdle(); // nothing is sent while the rows are staged below
        tools->startInstall();
        tools->applyStatus("failed", "playwright: Chromium could not be downloaded.", {"searxng"});
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-tools-installing-" + appearance.suffix())));
        tools->skipAll();
        QCOMPARE(wizard.step(), 3);
        QVERIFY(settledSetupScreen(wizard));
        QVERIFY(wizard.grab().save(shotPath("setup-import-" + appearance.suffix())));
        qobject_cast<ImportAgentModel*>(wizard.currentModel())->skip();
        QCOMPARE(wizard.step(), 4);
    }

    void failureWithErrorOutput_data() { addAppearanceRows(); }

    void failureWithErrorOutput()
    {
        RowAppearance appearance;
        FirstRunChrome chrome;
        auto* failureScreen = new SetupFailureScreen;
        SetupFailureScreen& failure = *failureScreen;
        chrome.setContent(failureScreen);
        chrome.resize(760, 860);
        chrome.show();
        failure.setFailure(QStringLiteral("Setup could not find Python 3.11."),
                           QStringLiteral("Traceback (most recent call last):\n  File \"kavo_backend.py\", line 3\nImportError: no module"));
        QVERIFY(failure.showsErrorBox());
        QVERIFY(chrome.grab().save(shotPath("setup-failure-output-" + appearance.suffix())));
    }
};

KAVO_TEST(TestSetupScreensRender)
#include "TestSetupScreensRender.moc"
