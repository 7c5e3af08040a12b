#include "platform/UserDefaults.h"
#include "results/ResultsLastSeenMarks.h"
#include "results/ResultsSession.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString sessionStateUUID(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Reaches the state the session's operations move.
class ResultsSessionStateProbe : public ResultsSession
{
public:
    using ResultsSession::ResultsSession;
    using ResultsSession::setLastKnownRevisionNumber;
    using ResultsSession::setPendingInlineFenceHash;
    using ResultsSession::setViewedRevisionState;
};

} // namespace

class TestResultsSessionState : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;
    int m_storeCount = 0;

    std::unique_ptr<UserDefaults> freshStore()
    {
        return std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("defaults-%1.json").arg(++m_storeCount)));
    }

private slots:
    void freshStoreStartsEmpty()
    {
        const auto store = freshStore();
        const ResultsSession session(*store, nullptr);
        QVERIFY(!session.lastSeenBaselineCompleted());
        QVERIFY(!session.lastSeenMigratedToProject());
        QVERIFY(session.lastSeenMarks().revisions.isEmpty());
        QVERIFY(session.legacyThreadLastSeen().isEmpty());
        QVERIFY(session.pendingInlineFenceHashByThread().isEmpty());
        QVERIFY(session.catalog().searchQuery().isEmpty());
        QCOMPARE(session.commitState(), ResultsCommitState::idle);
        QVERIFY(session.isViewingLatestRevision());
        QVERIFY(!session.isViewingForeignProject());
    }

    void marksNormalise()
    {
        const QString a = sessionStateUUID(1);
        const ResultsLastSeenMarks marks = normalizedLastSeenMarks(
            {{a, 2}, {QStringLiteral(" ") + a + QStringLiteral("\n"), 5}, {QStringLiteral("not-a-uuid"), 3},
             {sessionStateUUID(2), 0}},
            {{a, 10.5}, {sessionStateUUID(2), 3.0}}, std::nullopt);
        QCOMPARE(marks.revisions, (QHash<QString, qint64>{{a, 5}}));
        QCOMPARE(marks.times, (QHash<QString, double>{{a, 10.5}}));

        QHash<QString, qint64> many;
        QHash<QString, double> times;
        for (int i = 1; i <= 203; ++i) {
            many.insert(sessionStateUUID(i), 1);
            times.insert(sessionStateUUID(i), i <= 3 ? 0.0 : double(i));
        }
        times.remove(sessionStateUUID(2)); // no time counts as 0
        const ResultsLastSeenMarks trimmed = normalizedLastSeenMarks(many, times, sessionStateUUID(1));
        QCOMPARE(trimmed.revisions.size(), 200);
        // The oldest go first, by key on equal times; the kept one stays.
        QVERIFY(trimmed.revisions.contains(sessionStateUUID(1)));
        QVERIFY(!trimmed.revisions.contains(sessionStateUUID(2)));
        QVERIFY(!trimmed.revisions.contains(sessionStateUUID(3)));
        QVERIFY(!trimmed.revisions.contains(sessionStateUUID(4)));
        QVERIFY(trimmed.revisions.contains(sessionStateUUID(5)));
    }

    void legacyAndPendingMapsNormalise()
    {
        QHash<QString, qint64> legacy;
        for (int i = 1; i <= 250; ++i)
            legacy.insert(QStringLiteral("thread-%1").arg(i), i);
        legacy.insert(QStringLiteral(" thread-7 "), 7);
        legacy.insert(QStringLiteral("zero"), 0);
        legacy.insert(QStringLiteral("-dash"), 900);
        legacy.insert(QString(129, u'a'), 900);
        const QHash<QString, qint64> normalised = normalizedLegacyThreadMarks(legacy);
        QCOMPARE(normalised.size(), 200);
        QVERIFY(normalised.contains(QStringLiteral("thread-250")));
        QVERIFY(normalised.contains(QStringLiteral("thread-51")));
        QVERIFY(!normalised.contains(QStringLiteral("thread-50")));
        QCOMPARE(normalizedLegacyThreadMarks({{QStringLiteral(" t1 "), 3}}), (QHash<QString, qint64>{{QStringLiteral("t1"), 3}}));

        QCOMPARE(normalizedPendingInlineFenceHashes({{QStringLiteral(" t1 "), QStringLiteral(" h ")},
                                                     {QStringLiteral("t2"), QStringLiteral("  ")}}),
                 (QHash<QString, QString>{{QStringLiteral("t1"), QStringLiteral("h")}}));
    }

    void persistedStateLoads()
    {
        const auto store = freshStore();
        const QString a = sessionStateUUID(1);
        // A current-key member without "at" sends the load to the older key.
        store->setValue(QStringLiteral("kavo_results_last_seen_by_project_v2"),
                        QByteArray("{\"") + a.toLatin1() + "\":{\"rev\":3}}");
        store->setValue(QStringLiteral("kavo_results_last_seen_revision_by_project_v1"),
                        QByteArray("{\"") + a.toLatin1() + "\":4,\"x\":2}");
        store->setValue(QStringLiteral("kavo_results_last_seen_revision_v1"), QByteArray("{\"t1\":2,\"t2\":0}"));
        store->setValue(QStringLiteral("kavo_results_pending_inline_by_thread_v1"), QByteArray("{\"t1\":\"abc\"}"));
        store->setValue(QStringLiteral("kavo_results_last_seen_baseline_v1"), true);
        {
            const ResultsSession session(*store, nullptr);
            QVERIFY(session.lastSeenBaselineCompleted());
            QCOMPARE(session.lastSeenMarks().revisions, (QHash<QString, qint64>{{a, 4}}));
            QVERIFY(session.lastSeenMarks().times.isEmpty());
            QCOMPARE(session.legacyThreadLastSeen(), (QHash<QString, qint64>{{QStringLiteral("t1"), 2}}));
            QCOMPARE(session.pendingInlineFenceHashByThread().value(QStringLiteral("t1")), QStringLiteral("abc"));
        }
        store->setValue(QStringLiteral("kavo_results_last_seen_by_project_v2"),
                        QByteArray("{\"") + a.toLatin1() + "\":{\"rev\":6,\"at\":12.5,\"extra\":1}}");
        ResultsSessionStateProbe session(*store, nullptr);
        QCOMPARE(session.lastSeenMarks().revisions, (QHash<QString, qint64>{{a, 6}}));
        QCOMPARE(session.lastSeenMarks().times, (QHash<QString, double>{{a, 12.5}}));

        session.setPendingInlineFenceHash(QStringLiteral("t9"), QStringLiteral("h9"));
        session.setPendingInlineFenceHash(QStringLiteral("t1"), std::nullopt);
        const QJsonObject saved =
            QJsonDocument::fromJson(store->value(QStringLiteral("kavo_results_pending_inline_by_thread_v1")).toByteArray()).object();
        QCOMPARE(saved, (QJsonObject{{QStringLiteral("t9"), QStringLiteral("h9")}}));
    }

    void viewedRevisionQueries()
    {
        const auto store = freshStore();
        ResultsSessionStateProbe session(*store, nullptr);
        session.setViewedRevisionState(5, {}, 5, QStringLiteral("p-other"));
        QVERIFY(session.isViewingLatestRevision());
        session.setViewedRevisionState(5, {}, 4, QStringLiteral("p-other"));
        QVERIFY(!session.isViewingLatestRevision());
        session.setViewedRevisionState(5, {ResultsRevisionSummary{7, {}, {}, {}, {}}, ResultsRevisionSummary{6, {}, {}, {}, {}}},
                                       7, QStringLiteral("p-other"));
        QVERIFY(session.isViewingLatestRevision());
        // Following the conversation: the newest known revision of the bound thread decides.
        session.setViewedRevisionState(std::nullopt, {}, 3, std::nullopt);
        QVERIFY(!session.isViewingLatestRevision());
        session.bindThread(QStringLiteral("t1"), static_cast<BackendEndpoint*>(nullptr));
        session.setLastKnownRevisionNumber(QStringLiteral("t1"), 3);
        QVERIFY(session.isViewingLatestRevision());

        // A project opened explicitly that is not in the catalog belongs to another conversation.
        session.setViewedRevisionState(std::nullopt, {}, std::nullopt, QStringLiteral("p-other"));
        QVERIFY(session.isViewingForeignProject());
        session.applyProjectRename(QStringLiteral("p-other"), QStringLiteral("Other"), QString(),
                                   static_cast<BackendEndpoint*>(nullptr));
        QVERIFY(session.isViewingForeignProject());
        session.setViewedRevisionState(std::nullopt, {}, std::nullopt, std::nullopt);
        QVERIFY(!session.isViewingForeignProject());
    }
};

KAVO_TEST(TestResultsSessionState)
#include "TestResultsSessionState.moc"
