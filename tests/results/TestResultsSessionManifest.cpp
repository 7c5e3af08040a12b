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

class ResultsManifestProbe : public ResultsSession
{
public:
    using ResultsSession::ResultsSession;
    using ResultsSession::setCurrent;
    using ResultsSession::setViewedRevisionState;
};

} // namespace

class TestResultsSessionManifest : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }

    void refreshListsRevisionsWithFiles()
    {
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::ready());
        QString projectID;
        QString thirdRelpath;
        for (int i = 1; i <= 3; ++i) {
            const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
                return ResultsCommitClient::commit(t, &endpoint, QStringLiteral("manifest-thread"), QStringLiteral("Plan"),
                                                   QStringLiteral("markdown"), QStringLiteral("# Plan %1").arg(i),
                                                   std::nullopt, std::nullopt);
            });
            QVERIFY(result && result->payload);
            projectID = result->payload->project.id;
            thirdRelpath = result->payload->revision.artifactRelpath;
        }
        QVERIFY(QFile::remove(resultsFolderPath() + u'/' + thirdRelpath));

        UserDefaults store(m_folder.filePath(QStringLiteral("manifest.json")));
        ResultsManifestProbe session(store, nullptr);
        session.refreshManifest(&endpoint); // nothing viewed: nothing to do
        session.refreshManifest(&endpoint, QStringLiteral(" \n"));
        QTest::qWait(100);
        QVERIFY(session.revisionSummaries().isEmpty());

        session.setViewedRevisionState(std::nullopt, {}, std::nullopt, projectID);
        session.refreshManifest(&endpoint);
        QTRY_COMPARE(session.revisionSummaries().size(), 2);
        QCOMPARE(session.revisionSummaries().at(0).number, 2);
        QCOMPARE(session.revisionSummaries().at(1).number, 1);
        QCOMPARE(session.projectTitle(), std::optional<QString>(QStringLiteral("Plan")));
        QCOMPARE(session.revisionCount(), std::optional<qint64>(3));
        QCOMPARE(session.lastKnownRevisionNumber().value(QStringLiteral("manifest-thread")), 3);
        QCOMPARE(session.revisionsByProjectID().value(projectID).size(), 2);

        // A reply for a project no longer viewed changes nothing.
        session.refreshManifest(&endpoint);
        session.setViewedRevisionState(std::nullopt, {}, std::nullopt, QStringLiteral("other"));
        QTest::qWait(300);
        QVERIFY(session.revisionSummaries().isEmpty());
    }

    void failedRefreshShowsOnlyWithSomethingOnScreen()
    {
        int status = 500;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(status, "{\"project\":{\"id\":\"p\",\"title\":\"\"},\"revisions\":[]}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        UserDefaults store(m_folder.filePath(QStringLiteral("failing.json")));
        ResultsManifestProbe session(store, nullptr);
        session.setViewedRevisionState(std::nullopt, {}, std::nullopt, QStringLiteral("p"));
        session.refreshManifest(&endpoint);
        QTRY_COMPARE(server.requests.size(), 1);
        QTest::qWait(100);
        QVERIFY(!session.manifestLoadError());

        session.setCurrent(DisplayWindowItem{});
        session.refreshManifest(&endpoint);
        QTRY_COMPARE(session.manifestLoadError(), std::optional<QString>(QStringLiteral("Couldn't refresh revisions.")));
        status = 200;
        session.refreshManifest(&endpoint);
        QTRY_VERIFY(!session.manifestLoadError());
        QCOMPARE(session.projectTitle(), std::optional<QString>(QString()));
        QCOMPARE(session.revisionCount(), std::optional<qint64>(0));
    }
};

KAVO_TEST(TestResultsSessionManifest)
#include "TestResultsSessionManifest.moc"
