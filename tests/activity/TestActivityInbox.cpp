#include "activity/ActivityViewModel.h"
#include "activity/ActivityTestSupport.h"
#include "app/ScriptedHttpServer.h"
#include "platform/OwnedTask.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QMap>
#include <QTest>

namespace {

constexpr qint64 kInboxNowMs = 1'750'000'000'000;

QStringList proactiveSummaries(const ActivityViewModel& model)
{
    QStringList summaries;
    for (const ActivityItem& item : model.recentItems()) {
        if (item.source == QLatin1String("proactive"))
            summaries << item.summary;
    }
    return summaries;
}

QStringList inboxKinds(const ActivityViewModel& model)
{
    QStringList kinds;
    for (const ProactiveInboxItem& item : model.inboxItems())
        kinds << item.itemType + u':' + item.content;
    return kinds;
}

// Runs one model operation to its end on the test's event loop.
template<typename Make>
void runModelTask(Make make)
{
    bool done = false;
    OwnedTask task;
    task.start([&done, &make](CancelToken token) -> QCoro::Task<> {
        co_await token.task(make(token));
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
}

// Scripted answers by path prefix; anything else is a 404.
class ScriptedInbox
{
public:
    ScriptedInbox()
        : server([this](const ScriptedHttpServer::Request& request) {
            for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
                if (request.target.startsWith(it.key()))
                    return it.value();
            }
            return ScriptedHttpServer::json(404, "{}");
        })
    {
    }

    void answer(const QByteArray& target, int status, const QByteArray& body)
    {
        answers.insert(target, ScriptedHttpServer::json(status, body));
    }

    QMap<QByteArray, ScriptedHttpServer::Response> answers;
    ScriptedHttpServer server;
};

} // namespace

// The proactive poll and the inbox load, against the stand-in and against scripted failures.
class TestActivityInbox : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void pollingCycleAgainstTheStandin()
    {
        ActivityStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        for (int i = 1; i <= 12; ++i)
            standin.send("POST", "test/proactive/entries", QStringLiteral("{'id':'e%1','content':' Note %1 '}").arg(i));
        standin.send("POST", "test/proactive/entries", "{'id':'blank','content':'   '}");
        standin.send("POST", "test/proactive/entries",
                     "{'id':'obs','content':'Tidy up','kind':'observation','observation':{'proposed_work':'Sort the notes','suggested_tier':'in_thread'}}");
        standin.send("POST", "captures", "{'text':'Buy milk','title':'Milk','source':'quick_panel','metadata':{'allow_duplicate':true}}");
        standin.send("POST", "captures", "{'text':'Filed away','source':'vault','metadata':{'triage_state':'filed','allow_duplicate':true}}");
        standin.send("POST", "test/action_cards", "{'id':'card1','title':'Draft the summary'}");
        standin.send("POST", "capture_projects", "{'name':'Garden'}");

        ActivityViewModel model;
        model.setTimings(quickActivityTimings());
        model.setClock([] { return kInboxNowMs; });
        model.start(standin.endpoint());

        // The first backlog: one mark for all 13 entries with text, only the last 8 shown.
        QTRY_COMPARE_WITH_TIMEOUT(proactiveSummaries(model).size(), 8, 10000);
        QStringList expected;
        for (int i = 6; i <= 12; ++i)
            expected << QStringLiteral("Note %1").arg(i);
        expected << "Tidy up";
        QCOMPARE(proactiveSummaries(model), expected);
        const ActivityItem& shown = model.recentItems().last();
        QCOMPARE(shown.id, "proactive_obs");
        QCOMPARE(shown.jobID, "proactive_obs");
        QCOMPARE(shown.state, "completed");
        QCOMPARE(shown.seq, 0);
        QCOMPARE(shown.tsMs, kInboxNowMs);
        const QString backendID = standin.send("GET", "proactive/pending").body.value("backend_id").toString();
        QVERIFY(!backendID.isEmpty());
        QVERIFY(UserDefaults::standard().boolValue(ActivityViewModel::backlogDrainedKey(standin.backend.baseUrl(), backendID)));

