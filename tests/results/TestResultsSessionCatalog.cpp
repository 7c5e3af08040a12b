#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsSession.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

QByteArray catalogRowsJson(int first, int count, const QByteArray& tail)
{
    QByteArray rows;
    for (int i = first; i < first + count; ++i) {
        if (!rows.isEmpty())
            rows += ',';
        rows += "{\"id\":\"p" + QByteArray::number(i) + "\",\"thread_id\":\"t\",\"title\":\"T\",\"latest_revision\":1,"
                "\"revision_count\":1,\"updated_at\":\"u\"}";
    }
    return "{\"projects\":[" + rows + "]" + tail + "}";
}

} // namespace

class TestResultsSessionCatalog : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::ready());
        for (int i = 0; i < 55; ++i) {
            const QString title = i % 11 == 0 ? QStringLiteral("Alpha %1").arg(i) : QStringLiteral("Report %1").arg(i);
            const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
                return ResultsCommitClient::commit(t, &endpoint, QStringLiteral("catalog-%1").arg(i), title,
                                                   QStringLiteral("text"), QStringLiteral("body %1").arg(i),
                                                   std::nullopt, std::nullopt);
            });
            QVERIFY(result && result->payload);
        }
    }

    void pagesSearchAndErrors()
    {
        UserDefaults store(m_folder.filePath(QStringLiteral("paging.json")));
        ResultsSession session(store, nullptr);
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::starting());
        session.loadCatalog(&endpoint, true);
        QCOMPARE(session.catalog().loadError(), std::optional<QString>(QStringLiteral("Backend not ready.")));
        QVERIFY(!session.catalog().isLoading());

        endpoint.setState(BackendState::ready());
        session.loadCatalog(&endpoint, true);
        QVERIFY(session.catalog().isLoading());
        QVERIFY(!session.catalog().loadError());
        QTRY_VERIFY(!session.catalog().isLoading());
        QCOMPARE(session.catalog().projects().size(), 50);
        QCOMPARE(session.catalog().totalCount(), std::optional<qint64>(55));
        QVERIFY(session.catalog().hasMore());
        QCOMPARE(session.catalog().projects().first().title, QStringLiteral("Report 54"));

        session.loadMoreCatalog(&endpoint);
        session.loadMoreCatalog(&endpoint); // already loading: ignored
        QTRY_VERIFY(!session.catalog().isLoadingMore());
        QCOMPARE(session.catalog().projects().size(), 55);
        QVERIFY(!session.catalog().hasMore());

        session.setCatalogSearchQuery(QStringLiteral("  alpha\n"), &endpoint);
        QCOMPARE(session.catalog().searchQuery(), QStringLiteral("alpha"));
        QVERIFY(session.catalog().isLoading());
        QVERIFY(session.catalog().projects().isEmpty());
        QTRY_VERIFY(!session.catalog().isLoading());
        QCOMPARE(session.catalog().projects().size(), 5);
        const int loads = session.catalog().loadCount();
        session.setCatalogSearchQuery(QStringLiteral("alpha"), &endpoint);
        QCOMPARE(session.catalog().loadCount(), loads);
        session.setCatalogSearchQuery(QString(), &endpoint);
        QCOMPARE(session.catalog().loadCount(), loads + 1); // cleared: at once
        QTRY_COMPARE(session.catalog().projects().size(), 50);

        endpoint.setIdle();
        session.setCatalogSearchQuery(QStringLiteral("report"), &endpoint);
        QCOMPARE(session.catalog().searchQuery(), QStringLiteral("report"));
        QVERIFY(!session.catalog().isLoading());
        QVERIFY(!session.catalog().hasMore());
    }

    void searchTextIsCleaned()
    {
        QCOMPARE(ResultsSession::cleanedCatalogSearchQuery(QString(150, u'q')), QString(120, u'q'));
        QCOMPARE(ResultsSession::cleanedCatalogSearchQuery(QStringLiteral(" a\nb\tc ")), QStringLiteral("abc"));
    }

    void debounceDedupeAndStaleReplies()
    {
        int pageRequests = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            ++pageRequests;
            if (request.target.contains("offset=50"))
                return ScriptedHttpServer::Response{200, catalogRowsJson(48, 50, ",\"has_more\":true"), {}, 0};
            if (request.target.contains("slow"))
                return ScriptedHttpServer::Response{200, catalogRowsJson(900, 1, ""), {}, 400};
            return ScriptedHttpServer::Response{200, catalogRowsJson(0, 50, ",\"total_count\":500"), {}, 0};
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        UserDefaults store(m_folder.filePath(QStringLiteral("debounce.json")));
        ResultsSession session(store, nullptr);

        session.setCatalogSearchQuery(QStringLiteral("a"), &endpoint);
        session.setCatalogSearchQuery(QStringLiteral("ab"), &endpoint);
        session.setCatalogSearchQuery(QStringLiteral("abc"), &endpoint);
        QTRY_VERIFY(!session.catalog().isLoading());
        // One searched page; the last-seen walks read the unfiltered catalog besides.
        QCOMPARE(server.requestCount("q="), 1);
        QVERIFY(pageRequests > 1);
        const auto searched = std::find_if(server.requests.cbegin(), server.requests.cend(),
                                           [](const ScriptedHttpServer::Request& r) { return r.target.contains("q="); });
        QVERIFY(searched->target.endsWith("q=abc"));

        // A repeated row is appended once; the offset still advances by the whole page.
        session.loadMoreCatalog(&endpoint);
        QTRY_VERIFY(!session.catalog().isLoadingMore());
        QCOMPARE(session.catalog().projects().size(), 98);
        QCOMPARE(session.catalog().totalCount(), std::optional<qint64>(500));
        session.loadMoreCatalog(&endpoint);
        QTRY_VERIFY(!session.catalog().isLoadingMore());
        QVERIFY(server.requests.last().target.contains("offset=100"));

        // A slow first page superseded by a newer one is dropped whole.
        session.setCatalogSearchQuery(QStringLiteral("slow"), &endpoint);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.last().target.contains("q=slow"), 10000);
        session.setCatalogSearchQuery(QString(), &endpoint);
        QTRY_VERIFY(!session.catalog().isLoading());
        QTest::qWait(600);
        QCOMPARE(session.catalog().projects().size(), 50);
        QCOMPARE(session.catalog().projects().first().id, QStringLiteral("p0"));
    }
};

KAVO_TEST(TestResultsSessionCatalog)
#include "TestResultsSessionCatalog.moc"
