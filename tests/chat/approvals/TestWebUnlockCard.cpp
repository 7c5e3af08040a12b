#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/approvals/WebUnlockCard.h"
#include "chat/approvals/WebUnlockCardModel.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

using UnlockState = WebUnlockUIState;
using OptionalString = std::optional<QString>;

namespace {

const QString kUnlockThread = QStringLiteral("t-1");

WebUnlockOffer exampleOffer()
{
    return *WebUnlockOffer::normalized(QStringLiteral("example.com"), QStringLiteral("https://www.example.com/page"), {});
}

struct Fixture
{
    WebUnlockStateStore store;
    StaticBackendEndpoint endpoint;
    WebUnlockCardModel* model = nullptr;

    Fixture(const QUrl& base, const QString& token, UnlockState initial, const QString& thread = kUnlockThread)
        : endpoint(base, token)
    {
        store.enqueueOffer(exampleOffer(), thread);
        store.setState(initial, QStringLiteral("example.com"), thread);
        model = new WebUnlockCardModel(&endpoint, exampleOffer(), thread, &store, &store);
    }
    UnlockState state() const { return store.state(QStringLiteral("example.com"), kUnlockThread); }
    bool offerPending() const { return !store.pendingOffersForThread(kUnlockThread).isEmpty(); }
    bool settle() const
    {
        return QTest::qWaitFor([this] { return !model->isSending(); }, 10000);
    }
};

} // namespace

