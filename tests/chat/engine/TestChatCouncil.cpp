#include "app/AwaitTask.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatCouncilActions.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatSend.h"
#include "chat/engine/ChatViewModel.h"
#include "support/StandinBackend.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ChatCouncilActions::CouncilAction)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

using CouncilAction = ChatCouncilActions::CouncilAction;
using DigestOutcome = ChatViewModel::AttachmentDigestOutcome;
using Result = ChatCouncilActions::CouncilActionResult;

class CouncilModel : public ChatViewModel
{
public:
    using ChatViewModel::setBackend;
    using ChatViewModel::setCurrentThreadID;
};

Result failure(const QString& text)
{
    Result result;
    result.message = text;
    return result;
}

Result success()
{
    Result result;
    result.success = true;
    return result;
}

} // namespace

class TestChatCouncil : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

    QJsonObject threadState(BackendEndpoint* endpoint, const QString& threadID)
    {
        auto read = [&](CancelToken token) {
            return requestBackendJSON(token, endpoint, sharedLoopbackSession(), QStringLiteral("chat/thread_state"),
                                      {{QStringLiteral("thread_id"), threadID}});
        };
        const auto reply = awaitTask<std::optional<QJsonValue>>(read);
        return reply && *reply ? (*reply)->toObject() : QJsonObject();
    }

