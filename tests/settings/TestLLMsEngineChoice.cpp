#include "app/PreferencesViewModel.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleFocusHold.h"
#include "settings/LLMsEnginePanels.h"
#include "settings/LLMsPrefsPane.h"
#include "settings/LLMsPrefsPaneModel.h"
#include "settings/LLMsStandinFixture.h"
#include "settings/SegmentedPicker.h"
#include "settings/ShotAppearance.h"
#include "support/AccessibilityEar.h"
#include "support/StandinTestRoutes.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <utility>

// The Models pane's engine choice against the stand-in: the external API and Exo switches with
// their preference writes, the Exo connection test against a local fake Exo, and the panels.
class TestLLMsEngineChoice : public QObject, protected LLMsStandinFixture
{
    Q_OBJECT
private:
    QHttpServer m_exo;
    quint16 m_exoPort = 0;
    bool m_exoCallsTools = true;

    void resetEngineKeys(const QJsonObject& extra = {})
    {
        QJsonObject keys{{"inference_engine", "mlx"},
                         {"use_external_backend", false},
                         {"mlx_enabled", false},
                         {"backend_base_url", ""},
                         {"last_remote_backend_url", ""},
                         {"exo_backend_base_url", ""},
                         {"exo_model", ""},
                         {"external_backend_prior_backend_base_url", ""},
                         {"external_backend_restore_mlx_enabled", false}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            keys.insert(it.key(), it.value());
        QCOMPARE(callStandinRoute(m_backend, "POST", QStringLiteral("/preferences"), keys), 200);
    }

    static QJsonObject externalOnKeys(const QString& url)
    {
        return {{"inference_engine", "external"}, {"use_external_backend", true}, {"backend_base_url", url}};
    }

    // Shown, and active when a case moves the keyboard focus.
    static void showPane(LLMsPrefsPane& pane, bool active = false)
    {
        pane.resize(680, 900);
        pane.show();
        if (active) {
            pane.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&pane));
        }
    }

    QString fakeModelURL() const { return QStringLiteral("http://127.0.0.1:%1/key/v1").arg(m_exoPort); }

    QString exoURL() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_exoPort); }

    // The external engine on, with no model chosen and no key kept.
    void resetToExternalWithoutKey()
    {
        QJsonObject keys = externalOnKeys(fakeModelURL());
        keys.insert("external_model", "");
        keys.insert("backend_api_key_clear", true);
        resetEngineKeys(keys);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(startStandin(), standinError().constData());
        m_exo.route(QStringLiteral("/v1/models"), [] {
            return QHttpServerResponse(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "exo-llama-8b"}}}}});
        });
        m_exo.route(QStringLiteral("/v1/chat/completions"), [this] {
            const QByteArray delta = m_exoCallsTools
                ? QByteArray("{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"name\":\"get_time\"}}]}}]}")
                : QByteArray("{\"choices\":[{\"delta\":{\"content\":\"It is noon.\"}}]}");
            return QHttpServerResponse(QByteArray("text/event-stream"), "data: " + delta + "\n\ndata: [DONE]\n\n");
        });
        // An API that needs a key and lists two chat models and an embedding model.
        const auto keyedAPI = [](const QHttpServerRequest& request) {
            if (request.value("Authorization") != "Bearer sk-panel-key")
                return QHttpServerResponse(QJsonObject{{"error", QJsonObject{{"message", "bad key"}}}},
                                           QHttpServerResponder::StatusCode::Unauthorized);
            if (request.url().path().endsWith(QLatin1String("/models")))
                return QHttpServerResponse(QJsonObject{
                    {"data", QJsonArray{QJsonObject{{"id", "m-chat"}}, QJsonObject{{"id", "m-large"}},
                                        QJsonObject{{"id", "m-embed"}}}}});
            return QHttpServerResponse(QByteArray("text/event-stream"),
                                       QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"OK\"}}]}\n\n"
                                                  "data: [DONE]\n\n"));
        };
        m_exo.route(QStringLiteral("/key/v1/models"), keyedAPI);
        m_exo.route(QStringLiteral("/key/v1/chat/completions"), keyedAPI);
        m_exoPort = m_exo.listen(QHostAddress::LocalHost);
        QVERIFY(m_exoPort != 0);
    }
    void cleanupTestCase() { stopStandin(); }

    void plaintextWarning_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("warns");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("ipv4 loopback") << "http://127.0.0.1:52415/v1" << false;
        QTest::newRow("localhost anywhere") << "http://cluster.lan/localhost" << false;
        QTest::newRow("ipv6 loopback") << "http://[::1]:52415/v1" << true;
        QTest::newRow("lan host") << "http://192.168.1.20:52415/v1" << true;
        QTest::newRow("capital localhost") << "http://LOCALHOST:52415" << true;
    }
    void plaintextWarning()
    {
        QFETCH(QString, field);
        QFETCH(bool, warns);
        QCOMPARE(LLMsEngineChoiceState::exoAddressNeedsPlaintextWarning(field), warns);
    }

    void externalOnSavesPriorAndRemoteAddress_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("lastRemote");
        QTest::addColumn<bool>("localOn");
        QTest::addColumn<QString>("prior");
        QTest::addColumn<QString>("remote");
        QTest::newRow("typed host") << " api.example.com/v1 " << "" << false << "http://api.example.com/v1"
                                    << "http://api.example.com/v1";
        QTest::newRow("local address takes last remote") << localEngineURL() << "https://remote.example/v1" << true
                                                         << localEngineURL() << "https://remote.example/v1";
        QTest::newRow("local with slash is remote") << localEngineURL() + "/" << "https://remote.example/v1" << true
                                                    << localEngineURL() + "/" << localEngineURL() + "/";
        QTest::newRow("nothing anywhere") << "" << "" << false << "" << "";
    }
    void externalOnSavesPriorAndRemoteAddress()
    {
        QFETCH(QString, field);
        QFETCH(QString, lastRemote);
        QFETCH(bool, localOn);
        QFETCH(QString, prior);
        QFETCH(QString, remote);
        resetEngineKeys({{"last_remote_backend_url", lastRemote}, {"mlx_enabled", localOn}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        model.engineChoice.backendURLField = field;
        ActiveModelAnnouncements announced;
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        model.useExternalBackendChanged(true);
        QCOMPARE(model.engineChoice.enginePanelSelection, InferenceEngineChoice::external);
        QVERIFY(ended.wait(60000));
        QCOMPARE(announced.count(), 1);
        QCOMPARE(model.engineChoice.backendURLField, remote.isEmpty() ? QString() : remote);
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("backend_base_url").toString(), remote, 10000);
        const QJsonObject stored = storedPreferences();
        QCOMPARE(stored.value("external_backend_prior_backend_base_url").toString(), prior);
        QCOMPARE(stored.value("external_backend_restore_mlx_enabled").toBool(), localOn);
        QCOMPARE(stored.value("inference_engine").toString(), QStringLiteral("external"));
        QVERIFY(stored.value("use_external_backend").toBool());
        QVERIFY(!stored.value("mlx_enabled").toBool());
        QVERIFY(!model.localServer.mlxBusy);
    }

    void externalOffRestoresTheLocalServer()
    {
        // Switched on while the local server was on: off returns to the local server.
        resetEngineKeys({{"mlx_enabled", true}, {"backend_base_url", localEngineURL()}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        model.useExternalBackendChanged(true);
        QVERIFY(ended.wait(60000));
        model.useExternalBackendChanged(false);
        QVERIFY(ended.wait(60000));
        QCOMPARE(model.engineChoice.enginePanelSelection, InferenceEngineChoice::mlx);
        QVERIFY(model.localServer.mlxEnabled);
        QCOMPARE(store.preferenceString("backend_base_url", {}), localEngineURL());
        QCOMPARE(store.preferenceString("inference_engine", {}), QStringLiteral("mlx"));

    }

    void externalOffReturnsToThePriorAddress()
    {
        // Switched on while the local server was off: off goes back to the prior address and
        // stays on the panel.
        resetEngineKeys({{"backend_base_url", "https://prior.example/v1"}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        QVERIFY(!model.localServer.mlxEnabled);
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        model.useExternalBackendChanged(true);
        QVERIFY(ended.wait(60000));
        model.useExternalBackendChanged(false);
        QVERIFY(ended.wait(60000));
        QCOMPARE(model.engineChoice.enginePanelSelection, InferenceEngineChoice::external);
        QCOMPARE(store.preferenceString("inference_engine", {}), QStringLiteral("external"));
        QCOMPARE(store.preferenceString("backend_base_url", {}), QStringLiteral("https://prior.example/v1"));
        QVERIFY(!store.preferenceBool("use_external_backend", true));
    }

    // Another program holds the local engine's usual port: the pane names, prefills, saves and
    // probes the address this user's engine holds instead.
    void theLocalAddressIsTheOneInUse()
    {
        QTcpServer usual;
        usual.listen(QHostAddress::LocalHost, 8452); // when it cannot, another program holds it already
        const QString inUse = localEngineURL();
        QVERIFY2(inUse.startsWith(QLatin1String("http://127.0.0.1:")) && inUse.endsWith(QLatin1String("/v1")),
                 qPrintable(inUse));
        QVERIFY(inUse != QLatin1String("http://127.0.0.1:8452/v1"));
        resetEngineKeys();
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane);
        QString shown = inUse;
        shown.chop(3);
        QStringList help;
        for (const QLabel* label : pane.findChildren<QLabel*>()) {
            if (label->text().startsWith(QLatin1String("Streams a test completion through mlx-serve on ")))
                help << label->text();
        }
        QCOMPARE(help.size(), 1);
        QVERIFY2(help.first().startsWith(QStringLiteral("Streams a test completion through mlx-serve on %1. ").arg(shown)),
                 qPrintable(help.first()));

        // A fresh user's external API, switched on and off with nothing stored, holds this address.
        LLMsPrefsPaneModel& model = *pane.model();
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        model.useExternalBackendChanged(true);
        QVERIFY(ended.wait(60000));
        model.useExternalBackendChanged(false);
        QVERIFY(ended.wait(60000));
        QCOMPARE(pane.externalPanel()->addressField()->text(), inUse);
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("backend_base_url").toString(), inUse, 10000);

        // The tool-call probe asks about it too.
        model.models.mlxSelectedModel = QStringLiteral("/models/a");
        model.probeMLXToolCallsInTask();
        QVERIFY(ended.wait(60000));
        QJsonObject probed;
        for (const QJsonValue& entry : standin("GET", QStringLiteral("/test/mlx/requests")).value("requests").toArray()) {
            if (entry.toObject().value("route") == QLatin1String("probe_tool_calls"))
                probed = entry.toObject().value("body").toObject();
        }
        QCOMPARE(probed.value("base_url").toString(), inUse);
    }

    void exoOnConnectsAndTestsToolCalls()
    {
        resetEngineKeys({{"mlx_enabled", true}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        ActiveModelAnnouncements announced;
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        model.engineChoice.enginePanelSelection = InferenceEngineChoice::exo;
        model.engineChoice.exoBackendURLField = QStringLiteral("127.0.0.1:%1/v1").arg(m_exoPort);
        model.exoEnabledChanged(true);
        QCOMPARE(model.engineChoice.exoBackendURLField, exoURL());
        QVERIFY(ended.wait(60000));
        QCOMPARE(announced.count(), 1);
        const QJsonObject stored = storedPreferences();
        QCOMPARE(stored.value("inference_engine").toString(), QStringLiteral("exo"));
        QCOMPARE(stored.value("backend_base_url").toString(), exoURL());
        QCOMPARE(stored.value("exo_backend_base_url").toString(), exoURL());
        QVERIFY(stored.value("llm_setup_complete").toBool());
        QVERIFY(!stored.value("mlx_enabled").toBool());
        QCOMPARE(model.engineChoice.exoConnectState, QStringLiteral("ready"));
        QCOMPARE(model.engineChoice.exoStatusMessage, QStringLiteral("Connected to Exo at %1.").arg(exoURL()));
        // The backend's own status line wins; the model field stays as typed and nothing saves it.
        QCOMPARE(model.engineChoice.exoModel, QString());
        QCOMPARE(store.preferenceString("exo_model", QStringLiteral("x")), QString());

        QSignalSpy connected(&model, &LLMsPrefsPaneModel::exoConnectEnded);
        model.connectExoInTask();
        QVERIFY(model.engineChoice.exoConnectBusy);
        QVERIFY(connected.wait(60000));
        QCOMPARE(model.engineChoice.exoStatusMessage, QStringLiteral("Connected — tool calls OK"));
        QVERIFY(!model.engineChoice.exoConnectBusy);
        QVERIFY(!model.engineChoice.exoProbeFailed);

        // A probe that sees no tool call keeps the state ready and shows the backend's reason.
        m_exoCallsTools = false;
        model.connectExoInTask();
        QVERIFY(connected.wait(60000));
        m_exoCallsTools = true;
        QCOMPARE(model.engineChoice.exoConnectState, QStringLiteral("ready"));
        QCOMPARE(model.engineChoice.exoStatusMessage, QStringLiteral("The model answered without calling the tool."));
        QVERIFY(model.engineChoice.exoProbeFailed);
        {
            // Shown in the warning colour, not the connected green.
            LLMsExoPanel panel(&model);
            const KavoTheme theme = ThemeLookup::currentTheme();
            QCOMPARE(panel.statusLabel()->palette().color(QPalette::WindowText), theme.status.warn);
        }

        // Exo off: the local server's keys, without contacting Exo.
        model.exoEnabledChanged(false);
        QVERIFY(ended.wait(60000));
        QCOMPARE(announced.count(), 2);
        QCOMPARE(store.preferenceString("inference_engine", {}), QStringLiteral("mlx"));
        QCOMPARE(store.preferenceString("backend_base_url", {}), localEngineURL());
        QVERIFY(store.preferenceBool("mlx_enabled", false));
    }

    void exoAddressAndModelSaveOnReturn()
    {
        resetEngineKeys();
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPaneModel model(&store, nullptr);
        model.engineChoice.enginePanelSelection = InferenceEngineChoice::exo;
        model.engineChoice.exoBackendURLField = QString();
        model.submitExoBaseURL();
        QCOMPARE(store.preferenceString("exo_backend_base_url", QStringLiteral("x")), QString());
        // The default address is not put in by Return.
        QCOMPARE(model.engineChoice.exoBackendURLField, QString());
        model.engineChoice.exoModel = QStringLiteral("  my-model \n");
        model.submitExoModel();
        QCOMPARE(store.preferenceString("exo_model", {}), QStringLiteral("my-model"));
    }

    void exoTestWithoutBackendSaysNotReady()
    {
        PreferencesViewModel store;
        LLMsPrefsPaneModel model(&store, nullptr);
        QSignalSpy connected(&model, &LLMsPrefsPaneModel::exoConnectEnded);
        model.connectExoInTask();
        QVERIFY(connected.count() == 1 || connected.wait(30000));
        QCOMPARE(model.engineChoice.exoStatusMessage, QStringLiteral("Backend not ready."));
        QCOMPARE(model.engineChoice.exoConnectState, QStringLiteral("unreachable"));
        QVERIFY(!model.engineChoice.exoConnectBusy);
    }

    // Against an address nothing answers, both checks show the failure text, never the
    // transport's own error, and are no longer busy.
    void failedChecksShowTheFailureText()
    {
        UnansweredPreferences store;
        LLMsPrefsPaneModel model(&store, nullptr);
        // An earlier test left Exo ready, so the probe goes out.
        model.engineChoice.exoConnectState = QStringLiteral("ready");
        QSignalSpy connected(&model, &LLMsPrefsPaneModel::exoConnectEnded);
        model.connectExoInTask();
        QVERIFY(connected.wait(60000));
        QCOMPARE(model.engineChoice.exoStatusMessage, QStringLiteral("Backend unavailable."));
        QVERIFY(!model.engineChoice.exoConnectBusy);
        QSignalSpy checked(&model, &LLMsPrefsPaneModel::externalCheckEnded);
        model.checkExternalConnectionInTask();
        QVERIFY(model.engineChoice.externalCheckBusy);
        // One check at a time.
        model.checkExternalConnectionInTask();
        QVERIFY(checked.wait(60000));
        QCOMPARE(model.engineChoice.externalCheckMessage, QStringLiteral("Backend unavailable."));
        QVERIFY(!model.engineChoice.externalCheckOK);
        QVERIFY(!model.engineChoice.externalCheckBusy);
        QTest::qWait(100);
        QCOMPARE(checked.count(), 1);
    }

    // Each engine switch clicked: its label, and the keys its switch of engines writes.
    void engineSwitchesWriteTheirKeys_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QJsonObject>("start");
        QTest::addColumn<QJsonObject>("written");
        QTest::newRow("Exo on") << "Use Exo engine" << QJsonObject{{"mlx_enabled", true}}
                                << QJsonObject{{"inference_engine", "exo"}, {"mlx_enabled", false},
                                               {"use_external_backend", false}, {"llm_setup_complete", true}};
        QTest::newRow("external API on")
            << "Use external API" << QJsonObject{{"backend_base_url", "https://prior.example/v1"}}
            << QJsonObject{{"inference_engine", "external"}, {"use_external_backend", true}, {"mlx_enabled", false},
                           {"external_backend_prior_backend_base_url", "https://prior.example/v1"},
                           {"external_backend_restore_mlx_enabled", false}};
        QTest::newRow("local engine on")
            << "Use local engine" << QJsonObject{{"backend_base_url", "https://remote.example/v1"}}
            << QJsonObject{{"inference_engine", "mlx"}, {"mlx_enabled", true}, {"use_external_backend", false},
                           {"backend_base_url", localEngineURL()}, {"last_remote_backend_url", "https://remote.example/v1"}};
    }
    void engineSwitchesWriteTheirKeys()
    {
        QFETCH(QString, label);
        QFETCH(QJsonObject, start);
        QFETCH(QJsonObject, written);
        resetEngineKeys(start);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane);
        QCheckBox* toggle = nullptr;
        for (QCheckBox* box : pane.findChildren<QCheckBox*>())
            if (box->text() == label)
                toggle = box;
        QVERIFY2(toggle, qPrintable(label));
        QVERIFY(!toggle->isChecked());
        QSignalSpy ended(pane.model(), &LLMsPrefsPaneModel::operationEnded);
        toggle->click();
        QVERIFY(ended.wait(60000));
        for (auto it = written.begin(); it != written.end(); ++it)
            QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value(it.key()), it.value(), 10000);
    }

    void refusedEngineWriteStopsExoAndExternal()
    {
        UnansweredPreferences store;
        LLMsPrefsPaneModel model(&store, nullptr);
        ActiveModelAnnouncements announced;
        QSignalSpy ended(&model, &LLMsPrefsPaneModel::operationEnded);
        model.exoEnabledChanged(true);
        QVERIFY(ended.wait(60000));
        QCOMPARE(announced.count(), 0);
        QCOMPARE(model.installAlertTitle, QStringLiteral("Couldn't switch engines"));
        QVERIFY(!model.localServer.mlxBusy);
        QVERIFY(store.preferenceString("inference_engine", {}).isEmpty());
        model.useExternalBackendChanged(true);
        QVERIFY(ended.wait(60000));
        QCOMPARE(announced.count(), 0);
        QVERIFY(!store.preferenceBool("use_external_backend", false));
    }

    void panelsFollowThePicker()
    {
        resetEngineKeys(externalOnKeys(QStringLiteral("https://api.example.com/v1")));
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane);
        QVERIFY(pane.externalPanel()->isVisible());
        QVERIFY(pane.externalPanel()->externalSwitch()->isChecked());
        QCOMPARE(pane.externalPanel()->addressField()->text(), QStringLiteral("https://api.example.com/v1"));
        QVERIFY(!pane.localEngineToggle()->isVisible());
        pane.enginePicker()->button(QStringLiteral("exo"))->click();
        QVERIFY(pane.exoPanel()->isVisible());
        QVERIFY(!pane.externalPanel()->isVisible());
        // The Exo switch cannot be flipped while the external API is on.
        QVERIFY(!pane.exoPanel()->exoSwitch()->isEnabled());
        QCOMPARE(pane.exoPanel()->addressField()->text(), exoDefaultBaseURL());
        QVERIFY(pane.exoPanel()->plaintextWarning()->isHidden());
        QTest::keyClick(pane.exoPanel()->addressField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pane.exoPanel()->addressField(), QStringLiteral("cluster.lan:52415/v1"));
        QCOMPARE(pane.model()->engineChoice.exoBackendURLField, QStringLiteral("cluster.lan:52415/v1"));
        QVERIFY(!pane.exoPanel()->plaintextWarning()->isHidden());
        // Choosing a panel writes nothing.
        QCOMPARE(store.preferenceString("inference_engine", {}), QStringLiteral("external"));
    }

    void externalAddressSavesWhenTheFieldLosesFocus()
    {
        resetEngineKeys(externalOnKeys(QStringLiteral("https://api.example.com/v1")));
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        QLineEdit* field = pane.externalPanel()->addressField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral(" 127.0.0.1:11434/v1"));
        pane.externalPanel()->externalSwitch()->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("http://127.0.0.1:11434/v1"));
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("backend_base_url").toString(),
                                  QStringLiteral("http://127.0.0.1:11434/v1"), 10000);
    }

    // "Check connection" pressed from the keyboard: when the check has answered, the keys are on
    // the button again, whatever the answer (a refusal of the key, a list of models).
    void checkConnectionKeepsTheKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("refused key") << QString();
        QTest::newRow("models listed") << QStringLiteral("sk-panel-key");
    }
    void checkConnectionKeepsTheKeys()
    {
        QFETCH(QString, key);
        resetEngineKeys(externalOnKeys(fakeModelURL()));
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && panel->checkButton()->isEnabled(), 30000);
        if (!key.isEmpty())
            QTest::keyClicks(panel->keyField(), key);
        panel->checkButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(panel->checkButton()->hasFocus());
        QTest::keyClick(panel->checkButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->checkResult()->text().isEmpty() && panel->checkButton()->isEnabled(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model()->engineChoice.externalCheckBusy, 30000);
        QCOMPARE(QApplication::focusWidget(), panel->checkButton());
    }

    void clearFromTheKeyboardLeavesTheKeysInTheKeyField()
    {
        QJsonObject keys = externalOnKeys(fakeModelURL());
        keys.insert("backend_api_key", "sk-panel-key");
        resetEngineKeys(keys);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QPushButton* clear = panel->clearKeyButton();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && clear->isEnabled(), 30000);
        clear->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(clear->hasFocus());
        QTest::keyClick(clear, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model()->engineChoice.externalAPIKeySet && !clear->isEnabled(), 30000);
        QCOMPARE(QApplication::focusWidget(), panel->keyField());
    }

    void tickingExternalKeepsTheTypedAddress()
    {
        // The local server was the engine; the user types an address, then ticks the switch.
        resetEngineKeys({{"mlx_enabled", true}, {"backend_base_url", localEngineURL()}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        pane.enginePicker()->button(QStringLiteral("external"))->click();
        QLineEdit* field = pane.externalPanel()->addressField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("127.0.0.1:8080/v1"));
        QSignalSpy ended(pane.model(), &LLMsPrefsPaneModel::operationEnded);
        // As a mouse click does: the field loses focus, then the switch flips.
        pane.externalPanel()->externalSwitch()->setFocus();
        pane.externalPanel()->externalSwitch()->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(field->text(), QStringLiteral("http://127.0.0.1:8080/v1"));
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("backend_base_url").toString(),
                                  QStringLiteral("http://127.0.0.1:8080/v1"), 10000);
        QCOMPARE(storedPreferences().value("external_backend_prior_backend_base_url").toString(),
                 QStringLiteral("http://127.0.0.1:8080/v1"));
    }

    void externalOffAndOnBringsTheTypedAddressBack_data()
    {
        QTest::addColumn<bool>("localOn");
        QTest::addColumn<QString>("stored");
        // What the field shows once the switch is off: the typed address, or the one that
        // replaced it (and took the check's line with it).
        QTest::addColumn<bool>("offKeepsTheTyped");
        QTest::newRow("local server off, field showed it") << false << localEngineURL() << false;
        QTest::newRow("local server on") << true << localEngineURL() << false;
        QTest::newRow("nothing stored") << false << QString() << true;
    }
    void externalOffAndOnBringsTheTypedAddressBack()
    {
        QFETCH(bool, localOn);
        QFETCH(QString, stored);
        QFETCH(bool, offKeepsTheTyped);
        resetEngineKeys({{"mlx_enabled", localOn},
                         {"backend_base_url", stored},
                         {"external_model", ""},
                         {"backend_api_key_clear", true}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        pane.enginePicker()->button(QStringLiteral("external"))->click();
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QLineEdit* field = panel->addressField();
        QSignalSpy ended(pane.model(), &LLMsPrefsPaneModel::operationEnded);
        panel->externalSwitch()->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(field->text(), QString());

        // An address typed while the switch is on, and checked.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, exoURL());
        QSignalSpy checked(pane.model(), &LLMsPrefsPaneModel::externalCheckEnded);
        panel->checkButton()->setFocus();
        panel->checkButton()->click();
        QVERIFY(checked.wait(30000));
        const QString connected = panel->checkResult()->text();
        QVERIFY2(connected.startsWith(QStringLiteral("Connected")), qPrintable(connected));

        panel->externalSwitch()->setFocus();
        panel->externalSwitch()->click();
        QVERIFY(ended.wait(60000));
        QVERIFY(!panel->externalSwitch()->isChecked());
        const QString off = offKeepsTheTyped ? exoURL() : localEngineURL();
        QCOMPARE(field->text(), off);
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("backend_base_url").toString(), off, 10000);
        // The line speaks of the address shown, or is gone with it.
        QCOMPARE(panel->checkResult()->text(), offKeepsTheTyped ? connected : QString());

        if (localOn) {
            QCOMPARE(pane.model()->engineChoice.enginePanelSelection, InferenceEngineChoice::mlx);
            pane.enginePicker()->button(QStringLiteral("external"))->click();
        }
        panel->externalSwitch()->click();
        QVERIFY(ended.wait(60000));
        QVERIFY(panel->externalSwitch()->isChecked());
        QCOMPARE(field->text(), exoURL());
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("backend_base_url").toString(), exoURL(), 10000);
        QVERIFY(storedPreferences().value("use_external_backend").toBool());
        QCOMPARE(panel->checkResult()->text(), offKeepsTheTyped ? connected : QString());
    }

    void checkRunningWhileTheSwitchSavesKeepsItsLine_data()
    {
        QTest::addColumn<bool>("switchFirst");
        QTest::newRow("switch, then check") << true;
        QTest::newRow("check, then switch") << false;
    }
    void checkRunningWhileTheSwitchSavesKeepsItsLine()
    {
        // Typed with the switch off, then the switch and the check pressed at once: the switch
        // puts back the same address, so the check's words still hold.
        QFETCH(bool, switchFirst);
        resetEngineKeys({{"external_model", ""}, {"backend_api_key_clear", true}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        pane.enginePicker()->button(QStringLiteral("external"))->click();
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QLineEdit* field = panel->addressField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, exoURL());
        QSignalSpy ended(pane.model(), &LLMsPrefsPaneModel::operationEnded);
        QSignalSpy checked(pane.model(), &LLMsPrefsPaneModel::externalCheckEnded);
        panel->externalSwitch()->setFocus();
        if (switchFirst)
            panel->externalSwitch()->click();
        panel->checkButton()->click();
        if (!switchFirst)
            panel->externalSwitch()->click();
        // Both ended: the switch and the check.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 60000);
        QCOMPARE(checked.count(), 1);
        QVERIFY(panel->externalSwitch()->isChecked());
        QCOMPARE(field->text(), exoURL());
        QVERIFY2(panel->checkResult()->text().startsWith(QStringLiteral("Connected")),
                 qPrintable(panel->checkResult()->text()));
    }

    // A refused key's result is read out once where the focus is, and the focus waiting beside the
    // button meanwhile is heard as the check running, not as an unnamed "Loading".
    void aRefusedKeyIsAnnounced()
    {
        resetToExternalWithoutKey();
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane);
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QSignalSpy checked(pane.model(), &LLMsPrefsPaneModel::externalCheckEnded);
        AccessibilityEar ear;
        panel->checkButton()->setFocus();
        QTRY_VERIFY(panel->checkButton()->hasFocus());
        ear.clear();
        QTest::keyClick(panel->checkButton(), Qt::Key_Space);
        QVERIFY(checked.wait(30000));
        const QString refused = QStringLiteral("The server answered 401: check the API key.");
        QCOMPARE(panel->checkResult()->text(), refused);
        // Told once the keys have settled (a check answered at once leaves them where they were).
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QStringList read;
        for (const AccessibilityEar::Heard& heard : ear.announcements())
            read << heard.name;
        QCOMPARE(read, QStringList{refused});
        QStringList focused;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Focus))
            focused << heard.name;
        QVERIFY2(!focused.contains(QStringLiteral("Loading")) && !focused.contains(QString()),
                 qPrintable(focused.join(QStringLiteral(", "))));
    }

    void externalKeyModelAndCheck()
    {
        resetToExternalWithoutKey();
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane);
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QCOMPARE(panel->keyState()->text(), QStringLiteral("Not set"));
        QCOMPARE(panel->keyField()->echoMode(), QLineEdit::Password);
        QSignalSpy checked(pane.model(), &LLMsPrefsPaneModel::externalCheckEnded);

        // Without the key the server refuses, and the words say so.
        panel->checkButton()->click();
        QVERIFY(checked.wait(30000));
        QCOMPARE(panel->checkResult()->text(), QStringLiteral("The server answered 401: check the API key."));

        QTest::keyClicks(panel->keyField(), QStringLiteral("sk-panel-key"));
        emit panel->keyField()->editingFinished();
        QVERIFY(panel->keyField()->text().isEmpty());
        QCOMPARE(panel->keyState()->text(), QStringLiteral("Set"));
        QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value("backend_api_key_set").toBool(), 10000);
        QVERIFY(!storedPreferences().contains("backend_api_key"));

        panel->checkButton()->click();
        QVERIFY(checked.wait(30000));
        // Two chat models offered, the embedding model left out, and none taken for the user.
        QCOMPARE(panel->checkResult()->text(),
                 QStringLiteral("Connected: 2 chat models (1 embedding model left out). Choose the model to chat with."));
        QCOMPARE(panel->modelPicker()->count(), 2);
        QVERIFY(storedPreferences().value("external_model").toString().isEmpty());
        emit panel->modelPicker()->textActivated(QStringLiteral("m-large"));
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences().value("external_model").toString(),
                                  QStringLiteral("m-large"), 10000);
        panel->checkButton()->click();
        QVERIFY(checked.wait(30000));
        QCOMPARE(panel->checkResult()->text(), QStringLiteral("Connected: 2 chat models (1 embedding model left out)"));

        panel->clearKeyButton()->click();
        QCOMPARE(panel->keyState()->text(), QStringLiteral("Not set"));
        QTRY_VERIFY_WITH_TIMEOUT(!storedPreferences().value("backend_api_key_set").toBool(), 10000);
    }

    // A key typed over the one on file and left by Tab replaces nothing: the working key stays in
    // use, the typed one stays in the field for Return or a check.
    void leavingTheFieldKeepsTheKeyOnFile()
    {
        QJsonObject keys = externalOnKeys(fakeModelURL());
        keys.insert("external_model", "m-large");
        keys.insert("backend_api_key_clear", true);
        resetEngineKeys(keys);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QSignalSpy checked(pane.model(), &LLMsPrefsPaneModel::externalCheckEnded);
        panel->keyField()->setFocus();
        QTest::keyClicks(panel->keyField(), QStringLiteral("sk-panel-key"));
        QTest::keyClick(panel->keyField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(storedPreferences().value("backend_api_key_set").toBool(), 10000);
        QTRY_COMPARE(panel->keyState()->text(), QStringLiteral("Saved"));

        panel->keyField()->setFocus();
        QTest::keyClicks(panel->keyField(), QStringLiteral("sk-wrong"));
        panel->clearKeyButton()->setFocus(Qt::TabFocusReason);
        QCOMPARE(panel->keyField()->text(), QStringLiteral("sk-wrong"));
        QTest::qWait(200); // a save would have been sent at once
        panel->keyField()->clear();
        panel->checkButton()->click();
        QVERIFY(checked.wait(30000));
        QVERIFY2(panel->checkResult()->text().startsWith(QStringLiteral("Connected")), qPrintable(panel->checkResult()->text()));
    }

    void checkRightAfterTypingAKeyChecksThatKey_data()
    {
        QTest::addColumn<bool>("leavesTheField");
        QTest::newRow("a click takes the focus") << true;
        QTest::newRow("the focus stays in the field") << false;
    }
    void checkRightAfterTypingAKeyChecksThatKey()
    {
        QFETCH(bool, leavesTheField);
        QJsonObject keys = externalOnKeys(fakeModelURL());
        keys.insert("external_model", "m-large");
        keys.insert("backend_api_key_clear", true);
        resetEngineKeys(keys);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QSignalSpy checked(pane.model(), &LLMsPrefsPaneModel::externalCheckEnded);

        // The server's key, then a wrong one typed over it: each press checks the key just typed,
        // and only the one that works is kept.
        for (const auto& [key, outcome] :
             {std::pair{QStringLiteral("sk-panel-key"), QStringLiteral("Connected: 2 chat models (1 embedding model left out)")},
              std::pair{QStringLiteral("sk-wrong"),
                        QStringLiteral("The server answered 401: check the API key. The key you typed was not saved: "
                                       "the key on file stays in use.")}}) {
            panel->keyField()->setFocus();
            QTRY_VERIFY(panel->keyField()->hasFocus());
            QTest::keyClicks(panel->keyField(), key);
            if (leavesTheField)
                panel->checkButton()->setFocus();
            panel->checkButton()->click();
            QVERIFY(checked.wait(30000));
            QCOMPARE(panel->checkResult()->text(), outcome);
            QTRY_COMPARE_WITH_TIMEOUT(panel->keyState()->text(), QStringLiteral("Saved"), 10000);
        }
        QCOMPARE(panel->keyField()->text(), QStringLiteral("sk-wrong"));
        QVERIFY(storedPreferences().value("backend_api_key_set").toBool());
        QCOMPARE(standin("POST", QStringLiteral("/preferences/external/check"), {{"base_url", fakeModelURL()}})
                     .value("ok")
                     .toBool(),
                 true);
    }

    // Return sends the key and empties the field; the pane then says the key is kept, for a first
    // key and for one typed over a stored key alike, and the panel it was typed in stays.
    void aKeySentWithReturnSaysItIsKept_data()
    {
        QTest::addColumn<bool>("keyBefore");
        QTest::addColumn<bool>("externalOn");
        QTest::newRow("first key") << false << true;
        QTest::newRow("a stored key replaced") << true << true;
        QTest::newRow("typed while the local engine is in use") << false << false;
    }
    void aKeySentWithReturnSaysItIsKept()
    {
        QFETCH(bool, keyBefore);
        QFETCH(bool, externalOn);
        QJsonObject keys = externalOn ? externalOnKeys(fakeModelURL()) : QJsonObject{{"backend_base_url", fakeModelURL()}};
        if (keyBefore) {
            keys.insert("backend_api_key", "sk-old-key");
            keys.insert("backend_api_key_set", true);
        } else {
            keys.insert("backend_api_key_clear", true);
        }
        resetEngineKeys(keys);
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        if (!externalOn)
            pane.enginePicker()->button(QStringLiteral("external"))->click();
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->keyState()->text(), keyBefore ? QStringLiteral("Set") : QStringLiteral("Not set"));
        QCOMPARE(panel->keyField()->placeholderText(),
                 keyBefore ? QStringLiteral("Key on file \u2014 enter a new key to replace") : QStringLiteral("Optional"));

        panel->keyField()->setFocus();
        QTRY_VERIFY(panel->keyField()->hasFocus());
        QTest::keyClicks(panel->keyField(), QStringLiteral("sk-panel-key"));
        QTest::keyClick(panel->keyField(), Qt::Key_Return);
        QVERIFY(panel->keyField()->text().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(panel->keyState()->text(), QStringLiteral("Saved"), 10000);
        QVERIFY(panel->keyRefusal()->isHidden());
        QCOMPARE(panel->keyField()->placeholderText(), QStringLiteral("Key on file \u2014 enter a new key to replace"));
        QVERIFY(storedPreferences().value("backend_api_key_set").toBool());
        QVERIFY(panel->isVisible());
        QCOMPARE(pane.model()->engineChoice.enginePanelSelection, InferenceEngineChoice::external);
        // Clearing it keeps the panel too, and a screen reader hears the field's new hint once.
        AccessibilityEar ear;
        panel->clearKeyButton()->click();
        QCOMPARE(panel->keyState()->text(), QStringLiteral("Not set"));
        QVERIFY(panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!storedPreferences().value("backend_api_key_set").toBool(), 10000);
        QVERIFY(panel->isVisible());
        QStringList toldOfTheField;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::DescriptionChanged)) {
            if (heard.object == panel->keyField())
                toldOfTheField << heard.description;
        }
        QCOMPARE(toldOfTheField, QStringList{QStringLiteral("Optional")});
    }

    // A key the backend does not take comes back into the field as typed, and the pane says it
    // was not saved, whether Return sent it or leaving the field did.
    void aRefusedKeyStaysInTheFieldAndSaysSo_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return") << true;
        QTest::newRow("leaving the field") << false;
    }
    void aRefusedKeyStaysInTheFieldAndSaysSo()
    {
        QFETCH(bool, byReturn);
        UnansweredPreferences store;
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        showPane(pane, true);
        pane.enginePicker()->button(QStringLiteral("external"))->click();
        LLMsExternalAPIPanel* panel = pane.externalPanel();
        QVERIFY(panel->isVisible());
        QVERIFY(panel->keyRefusal()->isHidden());
        QLineEdit* field = panel->keyField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("sk-panel-key"));
        if (byReturn)
            QTest::keyClick(field, Qt::Key_Return);
        else
            panel->addressField()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(panel->keyRefusal()->isVisible(), 30000);
        QCOMPARE(panel->keyRefusal()->text(),
                 QStringLiteral("Could not save the API key: the backend did not take it. It is still in the field "
                                "\u2014 try again."));
        QCOMPARE(field->text(), QStringLiteral("sk-panel-key"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(panel->keyState()->text(), QStringLiteral("Not set"));
        // Typing again takes the words away.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(panel->keyRefusal()->isHidden());
    }

    void panelsRender_data() { addAppearanceRows(); }
    void panelsRender()
    {
        const RowAppearance appearance;
        resetEngineKeys({{"exo_backend_base_url", "http://192.168.1.20:52415/v1"}});
        PreferencesViewModel store;
        loadStore(store, m_endpoint.get());
        LLMsPrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(680, 760);
        pane.show();
        pane.enginePicker()->button(QStringLiteral("exo"))->click();
        pane.model()->engineChoice.exoConnectState = QStringLiteral("ready");
        pane.model()->engineChoice.exoStatusMessage = QStringLiteral("Connected — tool calls OK");
        pane.exoPanel()->refresh();
        prepareShot(&pane, appearance.look());
        QVERIFY(pane.grab().save(shotPath("llms-exo-" + appearance.suffix())));
        pane.enginePicker()->button(QStringLiteral("external"))->click();
        prepareShot(&pane, appearance.look());
        QVERIFY(pane.grab().save(shotPath("llms-external-" + appearance.suffix())));
    }
};

KAVO_TEST(TestLLMsEngineChoice)
#include "TestLLMsEngineChoice.moc"
