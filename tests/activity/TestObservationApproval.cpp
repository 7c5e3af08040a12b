#include "activity/ActivityViewModel.h"
#include "activity/ActivityTestSupport.h"
#include "platform/OwnedTask.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

using Kind = ActivityViewModel::ApproveObservationFailure::Kind;
using Change = ActivityViewModel::ApprovalOutcome::InboxChange;

// -1: no status (not an HTTP reply); a body of "-" is no JSON object.
std::optional<QJsonObject> approvalBody(const QString& json)
{
    if (json == QLatin1String("-"))
        return std::nullopt;
    QString text = json;
    const QJsonDocument document = QJsonDocument::fromJson(text.replace(u'\'', u'"').toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

template<typename T, typename Make>
T runApprovalTask(Make make)
{
    std::optional<T> result;
    OwnedTask task;
    task.start([&result, &make](CancelToken token) -> QCoro::Task<> { result = co_await token.task(make(token)); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 15000))
        return T();
    return *result;
}

QStringList inboxIDs(const ActivityViewModel& model)
{
    QStringList ids;
    for (const ProactiveInboxItem& item : model.inboxItems())
        ids << item.id;
    return ids;
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Change)

// Approving and dismissing the agent's observations: every reply's outcome, and the stand-in's.
class TestObservationApproval : public QObject
{
    Q_OBJECT
private slots:
    void outcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Kind>("failure");
        QTest::addColumn<QString>("failureText");
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("summary");
        const QString none;
        QTest::newRow("ok alone") << 200 << "{'ok':true}" << false << Kind::general << none << Change::none << none;
        QTest::newRow("direct action tier") << 200 << "{'ok':true,'tier':' Direct_Action \\n'}" << true << Kind::general << none
                                            << Change::remove << none;
        QTest::newRow("thread started") << 201 << "{'ok':true,'thread_id':'t1','kanban_task_id':''}" << true << Kind::general
                                        << none << Change::remove << none;
        QTest::newRow("ok false") << 200 << "{'ok':false,'thread_id':'t1'}" << false << Kind::general << none << Change::none << none;
        QTest::newRow("ok as string") << 200 << "{'ok':'true','thread_id':'t1'}" << false << Kind::general << none << Change::none
                                      << none;
        QTest::newRow("2xx without object") << 200 << "-" << false << Kind::general << none << Change::none << none;
        QTest::newRow("400 tier with message") << 400 << "{'error':'invalid_tier','message':'No such tier'}" << false
                                               << Kind::directActionFailed << "No such tier" << Change::summary << "No such tier";
        QTest::newRow("400 tier bare") << 400 << "{'error':'invalid_tier'}" << false << Kind::directActionFailed
                                       << "Could not start that." << Change::none << none;
        QTest::newRow("400 captions with message") << 400 << "{'error':'captions_extract_unavailable','message':' m '}" << false
                                                   << Kind::directActionFailed << " m " << Change::summary << " m ";
        QTest::newRow("400 captions bare") << 400 << "{'error':'captions_extract_unavailable'}" << false << Kind::general << none
                                           << Change::none << none;
        QTest::newRow("400 other") << 400 << "{'error':'nope','message':'x'}" << false << Kind::general << none << Change::none
                                   << none;
        QTest::newRow("404 not JSON") << 404 << "-" << false << Kind::alreadyHandled << none << Change::remove << none;
        QTest::newRow("409 handled") << 409 << "{'error':'already_handled'}" << false << Kind::alreadyHandled << none
                                     << Change::remove << none;
        QTest::newRow("409 in progress") << 409 << "{'error':'in_progress'}" << false << Kind::agentBusy << none << Change::none
                                         << none;
        QTest::newRow("409 agent busy") << 409 << "{'reason':'agent_busy'}" << false << Kind::agentBusy << none << Change::none
                                        << none;
        QTest::newRow("409 other") << 409 << "{}" << false << Kind::general << none << Change::none << none;
        QTest::newRow("500 start failed, blank message") << 500 << "{'error':'agent_start_failed','message':'   '}" << false
                                                         << Kind::agentStartFailed << none << Change::summary
                                                         << "Could not start approved work — it is still in your inbox.";
        QTest::newRow("500 start failed, message") << 500 << "{'error':'agent_start_failed','message':' Busy disk '}" << false
                                                   << Kind::agentStartFailed << none << Change::summary << "Busy disk";
        QTest::newRow("500 kanban") << 500 << "{'error':'kanban_create_failed'}" << false << Kind::kanbanCreateFailed << none
                                    << Change::none << none;
        QTest::newRow("500 other") << 500 << "{'error':'x'}" << false << Kind::general << none << Change::none << none;
        QTest::newRow("502 deliverable") << 502 << "{'error':'deliverable_action_failed','message':'Could not post'}" << false
                                         << Kind::directActionFailed << "Could not post" << Change::summary << "Could not post";
        QTest::newRow("502 bare") << 502 << "{'error':'deliverable_action_failed'}" << false << Kind::general << none
                                  << Change::none << none;
        QTest::newRow("503 kanban off") << 503 << "{'error':'kanban_disabled'}" << false << Kind::kanbanDisabled << none
                                        << Change::none << none;
        QTest::newRow("503 other") << 503 << "{}" << false << Kind::general << none << Change::none << none;
        QTest::newRow("418") << 418 << "{'error':'already_handled'}" << false << Kind::general << none << Change::none << none;
        QTest::newRow("no status") << -1 << "-" << false << Kind::general << none << Change::none << none;
    }

    void outcome()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, ok);
        QFETCH(Kind, failure);
        QFETCH(QString, failureText);
        QFETCH(Change, change);
        QFETCH(QString, summary);
        const std::optional<int> code = status < 0 ? std::nullopt : std::optional<int>(status);
        const auto outcome = ActivityViewModel::approveObservationOutcome(code, approvalBody(body));
        QCOMPARE(outcome.result.ok, ok);
        QCOMPARE(outcome.inboxChange, change);
        QCOMPARE(outcome.summaryText, summary);
        if (ok) {
            QVERIFY(!outcome.result.failure);
            return;
        }
        QVERIFY(outcome.result.failure);
        QCOMPARE(outcome.result.failure->kind(), failure);
        QCOMPARE(outcome.result.failure->text(), failureText);
        QVERIFY(!outcome.result.threadID && !outcome.result.successMessage && !outcome.result.queueFinalizeWarning);
    }

    void successCarriesTheReply()
    {
        const auto outcome = ActivityViewModel::approveObservationOutcome(
            200, approvalBody("{'ok':true,'thread_id':'t1','kanban_task_id':'','tweet_url':5,'message':'Started',"
                              "'queue_finalize_warning':true}"));
        QCOMPARE(outcome.result.threadID, QString("t1"));
        QCOMPARE(outcome.result.kanbanTaskID, QString(""));
        QCOMPARE(outcome.result.tweetURL, std::nullopt);
        QCOMPARE(outcome.result.successMessage, QString("Started"));
        QVERIFY(outcome.result.queueFinalizeWarning);
    }

    void approveAgainstTheStandin()
    {
        ActivityStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        const auto add = [&](const QString& id, const QString& tier, const QString& action) {
            standin.send("POST", "test/proactive/entries",
                         QStringLiteral("{'id':'%1','content':'Idea %1','kind':'observation','observation':{'proposed_work':'Do %1',"
                                        "'suggested_tier':'%2','body':'Body of %1','action':{'type':'%3'}}}")
                             .arg(id, tier, action));
        };
        add("save", "direct_action", "vault_save");
        add("thread", "in_thread", "");
        add("captions", "direct_action", "extract_captions");
        add("post", "direct_action", "post_tweet");
        add("board", "kanban", "");
        add("dismissed", "in_thread", "");

        ActivityViewModel model;
        const QUrl base = standin.backend.baseUrl();
        const QString token = standin.backend.token();
        bool loaded = false;
        OwnedTask load;
        load.start([&](CancelToken t) -> QCoro::Task<> {
            co_await t.task(model.loadInbox(t, base, token));
            loaded = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 15000);
        QCOMPARE(inboxIDs(model), QStringList({"save", "thread", "captions", "post", "board", "dismissed"}));

        const auto approve = [&](const QString& id, std::optional<QString> thread = std::nullopt) {
            return runApprovalTask<ActivityViewModel::ApproveObservationResult>(
                [&](CancelToken t) { return model.approveObservation(t, base, token, id, thread); });
        };

        const auto saved = approve("save");
        QVERIFY(saved.ok);
        QCOMPARE(saved.successMessage, QString("Saved to your vault."));
        QVERIFY(!inboxIDs(model).contains("save"));
        const QJsonArray captures = standin.send("GET", "captures").body.value("captures").toArray();
        QVERIFY(QJsonDocument(captures).toJson().contains("Body of save"));

        const auto started = approve("thread", QStringLiteral("t-approve"));
        QVERIFY(started.ok);
        QCOMPARE(started.threadID, QString("t-approve"));

        const auto captions = approve("captions");
        QVERIFY(!captions.ok);
        QCOMPARE(captions.failure->kind(), Kind::directActionFailed);
        const ProactiveInboxItem kept = model.inboxItems().at(inboxIDs(model).indexOf("captions"));
        QCOMPARE(kept.approvalStatus, "pending");
        QCOMPARE(kept.approvalErrorSummary, captions.failure->text());

        const auto posted = approve("post");
        QCOMPARE(posted.failure->kind(), Kind::directActionFailed);
        QVERIFY(inboxIDs(model).contains("post"));

        const auto board = approve("board");
        QCOMPARE(board.failure->kind(), Kind::kanbanDisabled);
        QVERIFY(inboxIDs(model).contains("board"));

        const auto again = approve("save");
        QCOMPARE(again.failure->kind(), Kind::alreadyHandled);
        const auto missing = approve("never-there");
        QCOMPARE(missing.failure->kind(), Kind::alreadyHandled);

        const auto dismiss = [&](const QString& id) {
            return runApprovalTask<bool>([&](CancelToken t) { return model.dismissObservation(t, base, token, id); });
        };
        QVERIFY(dismiss("dismissed"));
        QVERIFY(!inboxIDs(model).contains("dismissed"));
        QVERIFY2(dismiss("dismissed"), "a second dismiss answers 409, which also counts as done");
        QVERIFY(!dismiss("_invalid_id_"));
    }
};

KAVO_TEST(TestObservationApproval)
#include "TestObservationApproval.moc"
