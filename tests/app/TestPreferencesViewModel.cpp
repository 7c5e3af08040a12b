#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Loads and waits for the load to end.
bool loadAndWait(PreferencesViewModel& model, BackendEndpoint* endpoint)
{
    QSignalSpy finished(&model, &PreferencesViewModel::loadFinished);
    model.loadPreferences(endpoint);
    return finished.wait(30000);
}

} // namespace

class TestPreferencesViewModel : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
    }

    // -- typed getters -------------------------------------------------------

    void getters_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QVariant>("asBool");   // invalid: the default (false, then true)
        QTest::addColumn<QVariant>("asInt");    // invalid: the default
        QTest::addColumn<QVariant>("asDouble"); // invalid: the default
        QTest::addColumn<QVariant>("asString"); // invalid: the default
        const QVariant dflt;
        QTest::newRow("yes with blanks") << QJsonValue(" Yes\n") << QVariant(true) << dflt << dflt << QVariant(" Yes\n");
        QTest::newRow("off") << QJsonValue("off") << QVariant(false) << dflt << dflt << QVariant("off");
        QTest::newRow("empty text") << QJsonValue("") << QVariant(false) << dflt << dflt << QVariant("");
        QTest::newRow("maybe") << QJsonValue("maybe") << dflt << dflt << dflt << QVariant("maybe");
        QTest::newRow("text seven") << QJsonValue("7") << dflt << dflt << dflt << QVariant("7");
        QTest::newRow("two") << QJsonValue(2) << QVariant(true) << QVariant(2) << QVariant(2.0) << dflt;
        QTest::newRow("two point nine") << QJsonValue(2.9) << QVariant(true) << QVariant(2) << QVariant(2.9) << dflt;
        QTest::newRow("minus two point nine") << QJsonValue(-2.9) << QVariant(true) << QVariant(-2) << QVariant(-2.9) << dflt;
        QTest::newRow("zero") << QJsonValue(0) << QVariant(false) << QVariant(0) << QVariant(0.0) << dflt;
        QTest::newRow("true") << QJsonValue(true) << QVariant(true) << QVariant(1) << QVariant(1.0) << dflt;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << dflt << dflt << dflt << dflt;
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << dflt << dflt << dflt << dflt;
        QTest::newRow("big integer") << QJsonValue(qint64(1) << 60) << QVariant(true) << QVariant(qint64(1) << 60)
                                     << QVariant(double(qint64(1) << 60)) << dflt;
    }
    void getters()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QVariant, asBool);
        QFETCH(QVariant, asInt);
        QFETCH(QVariant, asDouble);
        QFETCH(QVariant, asString);
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:1"), "t");
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        // Stored locally only: the save fails quietly, the local value stays.
        model.savePreferences({{"k", stored}});
        QCOMPARE(model.preferenceRawValue("k"), std::optional<QJsonValue>(stored));
        QCOMPARE(model.preferenceBool("k", false), asBool.isValid() ? asBool.toBool() : false);
        QCOMPARE(model.preferenceBool("k", true), asBool.isValid() ? asBool.toBool() : true);
        QCOMPARE(model.preferenceInt("k", -99), asInt.isValid() ? asInt.toLongLong() : -99);
        QCOMPARE(model.preferenceDouble("k", -0.5), asDouble.isValid() ? asDouble.toDouble() : -0.5);
        QCOMPARE(model.preferenceString("k", "dflt"), asString.isValid() ? asString.toString() : QStringLiteral("dflt"));
        QCOMPARE(model.preferenceValue("k"), QJsonObject());
        QVERIFY(!model.preferenceRawValue("missing"));
    }

    void sectionsAndConnection()
    {
        PreferencesViewModel model;
        QVERIFY(!model.backendConnection());
        model.savePreferences({{"_config_kanban", QJsonObject{{"enabled", true}}}}); // no backend: nothing
        QVERIFY(model.prefs().isEmpty());
        StaticBackendEndpoint endpoint(QUrl("http://127.0.0.1:1"), "");
        model.setBackend(&endpoint);
        QCOMPARE(model.backendConnection(), std::optional(std::make_pair(QUrl("http://127.0.0.1:1"), QString())));
        model.savePreferences({{"_config_kanban", QJsonObject{{"enabled", true}, {"columns", 4}}}});
        model.savePreferences({{"_config_kanban", QJsonObject{{"enabled", false}}}});
        // A saved section merges into the one held, as the backend merges it.
        QCOMPARE(model.preferenceValue("_config_kanban"), QJsonObject({{"enabled", false}, {"columns", 4}}));
        // Only sections merge, and only over a section.
        model.savePreferences({{"plain", QJsonObject{{"a", 1}}}, {"_config_flat", 1}});
        model.savePreferences({{"plain", QJsonObject{{"b", 2}}}, {"_config_flat", QJsonObject{{"b", 2}}}});
        QCOMPARE(model.preferenceValue("plain"), QJsonObject({{"b", 2}}));
        QCOMPARE(model.preferenceValue("_config_flat"), QJsonObject({{"b", 2}}));
        model.savePreferences({{"_config_flat", false}});
        QCOMPARE(model.preferenceRawValue("_config_flat"), std::optional<QJsonValue>(false));
    }

    // A save of some keys of a section leaves the mirror as the backend keeps it: both merge one level
    // deep, so the keys not sent keep their values on both sides without a reload.
    void partialSectionSaveKeepsOtherKeys_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("waited");
        QTest::newRow("one key, waited") << "_config_kanban_partial" << QByteArray(R"({"enabled":true,"columns":4,"lanes":["a"]})")
                                         << QByteArray(R"({"enabled":false})") << QByteArray(R"({"enabled":false,"columns":4,"lanes":["a"]})")
                                         << true;
        QTest::newRow("one key, fire and forget") << "_config_heartbeat" << QByteArray(R"({"enabled":true,"interval":30})")
                                                  << QByteArray(R"({"interval":60})") << QByteArray(R"({"enabled":true,"interval":60})")
                                                  << false;
        QTest::newRow("one level deep") << "_config_mesh" << QByteArray(R"({"peer":{"a":1,"b":2},"x":1})")
                                        << QByteArray(R"({"peer":{"c":3}})") << QByteArray(R"({"peer":{"c":3},"x":1})") << true;
        QTest::newRow("empty section") << "_config_jobs" << QByteArray(R"({"a":1})") << QByteArray("{}")
                                       << QByteArray(R"({"a":1})") << true;
    }
    void partialSectionSaveKeepsOtherKeys()
    {
        QFETCH(QString, section);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, partial);
        QFETCH(QByteArray, expected);
        QFETCH(bool, waited);
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        PreferencesViewModel model;
        QVERIFY(loadAndWait(model, &endpoint));
        auto saveAndWait = [&](const QJsonObject& changes) {
            return awaitTask<bool>([&](CancelToken t) { return model.saveAndWait(t, changes); });
        };
        QCOMPARE(saveAndWait({{section, object(first)}}), std::optional<bool>(true));
        const quint64 loads = model.preferencesLoadToken();
        if (waited) {
            QCOMPARE(saveAndWait({{section, object(partial)}}), std::optional<bool>(true));
        } else {
            model.savePreferences({{section, object(partial)}});
            // Saves go out in order: once this one is answered, the one before it was.
            QCOMPARE(saveAndWait({{"marker", section}}), std::optional<bool>(true));
        }
        QCOMPARE(model.preferenceValue(section), object(expected));
        QCOMPARE(model.preferencesLoadToken(), loads); // no reload was needed

        PreferencesViewModel fresh;
        QVERIFY(loadAndWait(fresh, &endpoint));
        QCOMPARE(fresh.preferenceValue(section), object(expected));
    }

    // -- against the stand-in backend -----------------------------------------

    void loadAndSaveRoundTrip()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        PreferencesViewModel model;
        QVERIFY(model.isLoading());
        const QJsonObject section{{"enabled", true}, {"columns", 4}};
        const auto accepted = awaitTask<bool>([&](CancelToken t) {
            model.setBackend(&endpoint);
            return model.saveAndWait(t, {{"theme", QStringLiteral("dark")}, {"_config_kanban", section}});
        });
        QCOMPARE(accepted, std::optional<bool>(true));

        PreferencesViewModel fresh;
        QSignalSpy tokenChanged(&fresh, &PreferencesViewModel::preferencesLoadTokenChanged);
        QVERIFY(loadAndWait(fresh, &endpoint));
        QVERIFY(!fresh.isLoading());
        QCOMPARE(fresh.preferencesLoadToken(), quint64(1));
        QCOMPARE(tokenChanged.size(), 1);
        QCOMPARE(fresh.preferenceString("theme", ""), QStringLiteral("dark"));
        QCOMPARE(fresh.preferenceValue("_config_kanban"), section);

        // Fire-and-forget saves reach the backend in the order they were made.
        for (int i = 0; i < 20; ++i)
            fresh.savePreferences({{"counter", i}});
        QCOMPARE(fresh.preferenceInt("counter", -1), 19);
        // Saves go out one after another: once a later one is answered, all before it were.
        QCOMPARE(awaitTask<bool>([&](CancelToken t) { return fresh.saveAndWait(t, {{"marker", true}}); }), std::optional<bool>(true));
        PreferencesViewModel reader;
        QVERIFY(loadAndWait(reader, &endpoint));
        QCOMPARE(reader.preferenceInt("counter", -1), 19);
    }

    void saveAndWaitRestoresOnRefusal()
    {
        StaticBackendEndpoint good(m_backend.baseUrl(), m_backend.token());
        StaticBackendEndpoint wrongToken(m_backend.baseUrl(), QStringLiteral("not-the-token"));
        PreferencesViewModel model;
        QVERIFY(loadAndWait(model, &good));
        const auto saved = awaitTask<bool>([&](CancelToken t) { return model.saveAndWait(t, {{"existing", QStringLiteral("old")}}); });
        QCOMPARE(saved, std::optional<bool>(true));

        model.setBackend(&wrongToken);
        QSignalSpy changes(&model, &PreferencesViewModel::prefsChanged);
        const auto refused = awaitTask<bool>([&](CancelToken t) {
            return model.saveAndWait(t, {{"existing", QStringLiteral("new")}, {"brand_new", 1}});
        });
        QCOMPARE(refused, std::optional<bool>(false));
        QCOMPARE(model.preferenceString("existing", ""), QStringLiteral("old"));
        QVERIFY(!model.preferenceRawValue("brand_new"));
        QCOMPARE(changes.size(), 2); // applied, then put back

        // Nothing reached the backend.
        PreferencesViewModel check;
        QVERIFY(loadAndWait(check, &good));
        QCOMPARE(check.preferenceString("existing", ""), QStringLiteral("old"));
        QVERIFY(!check.preferenceRawValue("brand_new"));
    }

    void refusedRestoreKeepsNewerChanges()
    {
        StaticBackendEndpoint wrongToken(m_backend.baseUrl(), QStringLiteral("not-the-token"));
        PreferencesViewModel model;
        model.setBackend(&wrongToken);
        std::optional<bool> first;
        OwnedTask pending;
        const QJsonObject change{{"k", QStringLiteral("first")}};
        pending.start([&](CancelToken t) -> QCoro::Task<> { first = co_await t.task(model.saveAndWait(t, change)); });
        // A later change of the same key, made while the first save is still out.
        model.savePreferences({{"k", QStringLiteral("second")}});
        QTRY_VERIFY(first.has_value());
        QCOMPARE(*first, false);
        QCOMPARE(model.preferenceString("k", ""), QStringLiteral("second"));
    }

    void unauthorizedLoadKeepsPrefs()
    {
        StaticBackendEndpoint good(m_backend.baseUrl(), m_backend.token());
        StaticBackendEndpoint wrongToken(m_backend.baseUrl(), QStringLiteral("not-the-token"));
        PreferencesViewModel model;
        QVERIFY(loadAndWait(model, &good));
        const QJsonObject before = model.prefs();
        QVERIFY(!before.isEmpty());
        QVERIFY(loadAndWait(model, &wrongToken));
        QCOMPARE(model.prefs(), before);
        QCOMPARE(model.preferencesLoadToken(), quint64(1));
        QVERIFY(!model.prefs().contains("error"));
    }

    void errorAndOddReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("500 with object") << 500 << QByteArray("{\"error\":\"internal error\"}") << false;
        QTest::newRow("200 list") << 200 << QByteArray("[1,2]") << false;
        QTest::newRow("200 broken") << 200 << QByteArray("{oops") << false;
        QTest::newRow("200 object") << 200 << QByteArray("{\"fresh\":true}") << true;
        QTest::newRow("204 empty") << 204 << QByteArray() << false;
    }
    void errorAndOddReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, replaces);
        ScriptedHttpServer server([&](const auto&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        model.savePreferences({{"local", 1}});
        QVERIFY(loadAndWait(model, &endpoint));
        QVERIFY(!model.isLoading());
        QCOMPARE(model.prefs(), replaces ? object("{\"fresh\":true}") : object("{\"local\":1}"));
        QCOMPARE(model.preferencesLoadToken(), quint64(replaces ? 1 : 0));
    }

    void newerLoadWins()
    {
        ScriptedHttpServer slow([](const auto&) {
            auto response = ScriptedHttpServer::json(200, "{\"from\":\"older\"}");
            response.delayMs = 400;
            return response;
        });
        ScriptedHttpServer fast([](const auto&) { return ScriptedHttpServer::json(200, "{\"from\":\"newer\"}"); });
        StaticBackendEndpoint slowEndpoint(slow.baseUrl(), "t");
        StaticBackendEndpoint fastEndpoint(fast.baseUrl(), "t");
        PreferencesViewModel model;
        model.loadPreferences(&slowEndpoint);
        QTRY_COMPARE(slow.requests.size(), 1);
        QVERIFY(loadAndWait(model, &fastEndpoint));
        QTest::qWait(600);
        QCOMPARE(model.preferenceString("from", ""), QStringLiteral("newer"));
        QCOMPARE(model.preferencesLoadToken(), quint64(1));
    }

    void loadWithoutReadyBackendEndsLoading()
    {
        StaticBackendEndpoint starting;
        starting.setState(BackendState::starting());
        PreferencesViewModel model;
        QSignalSpy finished(&model, &PreferencesViewModel::loadFinished);
        model.loadPreferences(&starting);
        QTest::qWait(200);
        QVERIFY(model.isLoading());
        // A backend that comes up during the wait is used at once.
        starting.setReady(m_backend.baseUrl(), m_backend.token());
        QVERIFY(finished.wait(5000));
        QVERIFY(!model.isLoading());
        QCOMPARE(model.preferencesLoadToken(), quint64(1));
    }

    // -- watchlist and feeds ----------------------------------------------------

    void watchlistAddListRemove()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        using Load = PreferencesViewModel::LoadResult;
        using Change = PreferencesViewModel::ChangeResult;

        const auto empty = awaitTask<Load>([&](CancelToken t) { return model.loadWatchlist(t); });
        QVERIFY(empty && empty->items.isEmpty() && !empty->error);
        const auto added = awaitTask<Change>([&](CancelToken t) { return model.addWatchTarget(t, "https://example.org/news", ""); });
        QVERIFY(added && added->ok);
        QCOMPARE(added->message, QStringLiteral("Watching https://example.org/news"));
        const auto twice = awaitTask<Change>([&](CancelToken t) { return model.addWatchTarget(t, "https://example.org/news", "x"); });
        QVERIFY(twice && !twice->ok);
        QCOMPARE(twice->message, QStringLiteral("Already watching this page"));

        const auto listed = awaitTask<Load>([&](CancelToken t) { return model.loadWatchlist(t); });
        QVERIFY(listed && !listed->error);
        QCOMPARE(listed->items.size(), 1);
        QCOMPARE(listed->items[0].value("label").toString(), QString());
        const QString id = listed->items[0].value("id").toString();

        const auto hostile = awaitTask<Change>([&](CancelToken t) { return model.removeWatchTarget(t, "../preferences"); });
        QVERIFY(hostile && !hostile->ok);
        QCOMPARE(hostile->message, QStringLiteral("No such watch target"));
        const auto removed = awaitTask<Change>([&](CancelToken t) { return model.removeWatchTarget(t, id); });
        QVERIFY(removed && removed->ok);
        QCOMPARE(removed->message, QStringLiteral("Removed"));
        const auto again = awaitTask<Change>([&](CancelToken t) { return model.removeWatchTarget(t, id); });
        QVERIFY(again && !again->ok);
        QVERIFY(awaitTask<Load>([&](CancelToken t) { return model.loadWatchlist(t); })->items.isEmpty());
    }

    void feedsAddListRemove()
    {
        StaticBackendEndpoint endpoint(m_backend.baseUrl(), m_backend.token());
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        using Load = PreferencesViewModel::LoadResult;
        using Change = PreferencesViewModel::ChangeResult;
        const auto added = awaitTask<Change>([&](CancelToken t) { return model.addFeed(t, "https://example.org/feed.xml", "Example"); });
        QVERIFY(added && added->ok);
        QCOMPARE(added->message, QStringLiteral("Subscribed to Example"));
        const auto bad = awaitTask<Change>([&](CancelToken t) { return model.addFeed(t, "file:///etc/passwd", "x"); });
        QVERIFY(bad && !bad->ok);
        QCOMPARE(bad->message, QStringLiteral("Enter an http or https address"));
        const auto listed = awaitTask<Load>([&](CancelToken t) { return model.loadFeeds(t); });
        QCOMPARE(listed->items.size(), 1);
        QCOMPARE(listed->items[0].value("label").toString(), QStringLiteral("Example"));
        const auto removed = awaitTask<Change>([&](CancelToken t) { return model.removeFeed(t, listed->items[0].value("id").toString()); });
        QVERIFY(removed && removed->ok);
        QVERIFY(awaitTask<Load>([&](CancelToken t) { return model.loadFeeds(t); })->items.isEmpty());
    }

    void listRepliesAreJudgedStrictly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("loadError");  // empty: none
        QTest::addColumn<bool>("addOK");
        QTest::addColumn<QString>("addMessage");
        QTest::addColumn<bool>("removeOK");
        QTest::addColumn<QString>("removeMessage");
        QTest::newRow("200 not json") << 200 << QByteArray("nope") << 0 << "" << true << "" << true << "Removed";
        QTest::newRow("200 list of objects") << 200 << QByteArray("{\"targets\":[{\"id\":\"a\"}],\"feeds\":[{\"id\":\"a\"}],\"message\":\"Done\"}")
                                             << 1 << "" << true << "Done" << true << "Removed";
        QTest::newRow("200 mixed list") << 200 << QByteArray("{\"targets\":[{\"id\":\"a\"},3],\"feeds\":[3]}") << 0 << "" << true << "" << true << "Removed";
        QTest::newRow("500 with list") << 500 << QByteArray("{\"targets\":[{\"id\":\"a\"}],\"feeds\":[{\"id\":\"a\"}]}")
                                       << 0 << "error" << false << "Add failed" << false << "Remove failed";
        QTest::newRow("201 with message") << 201 << QByteArray("{\"message\":\"Created\"}") << 0 << "error" << false << "Created" << false << "Created";
        QTest::newRow("404 blank message") << 404 << QByteArray("{\"message\":\"\"}") << 0 << "error" << false << "Add failed" << false << "Remove failed";
    }
    void listRepliesAreJudgedStrictly()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, items);
        QFETCH(QString, loadError);
        QFETCH(bool, addOK);
        QFETCH(QString, addMessage);
        QFETCH(bool, removeOK);
        QFETCH(QString, removeMessage);
        ScriptedHttpServer server([&](const auto&) { return ScriptedHttpServer::json(status, body); });
        StaticBackendEndpoint endpoint(server.baseUrl(), "t");
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        using Load = PreferencesViewModel::LoadResult;
        using Change = PreferencesViewModel::ChangeResult;

        const auto watch = awaitTask<Load>([&](CancelToken t) { return model.loadWatchlist(t); });
        const auto feeds = awaitTask<Load>([&](CancelToken t) { return model.loadFeeds(t); });
        QCOMPARE(watch->items.size(), items);
        QCOMPARE(feeds->items.size(), items);
        QCOMPARE(watch->error, loadError.isEmpty() ? std::nullopt : std::optional<QString>("Could not load watchlist"));
        QCOMPARE(feeds->error, loadError.isEmpty() ? std::nullopt : std::optional<QString>("Could not load feeds"));
        const auto add = awaitTask<Change>([&](CancelToken t) { return model.addFeed(t, "https://x.test/f", ""); });
        QCOMPARE(add->ok, addOK);
        QCOMPARE(add->message, addMessage);
        QCOMPARE(server.requests.last().body, QByteArray("{\"label\":\"\",\"url\":\"https://x.test/f\"}"));
        QCOMPARE(server.requests.last().headers.value("content-type"), QByteArray("application/json"));
        const auto remove = awaitTask<Change>([&](CancelToken t) { return model.removeWatchTarget(t, "id-1"); });
        QCOMPARE(remove->ok, removeOK);
        QCOMPARE(remove->message, removeMessage);
        QCOMPARE(server.requests.last().method, QByteArray("DELETE"));
        QCOMPARE(server.requests.last().target, QByteArray("/watchlist/id-1"));
    }

    void unreachableBackendGivesNoReplyTexts()
    {
        quint16 port = 0;
        {
            ScriptedHttpServer gone;
            port = gone.port();
        }
        StaticBackendEndpoint endpoint(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), "t");
        PreferencesViewModel model;
        model.setBackend(&endpoint);
        using Load = PreferencesViewModel::LoadResult;
        using Change = PreferencesViewModel::ChangeResult;
        QCOMPARE(awaitTask<Load>([&](CancelToken t) { return model.loadWatchlist(t); })->error, std::optional<QString>("Could not load watchlist"));
        QCOMPARE(awaitTask<Change>([&](CancelToken t) { return model.addWatchTarget(t, "https://a.test", "a"); })->message, QStringLiteral("Request failed"));
        QCOMPARE(awaitTask<Change>([&](CancelToken t) { return model.removeFeed(t, "a"); })->message, QStringLiteral("Remove failed"));
    }
};

KAVO_TEST(TestPreferencesViewModel)
#include "TestPreferencesViewModel.moc"
