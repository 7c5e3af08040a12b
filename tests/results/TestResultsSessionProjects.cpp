#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"
#include "results/ResultsSession.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct ResultsOpenedProject
{
    QString id;
    QStringList relpaths; // by revision number, from 1
};

} // namespace

class TestResultsSessionProjects : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    int m_storeCount = 0;

    // Commits `count` revisions of one deliverable in a fresh conversation.
    ResultsOpenedProject commitRevisions(const QString& thread, int count)
    {
        ResultsOpenedProject project;
        for (int i = 1; i <= count; ++i) {
            const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
                return ResultsCommitClient::commit(t, m_endpoint.get(), thread, QStringLiteral("Plan"),
                                                   QStringLiteral("markdown"), QStringLiteral("# Plan %1").arg(i),
                                                   std::nullopt, std::nullopt);
            });
            if (!result || !result->payload)
                return {};
            project.id = result->payload->project.id;
            project.relpaths.append(result->payload->revision.artifactRelpath);
        }
        return project;
    }

    std::unique_ptr<UserDefaults> freshStore()
    {
        return std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("store-%1.json").arg(++m_storeCount)));
    }

    static bool removeArtifact(const QString& relpath) { return QFile::remove(resultsFolderPath() + u'/' + relpath); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(BackendState::ready());
    }

    void openingAtARevisionSelectsItOnceTheRecordArrives()
    {
        const ResultsOpenedProject project = commitRevisions(QStringLiteral("open-thread-a"), 3);
        QVERIFY(!project.id.isEmpty());
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.openProject(QStringLiteral(" \n"), m_endpoint.get());
        QVERIFY(!session.projectLoad().isLoadingProject());
        QVERIFY(!session.viewingProjectID());
        QVERIFY(session.resultsFocus().isEmpty());

        session.openProject(u' ' + project.id + u'\n', m_endpoint.get(), 2);
        QCOMPARE(session.viewingProjectID(), std::optional<QString>(project.id));
        QVERIFY(session.projectLoad().isLoadingProject());
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QVERIFY(session.current());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(2));
        QCOMPARE(session.selectedRevisionNumber(), std::optional<qint64>(2));
        QVERIFY(!session.projectLoad().pendingSelectRevision());
        QCOMPARE(session.revisionSummaries().size(), 3);
        const QVariantMap focus = session.resultsFocus();
        QCOMPARE(focus.value(QStringLiteral("project_id")).toString(), project.id);
        QCOMPARE(focus.value(QStringLiteral("title")).toString(), QStringLiteral("Plan"));
        QCOMPARE(focus.value(QStringLiteral("revision")).toLongLong(), 2);

        // Already viewed: a revision is selected in place, none given shows the newest again.
        session.openProject(project.id, m_endpoint.get(), 1);
        QVERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(1));
        session.openProject(project.id, m_endpoint.get());
        QTRY_COMPARE(session.current()->revisionNumber, std::optional<int>(3));
        QVERIFY(!session.selectedRevisionNumber());
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.lastKnownRevisionNumber().value(QStringLiteral("open-thread-a")), 3);
        QVERIFY(!session.projectLoad().projectLoadError());
    }

    void missingFilesGiveTheirTexts()
    {
        const ResultsOpenedProject project = commitRevisions(QStringLiteral("open-thread-b"), 3);
        QVERIFY(project.relpaths.size() == 3);
        QVERIFY(removeArtifact(project.relpaths.at(1)));
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        // The asked-for revision has no file: the newest is shown and the request is spent.
        session.openProject(project.id, m_endpoint.get(), 2);
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(3));
        QVERIFY(!session.projectLoad().pendingSelectRevision());
        QCOMPARE(session.revisionSummaries().size(), 2);

        // Selecting a listed revision whose file went since: asked of the backend, still
        // missing, so the newest comes back and the notice stays.
        QVERIFY(removeArtifact(project.relpaths.at(0)));
        session.selectRevision(1, m_endpoint.get());
        QCOMPARE(session.selectedRevisionNumber(), std::optional<qint64>(1));
        QTRY_VERIFY(!session.projectLoad().isLoadingRevision());
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(3));
        QVERIFY(!session.selectedRevisionNumber());
        QCOMPARE(session.projectLoad().projectLoadError(), std::optional<QString>(QStringLiteral("Couldn't load that revision.")));
        QTRY_COMPARE(session.revisionSummaries().size(), 1);

        // Without the newest file the pane is empty even though nothing older is left to show.
        QVERIFY(removeArtifact(project.relpaths.at(2)));
        session.returnToBoundConversation(m_endpoint.get());
        session.openProject(project.id, m_endpoint.get());
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QVERIFY(!session.current());
        QVERIFY(!session.revisionNumber());
        QCOMPARE(session.projectLoad().projectLoadError(),
                 std::optional<QString>(QStringLiteral("Couldn't open the saved artifact for this result.")));
    }

    void failedLoadsEmptyOnlyACatalogProject_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("text");
        QTest::newRow("not ready") << false << "Backend not ready.";
        QTest::newRow("refused") << true << "Couldn't load this result.";
    }

    void failedLoadsEmptyOnlyACatalogProject()
    {
        QFETCH(bool, ready);
        QFETCH(QString, text);
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(500, "{\"detail\":\"down\"}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(ready ? BackendState::ready() : BackendState::starting());
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.openProject(QStringLiteral("p-elsewhere"), &endpoint);
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.projectLoad().projectLoadError(), std::optional<QString>(text));
        QVERIFY(!session.current());
        QCOMPARE(server.requests.size(), ready ? 1 : 0);
    }

    void returningDropsARunningLoad()
    {
        const ResultsOpenedProject project = commitRevisions(QStringLiteral("open-thread-c"), 2);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.openProject(project.id, m_endpoint.get());
        QVERIFY(session.projectLoad().isLoadingProject());
        session.returnToBoundConversation(m_endpoint.get());
        QVERIFY(!session.projectLoad().isLoadingProject());
        QVERIFY(!session.viewingProjectID());
        QTest::qWait(200);
        QVERIFY(!session.current());
        QVERIFY(session.revisionSummaries().isEmpty());
        QVERIFY(!session.projectTitle());
    }

    void quickSuccessionAppliesOnlyTheLastProject()
    {
        const ResultsOpenedProject first = commitRevisions(QStringLiteral("open-thread-d"), 1);
        const ResultsOpenedProject second = commitRevisions(QStringLiteral("open-thread-e"), 2);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.openProject(first.id, m_endpoint.get());
        session.openProject(second.id, m_endpoint.get());
        QVERIFY(session.projectLoad().isLoadingProject());
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.current()->projectID, std::optional<QString>(second.id));
        QTest::qWait(100);
        QCOMPARE(session.current()->projectID, std::optional<QString>(second.id));
        QCOMPARE(session.revisionCount(), std::optional<qint64>(2));
    }

    void steppingStaysWithinTheRevisions_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("shown");
        QTest::newRow("back from the newest") << 3 << -1 << 2;
        QTest::newRow("past the newest") << 3 << 1 << 3;
        QTest::newRow("before the first") << 1 << -1 << 1;
        QTest::newRow("forward from the first") << 1 << 1 << 2;
    }

    void steppingStaysWithinTheRevisions()
    {
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, shown);
        static const ResultsOpenedProject project = commitRevisions(QStringLiteral("step-thread"), 3);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.openProject(project.id, m_endpoint.get(), start);
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(start));
        session.stepRevision(delta, m_endpoint.get());
        QTRY_VERIFY(!session.projectLoad().isLoadingRevision());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(shown));
    }

    void deletingTheRevisionOnScreenReloadsTheProject()
    {
        const ResultsOpenedProject project = commitRevisions(QStringLiteral("delete-thread"), 3);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        QCOMPARE(awaitTask<bool>([&](CancelToken t) { return session.deleteCurrentRevision(t, m_endpoint.get()); }),
                 std::optional<bool>(false));

        session.openProject(project.id, m_endpoint.get());
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(3));
        const int catalogLoads = session.catalog().loadCount();
        QCOMPARE(awaitTask<bool>([&](CancelToken t) { return session.deleteCurrentRevision(t, m_endpoint.get()); }),
                 std::optional<bool>(true));
        QCOMPARE(session.catalog().loadCount(), catalogLoads + 1);
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QTRY_COMPARE(session.current()->revisionNumber, std::optional<int>(2));
        QTRY_COMPARE(session.revisionSummaries().size(), 2);
    }

    void outlineFetchesOnlyWhatItLacks()
    {
        const ResultsOpenedProject viewed = commitRevisions(QStringLiteral("outline-thread-a"), 3);
        const ResultsOpenedProject other = commitRevisions(QStringLiteral("outline-thread-b"), 2);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.openProject(viewed.id, m_endpoint.get());
        QTRY_VERIFY(!session.projectLoad().isLoadingProject());
        QCOMPARE(session.outlineRevisions(viewed.id).size(), 3);

        QVERIFY(session.outlineRevisions(other.id).isEmpty());
        session.ensureOutlineRevisions(u' ' + other.id, m_endpoint.get());
        session.ensureOutlineRevisions(other.id, m_endpoint.get()); // the first fetch is cancelled
        QTRY_COMPARE(session.outlineRevisions(other.id).size(), 2);
        QCOMPARE(session.outlineRevisions(other.id).first().number, 2);
        // Two or more stored: never fetched again, even when the backend changed.
        QVERIFY(removeArtifact(other.relpaths.at(0)));
        session.ensureOutlineRevisions(other.id, m_endpoint.get());
        QTest::qWait(150);
        QCOMPARE(session.outlineRevisions(other.id).size(), 2);
    }
};

KAVO_TEST(TestResultsSessionProjects)
#include "TestResultsSessionProjects.moc"
