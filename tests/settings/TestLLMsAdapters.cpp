#include "app/AppState.h"
#include "app/PreferencesViewModel.h"
#include "settings/LLMsAdaptersGroup.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/LLMsStandinFixture.h"
#include "settings/ShotAppearance.h"
#include "support/StandinTestRoutes.h"
#include "app/ToolAdapterTraining.h"
#include "settings/ToolAdapterTrainSheet.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// The Models pane's tool-calling adapters against the stand-in's simulated runs: the list with
// the active adapter, applying and turning off, and the training sheet's plan and start.
class TestLLMsAdapters : public QObject, protected LLMsStandinFixture
{
    Q_OBJECT
private:
    const QString m_model = QStringLiteral("/models/mlx-community__Qwen3-4B-4bit");

    void trainOne(const QString& model)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!standin("GET", "/fine-tune/status").value("running").toBool(), 60000);
        QVERIFY(standin("POST", "/fine-tune/tool-adapter/start",
                        {{"model_path", model}, {"apply_when_finished", false}, {"overwrite", true}})
                    .value("ok")
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!standin("GET", "/fine-tune/status").value("running").toBool(), 60000);
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_STANDIN_TRAINING_SECONDS", "1");
        QVERIFY2(startStandin(), standinError().constData());
        setToolAdapterPollInterval(150ms);
    }
    void cleanupTestCase() { stopStandin(); }

    void listApplyAndTurnOff()
    {
        trainOne(QStringLiteral("/models/org__Alpha"));
        trainOne(QStringLiteral("/models/org__Beta"));
        standin("POST", "/fine-tune/apply", {{"adapter_name", "org__Alpha-tools"}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        LLMsAdaptersGroup group(&model);
        group.show();
        QVERIFY(group.emptyLabel()->isVisible());
        OwnedTask task;
        bool done = false;
        task.start([&](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<> refreshing = model.refreshMLXAdapters(token);
            co_await token.task(std::move(refreshing));
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(model.adapters.mlxAdapters.size(), 2);
        QCOMPARE(model.adapters.mlxAdapters.first().name, QStringLiteral("org__Alpha-tools"));
        QVERIFY(!model.adapters.mlxAdapters.first().created.isEmpty());
        model.adapters.mlxActiveAdapter = store.preferenceString("mlx_active_adapter", {});
        group.refresh();
        QVERIFY(!group.useButton(QStringLiteral("org__Alpha-tools")));
        QPushButton* use = group.useButton(QStringLiteral("org__Beta-tools"));
        QVERIFY(use);
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        use->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(model.adapters.mlxActiveAdapter, QStringLiteral("org__Beta-tools"));
        QCOMPARE(standin("GET", "/preferences").value("mlx_active_adapter").toString(), QStringLiteral("org__Beta-tools"));
        QTRY_VERIFY_WITH_TIMEOUT(group.useButton(QStringLiteral("org__Alpha-tools")), 10000);
        QVERIFY(group.turnOffButton()->isVisible());
        group.turnOffButton()->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(model.adapters.mlxActiveAdapter, QString());
        QVERIFY(!group.turnOffButton()->isVisible());
    }

    void sheetPlanGatesTheStart()
    {
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"mlx_model", ""}});
        LLMsPrefsPaneModel model(&store, nullptr);
        // Without a model the backend has nothing to plan for.
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        model.openToolAdapterTrainSheetInTask();
        QVERIFY(ended.wait(30000));
        QCOMPARE(model.installAlertTitle, QStringLiteral("Couldn't plan the training run"));
        QCOMPARE(model.installAlertMessage, QStringLiteral("Choose a local model first."));
        QVERIFY(!model.adapters.showToolAdapterTrainSheet);

        trainOne(m_model);
        model.models.mlxSelectedModel = m_model;
        QSignalSpy requested(&model, &LLMsPrefsPaneModel::trainSheetRequested);
        model.openToolAdapterTrainSheetInTask();
        QVERIFY(requested.wait(30000));
        QVERIFY(model.adapters.showToolAdapterTrainSheet);
        ToolAdapterTrainSheet sheet(&model);
        sheet.show();
        QCOMPARE(sheet.adapterNameLabel()->text(), QStringLiteral("mlx-community__Qwen3-4B-4bit-tools"));
        QCOMPARE(sheet.iterationsLabel()->text(), QStringLiteral("600"));
        QCOMPARE(sheet.examplesLabel()->text(), QStringLiteral("480 train"));
        QVERIFY(sheet.warningsSection()->isVisible());
        // A complete adapter of that name needs "Overwrite" before a start.
        QVERIFY(sheet.overwriteSwitch()->isVisible());
        QVERIFY(!sheet.startButton()->isEnabled());
        sheet.overwriteSwitch()->click();
        QVERIFY(sheet.startButton()->isEnabled());
        sheet.cancelButton()->click();
        QVERIFY(!model.adapters.showToolAdapterTrainSheet);
        // The choices outlive the sheet.
        QVERIFY(model.adapters.toolAdapterOverwrite);
    }

    void emptyPlanTable_data()
    {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<bool>("examplesShown");
        QTest::newRow("empty") << QJsonObject{} << false << true << false;
        QTest::newRow("exists complete") << QJsonObject{{"adapter_exists", true}, {"adapter_complete", true}} << false
                                         << false << false;
        QTest::newRow("exists complete overwrite")
            << QJsonObject{{"adapter_exists", true}, {"adapter_complete", true}} << true << true << false;
        QTest::newRow("exists partial") << QJsonObject{{"adapter_exists", true}, {"adapter_complete", false}} << false
                                        << true << false;
        QTest::newRow("fractional examples") << QJsonObject{{"train_examples", 4.5}, {"iters", 12.9}} << false << true
                                             << false;
        QTest::newRow("examples") << QJsonObject{{"train_examples", 480}} << false << true << true;
    }
    void emptyPlanTable()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(bool, overwrite);
        QFETCH(bool, startEnabled);
        QFETCH(bool, examplesShown);
        LLMsPrefsPaneModel model(nullptr, nullptr);
        model.adapters.toolAdapterPlan = plan;
        model.adapters.toolAdapterOverwrite = overwrite;
        model.adapters.showToolAdapterTrainSheet = true;
        ToolAdapterTrainSheet sheet(&model);
        sheet.show();
        QCOMPARE(sheet.startButton()->isEnabled(), startEnabled);
        QCOMPARE(sheet.examplesLabel()->isVisible(), examplesShown);
        QVERIFY(!sheet.warningsSection()->isVisible());
        if (plan.contains("iters"))
            QCOMPARE(sheet.iterationsLabel()->text(), QStringLiteral("12"));
        else
            QCOMPARE(sheet.iterationsLabel()->text(), QStringLiteral("0"));
    }

    void startFromTheSheetHandsOverToTheOverlay()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!standin("GET", "/fine-tune/status").value("running").toBool(), 60000);
        standin("POST", "/test/fine-tune/script", {{"seconds", 20}});
        AppState state;
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"mlx_model", "/models/org__Gamma"}});
        PreferencesEnvironment environment;
        environment.appState = &state;
        LLMsPrefsPane pane(&store, environment);
        pane.resize(680, 900);
        pane.show();
        LLMsPrefsPaneModel& model = *pane.model();
        QCOMPARE(model.models.mlxSelectedModel, QStringLiteral("/models/org__Gamma"));
        model.openToolAdapterTrainSheetInTask();
        QTRY_VERIFY_WITH_TIMEOUT(pane.trainSheet() && pane.trainSheet()->isVisible(), 30000);
        ToolAdapterTrainSheet* sheet = pane.trainSheet();
        sheet->applySwitch()->click();
        QVERIFY(!model.adapters.toolAdapterApplyWhenFinished);
        sheet->startButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!model.adapters.showToolAdapterTrainSheet, 30000);
        QVERIFY(model.adapters.fineTuneStatusRunning);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), 10000);
        QVERIFY(state.toolAdapterTrainingOverlay());
        QTRY_COMPARE_WITH_TIMEOUT(state.toolAdapterTrainingOverlay()->totalIters, 600, 10000);
        QCOMPARE(standin("GET", "/fine-tune/status").value("apply_when_finished"), QJsonValue(false));

        // A second start while the run goes on is refused in the sheet, which stays open.
        model.adapters.toolAdapterOverwrite = true;
        model.adapters.showToolAdapterTrainSheet = true;
        ToolAdapterTrainSheet second(&model);
        second.show();
        second.startButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(second.startErrorLabel()->isVisible(), 30000);
        QCOMPARE(second.startErrorLabel()->text(), QStringLiteral("A training job is already running."));
        QVERIFY(model.adapters.showToolAdapterTrainSheet);
        standin("POST", "/fine-tune/cancel");
        standin("POST", "/test/fine-tune/script", {{"seconds", 1}});
        QTRY_VERIFY_WITH_TIMEOUT(!state.toolAdapterTrainingOverlay(), 60000);
    }

    void sheetRenders_data() { addAppearanceRows(); }
    void sheetRenders()
    {
        const RowAppearance appearance;
        LLMsPrefsPaneModel model(nullptr, nullptr);
        model.adapters.toolAdapterPlan = QJsonObject{
            {"adapter_name", "mlx-community__Qwen3-4B-4bit-tools"},
            {"iters", 600},
            {"train_examples", 480},
            {"warnings", QJsonArray{"Simulated run: the stand-in trains nothing and changes no model weights."}},
            {"adapter_exists", true},
            {"adapter_complete", true}};
        model.adapters.toolAdapterStartError = QStringLiteral("A training job is already running.");
        model.adapters.showToolAdapterTrainSheet = true;
        ToolAdapterTrainSheet sheet(&model);
        sheet.resize(480, 460);
        sheet.show();
        prepareShot(&sheet, appearance.look());
        QVERIFY(sheet.grab().save(shotPath("tool-adapter-train-sheet-" + appearance.suffix())));
    }
};

KAVO_TEST(TestLLMsAdapters)
#include "TestLLMsAdapters.moc"
