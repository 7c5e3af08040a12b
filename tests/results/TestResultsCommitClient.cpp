#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace ResultsCommitClient;

namespace {

using ResultsClientCall = std::function<QCoro::Task<QString>(CancelToken, BackendEndpoint*)>;

// Each call reduced to one comparable text.
QString describeCommit(const CommitFenceResult& result)
{
    return QStringLiteral("payload=%1 deduped=%2 error=%3")
        .arg(result.payload ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(result.deduped ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(result.errorMessage.value_or(QStringLiteral("-")));
}

const QByteArray kClientProject = "{\"id\":\"p\",\"title\":\"Plan\"}";
const QByteArray kClientRevision =
    "{\"number\":7,\"title\":\"Plan\",\"content_type\":\"markdown\",\"artifact_relpath\":\"p/rev-007.md\"}";

} // namespace

Q_DECLARE_METATYPE(ResultsClientCall)

class TestResultsCommitClient : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }

    void requestsAndOutcomes_data()
    {
        QTest::addColumn<ResultsClientCall>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("expectedTarget"); // empty: no request
        QTest::addColumn<QString>("expected");

        const QByteArray latest = "{\"project\":" + kClientProject + ",\"revision\":" + kClientRevision + "}";
        QTest::newRow("latest trims the thread")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const auto payload = co_await t.task(fetchLatest(t, b, QStringLiteral(" \tthread-1\n")));
                   if (payload)
                       co_return payload->revision.title;
                   co_return QStringLiteral("nothing");
               })
            << 200 << latest << QByteArray("/results/threads/thread-1/latest") << QStringLiteral("Plan");
        QTest::newRow("latest of a blank thread")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const auto payload = co_await t.task(fetchLatest(t, b, QStringLiteral(" \n ")));
                   if (payload)
                       co_return QStringLiteral("payload");
                   co_return QStringLiteral("nothing");
               })
            << 200 << latest << QByteArray() << QStringLiteral("nothing");
        QTest::newRow("latest answered 404")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const auto payload = co_await t.task(fetchLatest(t, b, QStringLiteral("t")));
                   if (payload)
                       co_return QStringLiteral("payload");
                   co_return QStringLiteral("nothing");
               })
            << 404 << latest << QByteArray("/results/threads/t/latest") << QStringLiteral("nothing");
        QTest::newRow("catalog blank query")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const auto page = co_await t.task(fetchCatalog(t, b, 50, 0, QStringLiteral("  ")));
                   if (page)
                       co_return QString::number(page->hasMore);
                   co_return QStringLiteral("nothing");
               })
            << 200 << QByteArray("{\"projects\":[],\"total_count\":120}")
            << QByteArray("/results/projects?limit=50&offset=0") << QStringLiteral("1");
        QTest::newRow("catalog query encoded, offset clamped")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const auto page = co_await t.task(fetchCatalog(t, b, 50, -4, QStringLiteral(" a+b &c ")));
                   if (page)
                       co_return QString::number(page->hasMore);
                   co_return QStringLiteral("nothing");
               })
            << 200 << QByteArray("{\"projects\":[],\"total_count\":0,\"has_more\":false}")
            << QByteArray("/results/projects?limit=50&offset=0&q=a%2Bb%20%26c") << QStringLiteral("0");
        QTest::newRow("revision padded")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const auto payload = co_await t.task(fetchRevision(t, b, QStringLiteral("p"), 7));
                   if (payload)
                       co_return QString::number(payload->revision.number);
                   co_return QStringLiteral("nothing");
               })
            << 200 << latest << QByteArray("/results/projects/p/revisions/007") << QStringLiteral("7");
        QTest::newRow("revision of a dot-dot project")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const auto payload = co_await t.task(fetchRevision(t, b, QStringLiteral(".."), 7));
                   if (payload)
                       co_return QStringLiteral("payload");
                   co_return QStringLiteral("nothing");
               })
            << 200 << latest << QByteArray() << QStringLiteral("nothing");
        QTest::newRow("project id with a slash stays one segment")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const bool deleted = co_await t.task(deleteProject(t, b, QStringLiteral("a/b")));
                   co_return QString::number(deleted);
               })
            << 404 << QByteArray() << QByteArray("/results/projects/_invalid_id_") << QStringLiteral("0");
        QTest::newRow("delete revision 1234 answered 204")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const bool deleted = co_await t.task(deleteRevision(t, b, QStringLiteral("p"), 1234));
                   co_return QString::number(deleted);
               })
            << 204 << QByteArray() << QByteArray("/results/projects/p/revisions/1234") << QStringLiteral("1");
        QTest::newRow("commit unsupported type")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const CommitFenceResult result = co_await t.task(commit(t, b, QStringLiteral("t"), QStringLiteral("x"),
                                                                           QStringLiteral("pdf"), QStringLiteral("body"),
                                                                           std::nullopt, std::nullopt));
                   co_return describeCommit(result);
               })
            << 200 << QByteArray() << QByteArray() << QStringLiteral("payload=no deduped=no error=Unsupported deliverable type.");
        QTest::newRow("commit server text trimmed")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const CommitFenceResult result = co_await t.task(commit(t, b, QStringLiteral("t"), QStringLiteral("x"),
                                                                           QStringLiteral("text"), QStringLiteral("body"),
                                                                           std::nullopt, std::nullopt));
                   co_return describeCommit(result);
               })
            << 500 << QByteArray("{\"error\":\"  revision limit reached \\n\"}") << QByteArray("/results/commit")
            << QStringLiteral("payload=no deduped=no error=revision limit reached");
        QTest::newRow("commit 500 without body")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const CommitFenceResult result = co_await t.task(commit(t, b, QStringLiteral("t"), QStringLiteral("x"),
                                                                           QStringLiteral("html"), QStringLiteral("<p>"),
                                                                           std::nullopt, std::nullopt));
                   co_return describeCommit(result);
               })
            << 500 << QByteArray() << QByteArray("/results/commit") << QStringLiteral("payload=no deduped=no error=-");
        QTest::newRow("commit unreadable success")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const CommitFenceResult result = co_await t.task(commit(t, b, QStringLiteral("t"), QStringLiteral("x"),
                                                                           QStringLiteral("html"), QStringLiteral("<p>"),
                                                                           std::nullopt, std::nullopt));
                   co_return describeCommit(result);
               })
            << 200 << QByteArray("{\"project\":{}}") << QByteArray("/results/commit")
            << QStringLiteral("payload=no deduped=no error=Network error while saving.");
        QTest::newRow("commit deduped")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const CommitFenceResult result = co_await t.task(commit(t, b, QStringLiteral("t"), QStringLiteral("x"),
                                                                           QStringLiteral("html"), QStringLiteral("<p>"),
                                                                           std::nullopt, std::nullopt));
                   co_return describeCommit(result);
               })
            << 200 << ("{\"deduped\":true,\"project\":" + kClientProject + ",\"revision\":" + kClientRevision + "}")
            << QByteArray("/results/commit") << QStringLiteral("payload=yes deduped=yes error=-");
        QTest::newRow("rename 404 without error")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const RenameProjectResult result = co_await t.task(renameProject(t, b, QStringLiteral("p"), QStringLiteral("N")));
                   co_return result.errorMessage.value_or(QStringLiteral("-"));
               })
            << 404 << QByteArray("{\"detail\":\"x\"}") << QByteArray("/results/projects/p")
            << QStringLiteral("Couldn't rename project.");
        QTest::newRow("rename unreadable success")
            << ResultsClientCall([](CancelToken t, BackendEndpoint* b) -> QCoro::Task<QString> {
                   const RenameProjectResult result = co_await t.task(renameProject(t, b, QStringLiteral("p"), QStringLiteral("N")));
                   co_return result.errorMessage.value_or(QStringLiteral("-"));
               })
            << 200 << QByteArray("{}") << QByteArray("/results/projects/p")
            << QStringLiteral("Couldn't read rename response.");
    }
    void requestsAndOutcomes()
    {
        QFETCH(ResultsClientCall, call);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, expectedTarget);
        QFETCH(QString, expected);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(status, reply); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("secret-token"));
        endpoint.setState(BackendState::ready());
        const std::optional<QString> result = awaitTask<QString>([&](CancelToken t) { return call(t, &endpoint); });
        QCOMPARE(result, std::optional<QString>(expected));
        if (expectedTarget.isEmpty()) {
            QCOMPARE(server.requests.size(), 0);
            return;
        }
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.at(0).target, expectedTarget);
        QCOMPARE(server.requests.at(0).headers.value("x-auth-token"), QByteArray("secret-token"));
    }

    void commitBodyAndHeaders()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(500, {}); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QString());
        endpoint.setState(BackendState::ready());
        (void)awaitTask<CommitFenceResult>([&](CancelToken t) {
            return commit(t, &endpoint, QStringLiteral(" t "), QStringLiteral(" Title "), QStringLiteral(" Markdown\n"),
                          QStringLiteral("# x"), QStringLiteral(" Conv "), QString());
        });
        QCOMPARE(server.requests.size(), 1);
        const ScriptedHttpServer::Request& request = server.requests.at(0);
        QVERIFY(!request.headers.contains("x-auth-token"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body, (QJsonObject{{QStringLiteral("thread_id"), QStringLiteral(" t ")},
                                    {QStringLiteral("title"), QStringLiteral(" Title ")},
                                    {QStringLiteral("content_type"), QStringLiteral("markdown")},
                                    {QStringLiteral("source"), QStringLiteral("markdown_fence")},
                                    {QStringLiteral("inline_markdown"), QStringLiteral("# x")},
                                    {QStringLiteral("conversation_title"), QStringLiteral(" Conv ")}}));
    }

    void nothingIsSentUntilReady()
    {
        ScriptedHttpServer server;
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::starting());
        const auto committed = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return commit(t, &endpoint, QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("text"), QStringLiteral("b"),
                          std::nullopt, std::nullopt);
        });
        QCOMPARE(committed->errorMessage, std::optional<QString>(QStringLiteral("Backend not ready.")));
        const auto renamed = awaitTask<RenameProjectResult>(
            [&](CancelToken t) { return renameProject(t, &endpoint, QStringLiteral("p"), QStringLiteral("n")); });
        QCOMPARE(renamed->errorMessage, std::optional<QString>(QStringLiteral("Backend not ready.")));
        const auto deleted = awaitTask<bool>([&](CancelToken t) { return deleteProject(t, &endpoint, QStringLiteral("p")); });
        QCOMPARE(deleted, std::optional<bool>(false));
        const auto page = awaitTask<std::optional<CatalogPage>>(
            [&](CancelToken t) { return fetchCatalog(t, &endpoint, 50, 0, std::nullopt); });
        QVERIFY(page && !*page);
        QCOMPARE(server.requests.size(), 0);
    }

    void helpers()
    {
        QCOMPARE(resolveTitle(QStringLiteral("  \n"), QStringLiteral(" Fallback ")), QStringLiteral("Fallback"));
        QCOMPARE(resolveTitle(QStringLiteral(" Mine "), QStringLiteral("F")), QStringLiteral("Mine"));
        QCOMPARE(resolveTitle(std::nullopt, QStringLiteral("F")), QStringLiteral("F"));
        QCOMPARE(revisionSegment(42), QStringLiteral("042"));
        QCOMPARE(catalogHasMore(std::nullopt, 120, 50, 50), true);
        QCOMPARE(catalogHasMore(std::nullopt, 120, 100, 20), false);
        QCOMPARE(catalogHasMore(false, 500, 0, 1), false);
        QCOMPARE(catalogHasMore(std::nullopt, std::nullopt, 0, 50), false);
        QCOMPARE(serverErrorText("{\"error\":3}"), std::nullopt);
        QCOMPARE(serverErrorText("[\"error\"]"), std::nullopt);
        QCOMPARE(serverErrorText("{\"error\":\" \"}"), std::nullopt);
    }

    // The stand-in end to end: commit, read back, list, rename, delete.
    void committedRevisionRoundTrip()
    {
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::ready());
        const auto first = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return commit(t, &endpoint, QStringLiteral("round-trip"), QStringLiteral("Report"), QStringLiteral("markdown"),
                          QStringLiteral("# Report\n\nfirst"), QStringLiteral("Conversation"), std::nullopt);
        });
        QVERIFY(first && first->payload && !first->deduped);
        const QString projectID = first->payload->project.id;
        const auto again = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return commit(t, &endpoint, QStringLiteral("round-trip"), QStringLiteral("Report"), QStringLiteral("markdown"),
                          QStringLiteral("# Report\n\nfirst"), std::nullopt, std::nullopt);
        });
        QVERIFY(again && again->deduped);
        const auto second = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return commit(t, &endpoint, QStringLiteral("round-trip"), QStringLiteral("Report 2"), QStringLiteral("markdown"),
                          QStringLiteral("# Report\n\nsecond"), std::nullopt, projectID);
        });
        QCOMPARE(second->payload->revision.number, 2);

        const auto latest = awaitTask<std::optional<LatestPayload>>(
            [&](CancelToken t) { return fetchLatest(t, &endpoint, QStringLiteral("round-trip")); });
        QVERIFY(latest && *latest);
        const std::optional<DisplayWindowItem> item = makeCommittedItem(**latest, endpoint.authToken());
        QVERIFY(item);
        QFile artifact(item->committedArtifactURL->toLocalFile());
        QVERIFY(artifact.open(QIODevice::ReadOnly));
        QCOMPARE(artifact.readAll(), QByteArray("# Report\n\nsecond"));
        QCOMPARE(item->revisionCount, std::optional<int>(2));

        const auto project = awaitTask<std::optional<ProjectPayload>>(
            [&](CancelToken t) { return fetchProject(t, &endpoint, QStringLiteral(" ") + projectID); });
        QVERIFY(project && *project);
        QCOMPARE(existingRevisionSummaries(**project).size(), 2);
        QVERIFY(QFile::remove(resultsFolderPath() + u'/' + (*project)->revisions.at(0).artifactRelpath));
        QCOMPARE(existingRevisionSummaries(**project).size(), 1);

        const auto renamed = awaitTask<RenameProjectResult>(
            [&](CancelToken t) { return renameProject(t, &endpoint, projectID, QStringLiteral("Quarterly")); });
        QCOMPARE(renamed->project->title, std::optional<QString>(QStringLiteral("Quarterly")));
        const auto page = awaitTask<std::optional<CatalogPage>>(
            [&](CancelToken t) { return fetchCatalog(t, &endpoint, 50, 0, QStringLiteral("quarter")); });
        QVERIFY(page && *page);
        QCOMPARE((*page)->projects.size(), 1);
        QCOMPARE((*page)->projects.at(0).title, QStringLiteral("Quarterly"));
        QCOMPARE((*page)->projects.at(0).latestRevision, 2);

        QCOMPARE(awaitTask<bool>([&](CancelToken t) { return deleteRevision(t, &endpoint, projectID, 2); }),
                 std::optional<bool>(true));
        QCOMPARE(awaitTask<bool>([&](CancelToken t) { return deleteProject(t, &endpoint, projectID); }),
                 std::optional<bool>(true));
        QCOMPARE(awaitTask<bool>([&](CancelToken t) { return deleteProject(t, &endpoint, projectID); }),
                 std::optional<bool>(false));
    }
};

KAVO_TEST(TestResultsCommitClient)
#include "TestResultsCommitClient.moc"
