#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/ResultsLastSeenMarks.h"
#include "results/ResultsSession.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

DisplayWindowItem unseenTestItem(const QString& projectID, std::optional<int> revision)
{
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.contentType = QStringLiteral("markdown");
    item.projectID = projectID;
    item.revisionNumber = revision;
    return item;
}

QString unseenTestUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject unseenTestRow(const QString& id, const QString& thread, qint64 latest, const QString& updatedAt)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("thread_id"), thread},
                       {QStringLiteral("title"), QStringLiteral("Row ") + thread},
                       {QStringLiteral("latest_revision"), latest},
                       {QStringLiteral("revision_count"), latest},
                       {QStringLiteral("updated_at"), updatedAt}};
}

} // namespace

class TestResultsSessionUnseen : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;
    int m_storeCount = 0;

    QString storePath() { return m_folder.filePath(QStringLiteral("unseen-%1.json").arg(++m_storeCount)); }

private slots:
    void marksNeverGoBackAndAreSaved()
    {
        const QString path = storePath();
        const QString project = unseenTestUUID();
        {
            UserDefaults store(path);
            ResultsSession session(store, nullptr);
            session.applyLatestItem(unseenTestItem(project, 3), QStringLiteral("t-marks"), false);
            QCOMPARE(session.threadIDForProject(project), std::optional<QString>(QStringLiteral("t-marks")));
            session.markProjectSeen(project);
            QCOMPARE(session.lastSeenMarks().revisions.value(project), 3);
            const double firstTime = session.lastSeenMarks().times.value(project);
            QVERIFY(firstTime > 0);

            session.applyLatestItem(unseenTestItem(project, 2), QStringLiteral("t-marks"), false);
            session.markProjectSeen(project);
            QCOMPARE(session.lastSeenMarks().revisions.value(project), 3);
            QCOMPARE(session.lastSeenMarks().times.value(project), firstTime);

            session.applyLatestItem(unseenTestItem(project, 4), QStringLiteral("t-marks"), false);
            session.markProjectSeen(project);
            QCOMPARE(session.lastSeenMarks().revisions.value(project), 4);
        }
        UserDefaults reopened(path);
        ResultsSession later(reopened, nullptr);
        QCOMPARE(later.lastSeenMarks().revisions.value(project), 4);

        // Forgetting a deleted project drops its mark from the store too.
        later.applyLatestItem(unseenTestItem(project, 4), QStringLiteral("t-marks"), false);
        later.forgetProjectMarks(project);
        QVERIFY(!later.lastSeenMarks().revisions.contains(project));
        const auto stored = decodeResultsLastSeenMarks(
            reopened.value(QStringLiteral("kavo_results_last_seen_by_project_v2")).toByteArray());
        QVERIFY(stored && !stored->contains(project));
    }

    void threadHintsLightRowsButNotTheWorkspace()
    {
        UserDefaults store(storePath());
        ResultsSession session(store, nullptr);
        QVERIFY(session.flagThreadUnseen(QStringLiteral("t-hint")));
        QVERIFY(!session.hasUnseenResults());
        ResultsProjectSummary row;
        row.id = unseenTestUUID();
        row.threadID = QStringLiteral(" t-hint ");
        QVERIFY(session.isProjectUnseen(row));
        session.markThreadSeen(QStringLiteral("t-hint"));
        QVERIFY(!session.isProjectUnseen(row));

        // Marking the conversation's only unseen project seen settles its hint.
        const QString project = unseenTestUUID();
        session.applyLatestItem(unseenTestItem(project, 1), QStringLiteral("t-two"), false);
        QVERIFY(session.insertUnseen(project, QStringLiteral("t-two")));
        QVERIFY(!session.insertUnseen(project, QStringLiteral("t-two")));
        QVERIFY(session.hasUnseenResults());
        QVERIFY(session.unseenThreadHints().contains(QStringLiteral("t-two")));
        session.markProjectSeen(project);
        QVERIFY(session.unseenThreadHints().isEmpty());
        QVERIFY(!session.hasUnseenResults());
    }

    void theBoundConversationsPendingInlineClearsWhenSeen()
    {
        UserDefaults store(storePath());
        ResultsSession session(store, nullptr);
        const QString project = unseenTestUUID();
        session.bindThread(QStringLiteral("t-bound"), static_cast<BackendEndpoint*>(nullptr));
        QSignalSpy unseen(&session, &ResultsSession::unseenChanged);
        session.markPendingInline(QStringLiteral("t-bound"), QStringLiteral("abc"));
        QVERIFY(session.hasUnseenResults());
        QVERIFY(!unseen.isEmpty());
        session.applyLatestItem(unseenTestItem(project, std::nullopt), QStringLiteral("t-bound"), false);
        ResultsProjectSummary row;
        row.id = project;
        QVERIFY(session.isProjectUnseen(row));
        session.markProjectSeen(project); // no revision known: only the mark is skipped
        QVERIFY(!session.boundPendingUnseenInline());
        QVERIFY(session.pendingInlineFenceHashByThread().isEmpty());
        QVERIFY(!session.lastSeenMarks().revisions.contains(project));

        // The bound conversation in the front workspace, no project known: nothing to flag.
        session.isResultsWorkspaceForeground = true;
        session.bindThread(QStringLiteral("t-bound-none"), static_cast<BackendEndpoint*>(nullptr));
        QVERIFY(!session.flagThreadUnseen(QStringLiteral("t-bound-none")));
        QVERIFY(session.unseenThreadHints().isEmpty());
        session.isResultsWorkspaceForeground = false;
        QVERIFY(session.flagThreadUnseen(QStringLiteral("t-bound-none")));

        // Brought to front without a project: the whole conversation is seen.
        session.markShownResultsSeen(QStringLiteral("t-bound-none"), std::nullopt, true);
        QVERIFY(session.unseenThreadHints().isEmpty());
    }

    void theCatalogScanFlagsRowsAboveTheirMarks()
    {
        const QString marked = unseenTestUUID();
        const QString newer = unseenTestUUID();
        const QString unmarkedOld = unseenTestUUID();
        const QString unmarkedNew = unseenTestUUID();
        const QString path = storePath();
        {
            UserDefaults seed(path);
            seed.setValue(QStringLiteral("kavo_results_last_seen_baseline_v1"), true);
            seed.setValue(QStringLiteral("kavo_results_last_seen_migrated_to_project_v1"), true);
            // The marks are full: 200 projects marked at 2026-06-01 or later.
            ResultsLastSeenMarks marks;
            const double june = double(QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
            for (int i = 0; i < 198; ++i) {
                const QString id = unseenTestUUID();
                marks.revisions.insert(id, 1);
                marks.times.insert(id, june + i);
            }
            marks.revisions.insert(marked, 3);
            marks.times.insert(marked, june + 500);
            marks.revisions.insert(newer, 3);
            marks.times.insert(newer, june + 500);
            seed.setValue(QStringLiteral("kavo_results_last_seen_by_project_v2"), encodeResultsLastSeenMarks(marks));
        }
        const QJsonArray rows{unseenTestRow(marked, QStringLiteral("t-a"), 3, QStringLiteral("2026-07-01T00:00:00.000Z")),
                              unseenTestRow(newer, QStringLiteral("t-b"), 4, QStringLiteral("2026-07-01T00:00:00.000Z")),
                              unseenTestRow(QStringLiteral("not-a-uuid"), QStringLiteral("t-c"), 9,
                                            QStringLiteral("2026-07-01T00:00:00.000Z")),
                              unseenTestRow(unmarkedOld, QStringLiteral("t-d"), 2, QStringLiteral("2026-01-01T00:00:00.000Z")),
                              unseenTestRow(unmarkedNew, QStringLiteral("t-e"), 2, QStringLiteral("2026-08-01T00:00:00.000Z"))};
        const QByteArray page = QJsonDocument(QJsonObject{{QStringLiteral("projects"), rows},
                                                          {QStringLiteral("total_count"), 5},
                                                          {QStringLiteral("has_more"), false}})
                                    .toJson(QJsonDocument::Compact);
        ScriptedHttpServer server([page](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, page); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        UserDefaults store(path);
        ResultsSession session(store, nullptr);
        session.loadCatalog(&endpoint, false);
        QTRY_VERIFY(!session.catalog().isLoading());
        QCOMPARE(session.catalog().projects().size(), 5);
        QCOMPARE(session.unseenProjectIDs(), (QSet<QString>{newer, unmarkedNew}));
        QVERIFY(session.unseenThreadHints().contains(QStringLiteral("t-b")));

        // The foreground workspace showing that project's latest revision sees it as it is.
        ResultsSession front(store, nullptr);
        front.isResultsWorkspaceForeground = true;
        front.openProject(newer, static_cast<BackendEndpoint*>(nullptr));
        QVERIFY(!front.shouldFlagUnseen(newer, QStringLiteral("t-b")));
        QVERIFY(front.shouldFlagUnseen(marked, QStringLiteral("t-a")));
    }
};

KAVO_TEST(TestResultsSessionUnseen)
#include "TestResultsSessionUnseen.moc"
