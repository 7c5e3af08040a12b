#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "design/FirstRunProgress.h"
#include "design/MotionPreference.h"
#include "design/OffsetOpacityEffect.h"
#include "platform/OwnedTask.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "setup/ImportAgentModel.h"
#include "setup/OptionalToolsModel.h"
#include "setup/RecommendedSetupModel.h"
#include "setup/Screen2OptionalTools.h"
#include "setup/Screen3ImportAgent.h"
#include "setup/SetupAlertPresenter.h"
#include "setup/SetupDoneScreen.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupFailureScreen.h"
#include "setup/SetupNeededCheck.h"
#include "setup/SetupSettingUpScreen.h"
#include "setup/SetupWelcomeScreen.h"
#include "setup/SetupWizardView.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "SetupTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

namespace {

// A wizard whose environment checks pass and whose alerts are answered by `answer`.
struct WizardHarness
{
    explicit WizardHarness(BackendEndpoint* endpoint, bool resume = false)
        : wizard(endpoint, resume, [this] { ++completions; })
    {
        wizard.checks()->setMachineForTesting("x86_64", "linux");
        wizard.checks()->setAvailableBytesForTesting(std::optional<qint64>(SetupEnvironmentChecks::kLowStorageBytes));
        wizard.alerts()->setAnswererForTesting([this](const SetupAlert& alert) {
            alerts << alert;
            return answer;
        });
        wizard.setModelHookForTesting([](int, QObject* model) {
            if (auto* tools = qobject_cast<OptionalToolsModel*>(model))
                tools->setPollIntervalForTesting(std::chrono::milliseconds(100));
            if (auto* recommended = qobject_cast<RecommendedSetupModel*>(model))
                recommended->setWaitScaleForTesting(0.05);
        });
        wizard.resize(760, 820);
    }

    void show()
    {
        wizard.show();
        wizard.checks()->deliverNetworkUpdate(true);
    }

    template<typename Screen> Screen* screen() const { return qobject_cast<Screen*>(wizard.currentScreen()); }

