#include "app/AwaitTask.h"
#include "app/BackendEndpointCalls.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/BackendURL.h"
#include "app/KavoNotifications.h"
#include "app/OwnerProof.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "design/ColorContrast.h"
#include "platform/DeviceOwnerAuthenticator.h"
#include "platform/Notifications.h"
#include "settings/AbilitiesPrefsModel.h"
#include "settings/AbilitiesPrefsPane.h"
#include "settings/AbilityGrantRow.h"
#include "support/ScriptedPrompts.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSize>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace {

AbilityGrant abilityTestGrant(const QString& id, const QString& level, bool privileged = false)
{
    AbilityGrant grant;
    grant.id = id;
    grant.label = id;
    grant.level = level;
    grant.privileged = privileged;
    return grant;
}

// The pane over a store of its own on `backend`, shown (at `size` when given).
struct ShownAbilitiesPane
{
    explicit ShownAbilitiesPane(BackendEndpoint* backend, QSize size = {})
    {
        model.setBackend(backend);
        pane = std::make_unique<AbilitiesPrefsPane>(&model, PreferencesEnvironment{});
        if (size.isValid())
            pane->resize(size);
        pane->show();
    }

    // The stand-in's three grants have loaded into rows, with nothing left loading or saving.
    bool hasLoadedRows() const
    {
        return QTest::qWaitFor([this] { return pane->rows().size() == 3; }, 30000)
               && QTest::qWaitFor([this] { return isIdle(*pane); }, 30000);
    }

    static bool isIdle(const AbilitiesPrefsPane& shown)
    {
        const AbilitiesPrefsModel* model = shown.model();
        return !model->isLoading() && !model->saveInFlight() && !model->offerInFlight();
    }

    PreferencesViewModel model;
    std::unique_ptr<AbilitiesPrefsPane> pane;
};

// The mean colour of `button`'s face beside its text: a strip inside its left edge.
QColor faceOf(QAbstractButton* button)
{
    const QImage image = button->grab().toImage();
    qint64 red = 0, green = 0, blue = 0, count = 0;
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < 10; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.red(), green += pixel.green(), blue += pixel.blue(), ++count;
        }
    }
    return count ? QColor(int(red / count), int(green / count), int(blue / count)) : QColor();
}

} // namespace

