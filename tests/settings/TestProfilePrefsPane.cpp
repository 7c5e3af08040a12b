#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/ProfilePrefsPane.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The profile pane against the stand-in's workspace profile and a scripted backend's failures.
class TestProfilePrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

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

    void profileText_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << QJsonValue(" Kavo ") << " Kavo ";
        QTest::newRow("integer") << QJsonValue(7) << "7";
        QTest::newRow("fraction") << QJsonValue(2.5) << "2.5";
        QTest::newRow("bool") << QJsonValue(true) << "";
        QTest::newRow("null") << QJsonValue() << "";
    }
    void profileText()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(ProfilePrefsPane::profileText(value), text);
    }

    void loadEditAndSave()
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        {
            ProfilePrefsPane pane(&model, PreferencesEnvironment{});
            QSignalSpy loaded(&pane, &ProfilePrefsPane::loadFinished);
            pane.show();
            QVERIFY(loaded.wait(30000));
            QCOMPARE(pane.nameField()->text(), QString());
            QVERIFY(!pane.saveButton()->isEnabled());
            QVERIFY(pane.errorLabel()->isHidden());

            QTest::keyClicks(pane.nameField(), "Kavo");
            QTest::keyClicks(pane.emojiField(), "x");
            QTest::keyClick(pane.emojiField(), Qt::Key_Backspace);
            QVERIFY(pane.saveButton()->isEnabled());
            QSignalSpy saved(&pane, &ProfilePrefsPane::saveFinished);
            pane.saveButton()->click();
            QCOMPARE(pane.saveButton()->text(), QStringLiteral("Saving\u2026"));
            QVERIFY(!pane.saveButton()->isEnabled());
            // An edit made during the save is not in it and stays unsaved.
            QTest::keyClicks(pane.vibeField(), "calm");
            QVERIFY(saved.wait(30000));
            QVERIFY(pane.errorLabel()->isHidden());
            QVERIFY(pane.isDirty());
            QVERIFY(pane.saveButton()->isEnabled());
            pane.saveButton()->click();
            QVERIFY(saved.wait(30000));
            QVERIFY(!pane.isDirty());
            QVERIFY(!pane.saveButton()->isEnabled());
        }
        ProfilePrefsPane again(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&again, &ProfilePrefsPane::loadFinished);
        again.show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(again.nameField()->text(), QStringLiteral("Kavo"));
        QCOMPARE(again.vibeField()->text(), QStringLiteral("calm"));
        QVERIFY(!again.isDirty());
    }

    void failuresAreShown_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("error text") << 422 << QByteArray("{\"error\":\"name is too long\"}") << "name is too long";
        QTest::newRow("empty error text") << 422 << QByteArray("{\"error\":\"\"}") << "Save failed (HTTP 422).";
        QTest::newRow("not JSON") << 500 << QByteArray("oops") << "Save failed (HTTP 500).";
        QTest::newRow("other success") << 204 << QByteArray() << "Save failed (HTTP 204).";
    }
    void failuresAreShown()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ScriptedHttpServer server([status, body](const ScriptedHttpServer::Request& request) {
            if (request.method == "PUT")
                return ScriptedHttpServer::Response{status, body, {{"Content-Type", "application/json"}}, 0};
            return ScriptedHttpServer::json(200, "{\"assistant\":{\"name\":\"Kavo\",\"emoji\":7}}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        ProfilePrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &ProfilePrefsPane::loadFinished);
        pane.show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(pane.emojiField()->text(), QStringLiteral("7"));
        QVERIFY(!pane.saveButton()->isEnabled());
        QTest::keyClicks(pane.creatureField(), "owl");
        QSignalSpy saved(&pane, &ProfilePrefsPane::saveFinished);
        pane.saveButton()->click();
        QVERIFY(saved.wait(30000));
        QCOMPARE(pane.errorLabel()->text(), message);
        QVERIFY(!pane.errorLabel()->isHidden());
        QVERIFY(pane.saveButton()->isEnabled());
        const QJsonObject sent = QJsonDocument::fromJson(server.requests.last().body).object();
        QCOMPARE(sent, (QJsonObject{{"assistant", QJsonObject{{"name", "Kavo"}, {"creature", "owl"}, {"vibe", ""}, {"emoji", "7"}}}}));
    }

    void unreadableProfile()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(500, "{}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token"));
        endpoint.setState(BackendState::ready());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        ProfilePrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &ProfilePrefsPane::loadFinished);
        pane.show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(pane.errorMessage(), QStringLiteral("Could not load profile from the backend."));
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        ProfilePrefsPane pane(&model, PreferencesEnvironment{});
        QSignalSpy loaded(&pane, &ProfilePrefsPane::loadFinished);
        pane.resize(600, 560);
        pane.show();
        QVERIFY(loaded.wait(30000));
        QVERIFY(pane.grab().save(shotPath("profile-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestProfilePrefsPane)
#include "TestProfilePrefsPane.moc"
