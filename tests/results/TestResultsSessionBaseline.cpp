#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/ResultsLastSeenMarks.h"
#include "results/ResultsSession.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

namespace {

// A catalog of `count` projects served in pages by offset; `failingOffset` answers 500.
struct BaselineCatalog
{
    QList<QJsonObject> rows;
    std::optional<int> failingOffset;

    void add(const QString& thread, qint64 latest)
    {
        rows.append(QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                {QStringLiteral("thread_id"), thread},
                                {QStringLiteral("title"), thread},
                                {QStringLiteral("latest_revision"), latest},
                                {QStringLiteral("revision_count"), latest},
                                {QStringLiteral("updated_at"), QStringLiteral("2026-07-01T00:00:00.000Z")}});
    }

    ScriptedHttpServer::Response answer(const ScriptedHttpServer::Request& request) const
    {
        const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
        const int offset = query.queryItemValue(QStringLiteral("offset")).toInt();
        const int limit = query.queryItemValue(QStringLiteral("limit")).toInt();
        if (failingOffset == offset)
            return ScriptedHttpServer::json(500, "{\"error\":\"boom\"}");
        QJsonArray page;
        for (int i = offset; i < std::min<int>(offset + limit, rows.size()); ++i)
            page.append(rows.at(i));
        return ScriptedHttpServer::json(
            200, QJsonDocument(QJsonObject{{QStringLiteral("projects"), page},
                                           {QStringLiteral("total_count"), rows.size()},
                                           {QStringLiteral("has_more"), offset + page.size() < rows.size()}})
                     .toJson(QJsonDocument::Compact));
    }
};

} // namespace

class TestResultsSessionBaseline : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;
    int m_storeCount = 0;

    QString storePath() { return m_folder.filePath(QStringLiteral("baseline-%1.json").arg(++m_storeCount)); }

