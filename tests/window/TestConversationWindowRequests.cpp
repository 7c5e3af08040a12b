#include "support/TestRegistry.h"
#include "support/ConversationIDs.h"
#include "window/ConversationService.h"
#include "window/ConversationServiceStandin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

// The list load's and the branch tabs' requests of the conversation service against the real
// stand-in: the list with its current-thread header and its failures, deleting a branch thread
// and bringing a closed one back.
class TestConversationWindowRequests : public QObject, private ConversationServiceStandin
{
    Q_OBJECT

    // A root with one message pair and a branch at its first message.
    QString newBranch()
    {
        const Conversation root = newConversation();
        const QJsonObject body{{"thread_id", root.threadID},
                               {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Plan the trip"}},
                                                       QJsonObject{{"role", "assistant"}, {"content", "Sure."}}}}};
        if (!call(QStringLiteral("test/chat/seed"), "POST", body).isOK())
            qFatal("seeding failed");
        const auto branch = run<ConversationServiceResult<Conversation>>(
            [&](CancelToken t) { return m_service.createBranch(t, connection(), root.threadID, 0); });
        if (!branch.ok())
            qFatal("createBranch failed");
        return branch.value->threadID;
    }

private slots:
    void initTestCase() { startStandin(); }
    void cleanupTestCase() { stopStandin(); }

    void init() { call(QStringLiteral("test/refuse"), "DELETE"); }

    void theListCarriesArchivedConversationsAndTheCurrentThread()
    {
        const Conversation kept = newConversation();
        const Conversation archived = newConversation();
        QVERIFY(!run<ConversationServiceFailure>([&](CancelToken t) {
            return m_service.organizeConversation(t, connection(), archived.threadID, std::nullopt, std::nullopt, true);
        }));
        QVERIFY(run<bool>([&](CancelToken t) { return m_service.setCurrentThread(t, connection(), kept.threadID); }));

        const auto reply = run<ConversationListReply>(
            [&](CancelToken t) { return ConversationService::fetchConversationList(t, connection()); });
        QVERIFY(!reply.failure);
        QVERIFY(reply.conversations);
        const QStringList ids = threadIDsOf(*reply.conversations);
        QVERIFY(ids.contains(kept.threadID));
        QVERIFY(ids.contains(archived.threadID));
        QCOMPARE(reply.currentThreadHeader, std::optional<QByteArray>(kept.threadID.toUtf8()));
    }

    void aReplyThatIsNotAListFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        QTest::newRow("server error") << 500 << QStringLiteral("HTTP 500, not a conversation list");
        QTest::newRow("not found") << 404 << QStringLiteral("HTTP 404, not a conversation list");
    }

    void aReplyThatIsNotAListFails()
    {
        QFETCH(int, status);
        QFETCH(QString, failure);
        call(QStringLiteral("test/refuse"), "POST", {{"method", "GET"}, {"path", "conversations"}, {"status", status}});
        const auto reply = run<ConversationListReply>(
            [&](CancelToken t) { return ConversationService::fetchConversationList(t, connection()); });
        QVERIFY(!reply.conversations);
        QCOMPARE(reply.failure, std::optional<QString>(failure));
    }

    void noBackendIsATransportFailure()
    {
        // A port nothing listens on: the exchange itself fails.
        StaticBackendEndpoint closed(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        const BackendConnection nowhere = *connectionNow(&closed);
        const auto reply = run<ConversationListReply>(
            [&](CancelToken t) { return ConversationService::fetchConversationList(t, nowhere); });
        QVERIFY(!reply.conversations);
        QVERIFY(reply.failure && !reply.failure->isEmpty());
        QVERIFY(!reply.failure->startsWith(QStringLiteral("HTTP ")));
    }

    void aDeletedBranchIsGoneForGood()
    {
        const QString branch = newBranch();
        const BackendReply deleted = run<BackendReply>(
            [&](CancelToken t) { return ConversationService::deleteBranchThread(t, connection(), branch); });
        QCOMPARE(deleted.status, std::optional<int>(200));
        const BackendReply again = run<BackendReply>(
            [&](CancelToken t) { return ConversationService::deleteBranchThread(t, connection(), branch); });
        QCOMPARE(again.status, std::optional<int>(404));
        const BackendReply restored = run<BackendReply>(
            [&](CancelToken t) { return ConversationService::restoreClosedBranch(t, connection(), branch); });
        QCOMPARE(restored.status, std::optional<int>(404));
        // An id unsafe in a path travels as "_invalid_id_", which the backend does not know.
        const BackendReply unsafe = run<BackendReply>(
            [&](CancelToken t) { return ConversationService::deleteBranchThread(t, connection(), QStringLiteral("a/b")); });
        QCOMPARE(unsafe.status, std::optional<int>(404));
    }

    void aClosedBranchComesBack()
    {
        const QString branch = newBranch();
        QVERIFY(run<bool>([&](CancelToken t) { return m_service.moveToTrash(t, connection(), branch); }));
        const BackendReply restored = run<BackendReply>(
            [&](CancelToken t) { return ConversationService::restoreClosedBranch(t, connection(), branch); });
        QCOMPARE(restored.status, std::optional<int>(200));
        const auto trashed = run<ConversationServiceResult<QList<Conversation>>>(
            [&](CancelToken t) { return m_service.fetchTrashedConversations(t, connection()); });
        QVERIFY(trashed.ok());
        QVERIFY(!threadIDsOf(*trashed.value).contains(branch));
        // Not in the Trash any more: nothing to restore.
        const BackendReply twice = run<BackendReply>(
            [&](CancelToken t) { return ConversationService::restoreClosedBranch(t, connection(), branch); });
        QCOMPARE(twice.status, std::optional<int>(409));
        const BackendReply unsafe = run<BackendReply>(
            [&](CancelToken t) { return ConversationService::restoreClosedBranch(t, connection(), QStringLiteral("..")); });
        QCOMPARE(unsafe.status, std::optional<int>(404));
    }
};

KAVO_TEST(TestConversationWindowRequests)
#include "TestConversationWindowRequests.moc"