private slots:
    void initTestCase()
    {
        qputenv("KAVO_TEST_HOST", "1");
        qputenv("KAVO_TEST_COUNCIL_SEAT_SECONDS", "1");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    void actionResults_data()
    {
        QTest::addColumn<CouncilAction>("action");
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Result>("result");
        QTest::newRow("approved") << CouncilAction::approve << std::optional(200) << QByteArray("{\"ok\":true}") << success();
        QTest::newRow("approve 200 ok false") << CouncilAction::approve << std::optional(200) << QByteArray("{\"ok\":false}")
                                              << failure("Could not approve council (HTTP 200).");
        QTest::newRow("approve 2xx without ok") << CouncilAction::approve << std::optional(204) << QByteArray()
                                                << failure("Could not approve council (HTTP 204).");
        QTest::newRow("approve busy") << CouncilAction::approve << std::optional(409) << QByteArray("{\"error\":\"agent_busy\"}")
                                      << failure("Wait for the current reply to finish, then click Approve again.");
        QTest::newRow("approve 409 no body") << CouncilAction::approve << std::optional(409) << QByteArray()
                                             << failure("Council could not be approved right now.");
        QTest::newRow("approve 500 text") << CouncilAction::approve << std::optional(500) << QByteArray("{\"error\":\" Seats unavailable \"}")
                                          << failure(" Seats unavailable ");
        QTest::newRow("approve transport") << CouncilAction::approve << std::optional<int>() << QByteArray() << failure("Could not approve council.");
        QTest::newRow("dismiss 503 not json") << CouncilAction::dismiss << std::optional(503) << QByteArray("<html>")
                                              << failure("Could not skip council (HTTP 503).");
        QTest::newRow("dismiss text") << CouncilAction::dismiss << std::optional(404) << QByteArray("{\"error\":\"gone\"}") << failure("gone");
        QTest::newRow("dismiss transport") << CouncilAction::dismiss << std::optional<int>() << QByteArray() << failure("Could not skip council.");
        QTest::newRow("stop none 404") << CouncilAction::stop << std::optional(404) << QByteArray("{\"error\":\"no_active_council\"}")
                                       << failure("No council is running for this conversation.");
        QTest::newRow("stop none 200") << CouncilAction::stop << std::optional(200) << QByteArray("{\"error\":\"no_active_council\"}")
                                       << failure("No council is running for this conversation.");
        QTest::newRow("stop error not text") << CouncilAction::stop << std::optional(500) << QByteArray("{\"error\":5}")
                                             << failure("Could not stop council (HTTP 500).");
        QTest::newRow("stop transport") << CouncilAction::stop << std::optional<int>() << QByteArray() << failure("Could not stop council.");
    }
    void actionResults()
    {
        QFETCH(CouncilAction, action);
        QFETCH(std::optional<int>, status);
        QFETCH(QByteArray, body);
        QFETCH(Result, result);
        QCOMPARE(ChatCouncilActions::councilActionResult(action, status, body), result);
    }

    void seatLabels_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("label");
        QTest::newRow("research") << "Research" << "Athena (Researcher)";
        QTest::newRow("researcher seat") << "council_researcher" << "Athena (Researcher)";
        QTest::newRow("verifier capitals") << "COUNCIL_VERIFIER" << "Themis (Verifier)";
        QTest::newRow("contrarian") << "contrarian" << "Prometheus (Contrarian)";
        QTest::newRow("empty") << "" << "Council";
        QTest::newRow("other") << "historian_two" << "Historian_two";
        QTest::newRow("other keeps case") << "mIxed" << "MIxed";
    }
    void seatLabels()
    {
        QFETCH(QString, seat);
        QFETCH(QString, label);
        QCOMPARE(ChatCouncilActions::councilSeatLabel(seat), label);
    }

    void digestOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("folderSlug");
        QTest::addColumn<DigestOutcome>("outcome");
        DigestOutcome exists;
        exists.message = QStringLiteral("notes.txt Already Exists here");
        exists.suggestsUpdate = true;
        QTest::newRow("409 exists") << 409 << QByteArray("{\"error\":\"notes.txt Already Exists here\"}") << std::optional<QString>() << exists;
        DigestOutcome generic;
        generic.message = QStringLiteral("Failed to send message.");
        QTest::newRow("500 empty") << 500 << QByteArray() << std::optional<QString>() << generic;
        DigestOutcome fromMessage;
        fromMessage.message = QStringLiteral("Library is full; refresh/update later");
        fromMessage.suggestsUpdate = true;
        QTest::newRow("message when error not text") << 400 << QByteArray("{\"error\":1,\"message\":\"Library is full; refresh/update later\"}")
                                                     << std::optional<QString>() << fromMessage;
        DigestOutcome okFalse;
        okFalse.message = QStringLiteral("Digest request failed.");
        QTest::newRow("200 ok false") << 200 << QByteArray("{\"ok\":false}") << std::optional<QString>() << okFalse;
        DigestOutcome started;
        started.ok = true;
        started.slug = QStringLiteral("team");
        started.message = QStringLiteral("Digest started for “Team”. Track progress in Knowledge Library.");
        QTest::newRow("started") << 200 << QByteArray("{\"ok\":true,\"slug\":\"  team \"}") << std::optional<QString>() << started;
        DigestOutcome added;
        added.ok = true;
        added.message = QStringLiteral("Added to “Team”. Track progress in Knowledge Library.");
        QTest::newRow("added, not json") << 202 << QByteArray("accepted") << std::optional(QStringLiteral("team")) << added;
    }
    void digestOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, folderSlug);
        QFETCH(DigestOutcome, outcome);
        QCOMPARE(ChatSend::attachmentDigestOutcome(status, body, QStringLiteral("Team"), folderSlug), outcome);
    }

    void digestRequests()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true,\"slug\":\"s\"}"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        CouncilModel model;
        auto digest = [&](QString attachment, QString label, QString thread, QString profile, bool update, std::optional<QString> slug) {
            return awaitTask<DigestOutcome>([&](CancelToken token) {
                return model.digestAttachment(token, attachment, label, thread, profile, update, slug);
            })->message;
        };
        QCOMPARE(digest("a", "L", "t", "docs", false, std::nullopt), QStringLiteral("Backend not ready."));
        model.setBackend(&endpoint);
        QCOMPARE(digest(" \n", "L", "t", "docs", false, std::nullopt), QStringLiteral("Attachment is required."));
        QCOMPARE(digest("a", "  ", "t", "docs", false, QStringLiteral("   ")), QStringLiteral("Folder name is required."));
        QVERIFY(server.requests.isEmpty());

        QCOMPARE(digest(" a ", " New ", " t ", " REPO ", true, QStringLiteral("  ")),
                 QStringLiteral("Digest started for “New”. Track progress in Knowledge Library."));
        QCOMPARE(server.requests.last().target, QByteArray("/knowledge/digest"));
        QCOMPARE(server.requests.last().headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(QJsonDocument::fromJson(server.requests.last().body).object(),
                 QJsonObject({{"attachment_id", "a"}, {"thread_id", "t"}, {"label", "New"}, {"ingest_profile", "repo"}, {"update", true}}));
        digest("a", "New", "t", "code", false, std::nullopt);
        QCOMPARE(QJsonDocument::fromJson(server.requests.last().body).object().value("ingest_profile"), QJsonValue("docs"));
        QVERIFY(!QJsonDocument::fromJson(server.requests.last().body).object().contains("update"));
        QCOMPARE(digest("a", "", "t", "repo", true, QStringLiteral(" team ")),
                 QStringLiteral("Added to “team”. Track progress in Knowledge Library."));
        QCOMPARE(QJsonDocument::fromJson(server.requests.last().body).object(),
                 QJsonObject({{"attachment_id", "a"}, {"thread_id", "t"}, {"folder_slug", "team"}}));
    }

    void councilRequestsGoToTheBackendRoot()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "{\"ok\":true}"); });
        QUrl base = server.baseUrl();
        base.setHost(QStringLiteral("localhost"));
        auto stop = [&](CancelToken token) { return ChatCouncilActions::stopCouncil(token, base, QStringLiteral("tok"), QStringLiteral("t1")); };
        QCOMPARE(awaitTask<Result>(stop), std::optional(success()));
        auto approve = [&](CancelToken token) {
            return ChatCouncilActions::approveCouncilOffer(token, base, QStringLiteral("tok"), QStringLiteral("t1"), QStringLiteral("o1"));
        };
        QCOMPARE(awaitTask<Result>(approve), std::optional(success()));
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests[0].target, QByteArray("/council/stop"));
        QCOMPARE(server.requests[0].headers.value("x-auth-token"), QByteArray("tok"));
        QCOMPARE(server.requests[0].headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(server.requests[0].body).object(), QJsonObject({{"thread_id", "t1"}}));
        QCOMPARE(server.requests[1].target, QByteArray("/council/approve_offer"));
        QCOMPARE(QJsonDocument::fromJson(server.requests[1].body).object(), QJsonObject({{"thread_id", "t1"}, {"offer_id", "o1"}}));

        auto nowhere = [&](CancelToken token) { return ChatCouncilActions::stopCouncil(token, QUrl(), QStringLiteral("tok"), QStringLiteral("t1")); };
        QCOMPARE(awaitTask<Result>(nowhere), std::optional(failure("Backend URL unavailable.")));
    }

    void councilOnStandin()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        CouncilModel model;
        model.setBackend(&endpoint);
        model.setCurrentThreadID(QStringLiteral("council-live"));
        auto offer = [&](CancelToken token) { return model.sendMessage(token, QStringLiteral("/council Which database?")); };
        QCOMPARE(awaitTask<bool>(offer), std::optional(true));
        QString offerID;
        QVERIFY(QTest::qWaitFor([&] {
            offerID = threadState(&endpoint, "council-live").value("council_pending_offer").toObject().value("offer_id").toString();
            return !offerID.isEmpty() && !threadState(&endpoint, "council-live").value("running").toBool();
        }, 10000));
        const QUrl base = m_backend.baseUrl();
        const QString token = m_backend.token();
        auto dismissOther = [&](CancelToken t) { return ChatCouncilActions::dismissCouncilOffer(t, base, token, "council-live", "not-an-offer"); };
        QCOMPARE(awaitTask<Result>(dismissOther), std::optional(failure("This council offer is no longer open.")));
        auto approve = [&](CancelToken t) { return ChatCouncilActions::approveCouncilOffer(t, base, token, "council-live", offerID); };
        QCOMPARE(awaitTask<Result>(approve), std::optional(success()));
        const QJsonObject running = threadState(&endpoint, "council-live");
        QVERIFY(running.value("council_active").toBool());
        QCOMPARE(ChatCouncilActions::councilSeatLabel(running.value("council_seat_in_progress").toString()), QStringLiteral("Athena (Researcher)"));
        auto stop = [&](CancelToken t) { return ChatCouncilActions::stopCouncil(t, base, token, "council-live"); };
        QCOMPARE(awaitTask<Result>(stop), std::optional(success()));
        QCOMPARE(awaitTask<Result>(stop), std::optional(failure("No council is running for this conversation.")));
        // The wrong token is refused by the backend and reads as an HTTP failure.
        auto wrong = [&](CancelToken t) { return ChatCouncilActions::stopCouncil(t, base, "not-the-token", "council-live"); };
        QCOMPARE(awaitTask<Result>(wrong), std::optional(failure("unauthorized")));
    }

    void digestOnStandin()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("plan.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Plan");
        file.close();
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        CouncilModel model;
        model.connect(&endpoint, QStringLiteral("digest-live"));
        QVERIFY(QTest::qWaitFor([&] { return !model.isConnecting() && model.eventStream()->isStreamRunning(); }, 15000));
        QTest::qWait(300);
        auto upload = [&](CancelToken token) { return model.sendMessageWithAttachments(token, QStringLiteral("plan"), {QUrl::fromLocalFile(file.fileName())}); };
        QCOMPARE(awaitTask<bool>(upload), std::optional(true));
        QVERIFY(QTest::qWaitFor([&] { return !model.messages().isEmpty() && !model.messages().first().fileAttachments.isEmpty(); }, 15000));
        const QString attachment = model.messages().first().fileAttachments.first().url.fileName();
        auto digest = [&](std::optional<QString> slug) {
            return *awaitTask<DigestOutcome>([&](CancelToken token) {
                return model.digestAttachment(token, attachment, QStringLiteral("Project Plans"), QStringLiteral("digest-live"),
                                              QStringLiteral("docs"), false, slug);
            });
        };
        const DigestOutcome started = digest(std::nullopt);
        QVERIFY2(started.ok, qPrintable(started.message));
        QCOMPARE(started.slug, std::optional(QStringLiteral("project-plans")));
        QCOMPARE(started.message, QStringLiteral("Digest started for “Project Plans”. Track progress in Knowledge Library."));
        const DigestOutcome again = digest(QStringLiteral("project-plans"));
        QVERIFY(!again.ok);
        QVERIFY(again.suggestsUpdate);
        QVERIFY(again.message.contains(QStringLiteral("already exists")));
    }
};

KAVO_TEST(TestChatCouncil)
#include "TestChatCouncil.moc"
