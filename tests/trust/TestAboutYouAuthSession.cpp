#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/TestRegistry.h"
#include "trust/AboutYouAuthSession.h"
#include "trust/DiagnosticsReport.h"
#include "AboutYouTestSupport.h"
#include "TrustTestSupport.h"

#include <QTest>

using namespace TrustTestSupport;

// The one unlock ticket of the process: the owner check every time, validity by expiry, the lock
// and its epoch, and the ticket kept out of support reports.
class TestAboutYouAuthSession : public QObject
{
    Q_OBJECT
private:
    static AboutYouAuthSession& session() { return AboutYouAuthSession::shared(); }

private slots:
    void unlockAgainstTheStandin()
    {
        AboutYouTestScope scope;
        AboutYouStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        scope.authenticator->answers = {true};
        const AboutYouClient client = *AboutYouClient::forEndpoint(&standin.endpoint);
        QVERIFY(runAboutYou(session().unlock(CancelToken(), client)).ok());
        QCOMPARE(scope.authenticator->reasons, QStringList{QStringLiteral("unlock About You")});
        const std::optional<QString> ticket = session().currentTicket();
        QVERIFY(ticket && !ticket->isEmpty());
        QVERIFY(runAboutYou(client.fetchDocument(CancelToken(), *ticket)).ok());
        // Every unlock asks again; a failed check keeps the valid ticket.
        QVERIFY(!runAboutYou(session().unlock(CancelToken(), client)).ok());
        QCOMPARE(scope.authenticator->reasons.size(), 2);
        QCOMPARE(session().currentTicket(), ticket);
        // The ticket never reaches a support report, wherever it is quoted.
        const QString report = redactForDiagnostics(QStringLiteral("GET /about_you ticket=%1 failed; raw %1").arg(*ticket));
        QVERIFY2(!report.contains(*ticket), qPrintable(report));
        // Expiry: a moment before it the ticket is handed out, after it not; the lock still tells
        // the backend, with the expired ticket.
        const qint64 left = AboutYouAuthSession::now().msecsTo(*session().expiresAt()) / 1000;
        scope.advance(left - 1);
        QVERIFY(session().currentTicket());
        scope.advance(2);
        QVERIFY(!session().currentTicket());
        QCOMPARE(session().currentTicketForRedaction(), QStringList{*ticket});
        session().lock(client);
        QVERIFY(!session().expiresAt());
        QTRY_VERIFY_WITH_TIMEOUT(!runAboutYou(client.fetchDocument(CancelToken(), *ticket)).ok(), 15000);
    }

    void unlockOutcomes_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<int>("requests");
        const QByteArray ticket = jsonBytes("{'ticket':'T1234567','expires_in':60}");
        QTest::newRow("cannot evaluate") << false << true << 200 << ticket << int(AboutYouError::Kind::ownerCheckUnavailable)
                                         << QStringLiteral("Couldn't verify it's you.") << 0 << 0;
        QTest::newRow("cancelled") << true << false << 200 << ticket << int(AboutYouError::Kind::authenticationFailed)
                                   << QStringLiteral("Couldn't verify it's you.") << 1 << 0;
        QTest::newRow("401 is transport") << true << true << 401 << QByteArray() << int(AboutYouError::Kind::transport)
                                          << QStringLiteral("About You locked. Unlock it again to keep going.") << 1 << 1;
        QTest::newRow("malformed") << true << true << 200 << jsonBytes("{'ticket':'T'}") << int(AboutYouError::Kind::transport)
                                   << QStringLiteral("Kavo's reply couldn't be read.") << 1 << 1;
    }
    void unlockOutcomes()
    {
        QFETCH(bool, available);
        QFETCH(bool, verified);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, prompts);
        QFETCH(int, requests);
        AboutYouTestScope scope;
        scope.authenticator->available = available;
        scope.authenticator->answers = {verified};
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const AboutYouResult<AboutYouDone> result =
            runAboutYou(session().unlock(CancelToken(), *AboutYouClient::forEndpoint(&endpoint)));
        QVERIFY(!result.ok());
        QCOMPARE(int(result.error().kind), kind);
        QCOMPARE(result.error().userText(), text);
        QCOMPARE(scope.authenticator->reasons.size(), prompts);
        QCOMPARE(server.requests.size(), requests);
        QVERIFY(!session().currentTicket());
    }

    void expiryZeroAndLockRules()
    {
        AboutYouTestScope scope;
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("unlock"))
                return ScriptedHttpServer::json(200, jsonBytes("{'ticket':'T-zero-ticket','expires_in':0}"));
            return ScriptedHttpServer::json(200, jsonBytes("{'ok':true}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const AboutYouClient client = *AboutYouClient::forEndpoint(&endpoint);
        scope.authenticator->answers = {true};
        QVERIFY(runAboutYou(session().unlock(CancelToken(), client)).ok());
        QVERIFY(!session().currentTicket());
        QCOMPARE(session().currentTicketForRedaction(), QStringList{QStringLiteral("T-zero-ticket")});
        // Without a client the lock only forgets; locked again, it sends nothing.
        session().lock(std::nullopt);
        session().lock(client);
        QTest::qWait(50);
        QCOMPARE(server.requestCount("/about_you/lock"), 0);
        QVERIFY(session().currentTicketForRedaction().isEmpty());
    }

    void lockWhileUnlockingWins()
    {
        AboutYouTestScope scope;
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("unlock"))
                return ScriptedHttpServer::json(200, jsonBytes("{'ticket':'T-late-ticket','expires_in':60}"));
            return ScriptedHttpServer::json(200, jsonBytes("{'ok':true}"));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        const AboutYouClient client = *AboutYouClient::forEndpoint(&endpoint);
        scope.authenticator->answers = {true};
        scope.authenticator->hold = true;
        QCoro::Task<AboutYouResult<AboutYouDone>> unlocking = session().unlock(CancelToken(), client);
        QTRY_COMPARE(scope.authenticator->reasons.size(), 1);
        session().lock(client);
        scope.authenticator->hold = false;
        const AboutYouResult<AboutYouDone> result = runAboutYou(std::move(unlocking));
        QVERIFY(!result.ok());
        QVERIFY(result.error().isLocked());
        QVERIFY(!session().currentTicket());
        // The ticket issued too late is handed back to the backend.
        QTRY_COMPARE(server.requestCount("/about_you/lock"), 1);
        QCOMPARE(server.requests.last().headers.value("x-about-you-ticket"), QByteArray("T-late-ticket"));
    }
};

KAVO_TEST(TestAboutYouAuthSession)
#include "TestAboutYouAuthSession.moc"
