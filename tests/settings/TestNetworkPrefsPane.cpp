#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/BrowserExtensionSection.h"
#include "settings/NetworkPrefsPane.h"
#include "support/StandinPreferences.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

// The network pane against the stand-in: search settings, keys, container actions, setup and
// the browser extension.
class TestNetworkPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    // Points the store at a scripted backend and waits for its load to end, answered or refused.
    static bool loadStore(PreferencesViewModel& model, StaticBackendEndpoint* endpoint)
    {
        model.setBackend(endpoint);
        QSignalSpy loaded(&model, &PreferencesViewModel::loadFinished);
        model.loadPreferences(endpoint);
        return loaded.wait(30000);
    }

    // Stands in for the extension pinning itself on its first request.
    bool pinExtension(const QString& id)
    {
        return m_standin.call("POST", "/testhost/browser_extension/pin", {{"id", id}}) == 200;
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_STANDIN_SETUP_SECONDS", "0.3");
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
    }
    void cleanupTestCase()
    {
        m_standin.stop();
    }

    void parsePort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("port");
        QTest::newRow("plain") << "9000" << qint64(9000);
        QTest::newRow("plus") << "+80" << qint64(80);
        QTest::newRow("minus") << "-1" << qint64(-1);
        QTest::newRow("letters") << "abc" << qint64(-999);
        QTest::newRow("blank") << " 80" << qint64(-999);
        QTest::newRow("empty") << "" << qint64(-999);
        QTest::newRow("sign only") << "+" << qint64(-999);
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(-999);
    }
    void parsePort()
    {
        QFETCH(QString, text);
        QFETCH(qint64, port);
        QCOMPARE(NetworkPrefsPane::parsePort(text).value_or(-999), port);
    }

    void extensionBaseURL_data()
    {
        QTest::addColumn<QUrl>("backend");
        QTest::addColumn<QString>("url");
        QTest::newRow("localhost with path") << QUrl("http://localhost:8765/api/") << "http://127.0.0.1:8765";
        QTest::newRow("loopback") << QUrl("http://127.0.0.1:9000") << "http://127.0.0.1:9000";
        QTest::newRow("query") << QUrl("http://localhost:1234/?a=b#c") << "http://127.0.0.1:1234";
    }
    void extensionBaseURL()
    {
        QFETCH(QUrl, backend);
        QFETCH(QString, url);
        QCOMPARE(BrowserExtensionSection::extensionBaseURL(backend).value_or(QString()), url);
    }

    void searchSettingsSaveAndKeys()
    {
        PreferencesViewModel model;
        QVERIFY(m_standin.load(model));
        {
            // A new user who skipped the local search setup: no engine is installed to search with.
            NetworkPrefsPane fresh(&model, PreferencesEnvironment{});
            fresh.show();
            QVERIFY(fresh.searchPrefsHydrated());
            QVERIFY(!fresh.useLocalDocker());
            QVERIFY(!fresh.localDockerSwitch()->isChecked());
        }
        QCOMPARE(m_standin.call("POST", "/preferences", {{"_config_search", QJsonObject{{"use_local_docker", true}}}}),
                 200);
        QVERIFY(m_standin.load(model));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QVERIFY(pane.searchPrefsHydrated());
        QVERIFY(pane.useLocalDocker());
        QCOMPARE(pane.baseURLField()->text(), QStringLiteral("http://127.0.0.1:8888"));
        QVERIFY(!pane.baseURLField()->isEnabled());
        QVERIFY(pane.paidKeyCaption()->isHidden());

        // Turning the local engine off saves at once with the editable URL.
        QSignalSpy saved(&pane, &NetworkPrefsPane::searchSaveFinished);
        pane.localDockerSwitch()->setChecked(false);
        QVERIFY(saved.wait(30000));
        QVERIFY(pane.baseURLField()->isEnabled());
        pane.baseURLField()->clear();
        QTest::keyClicks(pane.baseURLField(), "https://search.example");
        pane.portField()->setText("70000");
        QTest::keyClick(pane.portField(), Qt::Key_Return);
        QCOMPARE(pane.portField()->text(), QStringLiteral("8888"));
        pane.fallbackField()->setText("   ");
        pane.braveKeyField()->setText("  brave-key \t");
        QCOMPARE(pane.searchSectionToSave(),
                 (QJsonObject{{"use_local_docker", false}, {"base_url", "https://search.example"}, {"port", 8888},
                              {"public_fallback_url", NetworkPrefsPane::defaultFallbackURL()}, {"brave_api_key", "brave-key"}}));
        pane.braveSaveButton()->click();
        QVERIFY(saved.wait(30000));
        QVERIFY(pane.braveApiKeySet());
        QVERIFY(!pane.searchPrefsError());
        QCOMPARE(pane.braveKeyField()->text(), QString());
        QCOMPARE(pane.braveKeyField()->placeholderText(), QStringLiteral("Key on file \u2014 enter a new key to replace"));
        QVERIFY(!pane.paidKeyCaption()->isHidden());
        QVERIFY(!pane.braveClearButton()->isHidden());
        QVERIFY(!model.preferenceValue("_config_search").contains("brave_api_key"));

        pane.braveClearButton()->click();
        QVERIFY(saved.wait(30000));
        QVERIFY(!pane.braveApiKeySet());
        QVERIFY(pane.braveClearButton()->isHidden());
        QCOMPARE(pane.braveKeyField()->placeholderText(), QStringLiteral("Paste Brave API key"));
        QCOMPARE(model.preferenceValue("_config_search").value("base_url").toString(), QStringLiteral("https://search.example"));
    }

    // Each switch: its label, its default shown for a stored value that is no Boolean, and what a
    // toggle sends: the whole search section with its other keys kept, or the capture change to
    // the extension settings' route.
    void switchesSendTheirChange_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("local engine") << "Use local SearXNG (Docker)" << "_config_search" << "use_local_docker" << true;
        QTest::newRow("agent capture") << "Allow agent to open URLs in my browser" << "browser_extension"
                                       << "agent_capture_enabled" << false;
    }
    void switchesSendTheirChange()
    {
        QFETCH(QString, label);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, fallback);
        const bool search = section == QLatin1String("_config_search");
        QJsonObject seeded{{key, "on"}};
        if (search)
            seeded = {{key, "on"}, {"port", 9001}, {"public_fallback_url", "https://fallback.example"}};
        QCOMPARE(m_standin.call("POST", "/preferences", {{section, seeded}}), 200);
        PreferencesViewModel model;
        QVERIFY(m_standin.load(model));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QVERIFY(pane.searchPrefsHydrated());
        QCheckBox* toggle = nullptr;
        for (QCheckBox* box : pane.findChildren<QCheckBox*>())
            if (box->text() == label)
                toggle = box;
        QVERIFY2(toggle, qPrintable(label));
        QCOMPARE(toggle->isChecked(), fallback);
        QSignalSpy saved(&pane, &NetworkPrefsPane::searchSaveFinished);
        QSignalSpy sent(pane.browserExtension(), &BrowserExtensionSection::requestFinished);
        toggle->click();
        QVERIFY((search ? saved : sent).wait(30000));
        QCOMPARE(saved.count(), search ? 1 : 0);
        const QJsonObject stored = m_standin.stored().value(section).toObject();
        QCOMPARE(stored.value(key), QJsonValue(!fallback));
        if (search) {
            QCOMPARE(stored.value("port").toInt(), 9001);
            QCOMPARE(stored.value("public_fallback_url").toString(), QStringLiteral("https://fallback.example"));
            const QJsonObject defaults{{"use_local_docker", true},
                                       {"base_url", NetworkPrefsPane::defaultBaseURL()},
                                       {"port", 8888},
                                       {"public_fallback_url", NetworkPrefsPane::defaultFallbackURL()}};
            QCOMPARE(m_standin.call("POST", "/preferences", {{section, defaults}}), 200);
        } else {
            QCOMPARE(m_standin.call("POST", "/browser_extension/settings", {{key, false}}), 200);
        }
    }

    void fieldsLeftWithTabAreKept_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::newRow("fallback URL") << "fallback" << "public_fallback_url" << "https://searx.example.org";
        QTest::newRow("port") << "port" << "port" << "9123";
        QTest::newRow("base URL") << "base" << "base_url" << "https://search.example.net";
    }
    void fieldsLeftWithTabAreKept()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        const QJsonObject defaults{{"use_local_docker", field != QLatin1String("base")},
                                   {"base_url", NetworkPrefsPane::defaultBaseURL()},
                                   {"port", 8888},
                                   {"public_fallback_url", NetworkPrefsPane::defaultFallbackURL()}};
        QCOMPARE(m_standin.call("POST", "/preferences", {{"_config_search", defaults}}), 200);
        const auto fieldOf = [&field](const NetworkPrefsPane& pane) {
            if (field == QLatin1String("fallback"))
                return pane.fallbackField();
            return field == QLatin1String("port") ? pane.portField() : pane.baseURLField();
        };
        {
            PreferencesViewModel model;
            QVERIFY(m_standin.load(model));
            NetworkPrefsPane pane(&model, PreferencesEnvironment{});
            pane.show();
            pane.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&pane));
            QLineEdit* edited = fieldOf(pane);
            QTRY_VERIFY(edited->isEnabled());
            edited->setFocus();
            QTRY_VERIFY(edited->hasFocus());
            edited->selectAll();
            QTest::keyClicks(edited, typed);
            QTest::keyClick(edited, Qt::Key_Tab);
            QVERIFY(!edited->hasFocus());
            const QJsonValue expected = key == QLatin1String("port") ? QJsonValue(typed.toInt()) : QJsonValue(typed);
            QTRY_COMPARE_WITH_TIMEOUT(m_standin.stored().value("_config_search").toObject().value(key), expected, 20000);
        }
        // After a restart: a fresh store and pane show it.
        PreferencesViewModel model;
        QVERIFY(m_standin.load(model));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QTRY_COMPARE(fieldOf(pane)->text(), typed);
    }

    // Tab reaches every button and link of the pane, the borderless "Refresh" and "Save" and the
    // providers' links among them, and each shows that it has the focus.
    void everyControlIsReachedAndMarked()
    {
        PreferencesViewModel model;
        QVERIFY(m_standin.load(model));
        TabWalkHost host{KavoLayout::Modern, QSize(760, 1400)};
        auto* pane = new NetworkPrefsPane(&model, PreferencesEnvironment{}, &host);
        host.addPart(pane);
        QVERIFY(host.showActive());
        QTRY_VERIFY(pane->fallbackField()->isEnabled());
        const QList<TabStop> stops = host.stopsInside();
        QVERIFY(!stops.isEmpty());
        QStringList reached;
        for (const TabStop& stop : stops) {
            if (auto* button = qobject_cast<QAbstractButton*>(stop.widget.data()))
                reached << button->text();
            else if (auto* label = qobject_cast<QLabel*>(stop.widget.data()))
                reached << label->text();
        }
        for (const QString& wanted : {QStringLiteral("Refresh"), QStringLiteral("Save")})
            QVERIFY2(reached.contains(wanted), qPrintable(reached.join(QStringLiteral(" | "))));
        QCOMPARE(reached.count(QStringLiteral("Save")), 2);
        for (const QString& link : {QStringLiteral("Get a Tavily key"), QStringLiteral("Get a Brave Search key")}) {
            const bool found = std::any_of(reached.cbegin(), reached.cend(),
                                           [&link](const QString& text) { return text.contains(link); });
            QVERIFY2(found, qPrintable(link + QStringLiteral(" not reached: ") + reached.join(QStringLiteral(" | "))));
        }
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
    }

    void failedSaveKeepsDrafts()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.method == "POST")
                return ScriptedHttpServer::json(500, "{}");
            return ScriptedHttpServer::json(200, "{\"_config_search\":{\"use_local_docker\":0,\"tavily_api_key_set\":true}}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        QVERIFY(loadStore(model, &endpoint));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        QVERIFY(!pane.useLocalDocker());
        QVERIFY(pane.tavilyApiKeySet());
        QTest::keyClicks(pane.tavilyKeyField(), "t-key");
        QSignalSpy saved(&pane, &NetworkPrefsPane::searchSaveFinished);
        QTest::keyClick(pane.tavilyKeyField(), Qt::Key_Return);
        QVERIFY(saved.wait(30000));
        QCOMPARE(pane.searchErrorLine()->text(),
                 QStringLiteral("Could not save search settings. If you entered an API key, it was not stored \u2014 try again."));
        QCOMPARE(pane.tavilyKeyField()->text(), QStringLiteral("t-key"));
        QVERIFY(pane.tavilyApiKeySet());
    }

    void containerActionsAndSetup()
    {
        PreferencesViewModel model;
        QVERIFY(m_standin.load(model));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        pane.setSetupPollIntervalMs(100);
        QSignalSpy refreshed(&pane, &NetworkPrefsPane::statusRefreshed);
        pane.show();
        QVERIFY(refreshed.wait(30000));
        QCOMPARE(pane.searxngStatus(), QStringLiteral("not installed"));

        QSignalSpy finished(&pane, &NetworkPrefsPane::actionFinished);
        pane.actionButton("start")->click();
        QVERIFY(!pane.actionButton("stop")->isEnabled());
        QVERIFY(finished.wait(30000));
        QCOMPARE(pane.actionError().value_or(QString()), QStringLiteral("SearXNG is not installed. Run Setup first."));
        QVERIFY(pane.actionButton("stop")->isEnabled());

        pane.actionButton("setup")->click();
        QVERIFY(finished.wait(60000));
        QCOMPARE(pane.actionStatus().value_or(QString()), QStringLiteral("Local search is ready."));
        QVERIFY(!pane.actionError());
        QCOMPARE(pane.searxngStatus(), QStringLiteral("running"));
        QVERIFY(pane.useLocalDocker());

        pane.actionButton("stop")->click();
        QVERIFY(finished.wait(30000));
        QCOMPARE(pane.actionStatusLine()->text(), QStringLiteral("SearXNG stopped."));
        QCOMPARE(pane.searxngStatus(), QStringLiteral("stopped"));

        pane.actionButton("remove")->click();
        QVERIFY(finished.wait(30000));
        QVERIFY(!pane.useLocalDocker());
        QCOMPARE(pane.searxngStatus(), QStringLiteral("not installed"));
    }

    void actionFailureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("500 empty") << 500 << QByteArray() << "Action failed (HTTP 500).";
        QTest::newRow("ok false") << 200 << QByteArray("{\"ok\":false}") << "Action failed (HTTP 200).";
        QTest::newRow("error text") << 200 << QByteArray("{\"ok\":false,\"error\":\"no disk\"}") << "no disk";
    }
    void actionFailureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ScriptedHttpServer server([status, body](const ScriptedHttpServer::Request& request) {
            if (request.method == "POST")
                return ScriptedHttpServer::Response{status, body, {{"Content-Type", "application/json"}}, 0};
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        QVERIFY(loadStore(model, &endpoint));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy finished(&pane, &NetworkPrefsPane::actionFinished);
        pane.performSearxngAction("restart");
        QVERIFY(finished.wait(30000));
        QCOMPARE(pane.actionErrorLine()->text(), error);
    }

    void extensionCaptureAndForget()
    {
        PreferencesViewModel model;
        QVERIFY(m_standin.load(model));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        BrowserExtensionSection* section = pane.browserExtension();
        QVERIFY(section->startBackendHint()->isHidden());
        QCOMPARE(section->baseURLLabel()->text(), BrowserExtensionSection::extensionBaseURL(m_standin.endpoint()->baseURL().value()).value());
        QCOMPARE(section->pinnedLabel()->text(), QStringLiteral("Not pinned yet"));
        QVERIFY(!section->forgetButton()->isEnabled());

        section->copyTokenButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), m_standin.endpoint()->authToken());
        QCOMPARE(section->copiedLine()->text(), QStringLiteral("Copied auth token."));
        QTRY_VERIFY_WITH_TIMEOUT(section->copiedLine()->isHidden(), 10000);

        QSignalSpy done(section, &BrowserExtensionSection::requestFinished);
        section->captureSwitch()->setChecked(true);
        QVERIFY(done.wait(30000));
        QCOMPARE(section->statusLine()->text(),
                 QStringLiteral("Agent browser capture is enabled. The extension will still ask before opening each URL."));

        QVERIFY(pinExtension("ext-42"));
        section->refreshButton()->click();
        QVERIFY(done.wait(30000));
        QCOMPARE(section->pinnedLabel()->text(), QStringLiteral("ext-42"));
        QCOMPARE(section->statusLine()->text(), QStringLiteral("Agent browser capture is enabled."));
        QVERIFY(section->forgetButton()->isEnabled());

        section->forgetButton()->click();
        QVERIFY(done.wait(30000));
        QCOMPARE(section->pinnedLabel()->text(), QStringLiteral("Not pinned yet"));
        QVERIFY(section->captureEnabled());
        QCOMPARE(section->statusLine()->text(),
                 QStringLiteral("Extension binding cleared. The next valid extension request will pin a new ID."));
    }

    void failedCaptureSwitchGoesBack()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.method == "POST")
                return ScriptedHttpServer::json(500, "{}");
            return ScriptedHttpServer::json(200, "{}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        QVERIFY(loadStore(model, &endpoint));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        pane.show();
        BrowserExtensionSection* section = pane.browserExtension();
        QSignalSpy done(section, &BrowserExtensionSection::requestFinished);
        section->captureSwitch()->setChecked(true);
        QVERIFY(done.wait(30000));
        QCOMPARE(section->statusLine()->text(), QStringLiteral("Could not update agent browser capture."));
        QVERIFY(!section->captureSwitch()->isChecked());
        QCOMPARE(done.count(), 1);
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        QVERIFY(m_standin.load(model));
        NetworkPrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy refreshed(&pane, &NetworkPrefsPane::statusRefreshed);
        pane.resize(640, 980);
        pane.show();
        QVERIFY(refreshed.wait(30000));
        QLabel* status = pane.searxngStatusLabel();
        QTRY_VERIFY_WITH_TIMEOUT(status->width() >= status->sizeHint().width(), 10000);
        QVERIFY(pane.grab().save(shotPath("network-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestNetworkPrefsPane)
#include "TestNetworkPrefsPane.moc"
