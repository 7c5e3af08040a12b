#include "app/BootProgressModel.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace {

// A clock the test moves by hand; sleeps end when it has moved far enough.
class FakeClock : public QObject
{
    Q_OBJECT
public:
    QDateTime now = QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
    QList<quint64> sleeps; // every requested sleep, in nanoseconds

    void advance(double seconds)
    {
        // Small steps, so a loop that sleeps again sees each tick.
        const qint64 total = qint64(std::llround(seconds * 1000));
        for (qint64 done = 0; done < total;) {
            const qint64 step = std::min<qint64>(10, total - done);
            now = now.addMSecs(step);
            done += step;
            emit advanced();
            settle();
        }
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

signals:
    void advanced();
};

QCoro::Task<> fakeSleep(FakeClock* clock, CancelToken token, quint64 nanoseconds)
{
    clock->sleeps << nanoseconds;
    const QDateTime deadline = clock->now.addMSecs(qint64(nanoseconds / 1'000'000));
    while (clock->now < deadline)
        co_await token.signal(clock, &FakeClock::advanced);
}

struct Fixture
{
    FakeClock clock;
    std::unique_ptr<BootProgressModel> model;

    explicit Fixture(bool autoShow = true)
    {
        model = std::make_unique<BootProgressModel>(
            [this] { return clock.now; },
            [this](CancelToken token, quint64 ns) { return fakeSleep(&clock, std::move(token), ns); }, autoShow);
    }
};

} // namespace

class TestBootProgressModel : public QObject
{
    Q_OBJECT
private slots:
    void startsWithInitialValues()
    {
        Fixture f(false);
        const BootProgressModel& m = *f.model;
        QCOMPARE(m.progress(), 0.0);
        QCOMPARE(m.statusText(), QStringLiteral("Starting Kavo…"));
        QCOMPARE(m.statusDetail(), QString());
        QCOMPARE(m.phase(), BootProgressModel::Phase::startingBackend);
        QVERIFY(!m.failureMessage());
        QVERIFY(!m.isVisible());
        QVERIFY(!m.hasFinished());
        QVERIFY(m.mlxEnabled());
        QVERIFY(m.creepAllowed());
        QVERIFY(!m.hasPendingShow());
    }

    void weightsSumToOne_data()
    {
        QTest::addColumn<bool>("mlx");
        QTest::addColumn<double>("backendAlone");
        QTest::newRow("model server on") << true << 0.25;
        QTest::newRow("model server off") << false << 0.45454545454545453;
    }

    void weightsSumToOne()
    {
        QFETCH(bool, mlx);
        QFETCH(double, backendAlone);
        const auto w = BootProgressModel::weights(mlx);
        QCOMPARE(w.backend + w.preferences + w.model + w.conversations, 1.0);
        Fixture f(false);
        f.model->setMLXEnabled(mlx);
        f.model->preferencesApplying();
        // With the model server off its part counts as done, but its weight is 0.
        QCOMPARE(f.model->progress(), backendAlone);
    }

    void showsAfterDelayAndHidesAfterMinimum_data()
    {
        QTest::addColumn<double>("finishAfterShown"); // seconds after the window became visible; <0: before the show
        QTest::addColumn<bool>("everVisible");
        QTest::addColumn<double>("hideAfterFinish"); // seconds until isVisible turns false
        QTest::newRow("finish inside the show delay") << -1.0 << false << 0.0;
        QTest::newRow("finish 0.1 s after show") << 0.1 << true << 0.5;
        QTest::newRow("finish 2 s after show") << 2.0 << true << 0.0;
    }

