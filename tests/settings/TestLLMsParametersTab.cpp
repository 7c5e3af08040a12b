#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/DeclaredPreferences.h"
#include "app/IntentNotifications.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "platform/Notifications.h"
#include "settings/LLMsMemoryTab.h"
#include "settings/LLMsParametersTab.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/LLMsStandinFixture.h"
#include "settings/SegmentedPicker.h"
#include "settings/ShotAppearance.h"
#include "support/StandinTestRoutes.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

// The Models pane's Parameters and Memory tabs: stepped sliders that save every value, the
// delayed context reload, automatic sampling, the critics' sections, memory strictness with the
// consolidation gate and the Balanced recall preset, against the stand-in's preferences.
class TestLLMsParametersTab : public QObject, protected LLMsStandinFixture
{
    Q_OBJECT
private:

    static LLMsSliderDescription descriptionFor(const QString& key)
    {
        QList<LLMsSliderDescription> all = LLMsPrefsPaneModel::modelParameterSliders() + LLMsPrefsPaneModel::researchSliders();
        all.append(LLMsPrefsPaneModel::dreamingThresholdSlider());
        for (const LLMsSliderDescription& description : all) {
            if (description.key == key)
                return description;
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(startStandin(), standinError().constData());
    }
    void cleanupTestCase() { stopStandin(); }

    void compactCount_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023") << qint64(1023) << "1023";
        QTest::newRow("1024") << qint64(1024) << "1K";
        QTest::newRow("2000") << qint64(2000) << "1K";
        QTest::newRow("8192") << qint64(8192) << "8K";
        QTest::newRow("32768") << qint64(32768) << "32K";
        QTest::newRow("1048576") << qint64(1048576) << "1024K";
    }
    void compactCount()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(LLMsParametersState::compactCount(n), text);
    }

    void slidersStepBoundAndSave_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("proposed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("context 20000") << "llm_context_length" << 20000.0 << 20480.0 << "20K";
        QTest::newRow("context half step") << "llm_context_length" << 16896.0 << 17408.0 << "17K";
        QTest::newRow("context low") << "llm_context_length" << 5000.0 << 16384.0 << "16K";
        QTest::newRow("context high") << "llm_context_length" << 2000000.0 << 1048576.0 << "1024K";
        QTest::newRow("temperature half step") << "llm_temperature" << 0.125 << 0.15 << "0.15";
        QTest::newRow("temperature negative") << "llm_temperature" << -0.3 << 0.0 << "0.00";
        QTest::newRow("temperature high") << "llm_temperature" << 2.3 << 2.0 << "2.00";
        QTest::newRow("penalty negative") << "llm_presence_penalty" << -0.5 << -0.5 << "-0.50";
        QTest::newRow("scratch size") << "research_min_scratch_file_size" << 250.0 << 300.0 << "300";
        QTest::newRow("threshold 0.62") << "dreaming_promote_threshold" << 0.62 << 0.6 << "0.60";
        QTest::newRow("threshold 0.63") << "dreaming_promote_threshold" << 0.63 << 0.65 << "0.65";
    }
    void slidersStepBoundAndSave()
    {
        QFETCH(QString, key);
        QFETCH(double, proposed);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"use_external_backend", true}});
        LLMsPrefsPaneModel model(&store, nullptr);
        const LLMsSliderDescription description = descriptionFor(key);
        QVERIFY(description.field);
        model.commitSlider(description, proposed);
        QVERIFY(qAbs(description.field(model) - stored) < 1e-9);
        QCOMPARE(LLMsPrefsPaneModel::sliderValueText(description, description.field(model)), shown);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(storedPreferences().value(key).toDouble() - stored) < 1e-9, 10000);
        // Whole-number keys travel as integers, the others as the stepped double.
        if (description.savesInteger)
            QCOMPARE(store.preferenceRawValue(key)->toVariant().typeId(), int(QMetaType::LongLong));
        else
            QVERIFY(qAbs(store.preferenceRawValue(key)->toDouble() - stored) < 1e-9);
        // With the external API as engine nothing is scheduled.
        QVERIFY(!model.hasPendingContextApply());
    }

    void commitCallsTheActionEveryTime()
    {
        double state = 0.6;
        QList<double> committed;
        const auto commit = [&committed](double value) { committed.append(value); };
        LLMsParametersState::commitSteppedSliderValue(0.61, 0.05, 0.3, 0.9, state, commit);
        LLMsParametersState::commitSteppedSliderValue(0.2, 0.05, 0.3, 0.9, state, commit);
        QCOMPARE(committed.size(), 2);
        QCOMPARE(committed.first(), 0.6);
        QCOMPARE(state, 0.3);
    }

    void contextMovesDebounceOneReload()
    {
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"use_external_backend", false}, {"inference_engine", "mlx"}});
        LLMsPrefsPaneModel model(&store, nullptr);
        QSignalSpy applied(&model, &LLMsPrefsPaneModel::contextApplyEnded);
        const LLMsSliderDescription description = descriptionFor("llm_context_length");
        for (int i = 1; i <= 5; ++i) {
            model.commitSlider(description, 16384 + i * 1024);
            QTest::qWait(100);
        }
        QVERIFY(model.hasPendingContextApply());
        QVERIFY(applied.wait(10000));
        QTest::qWait(700);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(store.preferenceInt("llm_context_length", 0), 21504);

        // Leaving the pane cancels a pending reload; the value stays saved.
        model.commitSlider(description, 40000);
        QVERIFY(model.hasPendingContextApply());
        model.paneDisappeared();
        QVERIFY(!model.hasPendingContextApply());
        QTest::qWait(800);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(store.preferenceInt("llm_context_length", 0), 39936);
    }

    // A reload cancelled while its load runs no longer shows the local server busy: when the pane
    // is left, and when a newer change stands in for it (and reloads in its turn).
    void cancelledContextReloadEndsBusy_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("pane left mid-load") << false;
        QTest::newRow("newer change mid-load") << true;
    }
    void cancelledContextReloadEndsBusy()
    {
        QFETCH(bool, replaced);
        standin("POST", "/preferences/mlx/install");
        standin("POST", "/preferences",
                {{"mlx_enabled", true}, {"use_external_backend", false}, {"inference_engine", "mlx"}, {"mlx_model", "/models/a"}});
        QCOMPARE(callStandinRoute(m_backend, "POST", QStringLiteral("/test/slow"),
                                  {{"method", "POST"}, {"path", "preferences/mlx/load_model"}, {"seconds", 10}, {"times", 1}}),
                 200);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        QSignalSpy applied(&model, &LLMsPrefsPaneModel::contextApplyEnded);
        const LLMsSliderDescription description = descriptionFor("llm_context_length");
        model.commitSlider(description, 20480);
        QTRY_VERIFY_WITH_TIMEOUT(model.localServer.mlxBusy, 10000);
        QCOMPARE(model.toolbarStatusText(), QStringLiteral("Updating MLX engine…"));
        if (replaced)
            model.commitSlider(description, 24576);
        else
            model.paneDisappeared();
        // Before the held load answers (it is held ten seconds), with room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!model.localServer.mlxBusy, 8000);
        if (replaced) {
            QVERIFY(applied.wait(20000));
        } else {
            QTest::qWait(800);
            QVERIFY(!model.hasPendingContextApply());
        }
        QCOMPARE(applied.count(), replaced ? 1 : 0);
        QVERIFY(!model.localServer.mlxBusy);
        QVERIFY(model.toolbarStatusText() != QStringLiteral("Updating MLX engine…"));
        callStandinRoute(m_backend, "DELETE", QStringLiteral("/test/slow"));
        standin("POST", "/preferences/mlx/delete", {{"remove_data", true}});
        standin("POST", "/preferences", {{"mlx_enabled", false}, {"mlx_model", ""}});
    }

    void applyButtonNeedsALocalModel_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("enabled");
        const QJsonObject local{{"mlx_enabled", true}, {"use_external_backend", false}, {"inference_engine", "mlx"},
                                {"mlx_model", ""}};
        QTest::newRow("no model") << local << "" << false;
        QTest::newRow("blank selection uses saved model")
            << QJsonObject{{"mlx_enabled", true}, {"use_external_backend", false}, {"inference_engine", "mlx"},
                           {"mlx_model", "/models/a"}}
            << "   " << true;
        QTest::newRow("selected") << local << "/models/b" << true;
        QTest::newRow("exo") << QJsonObject{{"mlx_enabled", true}, {"inference_engine", "exo"}, {"mlx_model", "/m"}}
                             << "" << false;
        QTest::newRow("external") << QJsonObject{{"mlx_enabled", true}, {"use_external_backend", true},
                                                 {"inference_engine", "external"}, {"mlx_model", "/m"}}
                                  << "" << false;
    }
    void applyButtonNeedsALocalModel()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, selected);
        QFETCH(bool, enabled);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"use_external_backend", false}, {"inference_engine", "mlx"}});
        store.savePreferences(stored);
        LLMsPrefsPaneModel model(&store, nullptr);
        if (!selected.isEmpty())
            model.models.mlxSelectedModel = selected;
        LLMsParametersTab tab(&model);
        QCOMPARE(tab.applyButton()->isEnabled(), enabled);
        QCOMPARE(model.canApplyContextWindow(), enabled);
    }

    void automaticSamplingOffStartsFromResolvedValues()
    {
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"llm_sampling_automatic", true}, {"llm_top_p", 0.8}});
        LLMsPrefsPaneModel model(&store, nullptr);
        LLMsParametersTab tab(&model);
        tab.show();
        model.updateResolvedSampling(QJsonObject{
            {"runtime_fingerprint",
             QJsonObject{{"sampling", QJsonObject{{"source", "none"},
                                                  {"thinking_values", QJsonObject{{"top_k", 40}, {"temperature", 1.0}}}}}}}});
        tab.refresh();
        QCOMPARE(tab.samplingCaption()->text(),
                 QStringLiteral("This model doesn't publish recommended settings, so Kavo leaves them to it: "
                                "temperature 1.00, top K 40."));
        QVERIFY(tab.sliderFor("llm_temperature")->isHidden());
        tab.automaticSamplingSwitch()->click();
        QVERIFY(!model.parameters.automaticSampling);
        QCOMPARE(model.parameters.topK, 40.0);
        QCOMPARE(model.parameters.temperature, 1.0);
        QCOMPARE(model.parameters.topP, 0.8);
        QVERIFY(!tab.sliderFor("llm_temperature")->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value("llm_sampling_automatic") == QJsonValue(false), 10000);
        const QJsonObject stored = storedPreferences();
        QCOMPARE(stored.value("llm_top_k").toInt(), 40);
        QCOMPARE(stored.value("llm_temperature").toDouble(), 1.0);
        QCOMPARE(stored.value("llm_top_p").toDouble(), 0.8);
        QVERIFY(stored.contains("llm_presence_penalty"));
        // The slider's own move saves that key alone.
        tab.sliderFor("llm_top_k")->slider()->setValue(12);
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("llm_top_k").toInt(), 12, 10000);
        QCOMPARE(tab.sliderFor("llm_top_k")->valueLabel()->text(), QStringLiteral("12"));
    }

    void resolvedSamplingSentences_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("effort");
        QTest::addColumn<QJsonValue>("supportsThinking");
        QTest::addColumn<QString>("line");
        QTest::newRow("family thinking") << "family" << "" << QJsonValue()
                                         << "Using the settings this model's maker recommends: temperature 0.60, top "
                                            "P 0.95, top K 20.";
        QTest::newRow("effort off") << "recommended" << "OFF" << QJsonValue(true)
                                    << "Using Kavo's tested settings for this model: temperature 0.70.";
        QTest::newRow("no thinking support") << "discovered" << "high" << QJsonValue(false)
                                             << "Using the settings included with this model: temperature 0.70.";
        QTest::newRow("capital source") << "Recommended" << "high" << QJsonValue()
                                        << "Kavo picks settings that match the model you're running: temperature "
                                           "0.60, top P 0.95, top K 20.";
    }
    void resolvedSamplingSentences()
    {
        QFETCH(QString, source);
        QFETCH(QString, effort);
        QFETCH(QJsonValue, supportsThinking);
        QFETCH(QString, line);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"reasoning_effort", effort}});
        LLMsPrefsPaneModel model(&store, nullptr);
        QJsonObject fingerprint{
            {"sampling", QJsonObject{{"source", source},
                                     {"thinking_values", QJsonObject{{"temperature", 0.6}, {"top_p", 0.95}, {"top_k", 20}}},
                                     {"non_thinking_values", QJsonObject{{"temperature", 0.7}, {"top_p", "0.8"}}}}}};
        if (!supportsThinking.isUndefined() && !supportsThinking.isNull())
            fingerprint.insert("supports_thinking", supportsThinking);
        model.updateResolvedSampling(QJsonObject{{"intended_runtime_fingerprint", fingerprint}});
        QCOMPARE(model.resolvedSamplingLine(), line);
    }

    void criticsKeepTheirSectionsWhole()
    {
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"_config_subagent", QJsonObject{{"max_depth", 3}}},
                                          {"_config_utility", QJsonObject{{"enabled", false}, {"model", "tiny"}}},
                                          {"agent_guard_retries_total", 5},
                                          {"task_plan_continuation_retries", 1}});
        LLMsPrefsPaneModel model(&store, nullptr);
        LLMsMemoryTab tab(&model);
        tab.show();
        QVERIFY(!model.memoryRecall.utilityModelEnabled);
        QVERIFY(!tab.completionCriticSwitch()->isEnabled());
        QVERIFY(tab.completionWarning()->isVisible());
        QVERIFY(tab.budgetLabel()->text().contains(QStringLiteral("similar): 5 per run by default.")));
        QVERIFY(tab.budgetLabel()->text().contains(QStringLiteral("request up to 1 continuation attempts")));
        QVERIFY(!tab.handoffWarning()->isVisible());
        tab.handoffCriticSwitch()->click();
        QVERIFY(tab.handoffWarning()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            storedPreferences().value("_config_subagent").toObject().value("handoff_critic_enabled").toBool(), 10000);
        QCOMPARE(storedPreferences().value("_config_subagent").toObject().value("max_depth").toInt(), 3);
        model.preferences().set(QStringLiteral("_config_utility.completion_critic_enabled"), true);
        QTRY_VERIFY_WITH_TIMEOUT(
            storedPreferences().value("_config_utility").toObject().value("completion_critic_enabled").toBool(), 10000);
        const QJsonObject utility = storedPreferences().value("_config_utility").toObject();
        QCOMPARE(utility.value("model").toString(), QStringLiteral("tiny"));
        QCOMPARE(utility.value("enabled"), QJsonValue(false));
    }

    void strictnessAndConsolidationGate()
    {
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"memory_semantic_strictness", "Insights_Sections"}});
        LLMsPrefsPaneModel model(&store, nullptr);
        LLMsMemoryTab tab(&model);
        tab.show();
        QVERIFY(model.memoryRecall.memoryConsolidationGated);
        QCOMPARE(tab.strictnessPicker()->currentText(), QStringLiteral("Balanced"));
        QVERIFY(tab.consolidationCaption()->isVisible());
        // Picking the entry shown changes nothing.
        model.setSimpleStrictnessByUser(QStringLiteral("warn_promotion"));
        QVERIFY(model.memoryRecall.memoryConsolidationGated);
        QCOMPARE(store.preferenceString("memory_semantic_strictness", {}), QStringLiteral("Insights_Sections"));
        // "Strict" turns the gate off and saves its own value.
        tab.strictnessPicker()->setCurrentIndex(2);
        emit tab.strictnessPicker()->activated(2);
        QVERIFY(!model.memoryRecall.memoryConsolidationGated);
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("memory_semantic_strictness").toString(),
                                  QStringLiteral("enforce_promotion"), 10000);
        QVERIFY(!tab.consolidationCaption()->isVisible());
        tab.advancedDisclosure()->click();
        QVERIFY(tab.consolidationSwitch()->isVisible());
        tab.consolidationSwitch()->click();
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("memory_semantic_strictness").toString(),
                                  QStringLiteral("insights_sections"), 10000);
        // The gate's value loads back with the picker on "Balanced", which the gate then leaves.
        QCOMPARE(tab.strictnessPicker()->currentText(), QStringLiteral("Balanced"));
        tab.consolidationSwitch()->click();
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("memory_semantic_strictness").toString(),
                                  QStringLiteral("warn_promotion"), 10000);
        // Dreaming shows its promotion bar.
        QVERIFY(!tab.promotionBlock()->isVisible());
        tab.dreamingSwitch()->click();
        QVERIFY(tab.promotionBlock()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value("dreaming_enabled").toBool(), 10000);
    }

    void balancedRecallPreset()
    {
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"memory_retrieval_profile", "conservative"},
                                          {"memory_semantic_search_enabled", false},
                                          {"dreaming_enabled", false}});
        LLMsPrefsPaneModel model(&store, nullptr);
        LLMsMemoryTab tab(&model);
        tab.show();
        QCOMPARE(tab.recallPicker()->currentText(), QStringLiteral("Light touch"));
        tab.balancedPresetButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(tab.balancedRecallAlert() && tab.balancedRecallAlert()->isVisible(), 10000);
        QVERIFY(model.memoryRecall.showBalancedRecallConfirm);
        // Cancel sends nothing.
        tab.balancedRecallAlert()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!model.memoryRecall.showBalancedRecallConfirm, 10000);
        QCOMPARE(store.preferenceString("memory_retrieval_profile", {}), QStringLiteral("conservative"));
        tab.balancedPresetButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(tab.balancedRecallAlert() && tab.balancedRecallAlert()->isVisible(), 10000);
        for (QAbstractButton* button : tab.balancedRecallAlert()->buttons()) {
            if (button->text() == QStringLiteral("Enable"))
                button->click();
        }
        QCOMPARE(tab.recallPicker()->currentText(), QStringLiteral("Broader"));
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("memory_retrieval_profile").toString(),
                                  QStringLiteral("balanced"), 10000);
        QVERIFY(storedPreferences().value("memory_semantic_search_enabled").toBool());
        QVERIFY(!storedPreferences().value("dreaming_enabled").toBool());
    }

    void knowledgeLibraryPrefersTheWindowsHandler()
    {
        AppState state;
        LLMsPrefsPaneModel model(nullptr, &state);
        int posted = 0;
        QObject observing;
        for (const QString& name : {KavoNotification::openKnowledgeLibrary, KavoIntentNotification::openMemoryAtlas})
            Notifications::addObserver(name, &observing, [&posted](const Notification&) { ++posted; });
        model.openKnowledgeLibrary();
        QCOMPARE(posted, 1);
        int handled = 0;
        state.commands()->onOpenKnowledgeLibrary = [&handled](const std::optional<QVariantMap>& request) {
            QVERIFY(!request);
            ++handled;
        };
        model.openKnowledgeLibrary();
        QCOMPARE(posted, 1);
        QCOMPARE(handled, 1);
        model.openMemoryAtlas();
        QCOMPARE(posted, 2);
    }

    void tabsRender_data() { addAppearanceRows(); }
    void tabsRender()
    {
        const RowAppearance appearance;
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        store.savePreferences(QJsonObject{{"llm_sampling_automatic", false},
                                          {"dreaming_enabled", true},
                                          {"_config_utility", QJsonObject{{"enabled", false}}},
                                          {"_config_subagent", QJsonObject{{"handoff_critic_enabled", true}}}});
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(680, 1500);
        pane.show();
        pane.tabPicker()->button(QStringLiteral("parameters"))->click();
        QVERIFY(pane.parametersTab());
        prepareShot(&pane, appearance.look());
        QVERIFY(pane.grab().save(shotPath("llms-parameters-" + appearance.suffix())));
        pane.tabPicker()->button(QStringLiteral("memoryRecall"))->click();
        QVERIFY(pane.memoryTab());
        pane.memoryTab()->advancedDisclosure()->click();
        prepareShot(&pane, appearance.look());
        QVERIFY(pane.grab().save(shotPath("llms-memory-" + appearance.suffix())));
    }
};

KAVO_TEST(TestLLMsParametersTab)
#include "TestLLMsParametersTab.moc"
