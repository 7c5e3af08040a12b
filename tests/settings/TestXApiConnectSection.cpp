#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/XApiConnectModel.h"
#include "settings/XApiConnectSection.h"
#include "ShotAppearance.h"
#include "support/StandinTestRoutes.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The X account section against the stand-in's simulated sign-in, with the browser replaced.
class TestXApiConnectSection : public QObject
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

    void derivedValues()
    {
        XApiConnectModel::State state;
        QVERIFY(!state.isConnected());
        QCOMPARE(state.portalCallbackURL(), QStringLiteral("http://127.0.0.1:14532/callback"));
        state.status = QJsonObject{{"connected", "true"}, {"username", "  alice\n"}, {"token_expires_at", " soon "},
                                   {"required_callback_uri", " http://127.0.0.1:9/callback\n"}};
        QVERIFY(!state.isConnected());
        QCOMPARE(state.connectedUsername(), QStringLiteral("alice"));
        QCOMPARE(state.tokenExpiryText(), QStringLiteral("Token expires:  soon "));
        QCOMPARE(state.portalCallbackURL(), QStringLiteral("http://127.0.0.1:9/callback"));
        state.status = QJsonObject{{"token_expires_at", 5}, {"required_callback_uri", 3}};
        QCOMPARE(state.tokenExpiryText(), QString());
        QCOMPARE(state.portalCallbackURL(), QStringLiteral("http://127.0.0.1:14532/callback"));
    }

    void openableAuthorizeURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://x.com/i/oauth2/authorize?state=s" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:5000/authorize" << true;
        QTest::newRow("localhost http") << "http://localhost:5000/authorize" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:5000/authorize" << true;
        QTest::newRow("remote http") << "http://example.com/authorize" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("kavo") << "kavo://x-oauth/callback" << false;
    }
    void openableAuthorizeURL()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(XApiConnectModel::isOpenableAuthorizeURL(QUrl(url)), openable);
    }

    void settingsMissingThenSignInAndDisconnect()
    {
        callStandinRoute(m_backend, "POST", "test/x_oauth/client", QJsonObject{{"client_id", ""}, {"client_secret", ""}});
        PreferencesViewModel store;
        store.setBackend(m_endpoint.get());
        XApiConnectSection section(&store);
        QNetworkAccessManager browser;
        QList<QUrl> opened;
        section.model()->setBrowserOpener([&browser, &opened](const QUrl& url) {
            opened.append(url);
            // The user approves at once: the page redirects to the loopback callback.
            QNetworkRequest request(url);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            QNetworkReply* reply = browser.get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            return true;
        });
        QSignalSpy loaded(section.model(), &XApiConnectModel::statusLoaded);
        section.resize(520, 420);
        section.show();
        QVERIFY(loaded.wait(30000));
        QVERIFY(section.callbackPanel()->isVisible());
        QVERIFY(section.callbackLabel()->text().startsWith("http://127.0.0.1:"));
        QCOMPARE(section.hintLabel()->text(), QStringLiteral("Enter OAuth 2.0 Client ID and Client Secret, then Save Settings."));
        QVERIFY(!section.connectButton()->isEnabled());

        QCOMPARE(callStandinRoute(m_backend, "POST", "test/x_oauth/client", QJsonObject{{"client_id", "cid"}, {"client_secret", "sec"}}), 200);
        section.model()->loadStatus();
        QVERIFY(loaded.wait(30000));
        QVERIFY(section.connectButton()->isEnabled());
        QVERIFY(section.hintLabel()->text().contains("your browser"));

        QSignalSpy ended(section.model(), &XApiConnectModel::flowEnded);
        section.connectButton()->click();
        QTRY_VERIFY(section.copySignInLinkButton()->isVisible());
        QVERIFY(ended.wait(30000));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(section.outcomeLabel()->text(), QStringLiteral("Connected as @kavo_simulated."));
        QVERIFY(section.disconnectButton()->isVisible());
        QVERIFY(!section.callbackPanel()->isVisible());
        QVERIFY(section.expiryLabel()->text().startsWith("Token expires: "));
        const QStringList steps = section.model()->state().connectSteps;
        QCOMPARE(steps.first(), QStringLiteral("Starting OAuth…"));
        QVERIFY(steps.contains("Opening your browser for X sign-in…"));
        QCOMPARE(steps.last(), QStringLiteral("Connected as @kavo_simulated."));
        prepareShot(&section, KavoAppearance::Light);
        QVERIFY(section.grab().save(shotPath("x-account-connected")));

        section.disconnectButton()->click();
        QVERIFY(ended.wait(30000));
        QCOMPARE(section.outcomeLabel()->text(), QStringLiteral("Disconnected."));
        QVERIFY(!section.model()->state().isConnected());

        section.model()->copyCallbackURL();
        QCOMPARE(QGuiApplication::clipboard()->text(), section.model()->state().portalCallbackURL());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        callStandinRoute(m_backend, "POST", "test/x_oauth/client", QJsonObject{{"client_id", "cid"}, {"client_secret", ""}});
        PreferencesViewModel store;
        store.setBackend(m_endpoint.get());
        XApiConnectSection section(&store);
        QSignalSpy loaded(section.model(), &XApiConnectModel::statusLoaded);
        section.resize(520, 300);
        section.show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(section.hintLabel()->text(), QStringLiteral("Enter OAuth 2.0 Client Secret, then Save Settings."));
        prepareShot(&section, appearance.look());
        QVERIFY(section.grab().save(shotPath("x-account-" + appearance.suffix())));
    }

    void failedDisconnectSaysSo()
    {
        PreferencesViewModel store;
        StaticBackendEndpoint wrongToken(m_backend.baseUrl(), "not-the-token");
        wrongToken.setState(BackendState::ready());
        XApiConnectSection section(&wrongToken);
        QSignalSpy ended(section.model(), &XApiConnectModel::flowEnded);
        section.model()->disconnect();
        QVERIFY(ended.wait(30000));
        QVERIFY(section.model()->state().actionIsError);
        QVERIFY(section.model()->state().actionMessage->startsWith("Could not disconnect"));
    }

    void noBackend()
    {
        StaticBackendEndpoint idle;
        XApiConnectSection section(&idle);
        QSignalSpy loaded(section.model(), &XApiConnectModel::statusLoaded);
        section.show();
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(section.outcomeLabel()->text(), QStringLiteral("Backend is not running."));
        QSignalSpy ended(section.model(), &XApiConnectModel::flowEnded);
        section.model()->startOAuth();
        QVERIFY(ended.count() == 1 || ended.wait(10000));
        QCOMPARE(section.model()->state().connectSteps, QStringList{"ERROR: Backend is not running."});
    }
};

KAVO_TEST(TestXApiConnectSection)
#include "TestXApiConnectSection.moc"
