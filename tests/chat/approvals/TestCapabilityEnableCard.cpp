#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/KavoNotifications.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CapabilityEnableCard.h"
#include "chat/approvals/CapabilityEnableCardModel.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemePackLoader.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Notifications.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using Mode = CapabilityEnableCardMode;
Q_DECLARE_METATYPE(CapabilityEnableCardMode)

namespace {

QStringList shownTexts(const CapabilityEnableCard& card)
{
    QStringList texts;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&card) && !label->text().isEmpty())
            texts << label->text();
    }
    for (const QPushButton* button : card.findChildren<QPushButton*>()) {
        if (button->isVisibleTo(&card))
            texts << "[" + button->text() + "]";
    }
    return texts;
}

} // namespace

class TestCapabilityEnableCard : public QObject
{
    Q_OBJECT
private:
    static CapabilityEnableOffer offer(const QString& pref, const QStringList& also = {}, const QString& body = QStringLiteral("Turn it on?"))
    {
        return CapabilityEnableOffer{pref, also, QStringLiteral("Enable app control"), body};
    }

    StandinBackend m_backend;
    StaticBackendEndpoint* m_endpoint = nullptr;
    std::shared_ptr<ScriptedOwnerAuthenticator> m_auth;
    std::shared_ptr<DeviceOwnerAuthenticator> m_previousAuth;
    QStringList m_posted;

    // Stored state as the owner left it: sent with the owner's proof.
    bool post(const QJsonObject& updates)
    {
        BackendEndpointRef target = m_endpoint;
        return awaitTask<bool>([&](CancelToken token) { return postCapabilityPreferences(token, updates, target, true); })
            .value_or(false);
    }
    QJsonObject prefs()
    {
        BackendEndpointRef target = m_endpoint;
        return awaitTask<std::optional<QJsonObject>>([&](CancelToken token) { return fetchCapabilityPreferences(token, target); })
            .value_or(std::nullopt)
            .value_or(QJsonObject());
    }
    static void fit(QWidget& card)
    {
        const int height = card.heightForWidth(460);
        card.resize(460, height > 0 ? height : card.sizeHint().height());
    }
    static void showCard(CapabilityEnableCard& card)
    {
        fit(card);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_TEST_PLAYWRIGHT", "ready");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = new StaticBackendEndpoint(m_backend.baseUrl(), m_backend.token(), this);
        for (const QString& name : {QString::fromLatin1(kCapabilityPrefsDidChange), KavoNotification::openAdvancedSettings,
                                    KavoNotification::openAccessSettings}) {
            Notifications::addObserver(name, this, [this](const Notification& n) { m_posted << n.name; });
        }
    }
    void init()
    {
        m_auth = std::make_shared<ScriptedOwnerAuthenticator>();
        m_previousAuth = DeviceOwnerAuthenticator::setCurrent(m_auth);
        QVERIFY(post(jsonObject("{\"include_cli_tools\":false,\"allow_shell_execute\":false,\"allow_app_automation\":false,"
                                "\"allow_web_act_scripts\":false,\"allow_local_transcription\":false,"
                                "\"_config_web_act\":{\"enabled\":true}}")));
        m_posted.clear();
    }
    void cleanup() { DeviceOwnerAuthenticator::setCurrent(m_previousAuth); }

    void modes_data()
    {
        QTest::addColumn<Mode>("a");
        QTest::addColumn<Mode>("b");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<QString>("key");
        const Mode cli = Mode::enable(offer("include_cli_tools", {"allow_shell_execute"}));
        QTest::newRow("settings") << Mode::openSettings() << Mode::openSettings() << true << "settings";
        QTest::newRow("same offer") << cli << Mode::enable(offer("include_cli_tools", {"allow_shell_execute"})) << true
                                    << "enable:include_cli_tools:allow_shell_execute";
        QTest::newRow("other body") << cli << Mode::enable(offer("include_cli_tools", {"allow_shell_execute"}, "x")) << false
                                    << "enable:include_cli_tools:allow_shell_execute";
        QTest::newRow("no companions") << Mode::enable(offer("allow_app_automation")) << Mode::enable(offer("allow_app_automation", {"x"}))
                                       << false << "enable:allow_app_automation:";
        QTest::newRow("mode differs") << cli << Mode::openSettings() << false << "enable:include_cli_tools:allow_shell_execute";
    }
    void modes()
    {
        QFETCH(Mode, a);
        QFETCH(Mode, b);
        QFETCH(bool, equal);
        QFETCH(QString, key);
        QCOMPARE(a == b, equal);
        QCOMPARE(a.taskKey(), key);
    }