class TestWebUnlockCard : public QObject
{
    Q_OBJECT
private slots:
    void startReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<WebUnlockUIState>("initial");
        QTest::addColumn<WebUnlockUIState>("expected");
        QTest::addColumn<OptionalString>("error");
        QTest::newRow("started") << 200 << QByteArray("{\"ok\":true,\"queued\":false}") << UnlockState::idle() << UnlockState::waiting() << OptionalString();
        QTest::newRow("queued") << 202 << QByteArray("{\"ok\":true,\"queued\":true}") << UnlockState::failed(1) << UnlockState::busyElsewhere() << OptionalString();
        QTest::newRow("conflict without body") << 409 << QByteArray() << UnlockState::idle() << UnlockState::busyElsewhere() << OptionalString();
        QTest::newRow("exhausted") << 409 << QByteArray("{\"error\":\"unlock_exhausted\"}") << UnlockState::idle() << UnlockState::failed(2)
                                   << OptionalString("This site already failed unlock — use another source.");
        QTest::newRow("expired") << 410 << QByteArray("{\"error\":\"expired\"}") << UnlockState::idle() << UnlockState::expired() << OptionalString();
        QTest::newRow("playwright with detail") << 412 << QByteArray("{\"detail\":\"Install it first.\"}") << UnlockState::idle()
                                                << UnlockState::playwrightMissing() << OptionalString("Install it first.");
        QTest::newRow("playwright without detail") << 412 << QByteArray("{\"detail\":5}") << UnlockState::idle() << UnlockState::playwrightMissing()
                                                   << OptionalString();
        QTest::newRow("rate limited") << 429 << QByteArray() << UnlockState::busyElsewhere() << UnlockState::idle()
                                      << OptionalString("Too many unlock attempts — wait a moment.");
        QTest::newRow("blocked address") << 403 << QByteArray("{\"error\":\"ssrf_blocked\"}") << UnlockState::idle() << UnlockState::idle()
                                         << OptionalString("This address can’t be opened.");
        QTest::newRow("forbidden, unknown code") << 403 << QByteArray("{\"error\":\"nope\"}") << UnlockState::idle() << UnlockState::idle()
                                                 << OptionalString("Could not start unlock.");
        QTest::newRow("chat refused") << 400 << QByteArray("{\"error\":\"thread_mismatch\"}") << UnlockState::idle() << UnlockState::idle()
                                      << OptionalString("Could not start unlock for this chat.");
        QTest::newRow("server error") << 500 << QByteArray("<html>") << UnlockState::idle() << UnlockState::idle() << OptionalString("Could not start unlock.");
    }
    void startReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(WebUnlockUIState, initial);
        QFETCH(WebUnlockUIState, expected);
        QFETCH(OptionalString, error);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        Fixture fixture(server.baseUrl(), QStringLiteral("tok"), initial);
        fixture.model->startUnlock();
        QCOMPARE(fixture.state(), UnlockState::waiting());
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.state(), expected);
        QCOMPARE(fixture.model->localError(), error);
        QCOMPARE(server.requests.size(), 1);
        const ScriptedHttpServer::Request& request = server.requests.first();
        QCOMPARE(request.target, QByteArray("/web_unlock/start"));
        QCOMPARE(request.headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                 QJsonDocument::fromJson("{\"host\":\"example.com\",\"url\":\"https://www.example.com/page\",\"thread_id\":\"t-1\"}").object());
    }

    void lateStartReplyDoesNotUndoAnEvent()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            auto response = ScriptedHttpServer::json(200, "{\"queued\":false}");
            response.delayMs = 200;
            return response;
        });
        Fixture fixture(server.baseUrl(), QStringLiteral("tok"), UnlockState::idle());
        fixture.model->startUnlock();
        fixture.model->startUnlock(); // a second press while waiting sends nothing
        fixture.store.applyStatusEvent(QStringLiteral("example.com"), QStringLiteral("unlocked"), 0, std::nullopt, std::nullopt, kUnlockThread);
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.state(), UnlockState::unlocked());
        QCOMPARE(server.requests.size(), 1);
    }

    void skipReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<WebUnlockUIState>("initial");
        QTest::addColumn<WebUnlockUIState>("expected");
        QTest::addColumn<OptionalString>("error");
        QTest::addColumn<bool>("offerKept");
        QTest::newRow("skipped") << 200 << QByteArray("{\"ok\":true}") << UnlockState::waiting() << UnlockState::failed(2) << OptionalString() << false;
        QTest::newRow("exhausted") << 409 << QByteArray("{\"error\":\"unlock_exhausted\"}") << UnlockState::idle() << UnlockState::expired()
                                   << OptionalString() << false;
        QTest::newRow("gone") << 410 << QByteArray() << UnlockState::idle() << UnlockState::expired() << OptionalString() << false;
        QTest::newRow("refused while waiting") << 400 << QByteArray("{\"error\":\"thread_mismatch\"}") << UnlockState::waiting() << UnlockState::idle()
                                               << OptionalString("Could not start unlock for this chat.") << true;
        QTest::newRow("server error while queued") << 500 << QByteArray() << UnlockState::busyElsewhere() << UnlockState::busyElsewhere()
                                                   << OptionalString("Could not skip unlock.") << true;
    }
    void skipReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(WebUnlockUIState, initial);
        QFETCH(WebUnlockUIState, expected);
        QFETCH(OptionalString, error);
        QFETCH(bool, offerKept);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        Fixture fixture(server.baseUrl(), QStringLiteral("tok"), initial);
        fixture.model->skipUnlock();
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.state(), expected);
        QCOMPARE(fixture.model->localError(), error);
        QCOMPARE(fixture.offerPending(), offerKept);
        QCOMPARE(server.requests.first().target, QByteArray("/web_unlock/skip"));
        QCOMPARE(QJsonDocument::fromJson(server.requests.first().body).object(),
                 QJsonDocument::fromJson("{\"host\":\"example.com\",\"thread_id\":\"t-1\"}").object());
    }

    void failuresBeforeAnyRequest()
    {
        ScriptedHttpServer server;
        Fixture blank(server.baseUrl(), QStringLiteral("tok"), UnlockState::failed(1), QStringLiteral("  "));
        blank.model->startUnlock();
        QCOMPARE(blank.model->localError(), OptionalString("Could not start unlock for this chat."));
        blank.model->skipUnlock();
        QCOMPARE(blank.model->localError(), OptionalString("Could not skip unlock for this chat."));
        QCOMPARE(blank.store.state(QStringLiteral("example.com"), QStringLiteral(" ")), UnlockState::failed(1));

        Fixture starting(server.baseUrl(), QString(), UnlockState::idle());
        starting.model->startUnlock();
        QCOMPARE(starting.state(), UnlockState::idle());
        QCOMPARE(starting.model->localError(), OptionalString("Assistant is not ready."));
        starting.store.setState(UnlockState::busyElsewhere(), QStringLiteral("example.com"), kUnlockThread);
        starting.model->skipUnlock();
        QCOMPARE(starting.state(), UnlockState::busyElsewhere());
        QVERIFY(server.requests.isEmpty());

        // Nothing listens on port 1: the transfer fails.
        Fixture unreachable(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("tok"), UnlockState::waiting());
        unreachable.model->skipUnlock();
        QVERIFY(unreachable.settle());
        QCOMPARE(unreachable.state(), UnlockState::idle());
        QCOMPARE(unreachable.model->localError(), OptionalString("Could not reach the assistant."));
    }

    void controlsFollowTheState_data()
    {
        QTest::addColumn<WebUnlockUIState>("state");
        QTest::addColumn<QString>("controls"); // u: unlock, w: waiting, s: skip, d: dismiss, o: open
        QTest::newRow("idle") << UnlockState::idle() << "uso";
        QTest::newRow("waiting") << UnlockState::waiting() << "wso";
        QTest::newRow("unlocked") << UnlockState::unlocked() << "o";
        QTest::newRow("expired") << UnlockState::expired() << "so";
        QTest::newRow("playwright missing") << UnlockState::playwrightMissing() << "so";
        QTest::newRow("busy elsewhere") << UnlockState::busyElsewhere() << "uso";
        QTest::newRow("given up") << UnlockState::timeout(2) << "do";
    }
    void controlsFollowTheState()
    {
        QFETCH(WebUnlockUIState, state);
        QFETCH(QString, controls);
        Fixture fixture(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("tok"), state);
        WebUnlockCard card(fixture.model);
        card.resize(460, card.sizeHint().height());
        card.show();
        QString shown;
        if (card.unlockButton()->isVisible())
            shown += u'u';
        if (card.waitingRow()->isVisible())
            shown += u'w';
        if (card.skipButton()->isVisible())
            shown += u's';
        if (card.dismissButton()->isVisible())
            shown += u'd';
        if (card.openButton()->isVisible())
            shown += u'o';
        QCOMPARE(shown, controls);
        QCOMPARE(card.statusLabel()->text(), WebUnlockCardModel::statusText(state));
        QVERIFY(card.statusLabel()->wordWrap());
    }

    void retryableFailureComesBackAsIdle()
    {
        Fixture fixture(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("tok"), UnlockState::timeout(1));
        WebUnlockCard card(fixture.model);
        card.show();
        QCOMPARE(fixture.state(), UnlockState::idle());
        QCOMPARE(card.statusLabel()->text(),
                 QStringLiteral("Kavo opens Brave/Chrome and waits while you finish the check. If the check keeps failing "
                                "(press-and-hold walls often do), click Skip — Kavo will continue without this site."));
    }

    void unlockAgainstTheStandin()
    {
        qputenv("KAVO_TEST_PLAYWRIGHT", "ready");
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QNetworkAccessManager session;
        const auto post = [&](const QString& path, const QByteArray& json) {
            QNetworkRequest request(backend.baseUrl().resolved(QUrl(path)));
            request.setRawHeader("X-Auth-Token", backend.token().toUtf8());
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply* reply = session.post(request, json);
            QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            reply->deleteLater();
        };
        post("/test/web_unlock/challenge", "{\"thread_id\":\"t-1\",\"host\":\"example.com\",\"url\":\"https://www.example.com/page\"}");

        Fixture fixture(backend.baseUrl(), backend.token(), UnlockState::idle());
        WebUnlockCard card(fixture.model);
        card.resize(460, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.grab().save("/tmp/offers-web-unlock-idle.png");

        card.unlockButton()->click();
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.state(), UnlockState::waiting());
        QVERIFY(card.waitingRow()->isVisible());
        card.resize(460, card.sizeHint().height());
        card.grab().save("/tmp/offers-web-unlock-waiting.png");

        card.skipButton()->click();
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.state(), UnlockState::failed(2));
        QVERIFY(!fixture.offerPending());
        QVERIFY(!card.skipButton()->isVisible());
        card.resize(460, card.sizeHint().height());
        card.grab().save("/tmp/offers-web-unlock-exhausted.png");

        // A second start of the given-up site is refused by the backend.
        fixture.store.setState(UnlockState::idle(), QStringLiteral("example.com"), kUnlockThread);
        card.unlockButton()->click();
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.state(), UnlockState::failed(2));
        QCOMPARE(card.errorLabel()->text(), QStringLiteral("This site already failed unlock — use another source."));
        QVERIFY(card.errorLabel()->isVisible());
        card.resize(460, card.sizeHint().height());
        card.grab().save("/tmp/offers-web-unlock-error.png");

        // The given-up card can be put away.
        fixture.store.enqueueOffer(exampleOffer(), kUnlockThread);
        QVERIFY(card.dismissButton()->isVisible());
        card.dismissButton()->click();
        QVERIFY(!card.isVisible());
        QVERIFY(!fixture.offerPending());
    }
};

KAVO_TEST(TestWebUnlockCard)
#include "TestWebUnlockCard.moc"
