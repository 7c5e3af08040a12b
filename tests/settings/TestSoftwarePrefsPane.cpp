#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/SoftwarePrefsModel.h"
#include "settings/SoftwarePrefsPane.h"
#include "support/StandinPreferences.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/VisibleTexts.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The Software pane against the stand-in's simulated runtimes and scripted replies.
class TestSoftwarePrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinPreferences m_standin;

    // Waits until no operation of the pane is running.
    static void settle(SoftwarePrefsPane& pane)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model()->state().chatterboxBusy() && !pane.model()->state().hyperframesBusy(), 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        QCOMPARE(m_standin.call("POST", "test/software/install_seconds", {{"seconds", 0.3}}), 200);
    }
    void cleanupTestCase()
    {
        m_standin.stop();
    }

    void replyBools_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("expected"); // -1 absent
        QTest::newRow("true") << QJsonValue(true) << 1;
        QTest::newRow("one") << QJsonValue(1) << 1;
        QTest::newRow("zero") << QJsonValue(0) << 0;
        QTest::newRow("two") << QJsonValue(2) << -1;
        QTest::newRow("string") << QJsonValue("true") << -1;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << -1;
    }
    void replyBools()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, expected);
        QJsonObject object;
        if (!value.isUndefined())
            object.insert("installed", value);
        const std::optional<bool> read = SoftwarePrefsModel::replyBool(object, "installed");
        QCOMPARE(read.has_value() ? int(*read) : -1, expected);
    }

    // Install, reinstall labels, doctor and removal of both runtimes against the stand-in.
    void installDoctorAndRemove()
    {
        PreferencesViewModel store;
        store.setBackend(m_standin.endpoint());
        SoftwarePrefsPane pane(&store, PreferencesEnvironment{});
        pane.show();
        QTRY_COMPARE_WITH_TIMEOUT(pane.model()->state().statusMessage, QStringLiteral("Not installed"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(pane.model()->state().hfStatusMessage, QStringLiteral("Not installed"), 30000);
        settle(pane);
        QCOMPARE(pane.chatterboxInstallButton()->text(), QStringLiteral("Install"));
        QVERIFY(!pane.chatterboxRemoveButton()->isEnabled());
        QVERIFY(!pane.hyperframesDiagnosticsButton()->isEnabled());

        pane.chatterboxInstallButton()->click();
        QVERIFY(pane.model()->state().isInstalling);
        QVERIFY(!pane.chatterboxInstallButton()->isEnabled());
        settle(pane);
        QCOMPARE(pane.model()->state().chatterboxAlert.title, QStringLiteral("Chatterbox TTS"));
        QCOMPARE(pane.model()->state().chatterboxAlert.text, QStringLiteral("Installed."));
        QVERIFY(pane.chatterboxAlert() && pane.chatterboxAlert()->isVisible());
        pane.chatterboxAlert()->accept();
        QVERIFY(!pane.model()->state().chatterboxAlert.shown);
        QVERIFY(pane.model()->state().installed);
        QCOMPARE(pane.model()->state().statusMessage, QStringLiteral("Ready"));
        QCOMPARE(pane.chatterboxInstallButton()->text(), QStringLiteral("Reinstall"));
        // The shared preferences were read again: the audio pane now sees the runtime.
        QVERIFY(store.preferenceBool("chatterbox_installed", false));
        QVERIFY(shownLabelTexts(&pane).contains("Install logs: ~/.kavo/logs/chatterbox_install.log"));

        pane.hyperframesInstallButton()->click();
        settle(pane);
        QCOMPARE(pane.model()->state().hfAlert.title, QStringLiteral("Hyperframes"));
        QVERIFY(pane.model()->state().hfInstalled);
        QCOMPARE(pane.model()->state().hfVersion, QStringLiteral("0.4.2"));
        QVERIFY(shownLabelTexts(&pane).contains("v0.4.2"));
        QVERIFY(shownLabelTexts(&pane).contains("Node 22.11.0"));
        QSignalSpy finished(pane.model(), &SoftwarePrefsModel::operationFinished);
        pane.hyperframesDiagnosticsButton()->click();
        QVERIFY(finished.wait(30000));
        QVERIFY(pane.model()->state().hfAlert.title.startsWith("Diagnostics"));
        QVERIFY(pane.model()->state().hfAlert.text.contains("\"checks\""));
        QVERIFY(!pane.model()->state().hfAlert.text.contains(m_standin.endpoint()->authToken()));

        pane.confirmChatterboxRemoval();
        QMessageBox* confirm = pane.removeConfirmation();
        QVERIFY(confirm);
        confirm->checkBox()->setChecked(true);
        for (QAbstractButton* button : confirm->buttons())
            if (button->text() == QLatin1String("Remove"))
                button->click();
        QTRY_VERIFY_WITH_TIMEOUT(pane.model()->state().isRemoving || !pane.model()->state().installed, 30000);
        settle(pane);
        QVERIFY(!pane.model()->state().installed);
        QVERIFY(pane.model()->state().clearCacheOnRemove);
        QCOMPARE(pane.model()->state().chatterboxAlert.text, QStringLiteral("Removed."));

        pane.confirmHyperframesRemoval();
        for (QAbstractButton* button : pane.removeConfirmation()->buttons())
            if (button->text() == QLatin1String("Cancel"))
                button->click();
        QTest::qWait(100);
        QVERIFY(pane.model()->state().hfInstalled);
        pane.model()->removeHyperframes(false);
        settle(pane);
        QVERIFY(!pane.model()->state().hfInstalled);
    }

    // Replies the pane singles out: 403, errors of the reply body and non-JSON bodies.
    void repliesAndRefusals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("install 403") << "install" << 403 << QByteArray("{}") << "Chatterbox install blocked"
                                     << "Request was not authorized. Try quitting and reopening the app, or check Install "
                                        "logs for details.";
        QTest::newRow("install detail only") << "install" << 200 << QByteArray("{\"detail\":\"pip failed\"}")
                                             << "Chatterbox install failed" << "pip failed";
        QTest::newRow("install not JSON") << "install" << 200 << QByteArray("<html>") << "Chatterbox install failed"
                                          << "Installation failed";
        QTest::newRow("remove 204 empty") << "remove" << 204 << QByteArray() << "Chatterbox TTS" << "Removed";
        QTest::newRow("remove 500 empty") << "remove" << 500 << QByteArray() << "Remove failed" << "Remove failed";
        QTest::newRow("remove 403") << "remove" << 403 << QByteArray("{}") << "Remove blocked" << "Request was not authorized.";
        QTest::newRow("hf install ok, 500") << "hfinstall" << 500 << QByteArray("{\"ok\":true}") << "Hyperframes" << "Installed";
        QTest::newRow("hf install empty message hides error")
            << "hfinstall" << 200 << QByteArray("{\"ok\":false,\"message\":\"\",\"error\":\"x\"}") << "Hyperframes install failed"
            << "Installation failed";
        QTest::newRow("hf install 403") << "hfinstall" << 403 << QByteArray("{}") << "Install blocked"
                                        << "Request was not authorized.";
        QTest::newRow("hf remove 500 error") << "hfremove" << 500 << QByteArray("{\"error\":\"busy\"}") << "Remove failed" << "busy";
        QTest::newRow("doctor not JSON") << "doctor" << 200 << QByteArray("oops") << "Diagnostics found issues" << "{\n}";
        QTest::newRow("doctor error") << "doctor" << 500 << QByteArray("{\"ok\":true,\"error\":\"node missing\"}")
                                      << "Diagnostics passed" << "node missing";
    }
    void repliesAndRefusals()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, message);
        ScriptedHttpServer server([status, body](const ScriptedHttpServer::Request& request) {
            if (request.method == "GET" && request.target.contains("status"))
                return ScriptedHttpServer::json(200, "{\"installed\":true,\"voice_count\":3.0}");
            if (request.method == "GET")
                return ScriptedHttpServer::json(200, "{}");
            return ScriptedHttpServer::Response{status, body, {{"Content-Type", "application/json"}}, 0};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel store;
        store.setBackend(&endpoint);
        SoftwarePrefsModel model(&store);
        QSignalSpy finished(&model, &SoftwarePrefsModel::operationFinished);
        const bool hyperframes = operation != QLatin1String("install") && operation != QLatin1String("remove");
        if (operation == QLatin1String("install"))
            model.installChatterbox();
        else if (operation == QLatin1String("remove"))
            model.removeChatterbox(false);
        else if (operation == QLatin1String("hfinstall"))
            model.installHyperframes();
        else if (operation == QLatin1String("hfremove"))
            model.removeHyperframes(false);
        else
            model.runHyperframesDiagnostics();
        QTRY_VERIFY_WITH_TIMEOUT(hyperframes ? model.state().hfAlert.shown : model.state().chatterboxAlert.shown, 30000);
        QCOMPARE(hyperframes ? model.state().hfAlert.title : model.state().chatterboxAlert.title, title);
        QCOMPARE(hyperframes ? model.state().hfAlert.text : model.state().chatterboxAlert.text, message);
        QTRY_VERIFY_WITH_TIMEOUT(!model.state().chatterboxBusy() && !model.state().hyperframesBusy(), 30000);
        if (!hyperframes && status != 403)
            QCOMPARE(model.state().voiceCount, 3);
    }

    // A wrong token is refused with 403 and reported as such; nothing is shown as installed.
    void wrongTokenAndNoBackend()
    {
        StaticBackendEndpoint wrong(m_standin.endpoint()->baseURL().value(), QStringLiteral("not-the-token"));
        wrong.setState(BackendState::ready());
        PreferencesViewModel store;
        store.setBackend(&wrong);
        SoftwarePrefsModel model(&store);
        model.appear();
        QTRY_COMPARE_WITH_TIMEOUT(model.state().hfStatusMessage, QStringLiteral("Not allowed (check auth)."), 30000);
        QCOMPARE(model.state().statusMessage,
                 QStringLiteral("Not allowed (check that you are connected to this computer\u2019s Kavo backend)."));
        QVERIFY(!model.state().installed);
        // The right token arrives: both statuses load again by themselves.
        wrong.setAuthToken(m_standin.endpoint()->authToken());
        QTRY_COMPARE_WITH_TIMEOUT(model.state().hfStatusMessage, QStringLiteral("Not installed"), 30000);

        PreferencesViewModel none;
        SoftwarePrefsModel idle(&none);
        idle.appear();
        QTRY_COMPARE(idle.state().hfStatusMessage, QStringLiteral("Backend is not ready yet."));
        QCOMPARE(idle.state().statusMessage,
                 QStringLiteral("Backend is not ready yet. Wait for the app to finish starting, then try Refresh Status."));
        idle.installHyperframes();
        QTRY_VERIFY(idle.state().hfAlert.shown);
        QCOMPARE(idle.state().hfAlert.text, QStringLiteral("The backend is not ready yet."));
        QVERIFY(!idle.state().hfIsInstalling);
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("hyperframes/status"))
                return ScriptedHttpServer::json(200, "{\"installed\":true,\"installing\":false,\"version\":\"0.4.2\","
                                                     "\"node_version\":\"22.11.0\",\"ffmpeg_found\":true}");
            return ScriptedHttpServer::json(200, "{\"installed\":false,\"installing\":true,\"voice_count\":2}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel store;
        store.setBackend(&endpoint);
        SoftwarePrefsPane pane(&store, PreferencesEnvironment{});
        pane.resize(640, 900);
        pane.show();
        QTRY_VERIFY_WITH_TIMEOUT(pane.model()->state().hfInstalled, 30000);
        settle(pane);
        QVERIFY(pane.grab().save(shotPath("software-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestSoftwarePrefsPane)
#include "TestSoftwarePrefsPane.moc"