    void alreadyOnShowsDoneWithoutButtons()
    {
        QVERIFY(post(jsonObject("{\"allow_app_automation\":true}")));
        auto* model = new CapabilityEnableCardModel(m_endpoint, Mode::enable(offer("allow_app_automation")));
        CapabilityEnableCard card(model);
        showCard(card);
        QTRY_VERIFY_WITH_TIMEOUT(model->successMessage().has_value(), 15000);
        QCOMPARE(shownTexts(card), (QStringList{"Enable app control", "Turn it on?", "Already enabled — ask me again to continue."}));
        QVERIFY(model->combinesAccessibility());
        QCOMPARE(card.accessibleName(), QStringLiteral("Enable app control\nTurn it on?\nAlready enabled — ask me again to continue."));
        QVERIFY(m_auth->reasons.isEmpty());
    }

    void enableWritesThePreference()
    {
        m_auth->hold = true;
        m_auth->answers = {true};
        auto* model = new CapabilityEnableCardModel(m_endpoint, Mode::enable(offer("allow_app_automation")));
        CapabilityEnableCard card(model);
        showCard(card);
        QTRY_VERIFY(!card.enableButton()->isHidden() && card.enableButton()->isEnabled());
        card.enableButton()->click();
        QTRY_COMPARE(m_auth->reasons, QStringList{"Enable Kavo app control"});
        // Working: a progress indicator beside the disabled button; a second tap does nothing.
        QVERIFY(card.progress()->isVisible());
        QVERIFY(!card.enableButton()->isEnabled());
        model->enable();
        QTest::qWait(30);
        QCOMPARE(m_auth->reasons.size(), 1);
        fit(card);
        QVERIFY(card.grab().save("/tmp/cards-capability-working-light.png"));

        m_auth->hold = false;
        QTRY_VERIFY_WITH_TIMEOUT(!model->inProgress(), 15000);
        QCOMPARE(prefs().value("allow_app_automation"), QJsonValue(true));
        QVERIFY(m_posted.contains(QString::fromLatin1(kCapabilityPrefsDidChange)));
        QVERIFY(model->successMessage().has_value());
        QVERIFY(!card.enableButton()->isVisible());
        // The check started by the change notice finds everything on.
        QTRY_COMPARE_WITH_TIMEOUT(model->successMessage(), std::optional(QStringLiteral("Already enabled — ask me again to continue.")), 15000);
    }

    void enableShowsItsOwnSuccessFirst()
    {
        auto* model = new CapabilityEnableCardModel(m_endpoint, Mode::enable(offer("allow_local_transcription")));
        CapabilityEnableCard card(model);
        QStringList successes;
        connect(model, &CapabilityEnableCardModel::changed, this, [&](bool animated) {
            if (model->successMessage() && (successes.isEmpty() || successes.last() != *model->successMessage()))
                successes << *model->successMessage() + (animated ? " (animated)" : "");
        });
        showCard(card);
        QTRY_VERIFY(card.enableButton()->isVisible());
        card.enableButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(successes.size(), 2, 15000);
        QCOMPARE(successes.first(), QStringLiteral("Enabled — ask me again to continue. (animated)"));
        QCOMPARE(successes.last(), QStringLiteral("Already enabled — ask me again to continue."));
        QVERIFY(m_auth->reasons.isEmpty());
        QCOMPARE(prefs().value("allow_local_transcription"), QJsonValue(true));
    }