        // Only the blank entry is still pending: it was neither shown nor marked.
        const QJsonArray pending = standin.send("GET", "proactive/pending").body.value("entries").toArray();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().toObject().value("id").toString(), "blank");

        // The inbox: every entry not handled, the unfiled capture, the suggested card; the projects.
        QTRY_VERIFY_WITH_TIMEOUT(inboxKinds(model).contains("capture:Milk"), 10000);
        QTRY_VERIFY(!model.inboxLoading());
        const QStringList kinds = inboxKinds(model);
        QVERIFY(kinds.contains("proactive:Tidy up"));
        QVERIFY(kinds.contains("proactive: Note 1 "));
        QVERIFY(kinds.contains("action_card:Draft the summary"));
        QVERIFY(!kinds.contains("capture:Filed away"));
        QVERIFY(kinds.indexOf("proactive:Tidy up") < kinds.indexOf("capture:Milk"));
        QVERIFY(kinds.indexOf("capture:Milk") < kinds.indexOf("action_card:Draft the summary"));
        QCOMPARE(model.captureProjects().size(), 1);
        QCOMPARE(model.captureProjects().first().name, "Garden");
        QCOMPARE(model.inboxError(), std::nullopt);

        // Later entries of a drained backend all show.
        for (int i = 13; i <= 15; ++i)
            standin.send("POST", "test/proactive/entries", QStringLiteral("{'id':'e%1','content':'Note %1'}").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(proactiveSummaries(model).size(), 11, 10000);
        QCOMPARE(proactiveSummaries(model).last(), "Note 15");

        model.stop();
        QVERIFY(model.inboxItems().isEmpty());
        QVERIFY(!model.inboxLoading());
        QCOMPARE(model.captureProjects().size(), 1);
    }

    void failedMarkShowsNothingAndTriesAgain()
    {
        ScriptedInbox scripted;
        scripted.answer("/proactive/pending", 200,
                        "{\"entries\":[{\"id\":\"a\",\"content\":\"Hello\"},{\"content\":\"no id\"},{\"id\":5,\"content\":\"numeric id\"}],"
                        "\"backend_id\":\"kb_test\"}");
        scripted.answer("/proactive/mark_notified", 500, "{}");
        ActivityViewModel model;
        const QUrl base = scripted.server.baseUrl();
        runModelTask([&](CancelToken token) { return model.pollProactive(token, base, "tok"); });
        QVERIFY(model.recentItems().isEmpty());
        QVERIFY(!UserDefaults::standard().contains(ActivityViewModel::backlogDrainedKey(base, "kb_test")));
        QCOMPARE(scripted.server.requestCount("/proactive/mark_notified"), 1);
        // Entries without a text id are never marked.
        QCOMPARE(scripted.server.requests.last().body, QByteArray("{\"ids\":[\"a\"]}"));

        scripted.answer("/proactive/mark_notified", 200, "{\"ok\":true}");
        runModelTask([&](CancelToken token) { return model.pollProactive(token, base, "tok"); });
        QCOMPARE(proactiveSummaries(model), QStringList{"Hello"});
        QVERIFY(UserDefaults::standard().boolValue(ActivityViewModel::backlogDrainedKey(base, "kb_test")));
        runModelTask([&](CancelToken token) { return model.pollProactive(token, base, "tok"); });
        QCOMPARE(proactiveSummaries(model), QStringList{"Hello"});
        QCOMPARE(scripted.server.requestCount("/proactive/mark_notified"), 2);
    }

    void emptyPendingListDrainsTheBacklog()
    {
        ScriptedInbox scripted;
        scripted.answer("/proactive/pending", 200, "{\"entries\":[],\"backend_id\":\"kb_empty\"}");
        ActivityViewModel model;
        const QUrl base = scripted.server.baseUrl();
        runModelTask([&](CancelToken token) { return model.pollProactive(token, base, "tok"); });
        QVERIFY(UserDefaults::standard().boolValue(ActivityViewModel::backlogDrainedKey(base, "kb_empty")));
    }

