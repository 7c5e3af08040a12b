#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/KavoDocumentsFolder.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatMessage.h"
#include "platform/UserDefaults.h"
#include "results/ResultsFolder.h"
#include "results/ResultsSession.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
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

// A home of its own for one test (with a space and umlauts, as users' homes have), its
// documents folder as the desktop's settings name it; the class's home comes back after.
class ResultsIngestHome
{
public:
    explicit ResultsIngestHome(const QString& path)
        : m_previous(qgetenv("HOME"))
    {
        QDir().mkpath(path);
        qputenv("HOME", path.toUtf8());
    }
    ~ResultsIngestHome()
    {
        QFile::remove(userDirsFile());
        qputenv("HOME", m_previous);
    }
    ResultsIngestHome(const ResultsIngestHome&) = delete;
    ResultsIngestHome& operator=(const ResultsIngestHome&) = delete;

    static QString userDirsFile()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    }
    static bool setDocumentsFolder(const QString& underHome)
    {
        QDir().mkpath(QFileInfo(userDirsFile()).path());
        QFile file(userDirsFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/" + underHome.toUtf8() + "\"\n");
        return true;
    }

private:
    QByteArray m_previous;
};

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

    // The documents folder named in ~/.config/user-dirs.dirs: not made yet, made, or moved in the
    // settings while Kavo runs (the app and the backend keep the one they started with).
    void localisedDocumentsFolderKeepsResults_data()
    {
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("movedTo");
        QTest::newRow("not made yet") << false << QString();
        QTest::newRow("made") << true << QString();
        QTest::newRow("moved while running") << true << QStringLiteral("Eigene Dateien");
    }

    void localisedDocumentsFolderKeepsResults()
    {
        QFETCH(bool, made);
        QFETCH(QString, movedTo);
        const QString home = m_folder.filePath(QStringLiteral("Jürgen Weiß %1").arg(QTest::currentDataTag()));
        ResultsIngestHome scope(home);
        QVERIFY(ResultsIngestHome::setDocumentsFolder(QStringLiteral("Dokumente")));
        if (made)
            QVERIFY(QDir().mkpath(home + "/Dokumente"));
        StandinBackend standin;
        QVERIFY2(standin.start(), qPrintable(standin.standardError()));
        if (!movedTo.isEmpty())
            QVERIFY(ResultsIngestHome::setDocumentsFolder(movedTo));
        StaticBackendEndpoint endpoint(standin.baseUrl(), standin.token());
        endpoint.setState(BackendState::ready());
        UserDefaults store(m_folder.filePath(QStringLiteral("localised-%1.json").arg(QTest::currentDataTag())));
        ResultsSession session(store, nullptr);
        const QString thread = QStringLiteral("localised");
        session.bindThread(thread, &endpoint);
        const QList<ChatMessage> messages{
            resultsIngestMessage(QStringLiteral("Here.\n```text\nEinkaufsliste: Äpfel, Brötchen\n```"))};
        session.ingestThreadMessages(messages, thread, &endpoint, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(session.commitState() != ResultsCommitState::saving, 20000);
        QCOMPARE(session.commitError(), std::optional<QString>());
        QVERIFY(session.current() && session.current()->isCommittedArtifact());
        QVERIFY(session.current()->url->toLocalFile().startsWith(home + "/Dokumente/Kavo/Results/"));
        QVERIFY(QFileInfo::exists(session.current()->url->toLocalFile()));
    }

    // A save whose file the app cannot find (the backend keeps another folder) says where it looked.
    void savedFileNotFoundSaysWhere()
    {
        StandinBackend elsewhere;
        {
            ResultsIngestHome backendsHome(m_folder.filePath(QStringLiteral("other home")));
            QVERIFY2(elsewhere.start(), qPrintable(elsewhere.standardError()));
        }
        StaticBackendEndpoint endpoint(elsewhere.baseUrl(), elsewhere.token());
        endpoint.setState(BackendState::ready());
        UserDefaults store(m_folder.filePath(QStringLiteral("elsewhere.json")));
        ResultsSession session(store, nullptr);
        session.bindThread(QStringLiteral("elsewhere"), &endpoint);
        const QList<ChatMessage> messages{resultsIngestMessage(resultsIngestFence(QStringLiteral("Lost")))};
        session.ingestThreadMessages(messages, QStringLiteral("elsewhere"), &endpoint, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(session.commitState(), ResultsCommitState::failed, 20000);
        QCOMPARE(session.commitError(),
                 std::optional<QString>(QStringLiteral("Couldn't save to Results: the saved file is not in “%1”.")
                                            .arg(resultsFolderPath())));
        QVERIFY(session.current()->inlineHTML); // the deliverable stays shown
    }

    // At each start the conversation's reply is handed in again: once saved, it is not saved
    // again over the user's later edit.
    void aSavedReplyIsNotSavedAgainAtTheNextStart()
    {
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        endpoint.setState(BackendState::ready());
        const QString thread = QStringLiteral("next-start");
        const QList<ChatMessage> messages{resultsIngestMessage(resultsIngestFence(QStringLiteral("Agenda")))};
        UserDefaults firstStore(m_folder.filePath(QStringLiteral("start-1.json")));
        std::optional<DisplayWindowItem> saved;
        {
            ResultsSession first(firstStore, nullptr);
            first.bindThread(thread, &endpoint);
            first.ingestThreadMessages(messages, thread, &endpoint, std::nullopt);
            QTRY_VERIFY(first.current() && first.current()->isCommittedArtifact());
            saved = first.current();
            const auto edited = awaitTask<ResultsEditOutcome>([&](CancelToken t) {
                return first.saveEditedDeliverable(t, QStringLiteral("# Agenda\nMine"), *saved, 1, false, &endpoint);
            });
            QVERIFY(edited && edited->kind == ResultsEditOutcome::Kind::saved);
        }
        UserDefaults secondStore(m_folder.filePath(QStringLiteral("start-2.json")));
        ResultsSession second(secondStore, nullptr);
        second.bindThread(thread, &endpoint);
        second.ingestThreadMessages(messages, thread, &endpoint, std::nullopt);
        QTRY_VERIFY(second.current() && second.current()->isCommittedArtifact());
        QCOMPARE(second.current()->revisionNumber, std::optional<int>(2));
        QCOMPARE(second.revisionCount(), std::optional<qint64>(2));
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