    void refusedCheckKeepsEnable()
    {
        m_auth->answers = {false};
        auto* model = new CapabilityEnableCardModel(m_endpoint, Mode::enable(offer("allow_app_automation")));
        CapabilityEnableCard card(model);
        showCard(card);
        QTRY_VERIFY(card.enableButton()->isVisible());
        card.enableButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->errorMessage().has_value(), 15000);
        QCOMPARE(card.errorLabel()->text(), QStringLiteral("Could not authenticate. Try again, or set a device password."));
        QVERIFY(card.errorLabel()->isVisible());
        QVERIFY(card.enableButton()->isVisible());
        QVERIFY(card.enableButton()->isEnabled());
        QCOMPARE(prefs().value("allow_app_automation"), QJsonValue(false));
        fit(card);
        QVERIFY(card.grab().save("/tmp/cards-capability-error-light.png"));
    }

    void companionTexts_data()
    {
        QTest::addColumn<QString>("pref");
        QTest::addColumn<QStringList>("also");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bodyStart");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pane");
        QTest::newRow("shell") << "include_cli_tools" << QStringList{"allow_shell_execute"} << "Shell access still off"
                               << "CLI tools may already be on" << "Open Advanced settings" << KavoNotification::openAdvancedSettings;
        QTest::newRow("app control") << "allow_app_automation" << QStringList{"include_cli_tools"} << "Related setting still off"
                                     << "A related Access setting is still off. Open Settings → Access to change it."
                                     << "Open Access settings" << KavoNotification::openAccessSettings;
        QTest::newRow("other") << "allow_local_transcription" << QStringList{"include_cli_tools"} << "Related setting still off"
                               << "A related Advanced setting is still off. Open Settings → Advanced to change it."
                               << "Open Advanced settings" << KavoNotification::openAdvancedSettings;
    }
    void companionTexts()
    {
        QFETCH(QString, pref);
        QFETCH(QStringList, also);
        QFETCH(QString, title);
        QFETCH(QString, bodyStart);
        QFETCH(QString, button);
        QFETCH(QString, pane);
        const QByteArray prefsBody = "{\"" + pref.toUtf8() + "\":true}";
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, prefsBody); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto* model = new CapabilityEnableCardModel(&endpoint, Mode::enable(offer(pref, also)));
        CapabilityEnableCard card(model);
        showCard(card);
        QTRY_VERIFY_WITH_TIMEOUT(model->companionSettingsOnly(), 15000);
        QCOMPARE(card.titleLabel()->text(), title);
        QVERIFY2(card.bodyLabel()->text().startsWith(bodyStart), qPrintable(card.bodyLabel()->text()));
        QVERIFY(card.bodyLabel()->text().endsWith(QStringLiteral("Chat Enable will not escalate companion gates.")));
        QCOMPARE(card.settingsButton()->text(), button);
        QVERIFY(!card.enableButton()->isVisible());
        card.settingsButton()->click();
        QTRY_COMPARE(m_posted, QStringList{pane});
    }

    void emptyBodyIsLeftOut()
    {
        auto* model = new CapabilityEnableCardModel(m_endpoint, Mode::enable(offer("include_cli_tools", {}, QString())));
        CapabilityEnableCard card(model);
        showCard(card);
        QTRY_VERIFY(card.enableButton()->isVisible());
        QVERIFY(!card.bodyLabel()->isVisible());
        QCOMPARE(card.enableButton()->parentWidget()->geometry().top(), card.titleLabel()->geometry().bottom() + 1 + 8);
    }

    void settingsModeSendsNothing()
    {
        ScriptedHttpServer server;
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto* model = new CapabilityEnableCardModel(&endpoint, Mode::openSettings());
        CapabilityEnableCard card(model);
        showCard(card);
        QTest::qWait(100);
        QCOMPARE(shownTexts(card), (QStringList{"Enable in Settings", "Open Settings → Advanced to turn this capability on, then ask again.",
                                                "[Open Advanced settings]"}));
        model->enable();
        QTest::qWait(50);
        QVERIFY(server.requests.isEmpty());
        card.settingsButton()->click();
        QTRY_COMPARE(m_posted, QStringList{KavoNotification::openAdvancedSettings});

        // Another task key while on screen: the card checks again (this peer answers no JSON).
        model->setMode(Mode::enable(offer("allow_app_automation")));
        QTRY_COMPARE(model->errorMessage(), std::optional(QStringLiteral("Could not read preferences.")));
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(card.enableButton()->isVisible());
        QVERIFY(!card.settingsButton()->isVisible());
        // The same key with another title only redraws.
        CapabilityEnableOffer renamed = offer("allow_app_automation");
        renamed.title = QStringLiteral("Let Kavo control apps");
        model->setMode(Mode::enable(renamed));
        QCOMPARE(card.titleLabel()->text(), renamed.title);
        QTest::qWait(50);
        QCOMPARE(server.requests.size(), 1);
    }

    void backendNotReady()
    {
        StaticBackendEndpoint starting;
        auto* model = new CapabilityEnableCardModel(&starting, Mode::enable(offer("allow_app_automation")));
        CapabilityEnableCard card(model);
        showCard(card);
        QTRY_COMPARE(model->errorMessage(), std::optional(QStringLiteral("Could not read preferences.")));
        QVERIFY(card.errorLabel()->isVisible());
        QVERIFY(card.enableButton()->isVisible());
        card.enableButton()->click();
        QTRY_COMPARE(model->errorMessage(), std::optional(QStringLiteral("Backend unavailable.")));
        QVERIFY(card.enableButton()->isEnabled());
        QCOMPARE(starting.startCount(), 0);
        QVERIFY(m_auth->reasons.isEmpty());
    }

    void configurationBlocksWebAutomation()
    {
        QVERIFY(post(jsonObject("{\"_config_web_act\":{\"enabled\":false}}")));
        auto* model = new CapabilityEnableCardModel(m_endpoint, Mode::enable(offer("allow_web_act_scripts")));
        CapabilityEnableCard card(model);
        showCard(card);
        QTRY_VERIFY_WITH_TIMEOUT(model->terminalBlocked(), 15000);
        const QString blocked = QStringLiteral("Web automation is disabled in this installation’s configuration. Settings cannot turn it on.");
        QCOMPARE(card.errorLabel()->text(), blocked);
        QVERIFY(!card.enableButton()->isVisible());
        QVERIFY(!card.settingsButton()->isVisible());
        QVERIFY(model->combinesAccessibility());
        QVERIFY(card.accessibleName().endsWith(blocked));

        // Switched back on elsewhere: the change notice brings "Enable" back.
        QVERIFY(post(jsonObject("{\"_config_web_act\":{\"enabled\":true}}")));
        Notifications::post(QString::fromLatin1(kCapabilityPrefsDidChange));
        QTRY_VERIFY_WITH_TIMEOUT(!model->terminalBlocked(), 15000);
        QVERIFY(!model->errorMessage().has_value());
        QVERIFY(card.enableButton()->isVisible());
        QVERIFY(card.accessibleName().isEmpty());
    }

    void playwrightMissingPointsToSettings()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.endsWith("/playwright/status"))
                return ScriptedHttpServer::json(200, "{\"available\":false}");
            return ScriptedHttpServer::json(200, "{\"allow_web_act_scripts\":false}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto* model = new CapabilityEnableCardModel(&endpoint, Mode::enable(offer("allow_web_act_scripts")));
        CapabilityEnableCard card(model);
        showCard(card);
        QTRY_VERIFY(card.enableButton()->isVisible());
        card.enableButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->showPlaywrightHint(), 15000);
        QCOMPARE(shownTexts(card), (QStringList{"Enable app control", "Turn it on?",
                                                "Install Playwright in Settings → Advanced first, then click Enable again.",
                                                "[Open Advanced settings]", "[Enable]"}));
        // The hint stands above the settings button, which stands above "Enable".
        QVERIFY(card.hintLabel()->geometry().bottom() < card.settingsButton()->geometry().top());
        QVERIFY(card.settingsButton()->geometry().bottom() < card.enableButton()->parentWidget()->geometry().top());
        for (const ScriptedHttpServer::Request& request : server.requests)
            QVERIFY(request.method != "POST");
        fit(card);
        QVERIFY(card.grab().save("/tmp/cards-capability-playwright-light.png"));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance theme;
        const QString suffix = theme.suffix();

        struct Case
        {
            QString name;
            Mode mode;
            QByteArray prefs;
        };
        const QList<Case> cases{
            {"offer", Mode::enable(offer("allow_app_automation")), "{\"allow_app_automation\":false}"},
            {"companion", Mode::enable(offer("include_cli_tools", {"allow_shell_execute"})), "{\"include_cli_tools\":true}"},
            {"done", Mode::enable(offer("allow_local_transcription")), "{\"allow_local_transcription\":true}"},
            {"blocked", Mode::enable(offer("allow_web_act_scripts")), "{\"_config_web_act\":{\"enabled\":false}}"},
            {"settings", Mode::openSettings(), "{\"allow_app_automation\":false}"},
        };
        for (const Case& c : cases) {
            QVERIFY(post(jsonObject(c.prefs)));
            auto* model = new CapabilityEnableCardModel(m_endpoint, c.mode);
            CapabilityEnableCard card(model);
            showCard(card);
            QTest::qWait(300);
            fit(card);
            QTest::qWait(20);
            // Leading column: 10 points in, items 8 apart.
            QCOMPARE(card.titleLabel()->geometry().topLeft(), QPoint(10, 10));
            QVERIFY(card.titleLabel()->font().weight() >= QFont::DemiBold);
            if (card.bodyLabel()->isVisible()) {
                QCOMPARE(card.bodyLabel()->geometry().top(), card.titleLabel()->geometry().bottom() + 1 + 8);
                // Wrapped texts use the card's whole width.
                QCOMPARE(card.bodyLabel()->width(), card.width() - 20);
            }
            QVERIFY(card.grab().save(QStringLiteral("/tmp/cards-capability-%1-%2.png").arg(c.name, suffix)));
            QVERIFY(post(jsonObject("{\"_config_web_act\":{\"enabled\":true}}")));
        }
    }
};

KAVO_TEST(TestCapabilityEnableCard)
#include "TestCapabilityEnableCard.moc"
