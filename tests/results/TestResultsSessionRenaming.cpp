#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsSession.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TestResultsSessionRenaming : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    int m_storeCount = 0;

    std::unique_ptr<UserDefaults> freshStore()
    {
        return std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("rename-%1.json").arg(++m_storeCount)));
    }

    QString commitProject(const QString& thread, const QString& title, const QString& content)
    {
        const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return ResultsCommitClient::commit(t, m_endpoint.get(), thread, title, QStringLiteral("markdown"), content,
                                               std::nullopt, std::nullopt);
        });
        return result && result->payload ? result->payload->project.id : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(BackendState::ready());
    }

    void titlesAreCheckedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("replyHasTitle");
        QTest::newRow("blank") << QStringLiteral(" \n\t ") << QStringLiteral("Title can't be empty.") << QString() << true;
        QTest::newRow("121 characters") << QString(121, u'a')
                                        << QStringLiteral("Title is too long (maximum 120 characters).") << QString()
                                        << true;
        QTest::newRow("120 characters") << (QStringLiteral("  ") + QString(120, u'b') + QStringLiteral(" ")) << QString() << QString(120, u'b')
                                        << true;
        QTest::newRow("line break") << QStringLiteral("Two\nwords") << QString() << QStringLiteral("Two words")
                                    << true;
        QTest::newRow("reply without title") << QStringLiteral("Kept") << QString() << QStringLiteral("Kept") << false;
    }

    void titlesAreCheckedBeforeAnythingIsSent()
    {
        QFETCH(QString, title);
        QFETCH(QString, error);
        QFETCH(QString, sent);
        QFETCH(bool, replyHasTitle);
        const QString project = QStringLiteral("0b4f8a52-3c1d-4e6f-9a7b-1c2d3e4f5a6b");
        QByteArray sentTitle;
        int patches = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            if (request.method != "PATCH")
                return ScriptedHttpServer::json(404, "{}");
            ++patches;
            sentTitle = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("title")).toString().toUtf8();
            QJsonObject record{{QStringLiteral("id"), project},
                               {QStringLiteral("updated_at"), QStringLiteral("2026-09-01T00:00:00.000Z")}};
            if (replyHasTitle)
                record.insert(QStringLiteral("title"), QString::fromUtf8(sentTitle));
            return ScriptedHttpServer::json(
                200, QJsonDocument(QJsonObject{{QStringLiteral("project"), record}}).toJson(QJsonDocument::Compact));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        DisplayWindowItem item;
        item.projectID = project;
        item.projectTitle = QStringLiteral("Old");
        session.applyLatestItem(item, QStringLiteral("t-rename"), false);

        const auto renamed = awaitTask<bool>([&](CancelToken t) { return session.renameProject(t, project, title, &endpoint); });
        QVERIFY(renamed);
        QCOMPARE(*renamed, error.isEmpty());
        QCOMPARE(session.renameError().value_or(QString()), error);
        QVERIFY(!session.isRenamingProject());
        QCOMPARE(patches, error.isEmpty() ? 1 : 0);
        if (error.isEmpty()) {
            QCOMPARE(QString::fromUtf8(sentTitle), sent);
            QCOMPARE(session.latestItem(QStringLiteral("t-rename"))->projectTitle, std::optional<QString>(sent));
        }
    }

    void renamesReachTheCatalogInUpdatedOrderAndSearch()
    {
        const QString first = commitProject(QStringLiteral("t-order-1"), QStringLiteral("Alpha report"), QStringLiteral("a"));
        const QString second = commitProject(QStringLiteral("t-order-2"), QStringLiteral("Beta report"), QStringLiteral("b"));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.setCatalogSearchQuery(QStringLiteral("report"), m_endpoint.get());
        QTRY_VERIFY(session.catalog().projects().size() >= 2 && !session.catalog().isLoading());
        QCOMPARE(session.catalog().projects().first().id, second);
        const qint64 total = session.catalog().totalCount().value_or(0);

        // The newest update moves the row up; a title without the search text leaves the list.
        session.applyProjectRename(first, QStringLiteral("Alpha report v2"), QStringLiteral("2999-01-01T00:00:00.000Z"),
                                   m_endpoint.get());
        QCOMPARE(session.catalog().projects().first().id, first);
        QCOMPARE(session.catalog().projects().first().title, QStringLiteral("Alpha report v2"));
        session.applyProjectRename(first, QStringLiteral("Alpha"), QString(), m_endpoint.get());
        QVERIFY(std::none_of(session.catalog().projects().cbegin(), session.catalog().projects().cend(),
                             [&](const ResultsProjectSummary& row) { return row.id == first; }));
        QCOMPARE(session.catalog().totalCount(), std::optional<qint64>(total - 1));

        // A project that is not loaded is fetched and placed when its title matches.
        const QString third = commitProject(QStringLiteral("t-order-3"), QStringLiteral("Gamma"), QStringLiteral("c"));
        session.applyProjectRename(third, QStringLiteral("Gamma report"), QStringLiteral("3000-01-01T00:00:00.000Z"),
                                   m_endpoint.get());
        QTRY_VERIFY(!session.catalog().projects().isEmpty() && session.catalog().projects().first().id == third);
        QCOMPARE(session.catalog().projects().first().threadID, QStringLiteral("t-order-3"));
    }

    void deletingForgetsTheProjectEverywhere()
    {
        const QString thread = QStringLiteral("t-delete");
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        const QString project = commitProject(thread, QStringLiteral("Doomed"), QStringLiteral("# Same"));
        QVERIFY(!project.isEmpty());
        session.hydrate(m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->isCommittedArtifact());
        session.markProjectSeen(project);
        QVERIFY(session.lastSeenMarks().revisions.contains(project));
        session.insertUnseen(project, thread);

        const auto refused = awaitTask<bool>([&](CancelToken t) { return session.deleteProject(t, QStringLiteral("nope"), m_endpoint.get()); });
        QVERIFY(refused && !*refused);
        const auto deleted = awaitTask<bool>([&](CancelToken t) { return session.deleteViewedProject(t, m_endpoint.get()); });
        QVERIFY(deleted && *deleted);
        QVERIFY(!session.unseenProjectIDs().contains(project));
        QVERIFY(!session.lastSeenMarks().revisions.contains(project));
        QVERIFY(!session.latestItem(thread));
        QVERIFY(!session.current());
        QCOMPARE(session.commitState(), ResultsCommitState::idle);
        QTRY_VERIFY(!session.catalog().isLoading());

        // The same content again is a new project, not a duplicate of the deleted one.
        const auto again = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return ResultsCommitClient::commit(t, m_endpoint.get(), thread, QStringLiteral("Doomed"),
                                               QStringLiteral("markdown"), QStringLiteral("# Same"), std::nullopt,
                                               std::nullopt);
        });
        QVERIFY(again && again->payload && !again->deduped);
        QVERIFY(again->payload->project.id != project);
    }
};

KAVO_TEST(TestResultsSessionRenaming)
#include "TestResultsSessionRenaming.moc"
