#include "app/StaticBackendEndpoint.h"
#include "support/TestRegistry.h"
#include "window/ConversationService.h"
#include "window/ConversationServiceStandin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

// The conversation service against the real stand-in: every store operation, the error texts
// and the safe forms (undecodable lists fail, rename and reorder report, non-2xx exports give
// no document).
class TestConversationService : public QObject, private ConversationServiceStandin
{
    Q_OBJECT

    void seed(const QString& threadID)
    {
        const QJsonObject body{{"thread_id", threadID},
                               {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Plan the trip"}},
                                                       QJsonObject{{"role", "assistant"}, {"content", "Sure.\nOK"}}}}};
        QVERIFY(call(QStringLiteral("test/chat/seed"), "POST", body).isOK());
    }

private slots:
    void initTestCase() { startStandin(); }
    void cleanupTestCase() { stopStandin(); }

    void createRenameAndTrashCycle()
    {
        const Conversation created = newConversation();
        QCOMPARE(created.title, QStringLiteral("New Conversation"));
        QVERIFY(!created.folderID && !created.pinned);

        QVERIFY(run<bool>([&](CancelToken t) {
            return m_service.renameConversation(t, connection(), created.threadID, QStringLiteral("Trip"));
        }));
        QVERIFY(run<bool>([&](CancelToken t) { return m_service.setCurrentThread(t, connection(), created.threadID); }));
        QVERIFY(run<bool>([&](CancelToken t) { return m_service.moveToTrash(t, connection(), created.threadID); }));

        auto trashed = run<ConversationServiceResult<QList<Conversation>>>(
            [&](CancelToken t) { return m_service.fetchTrashedConversations(t, connection()); });
        QVERIFY(trashed.ok());
        const auto it = std::find_if(trashed.value->cbegin(), trashed.value->cend(),
                                     [&](const Conversation& c) { return c.threadID == created.threadID; });
        QVERIFY(it != trashed.value->cend());
        QCOMPARE(it->title, QStringLiteral("Trip"));

        QVERIFY(run<bool>([&](CancelToken t) { return m_service.restoreConversation(t, connection(), created.threadID); }));
        QVERIFY(run<bool>([&](CancelToken t) { return m_service.moveToTrash(t, connection(), created.threadID); }));
        QVERIFY(run<bool>([&](CancelToken t) { return m_service.emptyTrash(t, connection()); }));
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.restoreConversation(t, connection(), created.threadID); }));

        const Conversation other = newConversation();
        QVERIFY(run<bool>([&](CancelToken t) { return m_service.deleteConversation(t, connection(), other.threadID); }));
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.deleteConversation(t, connection(), other.threadID); }));
    }

    // Ids that fail the path test travel as "_invalid_id_", which the backend does not know.
    void unsafeIdsAreRefused_data()
    {
        QTest::addColumn<QString>("threadID");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("empty") << QString();
        QTest::newRow("dots") << QStringLiteral("..");
    }

    void unsafeIdsAreRefused()
    {
        QFETCH(QString, threadID);
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.moveToTrash(t, connection(), threadID); }));
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.restoreConversation(t, connection(), threadID); }));
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.renameConversation(t, connection(), threadID, "x"); }));
        const auto branches = run<ConversationServiceResult<QList<ConversationBranch>>>(
            [&](CancelToken t) { return m_service.fetchBranches(t, connection(), threadID); });
        QVERIFY(!branches.ok());
        QCOMPARE(branches.error.code, 404);
    }

    void foldersAndFiling()
    {
        const auto folder = run<ConversationServiceResult<ConversationFolder>>(
            [&](CancelToken t) { return m_service.createFolder(t, connection(), QStringLiteral("Work")); });
        QVERIFY(folder.ok());
        QCOMPARE(folder.value->name, QStringLiteral("Work"));

        const auto duplicate = run<ConversationServiceResult<ConversationFolder>>(
            [&](CancelToken t) { return m_service.createFolder(t, connection(), QStringLiteral("Work")); });
        QVERIFY(!duplicate.ok());
        QCOMPARE(duplicate.error.domain, QStringLiteral("ConversationService"));
        QCOMPARE(duplicate.error.code, 409);
        QCOMPARE(duplicate.error.message, QStringLiteral("A folder with that name already exists"));

        const auto renamed = run<ConversationServiceResult<ConversationFolder>>([&](CancelToken t) {
            return m_service.renameFolder(t, connection(), folder.value->id, QStringLiteral("Office"));
        });
        QVERIFY(renamed.ok());
        QCOMPARE(renamed.value->name, QStringLiteral("Office"));
        const auto missing = run<ConversationServiceResult<ConversationFolder>>([&](CancelToken t) {
            return m_service.renameFolder(t, connection(), QStringLiteral("a/b"), QStringLiteral("X"));
        });
        QCOMPARE(missing.error.code, 404);

        const Conversation c = newConversation();
        auto organized = run<ConversationServiceFailure>([&](CancelToken t) {
            return m_service.organizeConversation(t, connection(), c.threadID, folder.value->id, true, std::nullopt);
        });
        QVERIFY(!organized);
        organized = run<ConversationServiceFailure>([&](CancelToken t) {
            return m_service.organizeConversation(t, connection(), c.threadID, std::nullopt, std::nullopt, std::nullopt);
        });
        QVERIFY(!organized);
        organized = run<ConversationServiceFailure>([&](CancelToken t) {
            return m_service.organizeConversation(t, connection(), c.threadID, QStringLiteral("nope"), std::nullopt,
                                                  std::nullopt);
        });
        QVERIFY(organized);
        QCOMPARE(organized->code, 404);
        QCOMPARE(organized->message, QStringLiteral("Folder not found"));

        const auto folders = run<ConversationServiceResult<QList<ConversationFolder>>>(
            [&](CancelToken t) { return m_service.fetchFolders(t, connection()); });
        QVERIFY(folders.ok());
        QVERIFY(folders.value->contains(*renamed.value));

        QVERIFY(run<bool>([&](CancelToken t) {
            return m_service.reorderConversations(t, connection(), QStringList{c.threadID});
        }));
        QVERIFY(!run<ConversationServiceFailure>([&](CancelToken t) {
            return m_service.reorderFolders(t, connection(), QStringList{folder.value->id});
        }));
        QVERIFY(!run<ConversationServiceFailure>(
            [&](CancelToken t) { return m_service.deleteFolder(t, connection(), folder.value->id); }));
        const auto gone = run<ConversationServiceFailure>(
            [&](CancelToken t) { return m_service.deleteFolder(t, connection(), folder.value->id); });
        QVERIFY(gone);
        QCOMPARE(gone->code, 404);
    }

    void branchesAndParent()
    {
        const Conversation root = newConversation();
        seed(root.threadID);
        const auto badIndex = run<ConversationServiceResult<Conversation>>(
            [&](CancelToken t) { return m_service.createBranch(t, connection(), root.threadID, 9); });
        QVERIFY(!badIndex.ok());
        QCOMPARE(badIndex.error.code, 1);
        QCOMPARE(badIndex.error.message, QStringLiteral("No message at that index"));

        const auto branch = run<ConversationServiceResult<Conversation>>(
            [&](CancelToken t) { return m_service.createBranch(t, connection(), root.threadID, 0); });
        QVERIFY(branch.ok());
        QCOMPARE(branch.value->title, QStringLiteral("Plan the trip"));

        const auto branches = run<ConversationServiceResult<QList<ConversationBranch>>>(
            [&](CancelToken t) { return m_service.fetchBranches(t, connection(), root.threadID); });
        QVERIFY(branches.ok());
        QCOMPARE(branches.value->size(), 1);
        QCOMPARE(branches.value->at(0).threadID, branch.value->threadID);
        QCOMPARE(branches.value->at(0).branchAtMessageIndex, 0);

        QCOMPARE(run<std::optional<QString>>([&](CancelToken t) {
                     return m_service.fetchParentThreadID(t, connection(), branch.value->threadID);
                 }),
                 std::optional<QString>(root.threadID));
        QVERIFY(!run<std::optional<QString>>(
            [&](CancelToken t) { return m_service.fetchParentThreadID(t, connection(), root.threadID); }));
        QVERIFY(!run<std::optional<QString>>(
            [&](CancelToken t) { return m_service.fetchParentThreadID(t, connection(), QStringLiteral("unknown")); }));
    }

    void exportMarkdown()
    {
        const Conversation c = newConversation();
        seed(c.threadID);
        const auto exported = run<std::optional<ConversationMarkdownExport>>(
            [&](CancelToken t) { return ConversationService::exportMarkdown(t, connection(), c.threadID); });
        QVERIFY(exported);
        QCOMPARE(exported->title, QStringLiteral("Plan the trip"));
        QCOMPARE(exported->document,
                 QStringLiteral("# Plan the trip\n\n## User\n\nPlan the trip\n\n## Assistant\n\nSure.\nOK\n\n"));

        // A 404 carries an object too, but it is no document.
        QVERIFY(!run<std::optional<ConversationMarkdownExport>>([&](CancelToken t) {
            return ConversationService::exportMarkdown(t, connection(), QStringLiteral("unknown"));
        }));
        QVERIFY(!run<std::optional<ConversationMarkdownExport>>(
            [&](CancelToken t) { return ConversationService::exportMarkdown(t, connection(), QString()); }));
    }

    void markdownFromExportReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("document"); // "<none>" for no document
        QTest::newRow("no title no messages") << QByteArray("{}") << QStringLiteral("# Conversation\n\n");
        QTest::newRow("empty title") << QByteArray(R"({"title":""})") << QStringLiteral("# \n\n");
        QTest::newRow("other roles")
            << QByteArray(R"({"title":"T","messages":[{"role":"system","content":"s"},{"content":7}]})")
            << QStringLiteral("# T\n\n## Assistant\n\ns\n\n## Assistant\n\n\n\n");
        QTest::newRow("one element not an object")
            << QByteArray(R"({"title":"T","messages":[{"role":"user","content":"a"},3]})") << QStringLiteral("# T\n\n");
        QTest::newRow("array top level") << QByteArray("[]") << QStringLiteral("<none>");
        QTest::newRow("not json") << QByteArray("oops") << QStringLiteral("<none>");
    }

    void markdownFromExportReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, document);
        const auto exported = ConversationService::markdownFromExport(body);
        QCOMPARE(exported ? exported->document : QStringLiteral("<none>"), document);
    }

    // Nothing listening: lists fail, flags are false, lookups give nothing.
    void unreachableBackend()
    {
        StaticBackendEndpoint closed(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        const BackendConnection dead = *connectionNow(&closed);
        const auto folders = run<ConversationServiceResult<QList<ConversationFolder>>>(
            [&](CancelToken t) { return m_service.fetchFolders(t, dead); });
        QVERIFY(!folders.ok());
        QCOMPARE(folders.error.domain, QStringLiteral("Network"));
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.renameConversation(t, dead, "t", "x"); }));
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.reorderConversations(t, dead, {"t"}); }));
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.setCurrentThread(t, dead, "t"); }));
        QVERIFY(!run<std::optional<QString>>([&](CancelToken t) { return m_service.fetchParentThreadID(t, dead, "t"); }));
        QVERIFY(!run<std::optional<ConversationMarkdownExport>>(
            [&](CancelToken t) { return ConversationService::exportMarkdown(t, dead, "t"); }));
    }

    // The request convention carries the endpoint's token: a wrong one is refused.
    void wrongTokenIsRefused()
    {
        StaticBackendEndpoint stranger(m_backend->baseUrl(), QStringLiteral("not-the-token"));
        const BackendConnection refused = *connectionNow(&stranger);
        QVERIFY(!run<bool>([&](CancelToken t) { return m_service.emptyTrash(t, refused); }));
        const auto folders = run<ConversationServiceResult<QList<ConversationFolder>>>(
            [&](CancelToken t) { return m_service.fetchFolders(t, refused); });
        QVERIFY(!folders.ok());
        QCOMPARE(folders.error.code, 403);
        const auto created = run<ConversationServiceResult<ConversationFolder>>(
            [&](CancelToken t) { return m_service.createFolder(t, refused, QStringLiteral("Never")); });
        QCOMPARE(created.error.code, 403);
    }

    // A reply that is not a list of the record is a failure, never an empty list.
    void undecodableListIsFailure()
    {
        // The stand-in's own error object for an unknown thread is not a branch list.
        const auto branches = run<ConversationServiceResult<QList<ConversationBranch>>>(
            [&](CancelToken t) { return m_service.fetchBranches(t, connection(), QStringLiteral("unknown")); });
        QVERIFY(!branches.ok());
        QCOMPARE(branches.error.message, QStringLiteral("Conversation not found"));
    }
};

KAVO_TEST(TestConversationService)
#include "TestConversationService.moc"
