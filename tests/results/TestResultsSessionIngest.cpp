#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatMessage.h"
#include "platform/UserDefaults.h"
#include "results/ResultsSession.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

namespace {

ChatMessage resultsIngestMessage(const QString& text, bool user = false, BubbleType type = BubbleType::agent,
                                 bool btw = false)
{
    ChatMessage message(text, user, type);
    message.isBtw = btw;
    return message;
}

QString resultsIngestFence(const QString& heading)
{
    return QStringLiteral("Here it is.\n```markdown\n# %1\nBody of %1\n```").arg(heading);
}

} // namespace

class TestResultsSessionIngest : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError())); }

    void onlyAgentRepliesAreScanned()
    {
        QList<ChatMessage> messages;
        messages.append(resultsIngestMessage(resultsIngestFence(QStringLiteral("Old"))));
        messages.append(resultsIngestMessage(resultsIngestFence(QStringLiteral("User")), true, BubbleType::user));
        messages.append(resultsIngestMessage(resultsIngestFence(QStringLiteral("Tool")), false, BubbleType::tool));
        messages.append(resultsIngestMessage(resultsIngestFence(QStringLiteral("Side")), false, BubbleType::agent, true));
        messages.append(resultsIngestMessage(QStringLiteral("A newer reply without a fence")));
        const std::optional<DisplayWindowItem> item = ResultsSession::latestFencedItem(messages);
        QVERIFY(item);
        QCOMPARE(item->title, QStringLiteral("Old"));
        QCOMPARE(item->contentType, QStringLiteral("markdown"));
        QVERIFY(!item->committedArtifactURL);
        QVERIFY(!item->id.isNull());
        QVERIFY(!ResultsSession::latestFencedItem({resultsIngestMessage(QStringLiteral("  "))}));

        const QString hash = ResultsSession::fenceHash(QStringLiteral("text"), QStringLiteral("abc"));
        QCOMPARE(hash.size(), 64);
        QCOMPARE(hash, QString::fromLatin1(QCryptographicHash::hash("text\nabc", QCryptographicHash::Sha256).toHex()));
        QVERIFY(hash != ResultsSession::fenceHash(QStringLiteral("html"), QStringLiteral("abc")));
    }

    void failureTexts_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        const QString generic = QStringLiteral("Couldn't save to Results.");
        QTest::newRow("cap") << "Revision LIMIT reached for this thread"
                             << "This conversation has reached the maximum number of saved revisions. Delete older "
                                "revisions to save new ones.";
        QTest::newRow("other") << "Network error while saving." << generic;
        QTest::newRow("none") << QString() << generic;
    }

    void failureTexts()
    {
        QFETCH(QString, server);
        QFETCH(QString, shown);
        const std::optional<QString> text = server.isNull() ? std::nullopt : std::optional<QString>(server);
        QCOMPARE(ResultsSession::commitFailureText(text), shown);
    }

    void fencedReplyBecomesACommittedRevision()
    {
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::ready());
        UserDefaults store(m_folder.filePath(QStringLiteral("ingest.json")));
        ResultsSession session(store, nullptr);
        const QString thread = QStringLiteral("ingest-thread");
        session.bindThread(thread, &endpoint);
        QList<ChatMessage> messages{resultsIngestMessage(resultsIngestFence(QStringLiteral("Launch plan")))};

        session.ingestThreadMessages(messages, thread, &endpoint, QStringLiteral("Chat about launch"));
        QCOMPARE(session.commitState(), ResultsCommitState::saving);
        QVERIFY(session.current() && session.current()->inlineHTML);
        QVERIFY(session.boundPendingUnseenInline());
        QTRY_COMPARE(session.commitState(), ResultsCommitState::idle);
        QVERIFY(session.current()->isCommittedArtifact());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(1));
        QCOMPARE(session.projectTitle(), std::optional<QString>(QStringLiteral("Launch plan")));
        QVERIFY(!session.boundPendingUnseenInline());
        QVERIFY(session.pendingInlineFenceHashByThread().isEmpty());
        QCOMPARE(session.lastKnownRevisionNumber().value(thread), 1);

        // The same fence again: the committed revision stays and nothing is committed.
        session.ingestThreadMessages(messages, thread, &endpoint, std::nullopt);
        QCOMPARE(session.commitState(), ResultsCommitState::idle);
        QVERIFY(session.current()->isCommittedArtifact());
        QTest::qWait(100);
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(1));

        // A changed fence becomes the next revision of the same project.
        const QString project = session.current()->projectID.value_or(QString());
        messages.append(resultsIngestMessage(resultsIngestFence(QStringLiteral("Launch plan v2"))));
        session.ingestThreadMessages(messages, thread, &endpoint, std::nullopt);
        QVERIFY(session.current()->inlineHTML);
        QTRY_VERIFY(session.current()->isCommittedArtifact());
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(2));
        QCOMPARE(session.current()->projectID, std::optional<QString>(project));
        QTRY_COMPARE(session.revisionSummaries().size(), 2);

        // Another conversation empties the pane; coming back shows this one's newest revision.
        session.bindThread(QStringLiteral("ingest-other"), &endpoint);
        QVERIFY(!session.current());
        QVERIFY(session.revisionSummaries().isEmpty());
        QVERIFY(!session.projectTitle());
        session.bindThread(thread, &endpoint);
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(2));
        QTRY_COMPARE(session.revisionSummaries().size(), 2);
    }

    // Pages from replies are saved under their own names, not all as "Generated page".
    void fencedPagesKeepTheirNames_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("named");
        QTest::newRow("title") << "<html><head><title>Reading list</title></head><body><p>x</p></body></html>"
                               << "Books" << "Reading list";
        QTest::newRow("heading") << "<body><h1>Trip &amp; budget</h1><p>x</p></body>" << "Holidays" << "Trip & budget";
        QTest::newRow("nameless") << "<p>Just a table</p>" << "Holidays" << "Holidays";
    }

    void fencedPagesKeepTheirNames()
    {
        QFETCH(QString, page);
        QFETCH(QString, conversation);
        QFETCH(QString, named);
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::ready());
        UserDefaults store(m_folder.filePath(QStringLiteral("pages-%1.json").arg(QTest::currentDataTag())));
        ResultsSession session(store, nullptr);
        const QString thread = QStringLiteral("ingest-page-%1").arg(QTest::currentDataTag());
        session.bindThread(thread, &endpoint);
        const QList<ChatMessage> messages{resultsIngestMessage(QStringLiteral("Here.\n```html\n%1\n```").arg(page))};
        session.ingestThreadMessages(messages, thread, &endpoint, conversation);
        QTRY_VERIFY_WITH_TIMEOUT(session.current() && session.current()->isCommittedArtifact(), 20000);
        QCOMPARE(session.projectTitle(), std::optional<QString>(named));
        session.loadCatalog(&endpoint, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session.catalog().isLoading() && !session.catalog().projects().isEmpty(), 20000);
        bool listed = false;
        for (const ResultsProjectSummary& project : session.catalog().projects())
            listed = listed || (project.threadID == thread && project.title == named);
        QVERIFY(listed);
    }

    void editsBecomeRevisionsUnlessANewerOneExists()
    {
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::ready());
        UserDefaults store(m_folder.filePath(QStringLiteral("edit.json")));
        ResultsSession session(store, nullptr);
        const QString thread = QStringLiteral("edit-thread");
        session.bindThread(thread, &endpoint);
        const auto save = [&](const QString& content, const DisplayWindowItem& item, std::optional<qint64> base,
                              bool overwrite) {
            return awaitTask<ResultsEditOutcome>([&](CancelToken t) {
                return session.saveEditedDeliverable(t, content, item, base, overwrite, &endpoint);
            });
        };
        const std::optional<DisplayWindowItem> inlineItem =
            ResultsSession::latestFencedItem({resultsIngestMessage(resultsIngestFence(QStringLiteral("Draft")))});
        const auto refused = save(QStringLiteral("x"), *inlineItem, std::nullopt, false);
        QVERIFY(refused && refused->kind == ResultsEditOutcome::Kind::failed);
        QCOMPARE(refused->text, QStringLiteral("Save this to Results before editing it."));

        session.ingestThreadMessages({resultsIngestMessage(resultsIngestFence(QStringLiteral("Draft")))}, thread,
                                     &endpoint, std::nullopt);
        QTRY_VERIFY(session.current() && session.current()->isCommittedArtifact());
        QTRY_COMPARE(session.revisionSummaries().size(), 1);
        const DisplayWindowItem first = *session.current();
        session.markProjectSeen(first.projectID.value_or(QString())); // the arrival's own flag
        session.isResultsWorkspaceForeground = true; // editing happens in front, on the latest revision

        const auto saved = save(QStringLiteral("# Draft\nEdited"), first, 1, false);
        QVERIFY(saved && saved->kind == ResultsEditOutcome::Kind::saved);
        QCOMPARE(saved->revision, std::optional<qint64>(2));
        QCOMPARE(session.current()->revisionNumber, std::optional<int>(2));
        QTRY_COMPARE(session.revisionSummaries().size(), 2);

        // An edit begun on revision 1 meets revision 2: refused, then saved when asked to overwrite.
        const auto conflict = save(QStringLiteral("# Draft\nOther"), first, 1, false);
        QVERIFY(conflict && conflict->kind == ResultsEditOutcome::Kind::newerRevisionExists);
        QCOMPARE(conflict->revision, std::optional<qint64>(2));
        const auto overwritten = save(QStringLiteral("# Draft\nOther"), first, 1, true);
        QVERIFY(overwritten && overwritten->kind == ResultsEditOutcome::Kind::saved);
        QCOMPARE(overwritten->revision, std::optional<qint64>(3));

        const auto same = save(QStringLiteral("# Draft\nOther"), *session.current(), std::nullopt, false);
        QVERIFY(same && same->kind == ResultsEditOutcome::Kind::unchanged);
        QCOMPARE(session.commitState(), ResultsCommitState::idle);
        QVERIFY(session.unseenProjectIDs().isEmpty());
    }

    void refusedCommitShowsItsText()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(409, "{\"error\":\"revision limit reached\"}");
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        endpoint.setState(BackendState::ready());
        UserDefaults store(m_folder.filePath(QStringLiteral("refused.json")));
        ResultsSession session(store, nullptr);
        session.bindThread(QStringLiteral("capped"), &endpoint);
        const QList<ChatMessage> messages{resultsIngestMessage(resultsIngestFence(QStringLiteral("Capped")))};
        session.ingestThreadMessages(messages, QStringLiteral("capped"), &endpoint, std::nullopt);
        QTRY_COMPARE(session.commitState(), ResultsCommitState::failed);
        QVERIFY(session.commitError() && session.commitError()->startsWith(QStringLiteral("This conversation has reached")));
        QVERIFY(session.current()->inlineHTML); // the inline deliverable stays shown
        QVERIFY(session.boundPendingUnseenInline());
        QVERIFY(session.lastCommittedFenceHash().isEmpty());
    }
};

KAVO_TEST(TestResultsSessionIngest)
#include "TestResultsSessionIngest.moc"