// The abilities pane against the stand-in's grants and offers.
class TestAbilitiesPrefsPane : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    std::shared_ptr<ScriptedOwnerAuthenticator> m_auth;
    std::shared_ptr<DeviceOwnerAuthenticator> m_previousAuth;

    BackendReply call(const QByteArray& method, const QString& path, const std::optional<QJsonObject>& body = std::nullopt)
    {
        PreferencesViewModel model;
        model.setBackend(m_endpoint.get());
        return awaitTask<BackendReply>([&](CancelToken token) {
                   return model.requestData(token, path, method, {}, body, std::chrono::seconds(20));
               }).value_or(BackendReply());
    }

    // A change the owner confirmed with their password: it carries the owner's proof.
    BackendReply ownerConfirmedCall(const QByteArray& method, const QString& path, const QJsonObject& body)
    {
        BackendRequest request = makeBackendRequest(BackendConnection{m_endpoint.get(), m_backend.baseUrl()},
                                                    appendingPathSegments(m_backend.baseUrl(), path), method);
        request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
        OwnerProof::sign(request);
        return awaitTask<BackendReply>([&](CancelToken token) {
                   return sendBackendRequest(token, sharedLoopbackSession(), request);
               }).value_or(BackendReply());
    }

    QJsonObject storedGrant(const QString& id)
    {
        for (const QJsonValue& item : call("GET", "abilities").jsonObject().value("abilities").toArray())
            if (item.toObject().value("ability_id").toString() == id)
                return item.toObject().value("grant").toObject();
        return {};
    }

    QString createOffer(const QString& ability, const QString& level, const QString& rationale = {})
    {
        return call("POST", "test/grant-offers",
                    QJsonObject{{"ability", ability}, {"suggested_level", level}, {"rationale", rationale}})
            .jsonObject()
            .value("offer_id")
            .toString();
    }

    void resetGrant(const QString& id)
    {
        QCOMPARE(call("PUT", "abilities/" + id, QJsonObject{{"level", "ask"}, {"bounds", QJsonObject{}}}).status.value_or(0), 200);
    }

    static void waitIdle(AbilitiesPrefsPane& pane)
    {
        QTRY_VERIFY_WITH_TIMEOUT(ShownAbilitiesPane::isIdle(pane), 30000);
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

    void init()
    {
        m_auth = std::make_shared<ScriptedOwnerAuthenticator>();
        m_previousAuth = DeviceOwnerAuthenticator::setCurrent(m_auth);
        for (const QString& id : QStringList{"anticipatory_work", "email", "email_send"})
            resetGrant(id);
        // Offers left by an earlier test are answered, so each test starts without any.
        for (const QJsonValue& offer : call("GET", "grant-offers/pending").jsonObject().value("offers").toArray())
            call("POST", "grant-offers/" + offer.toObject().value("id").toString() + "/resolve", QJsonObject{{"decision", "decline"}});
    }

    void cleanup() { DeviceOwnerAuthenticator::setCurrent(m_previousAuth); }

    void parseAbilities_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty list") << QByteArray("{\"abilities\":[]}") << QStringList{};
        QTest::newRow("no standing grant") << QByteArray("{\"abilities\":[{\"ability_id\":\"a\"},{\"ability_id\":\"b\",\"standing_grant\":false}]}") << QStringList{};
        QTest::newRow("element not an object") << QByteArray("{\"abilities\":[{\"ability_id\":\"a\",\"standing_grant\":true},3]}") << QStringList{};
        QTest::newRow("not an array") << QByteArray("{\"abilities\":{}}") << QStringList{};
        QTest::newRow("skips and keeps order") << QByteArray("{\"abilities\":[{\"ability_id\":\"b\",\"standing_grant\":true},{\"label\":\"x\",\"standing_grant\":true},{\"ability_id\":\"a\",\"standing_grant\":true}]}")
                                               << QStringList{"b", "a"};
    }

    void parseAbilities()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        const std::optional<QList<AbilityGrant>> grants = ::parseAbilities(QJsonDocument::fromJson(body).object());
        QStringList read;
        for (const AbilityGrant& grant : grants.value_or(QList<AbilityGrant>()))
            read << grant.id;
        QCOMPARE(grants.has_value(), !ids.isEmpty());
        QCOMPARE(read, ids);
    }

    void grantAndOfferDefaults()
    {
        const std::optional<AbilityGrant> grant = AbilityGrant::fromJSON(QJsonObject{{"ability_id", "x"}, {"standing_grant", true}, {"grant", QJsonObject{{"level", 3}}}});
        QVERIFY(grant);
        QCOMPARE(grant->label, QStringLiteral("x"));
        QCOMPARE(grant->level, QStringLiteral("ask"));
        QCOMPARE(grant->maxActionsPerDay, 0);
        QVERIFY(grant->activeHoursOnly);
        QVERIFY(grant->sourcePrefixes.isEmpty() && grant->recipientAllowlist.isEmpty());
        const QList<PendingGrantOffer> offers = parsePendingOffers(QJsonDocument::fromJson(
            "{\"offers\":[{\"id\":\"o1\",\"ability_id\":\"email\"},3,{\"id\":\"o2\"},{\"id\":\"o3\",\"ability_id\":\"x\",\"suggested_level\":\"allowed\",\"rationale\":\"r\"}]}").object());
        QCOMPARE(offers.size(), 2);
        QCOMPARE(offers[0].suggestedLevel, QStringLiteral("ask"));
        QCOMPARE(offers[1].rationale, QStringLiteral("r"));
        QVERIFY(parsePendingOffers(QJsonObject{{"offers", 1}}).isEmpty());
    }

    void normalizedRecipient_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("address trimmed, lower-cased") << "  Sam@Example.COM \n" << "sam@example.com";
        QTest::newRow("domain") << "@Example.org" << "@example.org";
        QTest::newRow("no at") << "example.com" << "";
        QTest::newRow("two ats") << "a@b@c.com" << "";
        QTest::newRow("domain without dot") << "sam@localhost" << "";
        QTest::newRow("inner space") << "sam smith@example.com" << "";
        QTest::newRow("at alone") << "@" << "";
        QTest::newRow("at domain without dot") << "@example" << "";
        QTest::newRow("at domain with empty label") << "@example." << "";
        QTest::newRow("at domain leading dot") << "@.com" << "";
        QTest::newRow("empty local part") << "@@example.com" << "";
        QTest::newRow("128 characters kept") << QString(116, 'a') + "@example.com" << QString(116, 'a') + "@example.com";
        QTest::newRow("over-long refused, not cut") << QString(117, 'a') + "@example.com" << "";
    }

    void normalizedRecipient()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(AbilitiesPrefsModel::normalizedRecipient(typed).value_or(QString()), stored);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("privileged");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("footer");
        const QStringList all{"off", "notify", "ask", "allowed"};
        const QStringList noNotify{"off", "ask", "allowed"};
        QTest::newRow("send allowed") << "email_send" << "allowed" << true << noNotify << "allowed"
                                      << "Allowed skips the confirmation dialog in a live chat, only for people you've named. Mail access is still required. Kanban and idle never send.";
        QTest::newRow("send stored at notify") << "email_send" << "notify" << true << noNotify << "ask"
                                               << "Every send waits for your confirmation. Notify is not used for sending.";
        QTest::newRow("send off") << "email_send" << "off" << true << noNotify << "off" << "Kavo will not send email until you raise this again.";
        QTest::newRow("send privileged by the app alone") << "email_send" << "ask" << false << noNotify << "ask"
                                                          << "Every send waits for your confirmation. Notify is not used for sending.";
        QTest::newRow("backend-privileged other") << "email" << "notify" << true << noNotify << "ask"
                                                  << "Notices appear in On my mind and can be promoted to work by you.";
        QTest::newRow("work allowed") << "anticipatory_work" << "allowed" << false << all << "allowed" << "Allowed work runs as durable board tasks and appears in Activity.";
        QTest::newRow("work off") << "anticipatory_work" << "off" << false << all << "off" << "Kavo will not surface proactive work until you raise this again.";
        QTest::newRow("unknown level") << "anticipatory_work" << "sometimes" << false << all << "sometimes" << "Every suggestion waits for your approval in On my mind.";
    }

    void rowTexts()
    {
        QFETCH(QString, id);
        QFETCH(QString, level);
        QFETCH(bool, privileged);
        QFETCH(QStringList, options);
        QFETCH(QString, picker);
        QFETCH(QString, footer);
        const AbilityGrant grant = abilityTestGrant(id, level, privileged);
        QCOMPARE(AbilitiesPrefsModel::levelOptions(grant), options);
        QCOMPARE(AbilitiesPrefsModel::pickerLevel(grant), picker);
        QCOMPARE(AbilitiesPrefsModel::levelFooter(grant), footer);
    }

    void offerTexts_data()
    {
        QTest::addColumn<QString>("ability");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        const QStringList all{"Allow", "Notify", "Ask"};
        QTest::newRow("send allowed") << "email_send" << "allowed" << QStringLiteral("Send email \u2014 skip the confirmation dialog for people you've named") << QStringList{"Allow", "Ask"};
        QTest::newRow("work allowed") << "anticipatory_work" << "allowed" << QStringLiteral("anticipatory_work \u2014 start work automatically within your limits") << all;
        QTest::newRow("notify") << "email" << "notify" << QStringLiteral("email \u2014 show a notice, never start work on its own") << all;
        QTest::newRow("ask") << "email" << "ask" << QStringLiteral("email \u2014 keep asking you first") << all;
        QTest::newRow("off") << "email" << "off" << QStringLiteral("email \u2014 standing permission") << all;
    }

    void offerTexts()
    {
        QFETCH(QString, ability);
        QFETCH(QString, level);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        AbilityGrant send = abilityTestGrant("email_send", "ask", true);
        send.label = QStringLiteral("Send email");
        const PendingGrantOffer offer{"o", ability, level, {}, {}};
        QCOMPARE(AbilitiesPrefsModel::offerTitle(offer, {send}), title);
        QStringList labels;
        for (const auto& choice : AbilitiesPrefsModel::offerLevelChoices(offer, {send}))
            labels << choice.second;
        QCOMPARE(labels, buttons);
        AbilityGrant used = send;
        used.usageToday = 1;
        QCOMPARE(AbilitiesPrefsModel::usageLine(used), QStringLiteral("1 sent today without a confirmation dialog"));
        used.id = QStringLiteral("email");
        QCOMPARE(AbilitiesPrefsModel::usageLine(used), QStringLiteral("1 started automatically today"));
    }

    void rowsSaveTheirGrant()
    {
        QCOMPARE(call("POST", "test/abilities/usage", QJsonObject{{"ability_id", "anticipatory_work"}, {"count", 2}}).status.value_or(0), 200);
        ShownAbilitiesPane shown(m_endpoint.get());
        QVERIFY(shown.hasLoadedRows());
        AbilitiesPrefsPane& pane = *shown.pane;
        AbilityGrantRow* work = pane.row("anticipatory_work");
        QCOMPARE(work->title(), QStringLiteral("Anticipatory work"));
        QCOMPARE(work->checkedLevel(), QStringLiteral("ask"));
        QCOMPARE(work->limitStepper()->text(), QStringLiteral("Actions per day: No limit"));
        QVERIFY(!work->showsUsage());

        QSignalSpy saved(pane.model(), &AbilitiesPrefsModel::saveFinished);
        work->levelButton("allowed")->click();
        QVERIFY(saved.wait(30000));
        waitIdle(pane);
        QVERIFY(m_auth->reasons.isEmpty());
        QCOMPARE(storedGrant("anticipatory_work").value("level").toString(), QStringLiteral("allowed"));
        QTRY_VERIFY(pane.row("anticipatory_work")->showsUsage());
        QCOMPARE(work->usageLabel()->text(), QStringLiteral("2 started automatically today"));

        work->limitStepper()->setValue(20);
        waitIdle(pane);
        work->activeHoursSwitch()->setChecked(false);
        waitIdle(pane);
        const QJsonObject bounds = storedGrant("anticipatory_work").value("bounds").toObject();
        QCOMPARE(bounds.value("max_actions_per_day").toInt(), 20);
        QCOMPARE(bounds.value("active_hours_only").toBool(), false);
        QCOMPARE(work->limitStepper()->text(), QStringLiteral("Actions per day: 20"));
        QVERIFY(!pane.saveMessage()->isVisibleTo(&pane));
    }

    void privilegedRaiseAsksForThePassword()
    {
        ShownAbilitiesPane shown(m_endpoint.get());
        QVERIFY(shown.hasLoadedRows());
        AbilitiesPrefsPane& pane = *shown.pane;
        AbilityGrantRow* send = pane.row("email_send");
        QVERIFY(send->levelButton("notify")->isHidden());
        QVERIFY(send->recipientHint()->isVisibleTo(&pane));

        m_auth->answers = {false};
        send->levelButton("allowed")->click();
        QTRY_COMPARE(pane.saveMessage()->text(), QStringLiteral("Your password is required to allow sending without asking."));
        QCOMPARE(send->checkedLevel(), QStringLiteral("ask"));
        QCOMPARE(m_auth->reasons, QStringList{"Allow sending email without a confirmation dialog"});
        QCOMPARE(storedGrant("email_send").value("level").toString(), QStringLiteral("ask"));

        m_auth->answers = {true};
        QSignalSpy saved(pane.model(), &AbilitiesPrefsModel::saveFinished);
        send->levelButton("allowed")->click();
        QVERIFY(saved.wait(30000));
        waitIdle(pane);
        QCOMPARE(storedGrant("email_send").value("level").toString(), QStringLiteral("allowed"));
        QVERIFY(!pane.saveMessage()->isVisibleTo(&pane));

        // Lowering never asks.
        send->levelButton("off")->click();
        QVERIFY(saved.wait(30000));
        waitIdle(pane);
        QCOMPARE(m_auth->reasons.size(), 2);
        QCOMPARE(storedGrant("email_send").value("level").toString(), QStringLiteral("off"));
    }

    void allowlistEditsAreSaved()
    {
        ShownAbilitiesPane shown(m_endpoint.get());
        QVERIFY(shown.hasLoadedRows());
        AbilitiesPrefsPane& pane = *shown.pane;
        AbilityGrantRow* send = pane.row("email_send");
        QVERIFY(!send->addRecipientButton()->isEnabled());
        QTest::keyClicks(send->recipientField(), "   ");
        QVERIFY(!send->addRecipientButton()->isEnabled());
        QTest::keyClick(send->recipientField(), Qt::Key_Return);
        QCOMPARE(send->recipientError()->text(), QStringLiteral("Use an address like sam@example.com, or a domain like @example.org."));

        send->recipientField()->clear();
        QTest::keyClicks(send->recipientField(), " Sam@Example.com ");
        send->addRecipientButton()->click();
        waitIdle(pane);
        QVERIFY(send->recipientError()->isHidden());
        QCOMPARE(send->recipientField()->text(), QString());
        QTest::keyClicks(send->recipientField(), "@Example.org");
        QTest::keyClick(send->recipientField(), Qt::Key_Return);
        waitIdle(pane);
        QCOMPARE(storedGrant("email_send").value("bounds").toObject().value("recipient_allowlist").toArray(),
                 (QJsonArray{"sam@example.com", "@example.org"}));
        QTRY_COMPARE(send->shownRecipients(), (QStringList{"sam@example.com", "@example.org"}));
        QVERIFY(send->recipientHint()->isHidden());

        // A duplicate in another case only clears the field.
        QTest::keyClicks(send->recipientField(), "SAM@example.com");
        send->addRecipientButton()->click();
        QVERIFY(!pane.model()->saveInFlight());
        QCOMPARE(send->recipientField()->text(), QString());

        QPushButton* remove = send->removeButton("sam@example.com");
        QVERIFY(remove);
        QCOMPARE(remove->accessibleName(), QStringLiteral("Remove sam@example.com"));
        remove->click();
        waitIdle(pane);
        QCOMPARE(storedGrant("email_send").value("bounds").toObject().value("recipient_allowlist").toArray(), (QJsonArray{"@example.org"}));
    }

    void allowlistLimit()
    {
        QJsonArray fifty;
        for (int i = 0; i < AbilitiesPrefsModel::kMaxRecipients; ++i)
            fifty.append(QStringLiteral("p%1@example.com").arg(i));
        QCOMPARE(call("PUT", "abilities/email_send", QJsonObject{{"level", "ask"}, {"bounds", QJsonObject{{"recipient_allowlist", fifty}}}}).status.value_or(0), 200);
        ShownAbilitiesPane shown(m_endpoint.get());
        QVERIFY(shown.hasLoadedRows());
        AbilitiesPrefsPane& pane = *shown.pane;
        AbilityGrantRow* send = pane.row("email_send");
        QTest::keyClicks(send->recipientField(), "new@example.com");
        send->addRecipientButton()->click();
        QCOMPARE(send->recipientError()->text(), QStringLiteral("You can name up to 50 people or domains."));
        QCOMPARE(send->recipientField()->text(), QStringLiteral("new@example.com"));
        send->recipientField()->clear();
        pane.model()->setRecipientDraft(QString());
        QTest::keyClicks(send->recipientField(), "p3@example.com");
        send->addRecipientButton()->click();
        QCOMPARE(send->recipientField()->text(), QString());
        QVERIFY(!pane.model()->saveInFlight());
    }

    void offersAreAnswered()
    {
        const QString sendOffer = createOffer("email_send", "allowed", "You send the weekly report yourself.");
        const QString workOffer = createOffer("anticipatory_work", "notify");
        const QString declined = createOffer("email", "ask");
        ShownAbilitiesPane shown(m_endpoint.get());
        AbilitiesPrefsPane& pane = *shown.pane;
        QTRY_COMPARE_WITH_TIMEOUT(pane.model()->pendingOffers().size(), 3, 30000);
        waitIdle(pane);
        QVERIFY(pane.offersSection()->isVisibleTo(&pane));
        QStringList names;
        for (QPushButton* button : pane.offerButtons())
            names << button->objectName();
        QCOMPARE(names, (QStringList{sendOffer + ":allowed", sendOffer + ":ask", sendOffer + ":decline",
                                     workOffer + ":allowed", workOffer + ":notify", workOffer + ":ask", workOffer + ":decline",
                                     declined + ":allowed", declined + ":notify", declined + ":ask", declined + ":decline"}));

        auto press = [&](const QString& name) {
            for (QPushButton* button : pane.offerButtons())
                if (button->objectName() == name)
                    return button->click(), true;
            return false;
        };
        m_auth->answers = {false};
        QVERIFY(press(sendOffer + ":allowed"));
        QVERIFY(pane.model()->offerInFlight());
        QVERIFY(pane.offerButtons().isEmpty());
        waitIdle(pane);
        QCOMPARE(pane.saveMessage()->text(), QStringLiteral("Your password is required to allow sending without asking."));
        QCOMPARE(pane.model()->pendingOffers().size(), 3);

        m_auth->answers = {true};
        QVERIFY(press(sendOffer + ":allowed"));
        QTRY_COMPARE_WITH_TIMEOUT(pane.model()->pendingOffers().size(), 2, 30000);
        waitIdle(pane);
        QCOMPARE(storedGrant("email_send").value("level").toString(), QStringLiteral("allowed"));
        QVERIFY(!pane.saveMessage()->isVisibleTo(&pane));

        QVERIFY(press(workOffer + ":ask"));
        waitIdle(pane);
        QVERIFY(press(declined + ":decline"));
        waitIdle(pane);
        QCOMPARE(m_auth->reasons.size(), 2);
        QCOMPARE(storedGrant("anticipatory_work").value("level").toString(), QStringLiteral("ask"));
        QCOMPARE(storedGrant("email").value("level").toString(), QStringLiteral("ask"));
        QVERIFY(pane.model()->pendingOffers().isEmpty());
        QVERIFY(!pane.offersSection()->isVisibleTo(&pane));
    }

    void reloadsWhenAnOfferWasAnsweredInTheChat()
    {
        ShownAbilitiesPane shown(m_endpoint.get());
        QVERIFY(shown.hasLoadedRows());
        AbilitiesPrefsPane& pane = *shown.pane;
        QCOMPARE(call("PUT", "abilities/email", QJsonObject{{"level", "notify"}}).status.value_or(0), 200);
        Notifications::post(KavoNotification::grantOfferResolved);
        QTRY_COMPARE_WITH_TIMEOUT(pane.row("email")->checkedLevel(), QStringLiteral("notify"), 30000);
        waitIdle(pane);
        QVERIFY(m_auth->reasons.isEmpty());
    }

    // The level a grant has shows at a glance in either look, the picker keeps its keyboard stop
    // and waits while a save runs.
    void chosenLevelStandsOut_data() { addAppearanceRows(); }
    void chosenLevelStandsOut()
    {
        const RowAppearance appearance;
        ShownAbilitiesPane shown(m_endpoint.get());
        QVERIFY(shown.hasLoadedRows());
        AbilitiesPrefsPane& pane = *shown.pane;
        for (AbilityGrantRow* row : pane.rows()) {
            QCOMPARE(row->checkedLevel(), QStringLiteral("ask"));
            const QColor chosen = faceOf(row->levelButton("ask"));
            for (const QString& other : {QStringLiteral("off"), QStringLiteral("allowed")}) {
                const QColor face = faceOf(row->levelButton(other));
                QVERIFY2(ColorContrast::ratio(chosen, face) >= 1.4,
                         qPrintable(row->abilityID() + ": ask " + chosen.name() + " beside " + other + " " + face.name()));
            }
            // One Tab stop per picker, on the chosen level; the arrows reach the others.
            QVERIFY(row->levelButton("ask")->focusPolicy() & Qt::TabFocus);
            QVERIFY(!(row->levelButton("off")->focusPolicy() & Qt::TabFocus));
        }

        AbilityGrantRow* work = pane.row("anticipatory_work");
        work->levelButton("off")->setFocus();
        QTRY_VERIFY(work->levelButton("off")->hasFocus());
        QSignalSpy saved(pane.model(), &AbilitiesPrefsModel::saveFinished);
        QTest::keyClick(work->levelButton("off"), Qt::Key_Space);
        QVERIFY(pane.model()->saveInFlight());
        QVERIFY(!work->levelButton("allowed")->isEnabled());
        QVERIFY(saved.wait(30000));
        waitIdle(pane);
        QCOMPARE(storedGrant("anticipatory_work").value("level").toString(), QStringLiteral("off"));
        QCOMPARE(pane.row("anticipatory_work")->checkedLevel(), QStringLiteral("off"));
        QVERIFY(pane.row("anticipatory_work")->levelButton("allowed")->isEnabled());
    }

    void unreachableBackendShowsTheLoadMessage()
    {
        StaticBackendEndpoint nowhere(QUrl("http://127.0.0.1:9"), QStringLiteral("t"));
        nowhere.setState(BackendState::ready());
        ShownAbilitiesPane shown(&nowhere);
        AbilitiesPrefsPane& pane = *shown.pane;
        QTRY_COMPARE_WITH_TIMEOUT(pane.loadMessage()->text(), QStringLiteral("Kavo's backend is not available right now."), 30000);
        QVERIFY(pane.rows().isEmpty());
        QVERIFY(!pane.loadingIndicator()->isVisibleTo(&pane));
    }

    void paneRenders_data() { addAppearanceRows(); }
    void paneRenders()
    {
        const RowAppearance appearance;
        createOffer("email_send", "allowed", "You send the weekly report yourself.");
        QCOMPARE(ownerConfirmedCall("PUT", "abilities/email_send", QJsonObject{{"level", "allowed"}, {"bounds", QJsonObject{{"recipient_allowlist", QJsonArray{"sam@example.com"}}}}}).status.value_or(0), 200);
        QCOMPARE(call("POST", "test/abilities/usage", QJsonObject{{"ability_id", "email_send"}, {"count", 1}}).status.value_or(0), 200);
        ShownAbilitiesPane shown(m_endpoint.get(), QSize(640, 1800));
        AbilitiesPrefsPane& pane = *shown.pane;
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model()->pendingOffers().isEmpty(), 30000);
        waitIdle(pane);
        QVERIFY(pane.row("email_send")->showsUsage());
        QVERIFY(pane.grab().save(shotPath("abilities-prefs-" + appearance.suffix())));
    }
};

KAVO_TEST(TestAbilitiesPrefsPane)
#include "TestAbilitiesPrefsPane.moc"