    int completions = 0;
    int answer = 0;
    QList<SetupAlert> alerts;
    SetupWizardView wizard;
};

QByteArray readSetupFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSetupWizardView : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir().mkpath(QDir::homePath() + "/.kavo");
    }

    void advancedPathFromWelcomeToCompletion()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        endpoint.setStartHandler([&] { endpoint.setReady(backend.baseUrl(), backend.token()); });
        WizardHarness harness(&endpoint);
        harness.show();
        QCOMPARE(harness.wizard.step(), 0);
        SetupWelcomeScreen* welcome = harness.screen<SetupWelcomeScreen>();
        QVERIFY(welcome && welcome->advancedButton()->isEnabled());
        QCOMPARE(harness.wizard.stepIndicator()->ordinal(), 1);
        QCOMPARE(harness.wizard.stepIndicator()->total(), 4);

        QTest::mouseClick(welcome->advancedButton(), Qt::LeftButton);
        QCOMPARE(endpoint.startCount(), 1);
        QCOMPARE(harness.wizard.setupPath(), SetupPath::advanced);
        QTRY_COMPARE(harness.wizard.step(), 2);
        QCOMPARE(harness.wizard.announcements(),
                 (QStringList{"Step 2 of 6: Installing", "Step 3 of 6: Optional tools"}));
        QCOMPARE(jsonObject(readSetupFile(SetupNeededCheck::progressFileURL())),
                 (QJsonObject{{"step", 2}, {"path", "advanced"}}));

        Screen2OptionalTools* tools = harness.screen<Screen2OptionalTools>();
        QVERIFY(tools);
        QTest::mouseClick(tools->skipAllButton(), Qt::LeftButton);
        QCOMPARE(harness.wizard.step(), 3);

        // An agent bundle of this backend's own, imported back over existing data.
        QTemporaryDir folder;
        const QString bundle = folder.filePath("agent.zip");
        QCOMPARE(callStandin(backend, "POST", "agent/export", {{"path", bundle}}).first, 200);
        harness.wizard.alerts()->setArchiveForTesting([bundle] { return std::optional<QString>(bundle); });
        Screen3ImportAgent* import = harness.screen<Screen3ImportAgent>();
        QVERIFY(import);
        QCOMPARE(import->importButton()->text(), QStringLiteral("Import Agent Bundle\u2026"));
        QTest::mouseClick(import->importButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(harness.wizard.step(), 5, 15000);
        for (const SetupAlert& alert : harness.alerts)
            QVERIFY2(alert.title == QLatin1String("Existing Data Will Be Overwritten")
                         || alert.title == QLatin1String("Import Completed with Warnings"),
                     qPrintable(alert.title));
        QCOMPARE(harness.wizard.stepIndicator()->ordinal(), 6);
        QCOMPARE(harness.wizard.announcements().last(), QStringLiteral("Step 6 of 6: All set"));

        UserDefaults::standard().setValue("kavo_layout_v1", "sideways");
        SetupDoneScreen* done = harness.screen<SetupDoneScreen>();
        QVERIFY(done);
        QTest::mouseClick(done->continueButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(harness.completions, 1, 15000);
        QVERIFY(!QFile::exists(SetupNeededCheck::progressFileURL()));
        QCOMPARE(UserDefaults::standard().stringValue("kavo_layout_v1"), QStringLiteral("modern"));
        QVERIFY(readSetupFile(QDir::homePath() + "/.kavo/kavo_config.toml").contains("wizard_done = true"));
        QCOMPARE(SetupNeededCheck::currentState(), SetupNeededCheck::SetupState::complete);
    }

    // A step change cross-fades the screens on the step animation: the smooth spring, or the
    // linear 0.08 s fade under reduce motion or the calm preference.
    void stepChangesCrossFadeOnTheStepAnimation_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("springs");
        QTest::newRow("standard") << "standard" << false << true;
        QTest::newRow("vivid") << "vivid" << false << true;
        QTest::newRow("calm") << "calm" << false << false;
        QTest::newRow("reduce motion") << "standard" << true << false;
    }

    void stepChangesCrossFadeOnTheStepAnimation()
    {
        QFETCH(QString, preference);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, springs);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, preference);
        ReduceMotion::shared().setOverride(reduceMotion);
        StaticBackendEndpoint endpoint;
        WizardHarness harness(&endpoint);
        harness.show();
        QVERIFY(!harness.wizard.lastStepAnimation());
        const QPointer<QWidget> welcome = harness.wizard.currentScreen();
        QVERIFY(welcome);
        const MotionAnimation expected = springs ? MotionSpring::smooth() : MotionFade::instant();
        QCOMPARE(SetupWizardView::stepAnimation(), expected);

        harness.wizard.choosePath(SetupPath::recommended);
        QVERIFY(harness.wizard.lastStepAnimation() == expected);
        QWidget* settingUp = harness.wizard.currentScreen();
        QVERIFY(qobject_cast<SetupSettingUpScreen*>(settingUp));
        // Both screens are on screen while they cross-fade, the welcome screen above and out of reach.
        QVERIFY(welcome && welcome->isVisible() && settingUp->isVisible());
        QVERIFY(welcome->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(welcome->geometry(), settingUp->geometry());
        auto* fadingIn = qobject_cast<OffsetOpacityEffect*>(settingUp->graphicsEffect());
        QVERIFY(fadingIn);
        QVERIFY(fadingIn->opacity() < 1);
        if (springs) {
            auto* animation = welcome->findChild<QVariantAnimation*>();
            QVERIFY(animation);
            animation->pause();
            animation->setCurrentTime(animation->duration() / 6);
            QVERIFY(fadingIn->opacity() > 0.2 && fadingIn->opacity() < 0.8);
            QVERIFY(harness.wizard.grab().save(shotPath("setup-step-crossfade-" + QString(QTest::currentDataTag()))));
            animation->resume();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!welcome, 5000);
        QVERIFY(!settingUp->graphicsEffect());
        ReduceMotion::shared().setOverride(std::nullopt);
    }

    void recommendedPathRunsThroughToCompletion()
    {
        qputenv("KAVO_STANDIN_SETUP_SECONDS", "0.2");
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        callStandin(backend, "POST", "test/mlx/faults", {{"download_seconds", 0.3}, {"still_loading_seconds", 0.2}});
        StaticBackendEndpoint endpoint;
        endpoint.setStartHandler([&] { endpoint.setReady(backend.baseUrl(), backend.token()); });
        WizardHarness harness(&endpoint);
        harness.show();
        QTest::mouseClick(harness.screen<SetupWelcomeScreen>()->recommendedButton(), Qt::LeftButton);
        QCOMPARE(harness.wizard.step(), 6);
        QCOMPARE(harness.wizard.announcements(), (QStringList{"Step 2 of 4: Installing", "Step 3 of 4: Recommended setup"}));
        QCOMPARE(jsonObject(readSetupFile(SetupNeededCheck::progressFileURL())), (QJsonObject{{"step", 6}, {"path", "recommended"}}));
        QTRY_COMPARE_WITH_TIMEOUT(harness.wizard.step(), 5, 60000);
        QCOMPARE(harness.wizard.announcements().last(), QStringLiteral("Step 4 of 4: All set"));
        QTest::mouseClick(harness.screen<SetupDoneScreen>()->continueButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(harness.completions, 1, 15000);
        QVERIFY2(harness.alerts.isEmpty(), harness.alerts.isEmpty() ? "" : qPrintable(harness.alerts.first().title));
    }

    void resumeWaitsOnTheSettingUpScreenUntilTheBackendIsReady()
    {
        QVERIFY(!writeTestFile(SetupNeededCheck::progressFileURL(), "{\"step\":4,\"path\":\"advanced\"}").isEmpty());
        StaticBackendEndpoint endpoint;
        WizardHarness harness(&endpoint, true);
        QCOMPARE(harness.wizard.step(), 1);
        QCOMPARE(harness.wizard.pendingResumeStep(), std::optional<int>(4));
        harness.show();
        QCOMPARE(endpoint.startCount(), 1); // idle on appearance: started
        QVERIFY(harness.screen<SetupSettingUpScreen>());
        endpoint.setState(BackendState::failed(QStringLiteral("Python was not found.")));
        SetupFailureScreen* failure = harness.screen<SetupFailureScreen>();
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Python was not found."));
        QVERIFY(!failure->showsErrorBox());
        QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
        QCOMPARE(endpoint.startCount(), 2);
        endpoint.setState(BackendState::starting());
        QVERIFY(harness.screen<SetupSettingUpScreen>());
        QCOMPARE(harness.wizard.step(), 1);
        endpoint.setReady(QUrl("http://127.0.0.1:9"), "t");
        QCOMPARE(harness.wizard.step(), 4);
        QVERIFY(!harness.wizard.pendingResumeStep());
        QCOMPARE(harness.wizard.stepIndicator()->ordinal(), 5);
        QCOMPARE(harness.wizard.stepIndicator()->total(), 6);
    }

    void resumeJumpsAtOnceWhenTheBackendIsReady_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("recommended");
        QTest::newRow("done screen, advanced") << QByteArray("{\"step\":5,\"path\":\"advanced\"}") << 5 << false;
        QTest::newRow("recommended run: 3 of 4") << QByteArray("{\"step\":6,\"path\":\"recommended\"}") << 6 << true;
        QTest::newRow("welcome for step 1, path kept") << QByteArray("{\"step\":1,\"path\":\"advanced\"}") << 0 << false;
        QTest::newRow("capital path: recommended") << QByteArray("{\"step\":5,\"path\":\"Advanced\"}") << 5 << true;
        QTest::newRow("no integer step") << QByteArray("{\"step\":\"5\",\"path\":\"advanced\"}") << 0 << true;
    }

    void resumeJumpsAtOnceWhenTheBackendIsReady()
    {
        QFETCH(QByteArray, saved);
        QFETCH(int, step);
        QFETCH(bool, recommended);
        QVERIFY(!writeTestFile(SetupNeededCheck::progressFileURL(), saved).isEmpty());
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:9"), "t");
        endpoint.setState(BackendState::ready());
        WizardHarness harness(&endpoint, true);
        harness.show();
        QCOMPARE(harness.wizard.step(), step);
        QCOMPARE(harness.wizard.setupPath() == SetupPath::recommended, recommended);
        QCOMPARE(endpoint.startCount(), 0);
        if (step == 6) {
            QCOMPARE(harness.wizard.stepIndicator()->ordinal(), 3);
            QCOMPARE(harness.wizard.stepIndicator()->total(), 4);
            auto* run = qobject_cast<RecommendedSetupModel*>(harness.wizard.currentModel());
            QVERIFY(run && run->didStart());
        }
    }

    void finishingReportsEveryRefusal_data()
    {
        QTest::addColumn<int>("status"); // 0: no backend address; -1: nothing listening
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("alert");
        QTest::newRow("not ready") << 0 << QByteArray()
            << "Kavo's engine isn't ready yet. Wait a few seconds and try again. If this persists, see ~/.kavo/logs/setup.log.";
        QTest::newRow("refused with an error") << 409 << QByteArray("{\"error\":\"Model still loading.\"}") << "Model still loading.";
        QTest::newRow("plain text 500") << 500 << QByteArray("oops") << "Setup validation is still running.";
        QTest::newRow("300 is no success") << 300 << QByteArray("{}") << "Setup validation is still running.";
        QTest::newRow("299 is success") << 299 << QByteArray() << "";
        QTest::newRow("backend gone") << -1 << QByteArray() << "Could not finalize setup: ";
    }

    void finishingReportsEveryRefusal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, alert);
        UserDefaults::standard().setValue("kavo_layout_v1", "classic");
        QVERIFY(!writeTestFile(SetupNeededCheck::progressFileURL(), "{\"step\":5,\"path\":\"advanced\"}").isEmpty());
        ScriptedHttpServer server([status, body](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(status, body);
        });
        StaticBackendEndpoint endpoint;
        if (status > 0)
            endpoint.setReady(server.baseUrl(), "t");
        else if (status < 0)
            endpoint.setReady(QUrl("http://127.0.0.1:1"), "t");
        QWidget window;
        SetupAlertPresenter alerts(&window);
        QStringList shown;
        alerts.setAnswererForTesting([&shown](const SetupAlert& a) {
            shown << a.title;
            return 0;
        });
        SetupFinisher finisher(&endpoint, &alerts);
        QSignalSpy completed(&finisher, &SetupFinisher::completed);
        finisher.finish();
        if (alert.isEmpty()) {
            QVERIFY(completed.wait(10000));
            QVERIFY(shown.isEmpty());
            QVERIFY(!QFile::exists(SetupNeededCheck::progressFileURL()));
            QCOMPARE(UserDefaults::standard().stringValue("kavo_layout_v1"), QStringLiteral("classic"));
            QCOMPARE(server.requests.first().method, QByteArray("POST"));
            QCOMPARE(server.requests.first().target, QByteArray("/setup/complete"));
            QVERIFY(server.requests.first().body.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
        QVERIFY2(shown.first().startsWith(alert), qPrintable(shown.first()));
        QCOMPARE(completed.count(), 0);
        QVERIFY(QFile::exists(SetupNeededCheck::progressFileURL()));
        QCOMPARE(server.requests.size(), status > 0 ? 1 : 0);
    }

    // The import's file chooser starts in the home folder, not wherever the app was started from.
    void archiveChooserStartsAtHome()
    {
        QWidget window;
        window.show();
        SetupAlertPresenter alerts(&window);
        bool ended = false;
        std::optional<QString> chosen = QStringLiteral("not asked");
        OwnedTask choosing;
        choosing.start([&](CancelToken token) -> QCoro::Task<> {
            chosen = co_await alerts.chooseArchive(token);
            ended = true;
        });
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()) && dialog->isVisible());
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
        dialog->reject();
        QTRY_VERIFY(ended);
        QCOMPARE(chosen, std::nullopt);
    }

    void settingUpShowsTheLatestLine()
    {
        SetupSettingUpScreen screen;
        screen.setBackendOutput(QString(), QString());
        QCOMPARE(screen.statusLine(), QString());
        screen.setBackendOutput(QString(), QStringLiteral("Installing numpy\nYou are using pip version 21.0\n"));
        QCOMPARE(screen.statusLine(), QStringLiteral("Installing numpy"));
        screen.setBackendOutput(QStringLiteral("Looking for Python..."), QStringLiteral("Installing numpy"));
        QCOMPARE(screen.statusLine(), QStringLiteral("Looking for Python..."));
        screen.setBackendOutput(QString(), QStringLiteral("warning: slow\n"));
        QCOMPARE(screen.statusLine(), QStringLiteral("Preparing environment\u2026"));
    }
};

KAVO_TEST(TestSetupWizardView)
#include "TestSetupWizardView.moc"