private slots:
    void aFreshStoreMarksTheWholeCatalogSeen()
    {
        BaselineCatalog catalog;
        for (int i = 0; i < 120; ++i)
            catalog.add(QStringLiteral("t-%1").arg(i), 1 + i % 3);
        ScriptedHttpServer server([&catalog](const ScriptedHttpServer::Request& r) { return catalog.answer(r); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        UserDefaults store(storePath());
        ResultsSession session(store, nullptr);
        session.loadCatalog(&endpoint, true);
        QTRY_VERIFY(!session.catalog().isLoading());
        QCOMPARE(session.catalog().projects().size(), 50);
        QCOMPARE(server.requestCount("offset=50"), 1);
        QCOMPARE(server.requestCount("offset=100"), 1);
        QVERIFY(session.lastSeenBaselineCompleted());
        QVERIFY(session.lastSeenMigratedToProject());
        QCOMPARE(session.lastSeenMarks().revisions.size(), 120);
        QVERIFY(session.unseenProjectIDs().isEmpty());
        QVERIFY(store.boolValue(QStringLiteral("kavo_results_last_seen_baseline_v1"), false));
        QVERIFY(store.boolValue(QStringLiteral("kavo_results_last_seen_migrated_to_project_v1"), false));
        QCOMPARE(ResultsSession(store, nullptr).lastSeenMarks().revisions.size(), 120);

        // After the baseline a newer revision is found by the unseen walk, on any page.
        QJsonObject moved = catalog.rows.at(110);
        moved.insert(QStringLiteral("latest_revision"), 9);
        catalog.rows[110] = moved;
        session.loadCatalog(&endpoint, true);
        QTRY_VERIFY(!session.catalog().isLoading());
        QCOMPARE(session.unseenProjectIDs(), QSet<QString>{moved.value(QStringLiteral("id")).toString()});
    }

    void olderConversationMarksMoveToTheirProjects()
    {
        BaselineCatalog catalog;
        catalog.add(QStringLiteral("t-legacy"), 3);
        catalog.add(QStringLiteral("t-plain"), 2);
        catalog.add(QStringLiteral("t-empty"), 0);
        ScriptedHttpServer server([&catalog](const ScriptedHttpServer::Request& r) { return catalog.answer(r); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        const QString path = storePath();
        {
            UserDefaults seed(path);
            seed.setValue(QStringLiteral("kavo_results_last_seen_revision_v1"),
                          QByteArray("{\"t-legacy\":2,\"t-gone\":5}"));
        }
        UserDefaults store(path);
        ResultsSession session(store, nullptr);
        session.loadCatalog(&endpoint, false);
        QTRY_VERIFY(!session.catalog().isLoading());
        const QString legacy = catalog.rows.at(0).value(QStringLiteral("id")).toString();
        const QString plain = catalog.rows.at(1).value(QStringLiteral("id")).toString();
        const QString empty = catalog.rows.at(2).value(QStringLiteral("id")).toString();
        QCOMPARE(session.lastSeenMarks().revisions.value(legacy), 2);
        QCOMPARE(session.lastSeenMarks().revisions.value(plain), 2);
        QVERIFY(!session.lastSeenMarks().revisions.contains(empty));
        QCOMPARE(session.unseenProjectIDs(), QSet<QString>{legacy});
    }

    void aFailedPageLeavesTheWalksUnfinished()
    {
        BaselineCatalog catalog;
        for (int i = 0; i < 70; ++i)
            catalog.add(QStringLiteral("t-fail-%1").arg(i), 1);
        catalog.failingOffset = 50;
        ScriptedHttpServer server([&catalog](const ScriptedHttpServer::Request& r) { return catalog.answer(r); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        UserDefaults store(storePath());
        ResultsSession session(store, nullptr);
        session.loadCatalog(&endpoint, true);
        QTRY_VERIFY(!session.catalog().isLoading());
        QVERIFY(!session.lastSeenBaselineCompleted());
        QVERIFY(!session.lastSeenMigratedToProject());

        catalog.failingOffset.reset();
        session.loadCatalog(&endpoint, true);
        QTRY_VERIFY(!session.catalog().isLoading());
        QVERIFY(session.lastSeenBaselineCompleted());
        QVERIFY(session.lastSeenMigratedToProject());
        QCOMPARE(session.lastSeenMarks().revisions.size(), 70);

        // Baseline done, migration not: a failed page keeps the migration to be finished later.
        const QString path = storePath();
        {
            UserDefaults seed(path);
            seed.setValue(QStringLiteral("kavo_results_last_seen_baseline_v1"), true);
        }
        UserDefaults halfway(path);
        ResultsSession pending(halfway, nullptr);
        catalog.failingOffset = 50;
        pending.loadCatalog(&endpoint, true);
        QTRY_VERIFY(!pending.catalog().isLoading());
        QVERIFY(!pending.lastSeenMigratedToProject());
        catalog.failingOffset.reset();
        pending.loadCatalog(&endpoint, true);
        QTRY_VERIFY(!pending.catalog().isLoading());
        QVERIFY(pending.lastSeenMigratedToProject());
    }

    void appendedRowsAreSeededAfterTheBaseline()
    {
        BaselineCatalog catalog;
        for (int i = 0; i < 60; ++i)
            catalog.add(QStringLiteral("t-more-%1").arg(i), 1);
        ScriptedHttpServer server([&catalog](const ScriptedHttpServer::Request& r) { return catalog.answer(r); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        const QString path = storePath();
        {
            UserDefaults seed(path);
            seed.setValue(QStringLiteral("kavo_results_last_seen_baseline_v1"), true);
            seed.setValue(QStringLiteral("kavo_results_last_seen_migrated_to_project_v1"), true);
        }
        UserDefaults store(path);
        ResultsSession session(store, nullptr);
        session.loadCatalog(&endpoint, false);
        QTRY_VERIFY(!session.catalog().isLoading());
        QCOMPARE(session.unseenProjectIDs().size(), 50); // unmarked rows of a first page are news
        session.loadMoreCatalog(&endpoint);
        QTRY_COMPARE(session.catalog().projects().size(), 60);
        QTRY_VERIFY(!session.catalog().isLoadingMore());
        QCOMPARE(session.unseenProjectIDs().size(), 50); // rows that came through "load more" are seeded
        QCOMPARE(session.lastSeenMarks().revisions.size(), 10);
    }
};

KAVO_TEST(TestResultsSessionBaseline)
#include "TestResultsSessionBaseline.moc"
