#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/Notifications.h"
#include "settings/MCPAddServerWizard.h"
#include "settings/MCPDiscoverSheet.h"
#include "settings/MCPImportPreviewSheet.h"
#include "settings/MCPPrefsModel.h"
#include "settings/MCPPrefsPane.h"
#include "settings/MCPPresetSheet.h"
#include "settings/PreferencesView.h"
#include "ShotAppearance.h"
#include "support/StandinTestRoutes.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// The connected-tools pane against the stand-in: status, health and discovery of a real stdio
// server, the editor, validation, import, presets and the add-server wizard.
class TestMCPPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    QString fixture() const { return StandinBackend::backendDirectory() + QStringLiteral("/tests/fixtures/mcp_stdio_server.py"); }

    QJsonObject fixtureEntry() const
    {
        return QJsonObject{{"command", "python3"}, {"args", QJsonArray{fixture()}}};
    }

    void store(const QJsonObject& servers)
    {
        QCOMPARE(callStandinRoute(m_backend, "PUT", "preferences/mcp/config", QJsonObject{{"mcpServers", servers}}), 200);
    }

    // A pane on a loaded store, with its appear task (status, then configuration) finished.
    std::unique_ptr<MCPPrefsPane> openPane(PreferencesViewModel& store)
    {
        store.setBackend(m_endpoint.get());
        auto pane = std::make_unique<MCPPrefsPane>(&store, PreferencesEnvironment{});
        QSignalSpy loaded(pane->model(), &MCPPrefsModel::configLoaded);
        pane->resize(760, 1100);
        pane->show();
        if (!loaded.wait(30000))
            return nullptr;
        return pane;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void statusHealthAndDiscovery()
    {
        store(QJsonObject{{"fix", fixtureEntry()}, {"gone", QJsonObject{{"command", "kavo-missing-command"}}},
                          {"off", QJsonObject{{"command", "python3"}, {"enabled", false}}}});
        PreferencesViewModel store;
        auto pane = openPane(store);
        QVERIFY(pane);
        const MCPPrefsModel::State& state = pane->model()->state();
        QVERIFY(state.configExists);
        QVERIFY(state.mcpPersistEnabled);
        QCOMPARE(state.servers.size(), 3);
        QVERIFY(!pane->saveButton()->isEnabled());
        QVERIFY(MCPConfigDocument::parseConfigDocument(pane->editor()->toPlainText())->value("mcpServers").toObject().contains("fix"));

        QSignalSpy checked(pane->model(), &MCPPrefsModel::healthChecked);
        pane->model()->checkHealth();
        QVERIFY(checked.wait(30000));
        QCOMPARE(state.servers[0].serverStatusLabel(), QStringLiteral("fix, connected, 2 tools"));
        QVERIFY(state.servers[1].serverStatusLabel().startsWith("gone, error, Command not found"));
        QCOMPARE(state.servers[2].dot(), MCPServerSummary::Dot::Gray);
        QVERIFY(state.lastHealthCheckedAt.has_value());
        QTRY_VERIFY(pane->serverRows()->findChild<QLabel*>("healthError") != nullptr);
        prepareShot(pane.get(), KavoAppearance::Light);
        QVERIFY(pane->grab().save(shotPath("mcp-pane-health")));

        QSignalSpy discovered(pane->model(), &MCPPrefsModel::discoveryEnded);
        pane->model()->discoverTools();
        QVERIFY(discovered.wait(30000));
        QCOMPARE(state.discoverResult->toolsByServer.value("fix"), QStringList({"echo", "add"}));
        QCOMPARE(state.discoverResult->errors.size(), 1);
        QCOMPARE(state.cachedToolCount, 2);
        QVERIFY(pane->discoverSheet() && pane->discoverSheet()->isVisible());
        prepareShot(pane->discoverSheet(), KavoAppearance::Light);
        QVERIFY(pane->discoverSheet()->grab().save(shotPath("mcp-discover-sheet")));
        pane->discoverSheet()->reject();
        QTRY_VERIFY(!pane->discoverSheet());
        QVERIFY(state.discoverResult.has_value());
    }

    void copiedConfigIsMarkedSecret()
    {
        // A server entry may carry a bearer token: the copy must not land in a clipboard history.
        store(QJsonObject{{"remote", QJsonObject{{"url", "https://mcp.example/sse"},
                                                  {"headers", QJsonObject{{"Authorization", "Bearer s3cr3t"}}}}}});
        PreferencesViewModel store;
        auto pane = openPane(store);
        QVERIFY(pane);
        pane->findChild<QPushButton*>(QStringLiteral("copyConfig"))->click();
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        QCOMPARE(copied->text(), pane->model()->state().configText);
        QVERIFY(copied->text().contains(QStringLiteral("s3cr3t")));
        QCOMPARE(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    }

    void enableSwitchSavesThenReloads()
    {
        store(QJsonObject{});
        PreferencesViewModel store;
        auto pane = openPane(store);
        QVERIFY(pane);
        QVERIFY(pane->enableSwitch()->isChecked());
        QSignalSpy reloaded(pane->model(), &MCPPrefsModel::statusLoaded);
        pane->enableSwitch()->click();
        QVERIFY(reloaded.wait(30000));
        QVERIFY(!pane->model()->state().mcpEnabled);
        QJsonObject status;
        QCOMPARE(callStandinRoute(m_backend, "GET", "preferences/mcp/status", {}, &status), 200);
        QCOMPARE(status.value("mcp_enabled").toBool(true), false);
        callStandinRoute(m_backend, "POST", "preferences", QJsonObject{{"mcp_enabled", true}});
    }

    void editorSaveValidateAndErrors()
    {
        store(QJsonObject{});
        PreferencesViewModel store;
        auto pane = openPane(store);
        QVERIFY(pane);
        MCPPrefsModel* model = pane->model();
        pane->editor()->setPlainText("[]");
        QVERIFY(pane->saveButton()->isEnabled());
        QSignalSpy saved(model, &MCPPrefsModel::configSaved);
        model->saveConfig();
        QCOMPARE(saved.count(), 1); // refused before anything is sent
        QCOMPARE(pane->configErrorLabel()->text(), QStringLiteral("Config must be valid JSON object."));

        const QString typed = "{ \"mcpServers\": { \"gone\": { \"command\": \"kavo-missing-command\" } }, \"z\": 1 }";
        pane->editor()->setPlainText(typed);
        QSignalSpy validated(model, &MCPPrefsModel::draftValidated);
        model->validateDraft();
        QVERIFY(validated.wait(30000));
        QCOMPARE(pane->validateStatusLabel()->text(),
                 QStringLiteral("Preflight found 1 issues. First issue: Command not found: kavo-missing-command"));

        model->saveConfig();
        // Typing on while the save runs: what was sent is what counts as saved.
        QTRY_VERIFY(model->state().isSavingConfig);
        pane->editor()->setPlainText(typed + " ");
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, 30000);
        QVERIFY(!model->state().configError);
        QCOMPARE(model->state().originalConfigText, typed);
        QVERIFY(model->state().isConfigChanged());
        QJsonObject stored;
        QCOMPARE(callStandinRoute(m_backend, "GET", "preferences/mcp/config", {}, &stored), 200);
        QCOMPARE(stored.value("z").toInt(), 1);

        QSignalSpy loaded(model, &MCPPrefsModel::configLoaded);
        model->loadConfig();
        QVERIFY(loaded.wait(30000));
        QVERIFY(!model->state().isConfigChanged());
        QCOMPARE(MCPConfigDocument::parseConfigDocument(pane->editor()->toPlainText()).value(), stored);
    }

    void cursorImportPreviewAndApply()
    {
        store(QJsonObject{{"a", QJsonObject{{"command", "x"}}}});
        PreferencesViewModel store;
        auto pane = openPane(store);
        QVERIFY(pane);
        MCPPrefsModel* model = pane->model();
        const QString cursorPath = QDir::homePath() + "/.cursor/mcp.json";
        QFile::remove(cursorPath);
        Notifications::post(KavoNotification::importCursorMCPConfig);
        QCOMPARE(model->state().configError.value_or(QString()), "Cursor MCP config not found at " + cursorPath + ".");
        QVERIFY(!pane->commonLocationButton()->isEnabled());

        QDir().mkpath(QDir::homePath() + "/.cursor");
        QVERIFY(!writeTestFile(cursorPath, "{\"mcpServers\":{\"a\":{\"command\":\"y\"},\"b\":{\"url\":\"https://b.example\"}}}").isEmpty());
        QSignalSpy previewed(model, &MCPPrefsModel::importPreviewEnded);
        Notifications::post(KavoNotification::importCursorMCPConfig);
        QVERIFY(previewed.wait(30000));
        QVERIFY(pane->importPreviewSheet() && pane->importPreviewSheet()->isVisible());
        QCOMPARE(model->state().importPreview->conflicts.value(0).value("resolved_id"), QStringLiteral("a_2"));
        prepareShot(pane->importPreviewSheet(), KavoAppearance::Light);
        QVERIFY(pane->importPreviewSheet()->grab().save(shotPath("mcp-import-preview")));

        model->setImportConflictPolicy("skip");
        pane->importPreviewSheet()->recomputeButton()->click();
        QVERIFY(previewed.wait(30000));
        QCOMPARE(model->state().importPreview->conflicts.value(0).value("action"), QStringLiteral("skipped"));
        pane->importPreviewSheet()->applyButton()->click();
        QTRY_VERIFY(!pane->importPreviewSheet());
        const QJsonObject servers = MCPConfigDocument::configServers(MCPConfigDocument::parseConfigDocument(pane->editor()->toPlainText()).value());
        QCOMPARE(servers.keys(), QStringList({"a", "b"}));
        QVERIFY(pane->saveButton()->isEnabled());
        QTRY_VERIFY(pane->commonLocationButton()->isEnabled());
        QCOMPARE(MCPPrefsModel::knownConfigPaths(), QStringList{cursorPath});
    }

    void setupWizardImportReachesTheNewPane()
    {
        store(QJsonObject{});
        QDir().mkpath(QDir::homePath() + "/.cursor");
        QVERIFY(!writeTestFile(QDir::homePath() + "/.cursor/mcp.json", "{\"mcpServers\":{\"c\":{\"command\":\"x\"}}}").isEmpty());
        PreferencesViewModel store;
        store.setBackend(m_endpoint.get());
        PreferencesView view(nullptr, nullptr, nullptr, PreferencesEnvironment{}, &store);
        view.show();
        store.setBackend(m_endpoint.get()); // on appearing, the view handed the store its (absent) supervisor
        QVERIFY(!view.findChild<MCPPrefsPane*>());
        // The pane notification builds the pane, which then hears the import request posted right after.
        postSettingsPaneNotification(KavoNotification::openMCPSettings, true);
        auto* pane = view.findChild<MCPPrefsPane*>();
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(pane->model()->state().importPreview.has_value(), 30000);
        QCOMPARE(pane->model()->state().importSourcePath.value_or(QString()), QDir::homePath() + "/.cursor/mcp.json");
    }

    // The config editor is a field of the settings form: Tab and Shift+Tab leave it, the text
    // left as it was, so the keyboard is never held there.
    void tabLeavesTheConfigEditor()
    {
        store(QJsonObject{{"fix", QJsonObject{{"command", "python3"}}}});
        PreferencesViewModel store;
        store.setBackend(m_endpoint.get());
        PreferencesView view(nullptr, nullptr, nullptr, PreferencesEnvironment{}, &store);
        view.show();
        store.setBackend(m_endpoint.get());
        postSettingsPaneNotification(KavoNotification::openMCPSettings);
        auto* pane = view.findChild<MCPPrefsPane*>();
        QVERIFY(pane);
        QSignalSpy loaded(pane->model(), &MCPPrefsModel::configLoaded);
        QVERIFY(loaded.wait(30000));
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QPlainTextEdit* editor = pane->editor();
        QTRY_VERIFY(editor->isEnabled());
        const QString before = editor->toPlainText();
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            editor->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(editor->hasFocus());
            QTest::keyClick(editor, key);
            QTRY_VERIFY(!editor->hasFocus());
            QCOMPARE(editor->toPlainText(), before);
        }
    }

    void presetInsertion()
    {
        store(QJsonObject{{"docs", QJsonObject{{"url", "https://d.example"}}}});
        PreferencesViewModel store;
        auto pane = openPane(store);
        QVERIFY(pane);
        MCPPrefsModel* model = pane->model();
        QSignalSpy loaded(model, &MCPPrefsModel::presetsLoaded);
        model->loadPresets();
        QVERIFY(loaded.wait(30000));
        MCPPresetSheet* sheet = pane->presetSheet();
        QVERIFY(sheet);
        QVERIFY(!sheet->insertButton()->isEnabled());
        sheet->picker()->setCurrentIndex(sheet->picker()->findData("remote_http"));
        QTest::keyClicks(sheet->serverIDField(), " docs ");
        QTest::keyClicks(sheet->urlField(), "https://n.example/mcp");
        QVERIFY(sheet->insertButton()->isEnabled());
        prepareShot(sheet, KavoAppearance::Light);
        QVERIFY(sheet->grab().save(shotPath("mcp-preset-sheet")));
        sheet->insertButton()->click();
        QTRY_VERIFY(!pane->presetSheet());
        const QJsonObject servers = MCPConfigDocument::configServers(MCPConfigDocument::parseConfigDocument(model->state().configText).value());
        QCOMPARE(servers.value("docs").toObject().value("url").toString(), QStringLiteral("https://d.example"));
        const QJsonObject added = servers.value(" docs ").toObject();
        QCOMPARE(added.value("url").toString(), QStringLiteral("https://n.example/mcp"));
        QCOMPARE(added.value("headers").toObject().value("Authorization").toString(), QStringLiteral("Bearer "));
    }

    void wizardFromALink()
    {
        store(QJsonObject{{"fix", QJsonObject{{"url", "https://old.example"}}}});
        PreferencesViewModel store;
        auto pane = openPane(store);
        QVERIFY(pane);
        MCPPrefsModel* model = pane->model();
        Notifications::post(KavoNotification::openMCPAddServer, QVariantMap{{"server_id", 3}});
        QVERIFY(!model->state().showWizard);
        Notifications::post(KavoNotification::openMCPAddServer,
                            QVariantMap{{"transport", "stdio"}, {"server_id", "fix"},
                                        {"command", "python3"}, {"args", fixture()}});
        MCPAddServerWizard* wizard = pane->wizard();
        QVERIFY(wizard);
        QCOMPARE(model->state().wizardStep, 1);
        QVERIFY(wizard->linkNotice()->isVisible());
        QVERIFY(wizard->linkNotice()->text().contains("python3 " + fixture()));
        wizard->nextButton()->click();
        QCOMPARE(model->state().wizardStep, 2);
        QSignalSpy preflighted(model, &MCPPrefsModel::wizardPreflightEnded);
        wizard->nextButton()->click();
        QVERIFY(preflighted.wait(30000));
        QCOMPARE(preflighted.first().first().toBool(), true);
        QTRY_COMPARE(model->state().wizardStep, 3);
        QSignalSpy tested(model, &MCPPrefsModel::wizardTestEnded);
        wizard->testButton()->click();
        QVERIFY(tested.wait(30000));
        QCOMPARE(wizard->testStatusLabel()->text(), QStringLiteral("Connected (2 tools)."));
        prepareShot(wizard, KavoAppearance::Light);
        QVERIFY(wizard->grab().save(shotPath("mcp-wizard-step3")));
        wizard->nextButton()->click();
        QTRY_VERIFY(!pane->wizard());
        const QJsonObject servers = MCPConfigDocument::configServers(MCPConfigDocument::parseConfigDocument(model->state().configText).value());
        QCOMPARE(servers.value("fix").toObject().value("url").toString(), QStringLiteral("https://old.example"));
        QCOMPARE(servers.value("fix_2").toObject().value("command").toString(), QStringLiteral("python3"));

        // A command that cannot be found keeps the wizard at its second step with the hint.
        model->openAddServerWizard();
        MCPWizardFields fields = model->state().wizard;
        fields.transport = "stdio";
        fields.serverID = "py";
        fields.command = "kavo-missing-command";
        model->setWizardFields(fields);
        model->wizardNext();
        model->wizardNext();
        QVERIFY(preflighted.wait(30000));
        QCOMPARE(model->state().wizardStep, 2);
        QCOMPARE(model->state().wizardPreflightIssues, QStringList{"Command not found: kavo-missing-command"});
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        store(QJsonObject{{"fix", fixtureEntry()}, {"web", QJsonObject{{"url", "https://example.com/mcp"}}}});
        PreferencesViewModel store;
        auto pane = openPane(store);
        QVERIFY(pane);
        prepareShot(pane.get(), appearance.look());
        QVERIFY(pane->grab().save(shotPath("mcp-pane-" + appearance.suffix())));
        Notifications::post(KavoNotification::openMCPAddServer,
                            QVariantMap{{"transport", "stdio"}, {"server_id", "fix"},
                                        {"command", "npx"}, {"args", "-y some-server --flag"}});
        QVERIFY(pane->wizard());
        prepareShot(pane->wizard(), appearance.look());
        QVERIFY(pane->wizard()->grab().save(shotPath("mcp-wizard-link-" + appearance.suffix())));
    }
};

KAVO_TEST(TestMCPPrefsPane)
#include "TestMCPPrefsPane.moc"
