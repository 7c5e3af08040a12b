#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/KavoNotifications.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/CapabilityPreferenceSwitching.h"
#include "chat/approvals/GrantOfferCard.h"
#include "chat/approvals/GrantOfferCardModel.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemePackLoader.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Notifications.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

GrantOfferPayload payload(const QString& offerID, const QString& ability, const QString& rationale = QStringLiteral("You asked me twice this week."))
{
    GrantOfferPayload offer;
    offer.offerID = offerID;
    offer.abilityID = ability;
    offer.suggestedLevel = QStringLiteral("notify");
    offer.rationale = rationale;
    offer.title = QStringLiteral("Make this a standing permission?");
    offer.body = QStringLiteral("Kavo can prepare your morning briefing before you ask.");
    offer.privileged = GrantOfferPayload::privilegedAbilities().contains(ability);
    return offer;
}

QStringList labels(const QList<QPushButton*>& buttons)
{
    QStringList texts;
    for (const QPushButton* button : buttons)
        texts << button->text();
    return texts;
}

} // namespace

class TestGrantOfferCard : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    StaticBackendEndpoint* m_endpoint = nullptr;
    std::shared_ptr<ScriptedOwnerAuthenticator> m_auth;
    std::shared_ptr<DeviceOwnerAuthenticator> m_previousAuth;
    QStringList m_posted;

    QString createOffer(const QString& ability, const QString& level = QStringLiteral("notify"))
    {
        BackendEndpointRef target = m_endpoint;
        const QUrl base = m_backend.baseUrl();
        const BackendReply reply = awaitTask<BackendReply>([&](CancelToken token) {
                                       BackendRequest request = makeBackendRequest(BackendConnection{target, base},
                                                                                   appendingPathSegments(base, "test/grant-offers"), "POST");
                                       QJsonObject body{{"thread_id", "t-1"}, {"ability", ability}, {"suggested_level", level}};
                                       request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
                                       return sendBackendRequest(token, sharedLoopbackSession(), request);
                                   }).value_or(BackendReply());
        return reply.jsonObject().value("offer_id").toString();
    }
    QJsonObject abilities()
    {
        BackendEndpointRef target = m_endpoint;
        return awaitTask<std::optional<QJsonObject>>([&](CancelToken token) { return fetchCapabilityPreferences(token, target); })
            .value_or(std::nullopt)
            .value_or(QJsonObject())
            .value("_config_abilities")
            .toObject();
    }
    static void fit(QWidget& card)
    {
        const int height = card.heightForWidth(460);
        card.resize(460, height > 0 ? height : card.sizeHint().height());
    }
    static void showCard(GrantOfferCard& card)
    {
        fit(card);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = new StaticBackendEndpoint(m_backend.baseUrl(), m_backend.token(), this);
        for (const QString& name : {KavoNotification::grantOfferResolved, KavoNotification::openAbilitiesSettings}) {
            Notifications::addObserver(name, this, [this](const Notification& n) { m_posted << n.name; });
        }
    }
    void init()
    {
        m_posted.clear();
        m_auth = std::make_shared<ScriptedOwnerAuthenticator>();
        m_previousAuth = DeviceOwnerAuthenticator::setCurrent(m_auth);
    }
    void cleanup() { DeviceOwnerAuthenticator::setCurrent(m_previousAuth); }

    void levelOptions_data()
    {
        QTest::addColumn<QString>("ability");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("sending mail") << "email_send" << QStringList{"Allow", "Ask", "Decline"};
        QTest::newRow("anticipatory work") << "anticipatory_work" << QStringList{"Allow", "Notify", "Ask", "Decline"};
        QTest::newRow("mail") << "email" << QStringList{"Allow", "Notify", "Ask", "Decline"};
    }
    void levelOptions()
    {
        QFETCH(QString, ability);
        QFETCH(QStringList, buttons);
        GrantOfferCard card(new GrantOfferCardModel(m_endpoint, payload("go_x", ability)));
        QCOMPARE(labels(card.visibleChoiceButtons()), buttons);
        for (QPushButton* button : card.visibleChoiceButtons())
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("not found") << "offer_not_found" << "This offer is no longer waiting on a decision.";
        QTest::newRow("not pending") << "offer_not_pending" << "This offer is no longer waiting on a decision.";
        QTest::newRow("persist") << "grant_persist_failed" << "Could not save the permission. Try again.";
        QTest::newRow("level") << "invalid_level" << "That choice isn't available for this offer.";
        QTest::newRow("decision") << "invalid_decision" << "That choice isn't available for this offer.";
        QTest::newRow("other") << "unauthorized" << "That change did not go through. Try again.";
    }
    void errorTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(GrantOfferCardModel::errorMessage(code), text);
    }

    void outcomeTexts_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("ability");
        QTest::addColumn<QString>("text");
        QTest::newRow("allow sending") << "allowed" << "email_send"
                                       << "Named recipients may skip the confirmation dialog in a live chat. Mail access is still required.";
        QTest::newRow("allow work") << "allowed" << "anticipatory_work" << "Matching work may now start automatically, within your settings.";
        QTest::newRow("notify") << "notify" << "email" << "Kavo will only show a notice — never start work on its own.";
        QTest::newRow("ask") << "ask" << "email_send" << "Kavo will keep asking you first.";
    }
    void outcomeTexts()
    {
        QFETCH(QString, level);
        QFETCH(QString, ability);
        QFETCH(QString, text);
        QCOMPARE(GrantOfferCardModel::outcomeMessage(level, ability), text);
    }

    void acceptedLevelIsStoredAndAnnounced()
    {
        const QString id = createOffer("anticipatory_work");
        QVERIFY(!id.isEmpty());
        auto* model = new GrantOfferCardModel(m_endpoint, payload(id, "anticipatory_work"));
        GrantOfferCard card(model);
        showCard(card);
        card.levelButton("notify")->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->outcomeText().has_value(), 15000);
        QVERIFY(m_auth->reasons.isEmpty());
        QVERIFY(card.outcomeLabel()->isVisible());
        QCOMPARE(card.outcomeLabel()->text(), QStringLiteral("Kavo will only show a notice — never start work on its own."));
        QVERIFY(card.visibleChoiceButtons().isEmpty());
        QVERIFY(!card.settingsLink()->isVisible());
        QCOMPARE(m_posted, QStringList{KavoNotification::grantOfferResolved});
        QCOMPARE(abilities().value("anticipatory_work"), QJsonValue("notify"));
        QVERIFY(card.accessibleName().contains(card.outcomeLabel()->text()));

        // Back on screen the buttons return; the backend refuses a second answer.
        card.hide();
        card.show();
        QCOMPARE(labels(card.visibleChoiceButtons()), (QStringList{"Allow", "Notify", "Ask", "Decline"}));
        card.declineButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->failedText().has_value(), 15000);
        QCOMPARE(card.failedLabel()->text(), QStringLiteral("This offer is no longer waiting on a decision."));
        QVERIFY(card.failedLabel()->isVisible());
        QCOMPARE(card.visibleChoiceButtons().size(), 4);
        QCOMPARE(m_posted.size(), 1);
        QVERIFY(!model->declined());
    }

    void declineLeavesThePermissionAlone()
    {
        const QString id = createOffer("email");
        auto* model = new GrantOfferCardModel(m_endpoint, payload(id, "email"));
        GrantOfferCard card(model);
        showCard(card);
        card.declineButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(model->declined(), 15000);
        QVERIFY(card.declinedLabel()->isVisible());
        QCOMPARE(card.declinedLabel()->text(), QStringLiteral("Left unchanged. You can change it any time from Settings → Abilities."));
        QVERIFY(card.visibleChoiceButtons().isEmpty());
        QCOMPARE(m_posted, QStringList{KavoNotification::grantOfferResolved});
        QVERIFY(!abilities().contains("email"));
    }

    void privilegedAllowAsksTheOwnerFirst()
    {
        const QString id = createOffer("email_send", "ask");
        auto* model = new GrantOfferCardModel(m_endpoint, payload(id, "email_send"));
        GrantOfferCard card(model);
        showCard(card);

        // Refused: nothing is sent, the buttons stay.
        m_auth->answers = {false};
        card.levelButton("allowed")->click();
        QTRY_VERIFY(model->failedText().has_value());
        QCOMPARE(*model->failedText(), QStringLiteral("Your password is required to allow sending without asking."));
        QCOMPARE(m_auth->reasons, QStringList{"Allow sending email without a confirmation dialog"});
        QCOMPARE(card.visibleChoiceButtons().size(), 3);
        QVERIFY(!abilities().contains("email_send"));
        fit(card);
        QVERIFY(card.grab().save("/tmp/cards-grant-failed-light.png"));

        // Confirmed: a new tap clears the failure, and the level is stored.
        m_auth->answers = {true};
        card.levelButton("allowed")->click();
        QVERIFY(!model->failedText().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(model->outcomeText().has_value(), 15000);
        QCOMPARE(m_auth->reasons.size(), 2);
        QCOMPARE(card.outcomeLabel()->text(),
                 QStringLiteral("Named recipients may skip the confirmation dialog in a live chat. Mail access is still required."));
        QCOMPARE(abilities().value("email_send"), QJsonValue("allowed"));
    }

    void requestShapeAndReplies_data()
    {
        QTest::addColumn<QString>("offerID");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failed");
        QTest::newRow("ask") << "go_1" << "ask" << 200 << QByteArray("{\"ok\":true}") << QByteArray("/grant-offers/go_1/resolve")
                             << QByteArray("{\"decision\":\"ask\",\"level\":\"ask\"}") << QString();
        QTest::newRow("decline") << "go_1" << "decline" << 200 << QByteArray() << QByteArray("/grant-offers/go_1/resolve")
                                 << QByteArray("{\"decision\":\"decline\"}") << QString();
        QTest::newRow("slash in id") << "a/b" << "notify" << 200 << QByteArray("{}")
                                     << QByteArray("/grant-offers/_invalid_id_/resolve")
                                     << QByteArray("{\"decision\":\"notify\",\"level\":\"notify\"}") << QString();
        QTest::newRow("not pending") << "go_1" << "ask" << 409 << QByteArray("{\"error\":\"offer_not_pending\"}")
                                     << QByteArray("/grant-offers/go_1/resolve") << QByteArray("{\"decision\":\"ask\",\"level\":\"ask\"}")
                                     << "This offer is no longer waiting on a decision.";
        QTest::newRow("created is not resolved") << "go_1" << "ask" << 201 << QByteArray("{\"ok\":true}")
                                                 << QByteArray("/grant-offers/go_1/resolve")
                                                 << QByteArray("{\"decision\":\"ask\",\"level\":\"ask\"}")
                                                 << "That change did not go through. Try again.";
        QTest::newRow("error not an object") << "go_1" << "decline" << 500 << QByteArray("[\"offer_not_found\"]")
                                             << QByteArray("/grant-offers/go_1/resolve") << QByteArray("{\"decision\":\"decline\"}")
                                             << "That change did not go through. Try again.";
    }
    void requestShapeAndReplies()
    {
        QFETCH(QString, offerID);
        QFETCH(QString, choice);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QString, failed);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(status, reply);
            response.delayMs = 150;
            return response;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto* model = new GrantOfferCardModel(&endpoint, payload(offerID, "anticipatory_work"));
        GrantOfferCard card(model);
        showCard(card);
        model->choose(choice);
        // While the request runs: "Applying…" in place of the buttons.
        QVERIFY(model->inFlight().has_value());
        QVERIFY(card.applyingLabel()->isVisible());
        QVERIFY(card.findChild<QProgressBar*>()->isVisible());
        QVERIFY(card.visibleChoiceButtons().isEmpty());
        QVERIFY(card.settingsLink()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!model->inFlight().has_value(), 15000);
        QCOMPARE(server.requests.size(), 1);
        const ScriptedHttpServer::Request& request = server.requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, target);
        QCOMPARE(request.body, body);
        QCOMPARE(request.headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        if (failed.isEmpty()) {
            QVERIFY(model->isAnswered());
            QCOMPARE(m_posted, QStringList{KavoNotification::grantOfferResolved});
        } else {
            QCOMPARE(model->failedText(), std::optional(failed));
            QVERIFY(!model->isAnswered());
            QVERIFY(m_posted.isEmpty());
            QVERIFY(!card.visibleChoiceButtons().isEmpty());
        }
    }

    void resetWhileApplyingKeepsTheOfferOpen()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response response = ScriptedHttpServer::json(200, "{\"ok\":true}");
            response.delayMs = 300;
            return response;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto* model = new GrantOfferCardModel(&endpoint, payload("go_1", "email"));
        GrantOfferCard card(model);
        showCard(card);
        card.levelButton("ask")->click();
        QVERIFY(card.applyingLabel()->isVisible());
        // Scrolled away and back while the answer travels: the buttons return at once.
        card.hide();
        card.show();
        QCOMPARE(card.visibleChoiceButtons().size(), 4);
        QVERIFY(!model->inFlight().has_value());
        // The late answer leaves the card as it is, but the resolved offer is still announced.
        QTRY_COMPARE_WITH_TIMEOUT(m_posted, QStringList{KavoNotification::grantOfferResolved}, 15000);
        QVERIFY(!model->isAnswered());
        QCOMPARE(card.visibleChoiceButtons().size(), 4);
    }

    void backendNotReadyOrGone()
    {
        StaticBackendEndpoint starting;
        auto* model = new GrantOfferCardModel(&starting, payload("go_1", "email"));
        GrantOfferCard card(model);
        showCard(card);
        card.levelButton("ask")->click();
        QTRY_COMPARE(model->failedText(), std::optional(QStringLiteral("Kavo's backend is not available right now.")));
        QCOMPARE(starting.startCount(), 0);

        // An address nobody listens on: a transport error reads the same.
        ScriptedHttpServer* closed = new ScriptedHttpServer;
        const QUrl gone = closed->baseUrl();
        delete closed;
        starting.setReady(gone, QStringLiteral("tok"));
        card.levelButton("allowed")->click();
        QVERIFY(!model->failedText().has_value());
        QTRY_COMPARE_WITH_TIMEOUT(model->failedText(), std::optional(QStringLiteral("Kavo's backend is not available right now.")), 15000);
        QCOMPARE(card.visibleChoiceButtons().size(), 4);
    }

    void settingsLinkChangesNothing()
    {
        auto* model = new GrantOfferCardModel(m_endpoint, payload("go_1", "email"));
        GrantOfferCard card(model);
        showCard(card);
        card.settingsLink()->click();
        QTRY_COMPARE(m_posted, QStringList{KavoNotification::openAbilitiesSettings});
        QCOMPARE(card.visibleChoiceButtons().size(), 4);
        QVERIFY(!model->failedText().has_value());
    }

    void rationaleLineWrapsOrIsLeftOut()
    {
        GrantOfferCard without(new GrantOfferCardModel(m_endpoint, payload("go_1", "email", QString())));
        showCard(without);
        QVERIFY(!without.rationaleRow()->isVisible());

        const QString longText = QStringLiteral("You have asked for the same inbox summary every morning this week, and each time "
                                                "I waited for you before starting. A standing permission would let me prepare it "
                                                "ahead of time, within the limits you set in Settings.");
        GrantOfferCard card(new GrantOfferCardModel(m_endpoint, payload("go_2", "email", longText)));
        showCard(card);
        QVERIFY(card.rationaleRow()->isVisible());
        QVERIFY(card.rationaleLabel()->wordWrap());
        const QFontMetrics metrics(card.rationaleLabel()->font());
        QVERIFY(card.rationaleLabel()->height() >= 2 * metrics.lineSpacing());
        // The whole text fits: nothing is cut at the bottom of the card.
        const QRect inCard = card.rationaleLabel()->geometry().translated(card.rationaleRow()->pos());
        QVERIFY(inCard.bottom() < card.height() - 10);
        QVERIFY(card.rationaleRow()->width() == card.width() - 20);
        QVERIFY(card.grab().save("/tmp/cards-grant-rationale-light.png"));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance theme;
        const QString suffix = theme.suffix();

        auto* model = new GrantOfferCardModel(m_endpoint, payload("go_r", "anticipatory_work"));
        GrantOfferCard card(model);
        showCard(card);
        QTest::qWait(20);
        // Geometry: 10 points of padding, items 8 apart, buttons in one row in order.
        const QList<QPushButton*> buttons = card.visibleChoiceButtons();
        QCOMPARE(labels(buttons), (QStringList{"Allow", "Notify", "Ask", "Decline"}));
        const QRect title = card.findChildren<QLabel*>().first()->geometry();
        QCOMPARE(title.topLeft(), QPoint(10, 10));
        QCOMPARE(card.bodyLabel()->geometry().top(), title.bottom() + 1 + 8);
        for (int i = 1; i < buttons.size(); ++i)
            QVERIFY(buttons[i]->mapTo(&card, QPoint()).x() > buttons[i - 1]->mapTo(&card, QPoint()).x());
        const QImage offered = card.grab().toImage();
        QVERIFY(offered.save(QStringLiteral("/tmp/cards-grant-offered-%1.png").arg(suffix)));
        model->choose("ask"); // the shared backend answers; the view shows "Applying…" meanwhile
        QVERIFY(card.applyingLabel()->isVisible());
        QVERIFY(card.grab().save(QStringLiteral("/tmp/cards-grant-applying-%1.png").arg(suffix)));
        QTRY_VERIFY_WITH_TIMEOUT(!model->inFlight().has_value(), 15000);
        QVERIFY(model->failedText().has_value()); // no such offer on the backend
        fit(card);
        QVERIFY(card.grab().save(QStringLiteral("/tmp/cards-grant-failed-%1.png").arg(suffix)));

        const QString id = createOffer("anticipatory_work");
        model->setOffer(payload(id, "anticipatory_work"));
        QVERIFY(!model->failedText().has_value());
        model->choose("allowed");
        QTRY_VERIFY_WITH_TIMEOUT(model->outcomeText().has_value(), 15000);
        fit(card);
        QVERIFY(card.grab().save(QStringLiteral("/tmp/cards-grant-accepted-%1.png").arg(suffix)));
    }
};

KAVO_TEST(TestGrantOfferCard)
#include "TestGrantOfferCard.moc"
