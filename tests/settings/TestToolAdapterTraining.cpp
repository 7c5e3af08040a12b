#include "app/AppState.h"
#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "app/ToolAdapterTraining.h"
#include "app/ToolAdapterTrainingOverlayState.h"
#include "platform/Notifications.h"
#include "settings/LLMsStandinFixture.h"
#include "settings/ToolAdapterTrainingOverlayView.h"
#include "support/StandinBackend.h"
#include "support/StandinTestRoutes.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// The training run in the state hub against the stand-in's simulated run: start, overlay,
// the end alert and notification, cancel, resume, and the overlay's texts.
class TestToolAdapterTraining : public QObject, protected LLMsStandinFixture
{
    Q_OBJECT
private:

    std::optional<QString> start(AppState& state, bool apply, const QString& model, bool overwrite = true)
    {
        OwnedTask task;
        std::optional<QString> result = QStringLiteral("<pending>");
        bool done = false;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> starting =
                startToolAdapterTraining(token, &state, m_endpoint.get(), apply, overwrite, model, 600);
            result = co_await token.task(std::move(starting));
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 60000))
            return QStringLiteral("<timed out>");
        return result;
    }

    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!standin("GET", "/fine-tune/status").value("running").toBool(), 60000);
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_STANDIN_TRAINING_SECONDS", "1.5");
        QVERIFY2(startStandin(), standinError().constData());
        setToolAdapterPollInterval(150ms);
    }
    void cleanupTestCase() { stopStandin(); }

    void overlayTexts_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("iteration");
        QTest::addColumn<int>("total");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("eta");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("fraction");
        const QString t = QStringLiteral("Training tool-calling adapter");
        QTest::newRow("preparing") << "preflight" << 0 << 0 << 0.0 << -1 << t + " — Preparing…" << -1.0;
        QTest::newRow("no plan") << "training" << 0 << 0 << 0.0 << -1 << t + "…" << -1.0;
        QTest::newRow("eta minutes") << "training" << 120 << 600 << 0.2 << 185 << t + " — 120 / 600 · ~3m 5s left" << 0.2;
        QTest::newRow("eta 59") << "training" << 1 << 2 << 0.0 << 59 << t + " — 1 / 2 · ~59s left" << 0.5;
        QTest::newRow("eta 60") << "training" << 1 << 2 << 0.0 << 60 << t + " — 1 / 2 · ~1m 0s left" << 0.5;
        QTest::newRow("past the plan") << "training" << 9 << 6 << 0.0 << 0 << t + " — 9 / 6" << 1.0;
    }
    void overlayTexts()
    {
        QFETCH(QString, phase);
        QFETCH(int, iteration);
        QFETCH(int, total);
        QFETCH(double, progress);
        QFETCH(int, eta);
        QFETCH(QString, line);
        QFETCH(double, fraction);
        QJsonObject status{{"phase", phase}, {"iteration", iteration}, {"total_iters", total}, {"progress", progress}};
        if (eta >= 0)
            status.insert("eta_seconds", eta);
        const ToolAdapterTrainingOverlayState state = ToolAdapterTrainingOverlayState::fromStatus(status, QString());
        QCOMPARE(state.statusLine(), line);
        if (fraction < 0)
            QVERIFY(!state.fractionComplete());
        else
            QCOMPARE(state.fractionComplete(), fraction);
        QCOMPARE(state.accessibilityStatus().contains(QStringLiteral(", about")), eta >= 1 && total >= 1);
    }

    void statusCoercions()
    {
        const ToolAdapterTrainingOverlayState state = ToolAdapterTrainingOverlayState::fromStatus(
            QJsonDocument::fromJson("{\"iteration\": 12.9, \"progress\": 1.7, \"loss\": 2, \"eta_seconds\": 1e300}").object(),
            QStringLiteral("shown"));
        QCOMPARE(state.phase, QStringLiteral("training"));
        QCOMPARE(state.iteration, 12);
        QCOMPARE(state.progress, 1.0);
        QCOMPARE(state.loss, 2.0);
        QCOMPARE(state.adapterName, QStringLiteral("shown"));
        QVERIFY(state.etaSeconds.has_value());
    }

    void runCompletesWithAlertAndNotification()
    {
        waitIdle();
        AppState state;
        QVariantMap finished;
        int posts = 0;
        QObject observing;
        Notifications::addObserver(KavoNotification::toolAdapterTrainingFinished, &observing,
                                   [&](const Notification& n) {
                                       finished = n.userInfo;
                                       ++posts;
                                   });
        QCOMPARE(start(state, false, QStringLiteral("/models/org__Model-A")), std::nullopt);
        QVERIFY(state.toolAdapterTrainingOverlay());
        QTRY_VERIFY_WITH_TIMEOUT(state.toolAdapterTrainingAlert().has_value(), 60000);
        QVERIFY(!state.toolAdapterTrainingOverlay());
        QCOMPARE(state.toolAdapterTrainingAlert()->title, QStringLiteral("Tool adapter trained"));
        QCOMPARE(state.toolAdapterTrainingAlert()->message,
                 QStringLiteral("Adapter “org__Model-A-tools” was saved. Select it under Settings → Models → Adapters "
                                "when you are ready."));
        QCOMPARE(posts, 1);
        QCOMPARE(finished.value("applied").toBool(), false);
        QCOMPARE(finished.value("adapter_name").toString(), QStringLiteral("org__Model-A-tools"));

        // A second start while one runs is refused with the backend's text.
        QCOMPARE(start(state, true, QStringLiteral("/models/org__Model-B")), std::nullopt);
        const std::optional<QString> refused = start(state, true, QStringLiteral("/models/org__Model-C"));
        QCOMPARE(refused, QStringLiteral("A training job is already running."));
        QTRY_VERIFY_WITH_TIMEOUT(!state.toolAdapterTrainingOverlay(), 60000);
        QCOMPARE(posts, 2);
    }

    // A start that gets no answer says so in the user's words, never the network's error.
    void unansweredStartShowsTheFailureText()
    {
        StaticBackendEndpoint nobody(unreachableLoopbackURL(), QStringLiteral("token"));
        nobody.setState(BackendState::ready());
        AppState state;
        OwnedTask task;
        std::optional<QString> result;
        bool done = false;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> starting =
                startToolAdapterTraining(token, &state, &nobody, true, false, QStringLiteral("/models/x"), 10);
            result = co_await token.task(std::move(starting));
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(result, backendUnavailableText());
        QVERIFY(!state.toolAdapterTrainingOverlay());
    }

    void cancelEndsTheRunOnce()
    {
        waitIdle();
        standin("POST", "/test/fine-tune/script", {{"seconds", 30}});
        AppState state;
        QCOMPARE(start(state, true, QStringLiteral("/models/org__Model-D")), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(state.toolAdapterTrainingOverlay() && state.toolAdapterTrainingOverlay()->iteration > 0,
                                 60000);
        QSignalSpy alerts(&state, &AppState::toolAdapterTrainingAlertChanged);
        cancelToolAdapterTraining(&state, m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(state.toolAdapterTrainingAlert().has_value(), 60000);
        QCOMPARE(state.toolAdapterTrainingAlert()->title, QStringLiteral("Training cancelled"));
        QTest::qWait(800); // both the poll and the cancel's own read have seen the end by now
        QCOMPARE(alerts.count(), 1);
        standin("POST", "/test/fine-tune/script", {{"seconds", 1.5}});
    }

    void resumeTakesUpARunningJobWithItsApplyChoice()
    {
        waitIdle();
        standin("POST", "/test/fine-tune/script", {{"seconds", 3}});
        standin("POST", "/fine-tune/tool-adapter/start",
                {{"apply_when_finished", true}, {"overwrite", true}, {"model_path", "/models/org__Model-E"}});
        AppState state;
        state.toolAdapterLastApplyWhenFinished = false; // as a previous run of this process left it
        bool done = false;
        OwnedTask task;
        task.start([&](CancelToken) -> QCoro::Task<> {
            QCoro::Task<> resuming = state.resumeToolAdapterTrainingIfRunning(nullptr);
            co_await std::move(resuming);
            done = true;
        });
        // The hook of the state hub uses the supervisor; take the run up through the endpoint instead.
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(!state.toolAdapterTrainingOverlay());
        done = false;
        task.start([&](CancelToken) -> QCoro::Task<> {
            QCoro::Task<> resuming = resumeToolAdapterTrainingIfRunning(&state, m_endpoint.get());
            co_await std::move(resuming);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(state.toolAdapterTrainingOverlay());
        QVERIFY(state.toolAdapterLastApplyWhenFinished);
        ToolAdapterTrainingOverlayView view(&state, m_endpoint.get());
        QVERIFY(!view.statusLabel()->text().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(state.toolAdapterTrainingAlert().has_value(), 60000);
        QCOMPARE(state.toolAdapterTrainingAlert()->message,
                 QStringLiteral("Adapter “org__Model-E-tools” is active and the MLX server was restarted."));
        standin("POST", "/test/fine-tune/script", {{"seconds", 1.5}});
    }

    void overlayRenders_data() { addAppearanceRows(); }
    void overlayRenders()
    {
        const RowAppearance appearance;
        AppState state;
        ToolAdapterTrainingOverlayState overlay;
        overlay.phase = QStringLiteral("training");
        overlay.iteration = 120;
        overlay.totalIters = 600;
        overlay.progress = 0.2;
        overlay.loss = 0.4321;
        overlay.etaSeconds = 185;
        overlay.adapterName = QStringLiteral("qwen3-4b-tools");
        state.setToolAdapterTrainingOverlay(overlay);
        ToolAdapterTrainingOverlayView view(&state, m_endpoint.get());
        view.resize(view.sizeHint().expandedTo(QSize(360, 0)));
        view.show();
        QCOMPARE(view.statusLabel()->text(), QStringLiteral("Training tool-calling adapter — 120 / 600 · ~3m 5s left"));
        QCOMPARE(view.lossLabel()->text(), QStringLiteral("Loss: 0.4321"));
        QCOMPARE(view.progressBar()->value(), 200);
        QVERIFY(view.grab().save(shotPath("tool-adapter-training-overlay-" + appearance.suffix())));
    }

    // Laid into a window as the main window lays it, the card dims the whole window beneath
    // itself and takes its clicks.
    void overlayDimsTheWindow_data() { addAppearanceRows(); }
    void overlayDimsTheWindow()
    {
        const RowAppearance appearance;
        AppState state;
        ToolAdapterTrainingOverlayState overlay;
        overlay.phase = QStringLiteral("training");
        overlay.iteration = 300;
        overlay.totalIters = 600;
        overlay.adapterName = QStringLiteral("qwen3-4b-tools");
        state.setToolAdapterTrainingOverlay(overlay);
        QWidget window;
        window.resize(760, 520);
        auto* beneath = new QPushButton(QStringLiteral("New chat"), &window);
        beneath->setGeometry(20, 20, 160, 32);
        int clicks = 0;
        connect(beneath, &QPushButton::clicked, &window, [&clicks] { ++clicks; });
        window.show();
        auto* card = new ToolAdapterTrainingOverlayView(&state, m_endpoint.get());
        card->setParent(&window);
        const QSize size = card->sizeHint().expandedTo(QSize(280, 0));
        card->setGeometry(QRect(QPoint((760 - size.width()) / 2, (520 - size.height()) / 2), size));
        card->raise();
        card->show();
        QWidget* dimming = card->dimmingLayer();
        QVERIFY(dimming);
        QVERIFY(dimming->isVisible());
        QCOMPARE(dimming->geometry(), window.rect());
        QCOMPARE(window.childAt(QPoint(40, 30)), dimming);
        QWidget* atCentre = window.childAt(window.rect().center());
        QVERIFY(atCentre == card || card->isAncestorOf(atCentre));
        QTest::mouseClick(window.childAt(QPoint(40, 30)), Qt::LeftButton, {}, QPoint(40, 30));
        QCOMPARE(clicks, 0);
        window.resize(900, 640);
        QCOMPARE(dimming->geometry(), QRect(0, 0, 900, 640));
        window.resize(760, 520);
        QVERIFY(window.grab().save(shotPath("tool-adapter-training-dimmed-" + appearance.suffix())));
        // The layer goes with the card.
        QPointer<QWidget> layer = dimming;
        delete card;
        QVERIFY(!layer);
        QCOMPARE(window.childAt(QPoint(40, 30)), beneath);
    }
};

KAVO_TEST(TestToolAdapterTraining)
#include "TestToolAdapterTraining.moc"