    void showsAfterDelayAndHidesAfterMinimum()
    {
        QFETCH(double, finishAfterShown);
        QFETCH(bool, everVisible);
        QFETCH(double, hideAfterFinish);
        Fixture f;
        QSignalSpy visibility(f.model.get(), &BootProgressModel::isVisibleChanged);
        if (finishAfterShown < 0) {
            f.clock.advance(0.2);
            QVERIFY(!f.model->isVisible());
        } else {
            f.clock.advance(0.24);
            QVERIFY(!f.model->isVisible());
            f.clock.advance(0.01);
            QVERIFY(f.model->isVisible());
            QCOMPARE(*f.model->shownAt(), f.clock.now);
            f.clock.advance(finishAfterShown);
        }
        f.model->finish();
        QCOMPARE(f.model->progress(), 1.0);
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::ready);
        QCOMPARE(f.model->statusText(), QStringLiteral("Ready"));
        if (!everVisible) {
            f.clock.advance(1.0);
            QCOMPARE(visibility.count(), 0);
            return;
        }
        if (hideAfterFinish == 0) {
            QVERIFY(!f.model->isVisible());
            return;
        }
        f.clock.advance(hideAfterFinish - 0.01);
        QVERIFY(f.model->isVisible());
        f.clock.advance(0.01);
        QVERIFY(!f.model->isVisible());
        QCOMPARE(f.clock.sleeps.last(), quint64(500'000'000));
    }

    void secondFinishChangesNothing()
    {
        Fixture f;
        f.model->finish();
        QSignalSpy anyChange(f.model.get(), &BootProgressModel::statusTextChanged);
        QSignalSpy finished(f.model.get(), &BootProgressModel::finished);
        f.model->finish();
        f.model->backendProgress(QStringLiteral("Installing"), 0.5);
        f.model->fail(QStringLiteral("late"));
        QCOMPARE(anyChange.count(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::ready);
    }

    void failShowsAtOnceAndPendingShowChangesNothing()
    {
        Fixture f;
        f.clock.advance(0.1);
        f.model->fail(QStringLiteral("Python not found. Try Retry."));
        QVERIFY(f.model->isVisible());
        QCOMPARE(*f.model->shownAt(), f.clock.now);
        const QDateTime shown = f.clock.now;
        QCOMPARE(f.model->statusText(), QStringLiteral("Couldn't start Kavo"));
        QCOMPARE(f.model->statusDetail(), QStringLiteral("Python not found. Try Retry."));
        QCOMPARE(f.model->failureMessage().value_or(QString()), QStringLiteral("Python not found. Try Retry."));
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::failed);
        f.clock.advance(0.5);
        QCOMPARE(*f.model->shownAt(), shown);
        QVERIFY(f.model->isVisible());
    }

    void failedPhaseIgnoresGuardedEvents()
    {
        Fixture f(false);
        f.model->fail(QStringLiteral("boom"));
        f.model->backendStateChanged(BackendState::ready(), QString());
        f.model->preferencesLoaded(true);
        f.model->modelStatusChanged(true, std::nullopt, std::nullopt, std::nullopt);
        f.model->conversationsLoaded();
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::failed);
        QCOMPARE(f.model->statusText(), QStringLiteral("Couldn't start Kavo"));
        QCOMPARE(f.model->progress(), 0.0);
        // Continue: clears the failure and finishes.
        f.model->continueAfterFailure();
        QVERIFY(!f.model->failureMessage());
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::ready);
    }

    void resetKeepsProgressFromGoingBack()
    {
        Fixture f(false);
        f.model->advanceProgress(0.39);
        f.model->fail(QStringLiteral("boom"));
        f.model->reset();
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::startingBackend);
        QCOMPARE(f.model->statusText(), QStringLiteral("Starting Kavo…"));
        QVERIFY(!f.model->failureMessage());
        QCOMPARE(f.model->backendFraction(), 0.0);
        QCOMPARE(f.model->modelFraction(), 0.0);
        QCOMPARE(f.model->progress(), 0.39);
        f.model->preferencesApplying(); // 0.25
        QCOMPARE(f.model->progress(), 0.39);
        f.model->preferencesLoaded(false); // 5/11 + 2/11
        QCOMPARE(f.model->progress(), 7.0 / 11.0);
    }

    void advanceProgressClampsAndNeverGoesBack_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("rises") << 0.2 << 0.3 << 0.3;
        QTest::newRow("lower ignored") << 0.5 << 0.3 << 0.5;
        QTest::newRow("above one clamps") << 0.5 << 1.7 << 1.0;
        QTest::newRow("negative is zero") << 0.0 << -0.4 << 0.0;
        QTest::newRow("NaN is zero") << 0.1 << std::nan("") << 0.1;
    }

    void advanceProgressClampsAndNeverGoesBack()
    {
        QFETCH(double, start);
        QFETCH(double, value);
        QFETCH(double, expected);
        Fixture f(false);
        f.model->advanceProgress(start);
        f.model->advanceProgress(value);
        QCOMPARE(f.model->progress(), expected);
    }

    void backendProgressTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("install in capitals, padded") << "  INSTALLING Python runtime \n" << "INSTALLING Python runtime"
                                                     << "First run can take a few minutes.";
        QTest::newRow("bootstrap") << "Bootstrapping" << "Bootstrapping" << "First run can take a few minutes.";
        QTest::newRow("restart") << "Restarting backend…" << "Restarting backend…" << "Almost there…";
        QTest::newRow("spaces only") << "   " << "Starting Kavo…" << "";
        QTest::newRow("plain") << "Launching" << "Launching" << "";
    }

    void backendProgressTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, status);
        QFETCH(QString, detail);
        Fixture f(false);
        f.model->preferencesApplying(); // a later phase goes back to startingBackend
        f.model->backendProgress(text, 0.4);
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::startingBackend);
        QCOMPARE(f.model->statusText(), status);
        QCOMPARE(f.model->statusDetail(), detail);
        QCOMPARE(f.model->backendFraction(), 1.0); // never lowered
    }

    void backendStates_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("setupPhase");
        QTest::addColumn<double>("backendFraction");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("status");
        using K = BackendState::Kind;
        using P = BootProgressModel::Phase;
        QTest::newRow("idle, empty phase") << int(K::Idle) << "" << 0.05 << int(P::startingBackend) << "Starting Kavo…";
        QTest::newRow("starting") << int(K::Starting) << "Finding Python…" << 0.35 << int(P::startingBackend) << "Finding Python…";
        QTest::newRow("ready") << int(K::Ready) << "" << 1.0 << int(P::loadingPreferences) << "Applying your theme and settings…";
        QTest::newRow("failed") << int(K::Failed) << "" << 0.0 << int(P::failed) << "Couldn't start Kavo";
    }

    void backendStates()
    {
        QFETCH(int, kind);
        QFETCH(QString, setupPhase);
        QFETCH(double, backendFraction);
        QFETCH(int, phase);
        QFETCH(QString, status);
        Fixture f(false);
        using K = BackendState::Kind;
        const BackendState state = kind == int(K::Idle) ? BackendState::idle()
            : kind == int(K::Starting)                           ? BackendState::starting()
            : kind == int(K::Ready)                              ? BackendState::ready()
                                                                 : BackendState::failed(QStringLiteral("no python"));
        f.model->backendStateChanged(state, setupPhase);
        QCOMPARE(f.model->backendFraction(), backendFraction);
        QCOMPARE(int(f.model->phase()), phase);
        QCOMPARE(f.model->statusText(), status);
    }

    void modelStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("download"); // <= -9: absent
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<double>("modelFraction");
        const double none = -10;
        QTest::newRow("download 0.125") << "" << "" << 0.125 << "Downloading the model…"
                                        << "13% — larger models take a little longer." << 0.125;
        QTest::newRow("download 1.7") << "" << "" << 1.7 << "Downloading the model…" << "100% — larger models take a little longer." << 1.0;
        QTest::newRow("download -0.2") << "" << "" << -0.2 << "Downloading the model…" << "0% — larger models take a little longer." << 0.0;
        QTest::newRow("Starting any case") << "StArTiNg" << "" << none << "Loading the model…" << "Starting the model server…" << 0.15;
        QTest::newRow("warming") << "warming" << "" << none << "Loading the model…" << "Larger models take a little longer." << 0.35;
        QTest::newRow("preloading") << "PRELOADING" << "" << none << "Loading the model…" << "Larger models take a little longer." << 0.35;
        QTest::newRow("downloading") << "downloading" << "" << none << "Loading the model…" << "Downloading model weights…" << 0.25;
        QTest::newRow("failed, message") << "failed" << "  port busy \n" << none << "Loading the model…" << "port busy" << 0.0;
        QTest::newRow("failed, empty") << "failed" << "" << none << "Loading the model…" << "Having trouble starting the model…" << 0.0;
        QTest::newRow("several words use message") << "starting up" << "Fetching shards" << none << "Loading the model…" << "Fetching shards" << 0.0;
        QTest::newRow("MLX only") << "other" << " MLX mlx " << none << "Loading the model…" << "Larger models take a little longer." << 0.0;
        QTest::newRow("error message") << "other" << "An ERROR occurred" << none << "Loading the model…" << "Having trouble starting the model…" << 0.0;
        // "download" contains "load", so the first rule answers for it.
        QTest::newRow("download message") << "" << "download queued" << none << "Loading the model…" << "Larger models take a little longer." << 0.0;
        QTest::newRow("load beats download") << "" << "downloading then loading" << none << "Loading the model…" << "Larger models take a little longer." << 0.0;
        QTest::newRow("MLX removed, case kept") << "x" << "Mlx server MLX on port" << none << "Loading the model…" << "Mlx server  on port" << 0.0;
        QTest::newRow("no message") << "" << "" << none << "Loading the model…" << "Larger models take a little longer." << 0.0;
    }

    void modelStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, message);
        QFETCH(double, download);
        QFETCH(QString, statusText);
        QFETCH(QString, detail);
        QFETCH(double, modelFraction);
        Fixture f(false);
        f.model->setCreepAllowed(false); // keep the fraction still
        f.model->modelStatusChanged(false, status.isEmpty() ? std::nullopt : std::optional(status),
                                    message.isEmpty() ? std::nullopt : std::optional(message),
                                    download <= -9 ? std::nullopt : std::optional(download));
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::warmingModel);
        QCOMPARE(f.model->statusText(), statusText);
        QCOMPARE(f.model->statusDetail(), detail);
        QCOMPARE(f.model->modelFraction(), modelFraction);
    }

    void modelStatusWhenServerRunningOrModelOff()
    {
        Fixture f(false);
        f.model->preferencesApplying();
        f.model->modelStatusChanged(true, QStringLiteral("warming"), std::nullopt, std::nullopt);
        QCOMPARE(f.model->statusText(), QStringLiteral("Model ready"));
        QCOMPARE(f.model->modelFraction(), 1.0);
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::loadingPreferences); // unchanged

        Fixture off(false);
        off.model->setMLXEnabled(false);
        const QString before = off.model->statusText();
        off.model->modelStatusChanged(false, QStringLiteral("starting"), std::nullopt, 0.5);
        QCOMPARE(off.model->modelFraction(), 1.0);
        QCOMPARE(off.model->statusText(), before);
        QCOMPARE(off.model->phase(), BootProgressModel::Phase::startingBackend);
    }

    void fullStartUpReachesOne()
    {
        Fixture f(false);
        f.model->setCreepAllowed(false);
        f.model->backendStateChanged(BackendState::ready(), QString());
        f.model->preferencesLoaded(true);
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::warmingModel);
        QCOMPARE(f.model->statusDetail(), QStringLiteral("Larger models take a little longer."));
        f.model->conversationsProgress(); // model not done: phase stays
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::warmingModel);
        QCOMPARE(f.model->conversationsFraction(), 0.2);
        f.model->modelReady(false);
        QCOMPARE(f.model->statusText(), QStringLiteral("Loading the model…"));
        f.model->conversationsProgress();
        QCOMPARE(f.model->phase(), BootProgressModel::Phase::loadingConversations);
        QCOMPARE(f.model->statusText(), QStringLiteral("Getting your conversations ready…"));
        f.model->conversationsLoaded();
        QCOMPARE(f.model->progress(), 1.0);
    }

    void creepAdvancesToCeiling()
    {
        Fixture f(false);
        f.model->preferencesApplying();
        f.model->preferencesLoaded(true);
        QVERIFY(f.model->hasCreepTask());
        const QString detail = f.model->statusDetail();
        f.clock.advance(0.2);
        QCOMPARE(f.model->modelFraction(), 0.012);
        f.clock.advance(0.2);
        QCOMPARE(f.model->modelFraction(), 0.024);
        QCOMPARE(f.clock.sleeps.last(), BootProgressModel::creepTickNanoseconds);
        f.clock.advance(0.2 * 80);
        QCOMPARE(f.model->modelFraction(), 0.85);
        QCOMPARE(f.model->progress(), 0.25 + 0.10 + 0.85 * 0.45);
        QCOMPARE(f.model->statusDetail(), detail);
        // The loop ended by itself; its handle stays, so no second loop starts.
        QVERIFY(f.model->hasCreepTask());
        const int sleeps = int(f.clock.sleeps.size());
        f.model->startCreep();
        f.clock.advance(1);
        QCOMPARE(int(f.clock.sleeps.size()), sleeps);
    }

    void creepDoesNotStart_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("creepAllowed");
        QTest::addColumn<bool>("mlx");
        QTest::newRow("reduce motion") << true << true << true;
        QTest::newRow("creep not allowed") << false << false << true;
        QTest::newRow("model server off") << false << true << false;
    }

    void creepDoesNotStart()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, creepAllowed);
        QFETCH(bool, mlx);
        Fixture f(false);
        f.model->setReduceMotionProvider([reduceMotion] { return reduceMotion; });
        f.model->setCreepAllowed(creepAllowed);
        f.model->setMLXEnabled(mlx);
        f.model->startCreep();
        QVERIFY(!f.model->hasCreepTask());
        QVERIFY(f.clock.sleeps.isEmpty());
    }

    void creepStopsWhenDisallowedOrFinished()
    {
        Fixture f(false);
        f.model->preferencesLoaded(true);
        f.clock.advance(0.2);
        QCOMPARE(f.model->modelFraction(), 0.012);
        f.model->setCreepAllowed(false);
        QVERIFY(!f.model->hasCreepTask());
        f.clock.advance(1);
        QCOMPARE(f.model->modelFraction(), 0.012);

        Fixture g(false);
        g.model->preferencesLoaded(true);
        g.model->finish();
        g.clock.advance(1);
        QCOMPARE(g.model->modelFraction(), 0.0);
    }

    void destroyedModelEndsItsTasks()
    {
        Fixture f;
        f.model->preferencesLoaded(true);
        f.model.reset();
        f.clock.advance(1); // no crash, nothing resumes into the gone model
        QVERIFY(true);
    }
};

KAVO_TEST(TestBootProgressModel)
#include "TestBootProgressModel.moc"
