#include "activity/ActivityViewModel.h"
#include "activity/ProactiveInboxItem.h"
#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/BootWindowController.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "text/MessageLinkOpener.h"
#include "window/ContentView.h"
#include "window/MainWindowFrame.h"
#include "window/ContentViewStandinWindow.h"
#include "window/InboxActions.h"
#include "window/InlineStatusLine.h"
#include "window/PostReadyStartup.h"
#include "window/InboxActionOutcome.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace BackendTestSupport;

Q_DECLARE_METATYPE(TrustSeverity)

namespace {

QJsonObject inboxTestFetch(const PythonBackend& backend, const QString& path, const QJsonObject& body)
{
    return ContentViewStandin::fetch(backend, "POST", path, body).object();
}

QByteArray inboxTestBody(const char* json)
{
    return QByteArray(json);
}

ProactiveInboxItem inboxTestItem(const QString& type, const QString& id)
{
    ProactiveInboxItem item;
    item.itemType = type;
    item.id = id;
    item.content = QStringLiteral("An item");
    return item;
}

} // namespace

// Discuss and Approve of the notes inbox and the window's side of the note operations.
class TestContentViewInbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
    }

    void cleanupTestCase() { ContentViewStandin::finishClass(); }

    void init()
    {
        ContentViewStandin::resetWindowState();
        m_backend = std::make_unique<PythonBackend>();
        m_appState = std::make_unique<AppState>();
        m_opened.clear();
        MessageLinkOpener::setOpenHandlerForTesting([this](const QUrl& url) { m_opened << url; });
    }

    void cleanup()
    {
        MessageLinkOpener::setOpenHandlerForTesting(nullptr);
        m_content.reset();
        m_backend->stop();
        m_backend.reset();
        m_appState.reset();
    }

    void discussReplyRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("status"); // -1: the request failed
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TrustSeverity>("severity");
        QTest::addColumn<bool>("removes");
        QTest::addColumn<bool>("opens");
        const QString retry = QStringLiteral("Could not discuss this item \u2014 try again.");
        const QString failed = QStringLiteral("Could not open a conversation \u2014 try again.");
        const QString handled = QStringLiteral("That was already handled.");
        QTest::newRow("no reply") << "capture" << -1 << QByteArray() << retry << TrustSeverity::warn << false << false;
        QTest::newRow("not json") << "capture" << 200 << QByteArray("<html>") << retry << TrustSeverity::warn << false << false;
        QTest::newRow("opened") << "capture" << 200
                                << inboxTestBody("{\"thread_id\":\"t1\",\"title\":\"A\",\"created_at\":\"2026-01-01T00:00:00Z\"}")
                                << "Opened chat with note context." << TrustSeverity::info << true << true;
        QTest::newRow("created_at a number") << "capture" << 200
                                             << inboxTestBody("{\"thread_id\":\"t1\",\"title\":\"A\",\"created_at\":5}") << failed
                                             << TrustSeverity::warn << false << false;
        QTest::newRow("download offer") << "proactive" << 400
                                        << inboxTestBody("{\"error\":\"deliverable_use_approve\"}")
                                        << "Use Save or Study for this download offer." << TrustSeverity::info << false << false;
        QTest::newRow("download offer message") << "proactive" << 400
                                                << inboxTestBody("{\"error\":\"deliverable_use_approve\",\"message\":\" Save it. \"}")
                                                << "Save it." << TrustSeverity::info << false << false;
        QTest::newRow("404 proactive") << "proactive" << 404 << QByteArray("{}") << handled
                                       << TrustSeverity::info << true << false;
        QTest::newRow("404 capture") << "capture" << 404 << QByteArray("{}") << QString()
                                     << TrustSeverity::info << true << false;
        QTest::newRow("404 empty body") << "capture" << 404 << QByteArray() << retry << TrustSeverity::warn
                                        << false << false;
        QTest::newRow("409 handled") << "action_card" << 409 << inboxTestBody("{\"error\":\"already_handled\"}")
                                     << handled << TrustSeverity::info << true << false;
        QTest::newRow("409 busy") << "action_card" << 409 << inboxTestBody("{\"error\":\"busy\"}")
                                  << "Kavo is busy \u2014 try again in a moment." << TrustSeverity::warn << false << false;
        QTest::newRow("500 start") << "capture" << 500 << inboxTestBody("{\"error\":\"agent_start_failed\"}")
                                   << "Could not start the conversation \u2014 the item is still in your inbox."
                                   << TrustSeverity::warn << false << false;
        QTest::newRow("500 other") << "capture" << 500 << inboxTestBody("{\"error\":\"x\"}") << failed
                                   << TrustSeverity::warn << false << false;
    }

    void discussReplyRows()
    {
        QFETCH(QString, type);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(TrustSeverity, severity);
        QFETCH(bool, removes);
        QFETCH(bool, opens);
        const InboxActionOutcome outcome = InboxActionOutcome::forDiscussReply(
            type, status < 0 ? std::nullopt : std::optional<int>(status), body);
        QCOMPARE(outcome.text.value_or(QString()), text);
        if (outcome.text)
            QCOMPARE(outcome.severity, severity);
        QCOMPARE(outcome.removeItem, removes);
        QCOMPARE(outcome.open == InboxActionOutcome::OpenTarget::conversation, opens);
        QCOMPARE(outcome.closePopover, opens);
    }

    void approveResultRows_data()
    {
        using Kind = ActivityViewModel::ApproveObservationFailure::Kind;
        using Result = ActivityViewModel::ApproveObservationResult;
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TrustSeverity>("severity");
        QTest::addColumn<int>("open");
        QTest::addColumn<bool>("closes");
        m_approveRows.clear();
        const auto add = [this](const char* name, Result result, const QString& text, TrustSeverity severity,
                                InboxActionOutcome::OpenTarget open, bool closes) {
            m_approveRows.append(result);
            QTest::newRow(name) << int(m_approveRows.size() - 1) << text << severity << int(open) << closes;
        };
        using Open = InboxActionOutcome::OpenTarget;
        add("busy", Result::failed(Kind::agentBusy), "Kavo is busy \u2014 try again in a moment.", TrustSeverity::warn, Open::none, false);
        add("handled", Result::failed(Kind::alreadyHandled), "That was already handled.", TrustSeverity::warn, Open::none, false);
        add("kanban off", Result::failed(Kind::kanbanDisabled),
            "The task board is off \u2014 enable Kanban in Settings or use Discuss.", TrustSeverity::warn, Open::none, false);
        add("general", Result::failed(Kind::general), "Could not approve \u2014 try again or use Discuss first.",
            TrustSeverity::warn, Open::none, false);
        Result direct;
        direct.failure = ActivityViewModel::ApproveObservationFailure::directActionFailed(QStringLiteral("No account."));
        add("direct failed", direct, "No account.", TrustSeverity::warn, Open::none, false);
        Result tweet;
        tweet.ok = true;
        tweet.tweetURL = QStringLiteral("https://x.com/k/status/1");
        add("posted", tweet, "Posted to X.", TrustSeverity::info, Open::none, true);
        Result board;
        board.ok = true;
        board.kanbanTaskID = QStringLiteral("task-1");
        add("board only", board, "Added to your board \u2014 Kavo is working on it.", TrustSeverity::info, Open::kanbanBoard, true);
        board.threadID = QStringLiteral("t-9");
        add("board and thread", board, "Added to your board \u2014 Kavo is working on it.", TrustSeverity::info,
            Open::approvedWork, true);
        Result thread;
        thread.ok = true;
        thread.threadID = QStringLiteral("t-9");
        thread.queueFinalizeWarning = true;
        add("thread delayed", thread, "Approved \u2014 Kavo is working on it. (Inbox sync may be delayed.)", TrustSeverity::warn,
            Open::approvedWork, true);
        thread.threadID = QString();
        thread.queueFinalizeWarning = false;
        add("empty thread opens nothing", thread, "Approved \u2014 Kavo is working on it.", TrustSeverity::info, Open::none, true);
        Result bare;
        bare.ok = true;
        add("incomplete", bare, "Approved, but the response was incomplete \u2014 check your inbox.", TrustSeverity::warn,
            Open::none, false);
    }

    void approveResultRows()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(TrustSeverity, severity);
        QFETCH(int, open);
        QFETCH(bool, closes);
        const InboxActionOutcome outcome = InboxActionOutcome::forApproveResult(inboxTestItem("proactive", "p1"), m_approveRows.at(row));
        QCOMPARE(outcome.text.value_or(QString()), text);
        QCOMPARE(outcome.severity, severity);
        QCOMPARE(int(outcome.open), open);
        QCOMPARE(outcome.closePopover, closes);
    }

    void approvedWorkTitleComesFromTheItem()
    {
        ProactiveInboxItem item = inboxTestItem("proactive", "p1");
        item.content = QString(100, u'c');
        const Conversation conversation = InboxActionOutcome::approvedWorkConversation(
            item, QStringLiteral("t-1"), QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC));
        QCOMPARE(conversation.title, QString(40, u'c'));
        QCOMPARE(conversation.createdAt, QStringLiteral("2026-02-03T04:05:06Z"));
        ProactiveInboxItem direct = inboxTestItem("proactive", "p2");
        direct.approvalStatus = QStringLiteral("pending");
        direct.actionType = QStringLiteral("x_publish");
        ActivityViewModel::ApproveObservationResult done;
        done.ok = true;
        // A pending direct action that ran says what it did and closes the popover.
        const InboxActionOutcome outcome = InboxActionOutcome::forApproveResult(direct, done);
        QVERIFY(outcome.text);
        QVERIFY(!outcome.text->startsWith(QStringLiteral("Approved, but")));
        QVERIFY(outcome.closePopover);
        done.successMessage = QStringLiteral("Saved.");
        QCOMPARE(InboxActionOutcome::forApproveResult(direct, done).text, std::optional<QString>(QStringLiteral("Saved.")));
    }

    void withoutABackendTheActionsSaySoAndComplete()
    {
        makeContent();
        int completions = 0;
        m_content->inboxActions()->discussInboxItem(inboxTestItem("capture", "c1"), [&] { ++completions; });
        QCOMPARE(completions, 1);
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Connect to the backend to discuss this item."));
        m_content->inboxActions()->approveInboxItem(inboxTestItem("proactive", "p1"), [&] { ++completions; });
        QCOMPARE(completions, 2);
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Connect to the backend to approve this."));
        m_content->inboxActions()->dismissInboxItem(inboxTestItem("proactive", "p1"));
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Connect to the backend to dismiss this item."));
        QCOMPARE(m_content->frame()->statusLine()->status()->severity, TrustSeverity::warn);
    }

    void discussAgainstTheStandin_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QJsonObject>("refusal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        const QString failed = QStringLiteral("Could not open a conversation \u2014 try again.");
        QTest::newRow("capture opens") << "capture" << "capture" << QJsonObject() << "Opened chat with note context." << true;
        QTest::newRow("card opens") << "action_card" << "card" << QJsonObject() << "Opened chat with note context." << true;
        QTest::newRow("observation opens") << "proactive" << "observation" << QJsonObject() << "Opened chat with note context."
                                           << true;
        QTest::newRow("unknown observation") << "proactive" << "none" << QJsonObject() << "That was already handled." << false;
        QTest::newRow("download offer") << "proactive" << "offer" << QJsonObject()
                                        << "Use Save or Study for this download offer." << false;
        QTest::newRow("nothing to start") << "proactive" << "blank" << QJsonObject()
                                          << "Could not start the conversation \u2014 the item is still in your inbox." << false;
        QTest::newRow("handled card") << "action_card" << "dismissed card" << QJsonObject() << "That was already handled." << false;
        QTest::newRow("busy") << "capture" << "capture" << QJsonObject{{"status", 409}, {"error", "busy"}}
                              << "Kavo is busy \u2014 try again in a moment." << false;
        QTest::newRow("id with a slash") << "capture" << "a/b" << QJsonObject() << failed << false;
        QTest::newRow("other type has no body") << "connection" << "none" << QJsonObject() << failed << false;
    }

    void discussAgainstTheStandin()
    {
        QFETCH(QString, type);
        QFETCH(QString, seed);
        QFETCH(QJsonObject, refusal);
        QFETCH(QString, text);
        QFETCH(bool, opens);
        startContent();
        const QString id = seedItem(seed);
        if (!refusal.isEmpty())
            inboxTestFetch(*m_backend, QStringLiteral("test/engage/refuse"), refusal);
        m_content->inboxActions()->setShowInboxPopover(true);
        int completions = 0;
        m_content->inboxActions()->discussInboxItem(inboxTestItem(type, id), [&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        QCOMPARE(m_content->frame()->statusLine()->status()->message, text);
        QCOMPARE(!m_content->inboxActions()->showInboxPopover(), opens);
        if (opens) {
            QVERIFY(m_content->selection()->selectedConversation());
            QCOMPARE(m_content->listModel()->conversations().first().threadID, m_content->selection()->selectedConversation()->threadID);
        }
        QTest::qWait(50);
        QCOMPARE(completions, 1);
    }

    void approveOpensTheApprovedWork()
    {
        startContent();
        const QJsonObject entry = inboxTestFetch(*m_backend, QStringLiteral("test/proactive/entries"),
                                                 QJsonObject{{"content", "Tidy the downloads folder"}, {"kind", "observation"},
                                                             {"observation", QJsonObject{{"suggested_tier", "in_thread"},
                                                                                         {"proposed_work", "Sort the downloads"}}}});
        ProactiveInboxItem item = inboxTestItem("proactive", entry.value("entry").toObject().value("id").toString());
        item.proposedWork = QStringLiteral("Sort the downloads");
        int completions = 0;
        m_content->inboxActions()->approveInboxItem(item, [&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("Approved \u2014 Kavo is working on it."));
        QCOMPARE(m_content->selection()->selectedConversation()->title, QStringLiteral("Sort the downloads"));
        // Approving it again: the backend says it was handled.
        m_content->inboxActions()->approveInboxItem(item, [&] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, 10000);
        QCOMPARE(m_content->frame()->statusLine()->status()->message, QStringLiteral("That was already handled."));
    }

private:
    QString seedItem(const QString& seed)
    {
        if (seed == QLatin1String("capture")) {
            const QJsonObject reply = inboxTestFetch(*m_backend, QStringLiteral("captures"),
                                                     QJsonObject{{"text", "Ask Dana about the offsite"}, {"source", "vault"},
                                                                 {"thread_id", ""}, {"metadata", QJsonObject{{"allow_duplicate", true}}}});
            return reply.value("capture").toObject().value("id").toString();
        }
        if (seed.endsWith(QLatin1String("card"))) {
            const QString state = seed == QLatin1String("card") ? QStringLiteral("suggested") : QStringLiteral("dismissed");
            const QJsonObject reply = inboxTestFetch(*m_backend, QStringLiteral("test/action_cards"),
                                                     QJsonObject{{"title", "Plan the trip"}, {"body", "Group the notes."},
                                                                 {"state", state}});
            return reply.value("card").toObject().value("id").toString();
        }
        QJsonObject observation;
        QString content = QStringLiteral("Backups are late");
        if (seed == QLatin1String("offer"))
            observation.insert("action", QJsonObject{{"type", "vault_save_deliverable"}});
        if (seed == QLatin1String("blank"))
            content.clear();
        if (seed == QLatin1String("observation") || seed == QLatin1String("offer") || seed == QLatin1String("blank")) {
            const QJsonObject reply = inboxTestFetch(*m_backend, QStringLiteral("test/proactive/entries"),
                                                     QJsonObject{{"content", content}, {"kind", "observation"},
                                                                 {"observation", observation}});
            return reply.value("entry").toObject().value("id").toString();
        }
        return seed == QLatin1String("none") ? QStringLiteral("missing-item") : seed;
    }

    void makeContent()
    {
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, nullptr);
    }

    void startContent()
    {
        m_backend->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_backend->state().isReady(), 20000);
        inboxTestFetch(*m_backend, QStringLiteral("onboarding/complete"), QJsonObject());
        m_boot = std::make_unique<BootProgressModel>(BootProgressModel::Now{}, BootProgressModel::Sleep{}, false);
        m_content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, m_boot.get());
        QSignalSpy finished(m_content->postReadyStartup(), &PostReadyStartup::finished);
        QVERIFY(finished.wait(15000));
    }

    std::unique_ptr<PythonBackend> m_backend;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<BootProgressModel> m_boot;
    std::unique_ptr<ContentView> m_content;
    QList<ActivityViewModel::ApproveObservationResult> m_approveRows;
    QList<QUrl> m_opened;
};

KAVO_TEST(TestContentViewInbox)
#include "TestContentViewInbox.moc"
