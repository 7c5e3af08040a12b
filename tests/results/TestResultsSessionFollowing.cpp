#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsFolder.h"
#include "results/ResultsSession.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

class TestResultsSessionFollowing : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    int m_storeCount = 0;

    std::unique_ptr<UserDefaults> freshStore()
    {
        return std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("follow-%1.json").arg(++m_storeCount)));
    }

    std::optional<ResultsCommitClient::LatestPayload> commit(const QString& thread, const QString& content)
    {
        const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return ResultsCommitClient::commit(t, m_endpoint.get(), thread, QStringLiteral("Brief"),
                                               QStringLiteral("markdown"), content, std::nullopt, std::nullopt);
        });
        if (!result || !result->payload)
            return std::nullopt;
        return result->payload;
    }

    DisplayWindowItem committedItem(const ResultsCommitClient::LatestPayload& payload)
    {
        return makeCommittedItem(payload, m_standin.token()).value_or(DisplayWindowItem());
    }

    static DisplayWindowItem inlineItem(const QString& body)
    {
        DisplayWindowItem item;
        item.id = QUuid::createUuid();
        item.inlineHTML = body;
        item.contentType = QStringLiteral("markdown");
        item.title = QStringLiteral("Brief");
        return item;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(BackendState::ready());
    }

    void bindingHydratesTheNewestRevisionWithoutCallingItNew()
    {
        const QString thread = QStringLiteral("follow-hydrate");
        const auto first = commit(thread, QStringLiteral("# One"));
        QVERIFY(first);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->isCommittedArtifact());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(1));
        QCOMPARE(session.lastKnownRevisionNumber().value(thread), 1);
        QCOMPARE(session.catalog().loadCount(), 0); // not new after launch: no catalog reload
        QVERIFY(session.unseenProjectIDs().isEmpty());

        // Binding again changes nothing, not even a failed commit state.
        session.bindThread(u' ' + thread + u'\n', m_endpoint.get());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(1));

        // A later hydrate that finds a higher revision counts it as new.
        QVERIFY(commit(thread, QStringLiteral("# Two")));
        session.hydrate(m_endpoint.get());
        QTRY_COMPARE(session.current()->revisionNumber, std::optional<int>(2));
        QTRY_COMPARE(session.catalog().loadCount(), 1);
        QVERIFY(session.unseenProjectIDs().contains(first->project.id));

        // An empty id clears the pane.
        session.bindThread(QString(), m_endpoint.get());
        QVERIFY(!session.current());
        QVERIFY(!session.projectTitle());
    }

    void onlyTheBackendsNoneDropsACommittedItem()
    {
        const QString thread = QStringLiteral("follow-gone");
        const auto payload = commit(thread, QStringLiteral("# Gone soon"));
        QVERIFY(payload);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->isCommittedArtifact());

        // A request that fails says nothing about what is stored.
        StaticBackendEndpoint unreachable(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("x"));
        unreachable.setState(BackendState::ready());
        session.hydrate(&unreachable);
        QTest::qWait(300);
        QVERIFY(session.current() && session.current()->isCommittedArtifact());
        QVERIFY(session.latestItem(thread));

        const auto deleted = awaitTask<bool>([&](CancelToken t) {
            return ResultsCommitClient::deleteProject(t, m_endpoint.get(), payload->project.id);
        });
        QVERIFY(deleted && *deleted);
        session.hydrate(m_endpoint.get());
        QTRY_VERIFY(!session.current());
        QVERIFY(!session.latestItem(thread));
        QVERIFY(!session.lastKnownRevisionNumber().contains(thread));
        QCOMPARE(session.commitState(), ResultsCommitState::idle);
    }

    void committedDisplayItemsAreTakenOnceAndRefusedThreadsChangeNothing()
    {
        const QString thread = QStringLiteral("follow-display");
        const auto third = commit(thread, QStringLiteral("# A"));
        QVERIFY(third);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        const DisplayWindowItem item = committedItem(*third);

        QCOMPARE(session.receiveDisplayItem(item, QStringLiteral("bad id"), m_endpoint.get(), std::nullopt),
                 ResultsDisplayItemOutcome::rejected());
        QCOMPARE(session.receiveDisplayItem(item, QStringLiteral(".hidden"), m_endpoint.get(), std::nullopt),
                 ResultsDisplayItemOutcome::rejected());
        QVERIFY(!session.latestItem(thread));

        // No known revision: new; the conversation on screen re-binds the session first.
        const ResultsDisplayItemOutcome taken =
            session.receiveDisplayItem(item, thread, m_endpoint.get(), u' ' + thread);
        QCOMPARE(taken.kind, ResultsDisplayItemOutcome::Kind::taken);
        QVERIFY(taken.isNewRevision);
        QCOMPARE(session.boundThreadID(), thread);
        QCOMPARE(session.current(), std::optional<DisplayWindowItem>(item));
        QVERIFY(session.isKnownCommittedRevision(thread, third->project.id, 1));
        QCOMPARE(session.receiveDisplayItem(item, thread, m_endpoint.get(), std::nullopt),
                 ResultsDisplayItemOutcome::duplicate());
        QTRY_VERIFY(!session.catalog().isLoading());
        QTest::qWait(200); // the cancelled hydrate of the binding must not undo the item
        QCOMPARE(session.current(), std::optional<DisplayWindowItem>(item));

        // A newer revision for a conversation that is not bound flags its project.
        const auto next = commit(thread, QStringLiteral("# B"));
        session.bindThread(QStringLiteral("follow-elsewhere"), m_endpoint.get());
        const ResultsDisplayItemOutcome later =
            session.receiveDisplayItem(committedItem(*next), thread, m_endpoint.get(), std::nullopt);
        QVERIFY(later.isNewRevision && later.flaggedUnseen);
        QCOMPARE(session.boundThreadID(), QStringLiteral("follow-elsewhere"));
        QVERIFY(session.unseenProjectIDs().contains(third->project.id));
    }

    void inlineItemsShowSavingUntilTheirCommitArrives()
    {
        const QString thread = QStringLiteral("follow-inline");
        const auto older = commit(thread, QStringLiteral("# Older"));
        QVERIFY(older);
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        session.bindThread(thread, m_endpoint.get());
        QTRY_VERIFY(session.current() && session.current()->isCommittedArtifact());

        const DisplayWindowItem pending = inlineItem(QStringLiteral("# Newer"));
        const ResultsDisplayItemOutcome outcome =
            session.receiveDisplayItem(pending, thread, m_endpoint.get(), std::nullopt);
        QCOMPARE(outcome, ResultsDisplayItemOutcome::taken(false, false));
        QCOMPARE(session.current(), std::optional<DisplayWindowItem>(pending));
        QCOMPARE(session.commitState(), ResultsCommitState::saving);
        QVERIFY(session.boundPendingUnseenInline());
        // The older revision still stored is not this item's commit: the poll keeps waiting.
        QTest::qWait(600);
        QCOMPARE(session.commitState(), ResultsCommitState::saving);
        QVERIFY(commit(thread, QStringLiteral("# Newer")));
        QTRY_COMPARE(session.commitState(), ResultsCommitState::idle);
        QVERIFY(session.current()->isCommittedArtifact());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(2));
        QVERIFY(!session.boundPendingUnseenInline());
    }

    void aPollThatFindsNothingReportsTheFailure()
    {
        auto store = freshStore();
        ResultsSession session(*store, nullptr);
        const QString thread = QStringLiteral("follow-never");
        session.bindThread(thread, m_endpoint.get());
        const DisplayWindowItem pending = inlineItem(QStringLiteral("# Never saved"));
        session.receiveDisplayItem(pending, thread, m_endpoint.get(), std::nullopt);
        QCOMPARE(session.commitState(), ResultsCommitState::saving);
        QTRY_COMPARE_WITH_TIMEOUT(session.commitState(), ResultsCommitState::failed, 15000);
        QCOMPARE(session.commitError(), std::optional<QString>(QStringLiteral("Couldn't save to Results.")));
        QCOMPARE(session.current(), std::optional<DisplayWindowItem>(pending));

        // An inline item of another conversation only stores the item; its poll gives up silently.
        auto otherStore = freshStore();
        ResultsSession other(*otherStore, nullptr);
        other.bindThread(QStringLiteral("follow-bound"), m_endpoint.get());
        other.receiveDisplayItem(pending, thread, m_endpoint.get(), std::nullopt);
        QCOMPARE(other.latestItem(thread), std::optional<DisplayWindowItem>(pending));
        QVERIFY(!other.current());
        QTest::qWait(2600);
        QCOMPARE(other.commitState(), ResultsCommitState::idle);
        QVERIFY(!other.commitError());
    }
};

KAVO_TEST(TestResultsSessionFollowing)
#include "TestResultsSessionFollowing.moc"