    void cancelledLoadClearsItsFlag()
    {
        ScriptedInbox scripted;
        scripted.answers.insert("/capture_projects", ScriptedHttpServer::Response{200, "{}", {}, -1}); // never answers
        ActivityViewModel model;
        const QUrl base = scripted.server.baseUrl();
        {
            OwnedTask load;
            load.start([&](CancelToken token) { return model.loadInbox(token, base, "tok"); });
            QTRY_VERIFY(model.inboxLoading());
            QTRY_COMPARE(scripted.server.requestCount("/capture_projects"), 1);
        } // the caller's task goes
        QTRY_VERIFY(!model.inboxLoading());
    }

    void loadFailuresKeepWhatWasShown()
    {
        ScriptedInbox scripted;
        scripted.answer("/capture_projects", 200, "{\"projects\":[{\"id\":\"p1\",\"name\":\"Home\"}]}");
        scripted.answer("/proactive/pending", 200, "{\"entries\":[{\"id\":\"p\",\"content\":\"Offer\"}]}");
        scripted.answer("/captures", 200, "{\"captures\":[{\"id\":\"c\",\"title\":\"Note\"}]}");
        scripted.answer("/action_cards", 200, "{\"cards\":[{\"id\":\"k\",\"title\":\"Card\"}]}");
        ActivityViewModel model;
        const QUrl base = scripted.server.baseUrl();
        const auto load = [&] { runModelTask([&](CancelToken token) { return model.loadInbox(token, base, "tok"); }); };
        load();
        QCOMPARE(inboxKinds(model), QStringList({"proactive:Offer", "capture:Note", "action_card:Card"}));
        const QByteArray capturesQuery = "/captures?status=inbox&triage_state=inbox&unfiled=true&limit=20";
        QCOMPARE(scripted.server.requestCount(capturesQuery), 1);
        QCOMPARE(scripted.server.requestCount("/action_cards?state=suggested&limit=20"), 1);
        QCOMPARE(scripted.server.requestCount("/proactive/pending?include_notified=true"), 1);

        // A failed capture fetch keeps the captures; the cards refresh.
        scripted.answer("/captures", 500, "{\"error\":\"boom\"}");
        scripted.answer("/action_cards", 200, "{\"cards\":[{\"id\":\"k2\",\"title\":\"Card 2\"}]}");
        load();
        // Each kind that was loaded again goes behind the others; the kept captures stay in front.
        QCOMPARE(inboxKinds(model), QStringList({"capture:Note", "proactive:Offer", "action_card:Card 2"}));
        QCOMPARE(model.inboxError(), std::nullopt);

        // An unexpected shape keeps the proactive items (moved behind other kinds), the rest refreshes.
        scripted.answer("/proactive/pending", 200, "[1,2]");
        scripted.answer("/captures", 200, "{\"captures\":[{\"id\":\"c2\",\"title\":\"Note 2\"}]}");
        load();
        QCOMPARE(model.inboxError(), QString("Could not parse inbox response."));
        QCOMPARE(inboxKinds(model), QStringList({"proactive:Offer", "capture:Note 2", "action_card:Card 2"}));
        QVERIFY(!model.inboxLoading());

        // A failed proactive request ends the load: nothing else is fetched and everything stays.
        scripted.answer("/proactive/pending", 502, "<html>bad gateway</html>");
        scripted.answer("/capture_projects", 500, "{}");
        const int cardRequests = scripted.server.requestCount("/action_cards");
        load();
        QCOMPARE(model.inboxError(), QString("Could not load inbox."));
        QCOMPARE(inboxKinds(model), QStringList({"proactive:Offer", "capture:Note 2", "action_card:Card 2"}));
        QCOMPARE(scripted.server.requestCount("/action_cards"), cardRequests);
        QCOMPARE(model.captureProjects().size(), 1);
        QVERIFY(!model.inboxLoading());
    }
};

KAVO_TEST(TestActivityInbox)
#include "TestActivityInbox.moc"
