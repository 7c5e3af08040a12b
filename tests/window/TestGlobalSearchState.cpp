#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/UserDefaults.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"
#include "window/SearchAllState.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {
struct SearchNavigation
{
    QString threadID;
    int messageIndex = -1;
    std::optional<QString> parent;
};

QByteArray searchStateJSONArray(std::initializer_list<QJsonObject> objects)
{
    QJsonArray array;
    for (const QJsonObject& object : objects)
        array.append(object);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
} // namespace

class TestGlobalSearchState : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_standin;
    QTemporaryDir m_dir;
    int m_defaultsCount = 0;
    std::unique_ptr<UserDefaults> m_defaults;

    std::unique_ptr<SearchAllState> makeState(BackendEndpoint* endpoint, SearchAllState::Navigate navigate = {})
    {
        return std::make_unique<SearchAllState>(endpoint, std::move(navigate), nullptr, m_defaults.get());
    }

    bool searchAndWait(SearchAllState& state, const QString& query, bool addToRecents = true)
    {
        state.setQuery(query);
        state.performSearch(addToRecents);
        return QTest::qWaitFor([&] { return !state.isSearching(); }, 15000);
    }

    void sendToStandin(StaticBackendEndpoint& endpoint, const QString& thread, const QString& text)
    {
        QJsonObject body{{"thread_id", thread}, {"text", text}};
        const auto reply = awaitTask<BackendReply>([&](CancelToken t) {
            return requestBackendData(t, &endpoint, sharedLoopbackSession(), QStringLiteral("send"), "POST", {}, body,
                                      std::chrono::milliseconds(10000));
        });
        QVERIFY(reply && reply->isOK());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
    }
    void cleanupTestCase() { m_standin.stop(); }

    void init()
    {
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults-%1.json").arg(++m_defaultsCount)));
    }
    void cleanup() { m_defaults.reset(); }

    // --- against the stand-in -------------------------------------------------------------

    void conversationSearchAgainstStandin()
    {
        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        sendToStandin(endpoint, QStringLiteral("search-one"), QStringLiteral("Where did the narwhal go?"));
        sendToStandin(endpoint, QStringLiteral("search-two"), QStringLiteral("Narwhal facts, please"));

        auto state = makeState(&endpoint);
        // The agent's built-in reply mentions a model; wait until both turns are stored.
        QVERIFY(QTest::qWaitFor([&] {
            searchAndWait(*state, QStringLiteral("configured"), false);
            return state->results().size() >= 2;
        }, 15000));

        QVERIFY(searchAndWait(*state, QStringLiteral("  narwhal \n")));
        QCOMPARE(state->recentSearches(), QStringList{QStringLiteral("narwhal")});
        const QList<SearchResult> hits = state->results();
        QCOMPARE(hits.size(), 2);
        QStringList threads;
        for (const SearchResult& hit : hits) {
            threads << hit.threadID;
            QCOMPARE(hit.role, QStringLiteral("user"));
            QCOMPARE(hit.messageIndex, 0);
            QVERIFY(hit.snippet.contains(QStringLiteral("arwhal")));
            QVERIFY(!hit.parentThreadID);
        }
        threads.sort();
        QCOMPARE(threads, (QStringList{"search-one", "search-two"}));

        // Role filter on the client only.
        state->setRoleFilter(SearchRoleFilter::assistant);
        QCOMPARE(state->filteredResults().size(), 0);
        state->setRoleFilter(SearchRoleFilter::user);
        QCOMPARE(state->filteredResults().size(), 2);

        QVERIFY(searchAndWait(*state, QStringLiteral("configured")));
        state->setRoleFilter(SearchRoleFilter::assistant);
        QVERIFY(state->filteredResults().size() >= 2);
        for (const SearchResult& hit : state->filteredResults())
            QCOMPARE(hit.messageIndex, 1);
        QCOMPARE(state->recentSearches(), (QStringList{"configured", "narwhal"}));
    }

    void memorySearchAgainstStandin()
    {
        const QString folder = QDir::home().filePath(QStringLiteral(".kavo/memory/people"));
        QVERIFY(QDir().mkpath(folder));
        QFile note(folder + QStringLiteral("/ada.md"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("# Ada\nDrinks oolong tea\nsomething else\n");
        note.close();

        StaticBackendEndpoint endpoint(m_standin.baseUrl(), m_standin.token());
        auto state = makeState(&endpoint);
        state->setScope(SearchAllScope::memory);
        QVERIFY(searchAndWait(*state, QStringLiteral("Oolong")));
        QCOMPARE(state->memoryResultsText(), QStringLiteral("**memory/people/ada.md**\n2: Drinks oolong tea"));
        QCOMPARE(state->memoryLines(), (QList<MemorySearchLine>{{0, QStringLiteral("**memory/people/ada.md**")},
                                                                 {1, QStringLiteral("2: Drinks oolong tea")}}));
        QVERIFY(state->results().isEmpty());

        QVERIFY(searchAndWait(*state, QStringLiteral("no-such-words")));
        QCOMPARE(state->memoryResultsText(), QString());
        QVERIFY(state->memoryLines().isEmpty());
    }

    // --- requests and replies (scripted server) ---------------------------------------------

    void requestCarriesQueryAndToken()
    {
        ScriptedHttpServer server;
        server.setHandler([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "[]"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok-1"));
        auto state = makeState(&endpoint);
        QVERIFY(searchAndWait(*state, QStringLiteral("a+b & c")));
        QCOMPARE(server.requests.size(), 1);
        const auto& request = server.requests.first();
        QCOMPARE(request.method, QByteArray("GET"));
        const QUrl target(QString::fromLatin1("http://x" + request.target));
        QCOMPARE(target.path(), QStringLiteral("/conversations/search"));
        QCOMPARE(QUrlQuery(target).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("a+b & c"));
        QCOMPARE(request.headers.value("x-auth-token"), QByteArray("tok-1"));
        QVERIFY(request.body.isEmpty());
    }

    // Reply status and body → whether results change (previous results: one hit "old").
    void conversationReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("titles");
        const QByteArray one = searchStateJSONArray({QJsonObject{{"title", "new"}, {"role", "user"}}});
        QTest::newRow("200 array") << 200 << one << QStringList{"new"};
        QTest::newRow("200 empty array") << 200 << QByteArray("[]") << QStringList{};
        QTest::newRow("500 array changes nothing") << 500 << one << QStringList{"old"};
        QTest::newRow("404 changes nothing") << 404 << QByteArray("{\"error\":\"not found\"}") << QStringList{"old"};
        QTest::newRow("element not an object") << 200 << QByteArray("[{\"title\":\"x\"}, 3]") << QStringList{"old"};
        QTest::newRow("object, not array") << 200 << QByteArray("{\"text\":\"x\"}") << QStringList{"old"};
        QTest::newRow("not JSON") << 200 << QByteArray("hello") << QStringList{"old"};
    }
    void conversationReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, titles);
        ScriptedHttpServer server;
        ScriptedHttpServer::Response next = ScriptedHttpServer::json(200, searchStateJSONArray({QJsonObject{{"title", "old"}}}));
        server.setHandler([&next](const ScriptedHttpServer::Request&) { return next; });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto state = makeState(&endpoint);
        state->setScope(SearchAllScope::memory);
        next = ScriptedHttpServer::json(200, "{\"query\":\"q\",\"text\":\"kept memory\"}");
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        state->setScope(SearchAllScope::conversations);
        next = ScriptedHttpServer::json(200, searchStateJSONArray({QJsonObject{{"title", "old"}}}));
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        QCOMPARE(state->results().size(), 1);

        next = ScriptedHttpServer::json(status, body);
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        QStringList seen;
        for (const SearchResult& hit : state->results())
            seen << hit.title;
        QCOMPARE(seen, titles);
        QCOMPARE(state->memoryResultsText(), QStringLiteral("kept memory"));
        QVERIFY(!state->isSearching());
    }

    void memoryReplies()
    {
        ScriptedHttpServer server;
        ScriptedHttpServer::Response next;
        server.setHandler([&next](const ScriptedHttpServer::Request&) { return next; });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto state = makeState(&endpoint);
        next = ScriptedHttpServer::json(200, searchStateJSONArray({QJsonObject{{"title", "hit"}}}));
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        state->setScope(SearchAllScope::memory);

        next = ScriptedHttpServer::json(200, "{\"text\":\"a\\n\\n  \\nb\"}");
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        QCOMPARE(state->memoryLines(), (QList<MemorySearchLine>{{0, "a"}, {3, "b"}}));
        QVERIFY(state->results().isEmpty());

        next = ScriptedHttpServer::json(200, "[1, 2]");
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        QCOMPARE(state->memoryResultsText(), QStringLiteral("a\n\n  \nb"));

        next = ScriptedHttpServer::json(503, "{\"text\":\"from an error\"}");
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        QCOMPARE(state->memoryResultsText(), QStringLiteral("a\n\n  \nb"));

        next = ScriptedHttpServer::json(200, "{\"query\":\"q\"}");
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        QCOMPARE(state->memoryResultsText(), QString());
    }

    void supersededReplyChangesNothing()
    {
        ScriptedHttpServer server;
        server.setHandler([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("q=slow")) {
                ScriptedHttpServer::Response r = ScriptedHttpServer::json(200, searchStateJSONArray({QJsonObject{{"title", "slow"}}}));
                r.delayMs = 400;
                return r;
            }
            return ScriptedHttpServer::json(200, searchStateJSONArray({QJsonObject{{"title", "fast"}}}));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto state = makeState(&endpoint);
        state->setQuery(QStringLiteral("slow"));
        state->performSearch(true);
        QVERIFY(state->isSearching());
        QVERIFY(searchAndWait(*state, QStringLiteral("fast")));
        QCOMPARE(state->results().first().title, QStringLiteral("fast"));
        QTest::qWait(700);
        QCOMPARE(state->results().size(), 1);
        QCOMPARE(state->results().first().title, QStringLiteral("fast"));
        QVERIFY(!state->isSearching());
    }

    void clearDuringSearch()
    {
        ScriptedHttpServer server;
        server.setHandler([](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response r = ScriptedHttpServer::json(200, searchStateJSONArray({QJsonObject{{"title", "late"}}}));
            r.delayMs = 300;
            return r;
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto state = makeState(&endpoint);
        state->setQuery(QStringLiteral("x"));
        state->performSearch(true);
        const quint64 generation = state->searchGeneration();
        state->setScope(SearchAllScope::memory);
        state->setRoleFilter(SearchRoleFilter::user);
        state->clearSearch();
        QVERIFY(!state->isSearching());
        QCOMPARE(state->searchGeneration(), generation + 1);
        QCOMPARE(state->query(), QString());
        QTest::qWait(600);
        QVERIFY(!state->isSearching());
        QVERIFY(state->results().isEmpty());
        QCOMPARE(state->scope(), SearchAllScope::memory);
        QCOMPARE(state->roleFilter(), SearchRoleFilter::user);
        QCOMPARE(state->recentSearches(), QStringList{"x"});
    }

    void nothingStartsWithoutQueryOrBackend()
    {
        ScriptedHttpServer server;
        server.setHandler([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "[]"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto state = makeState(&endpoint);
        state->setQuery(QStringLiteral("  \n "));
        state->performSearch(true);
        QVERIFY(!state->isSearching());
        QCOMPARE(state->searchGeneration(), quint64(0));

        StaticBackendEndpoint idle;
        auto idleState = makeState(&idle);
        idleState->setQuery(QStringLiteral("hello"));
        idleState->performSearch(true);
        QVERIFY(!idleState->isSearching());
        QVERIFY(idleState->recentSearches().isEmpty());
        QVERIFY(!m_defaults->contains(SearchAllState::recentKey));
        QTest::qWait(50);
        QCOMPARE(server.requests.size(), 0);
    }

    // --- decoding -------------------------------------------------------------------------------

    void parseSearchResultFallbacks()
    {
        const SearchResult empty = SearchAllState::parseSearchResult(QJsonObject{});
        QCOMPARE(empty.threadID, QString());
        QCOMPARE(empty.title, QStringLiteral("Untitled"));
        QCOMPARE(empty.messageIndex, 0);
        QCOMPARE(empty.role, QString());
        QCOMPARE(empty.snippet, QString());
        QVERIFY(!empty.parentThreadID);
        QVERIFY(!empty.id.isNull());

        const SearchResult full = SearchAllState::parseSearchResult(QJsonObject{
            {"thread_id", "t"}, {"title", ""}, {"message_index", 7}, {"role", "User"}, {"snippet", "s"},
            {"parent_thread_id", "p"}});
        QCOMPARE(full.title, QString());
        QCOMPARE(full.messageIndex, 7);
        QCOMPARE(full.parentThreadID, std::optional<QString>(QStringLiteral("p")));
        QVERIFY(full.id != SearchAllState::parseSearchResult(QJsonObject{}).id);

        QCOMPARE(SearchAllState::parseSearchResult(QJsonObject{{"message_index", 2.5}}).messageIndex, 0);
        QCOMPARE(SearchAllState::parseSearchResult(QJsonObject{{"message_index", "3"}}).messageIndex, 0);
        QCOMPARE(SearchAllState::parseSearchResult(QJsonObject{{"title", 4}}).title, QStringLiteral("Untitled"));
    }

    // Text → "id:text" of each line.
    void memoryLineSplitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("blank lines numbered") << "a\n\n  \nb" << QStringList{"0:a", "3:b"};
        QTest::newRow("CRLF") << "a\r\nb\r\n" << QStringList{"0:a", "1:b"};
        QTest::newRow("tabs are blank") << "\t \nx " << QStringList{"1:x "};
        QTest::newRow("untrimmed") << "  x\t" << QStringList{"0:  x\t"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void memoryLineSplitting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QStringList seen;
        for (const MemorySearchLine& line : SearchAllState::splitMemoryLines(text))
            seen << QStringLiteral("%1:%2").arg(line.id).arg(line.text);
        QCOMPARE(seen, lines);
    }

    void roleFilterIgnoresCase()
    {
        ScriptedHttpServer server;
        server.setHandler([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::json(200, searchStateJSONArray({
                QJsonObject{{"title", "1"}, {"role", "User"}}, QJsonObject{{"title", "2"}, {"role", "USER"}},
                QJsonObject{{"title", "3"}, {"role", "assistant"}}, QJsonObject{{"title", "4"}, {"role", "system"}},
                QJsonObject{{"title", "5"}}}));
        });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto state = makeState(&endpoint);
        QVERIFY(searchAndWait(*state, QStringLiteral("q")));
        auto titles = [&] {
            QStringList out;
            for (const SearchResult& hit : state->filteredResults())
                out << hit.title;
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(titles(), QStringLiteral("1,2,3,4,5"));
        state->setRoleFilter(SearchRoleFilter::user);
        QCOMPARE(titles(), QStringLiteral("1,2"));
        state->setRoleFilter(SearchRoleFilter::assistant);
        QCOMPARE(titles(), QStringLiteral("3"));
    }

    // --- recent searches ----------------------------------------------------------------------

    void recentSearches()
    {
        ScriptedHttpServer server;
        server.setHandler([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "[]"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto state = makeState(&endpoint);
        QVERIFY(searchAndWait(*state, QStringLiteral("foo")));
        QVERIFY(searchAndWait(*state, QStringLiteral("bar")));
        QVERIFY(searchAndWait(*state, QStringLiteral("Foo")));
        QCOMPARE(state->recentSearches(), (QStringList{"Foo", "bar"}));
        QCOMPARE(m_defaults->value(SearchAllState::recentKey).toStringList(), (QStringList{"Foo", "bar"}));

        state->applyRecentSearch(QStringLiteral("bar"));
        QVERIFY(QTest::qWaitFor([&] { return !state->isSearching(); }, 5000));
        QCOMPARE(state->query(), QStringLiteral("bar"));
        QCOMPARE(state->recentSearches(), (QStringList{"Foo", "bar"}));

        for (int i = 0; i < 8; ++i)
            QVERIFY(searchAndWait(*state, QStringLiteral("q%1").arg(i)));
        QCOMPARE(state->recentSearches().size(), 8);
        QCOMPARE(state->recentSearches().first(), QStringLiteral("q7"));
        QVERIFY(!state->recentSearches().contains(QStringLiteral("Foo")));

        state->clearRecentSearches();
        QVERIFY(state->recentSearches().isEmpty());
        QVERIFY(!m_defaults->contains(SearchAllState::recentKey));
    }

    void recentSearchesLoadFirstEight()
    {
        QStringList twelve;
        for (int i = 0; i < 12; ++i)
            twelve << QStringLiteral("r%1").arg(i);
        m_defaults->setValue(SearchAllState::recentKey, twelve);
        StaticBackendEndpoint idle;
        auto state = makeState(&idle);
        QCOMPARE(state->recentSearches(), twelve.mid(0, 8));
    }

    // --- saved searches -----------------------------------------------------------------------

    void savedSearches()
    {
        ScriptedHttpServer server;
        server.setHandler([](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::json(200, "[]"); });
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("tok"));
        auto state = makeState(&endpoint);

        state->prepareSaveSheet();
        QVERIFY(!state->showSaveSheet());
        state->setQuery(QStringLiteral("  standup notes "));
        state->prepareSaveSheet();
        QVERIFY(state->showSaveSheet());
        QCOMPARE(state->newSavedName(), QStringLiteral("standup notes"));
        state->setNewSavedName(QStringLiteral(" daily "));
        state->setRoleFilter(SearchRoleFilter::assistant);
        state->saveCurrentSearch();
        QVERIFY(!state->showSaveSheet());
        QCOMPARE(state->newSavedName(), QString());
        QCOMPARE(state->savedSearches().size(), 1);
        const SavedSearch first = state->savedSearches().first();
        QCOMPARE(first.name, QStringLiteral("daily"));
        QCOMPARE(first.query, QStringLiteral("standup notes"));
        QCOMPARE(first.role, QStringLiteral("assistant"));

        // The same name in another case replaces the entry with a new one at the front.
        state->setQuery(QStringLiteral("other"));
        state->setNewSavedName(QStringLiteral("Weekly"));
        state->saveCurrentSearch();
        state->setNewSavedName(QStringLiteral("Daily"));
        state->saveCurrentSearch();
        QCOMPARE(state->savedSearches().size(), 2);
        QCOMPARE(state->savedSearches().first().name, QStringLiteral("Daily"));
        QVERIFY(state->savedSearches().first().id != first.id);

        // An empty name keeps the sheet open and saves nothing.
        state->setShowSaveSheet(true);
        state->setNewSavedName(QStringLiteral("   "));
        state->saveCurrentSearch();
        QVERIFY(state->showSaveSheet());
        QCOMPARE(state->savedSearches().size(), 2);

        // Stored and read back in order.
        const QByteArray stored = m_defaults->value(SearchAllState::savedKey).toByteArray();
        const QJsonArray array = QJsonDocument::fromJson(stored).array();
        QCOMPARE(array.size(), 2);
        const QString id = array.at(0).toObject().value("id").toString();
        QCOMPARE(id.size(), 36);
        QCOMPARE(id, id.toUpper());
        QCOMPARE(array.at(0).toObject().keys(), (QStringList{"id", "name", "query", "role"}));
        StaticBackendEndpoint idle;
        QCOMPARE(makeState(&idle)->savedSearches(), state->savedSearches());

        // Applying sets query and role, keeps the scope and adds no recent entry.
        state->setScope(SearchAllScope::conversations);
        state->setRoleFilter(SearchRoleFilter::user);
        SavedSearch odd = state->savedSearches().last();
        odd.role = QStringLiteral("ASSISTANT");
        state->applySavedSearch(odd);
        QVERIFY(QTest::qWaitFor([&] { return !state->isSearching(); }, 5000));
        QCOMPARE(state->query(), QStringLiteral("other"));
        QCOMPARE(state->roleFilter(), SearchRoleFilter::all);
        QVERIFY(state->recentSearches().isEmpty());
        QCOMPARE(server.requests.size(), 1);

        state->deleteSavedSearch(state->savedSearches().first().id);
        QCOMPARE(state->savedSearches().size(), 1);
        QCOMPARE(SearchAllState::loadSavedSearches(*m_defaults).size(), 1);
    }

    void savedSearchesKeepTwenty()
    {
        StaticBackendEndpoint idle;
        auto state = makeState(&idle);
        state->setQuery(QStringLiteral("q"));
        for (int i = 0; i < 21; ++i) {
            state->setNewSavedName(QStringLiteral("s%1").arg(i));
            state->saveCurrentSearch();
        }
        QCOMPARE(state->savedSearches().size(), 20);
        QCOMPARE(state->savedSearches().first().name, QStringLiteral("s20"));
        QCOMPARE(state->savedSearches().last().name, QStringLiteral("s1"));
    }

    void savedSearchesDecodeEntryByEntry()
    {
        const QByteArray data = R"([
            {"id":"8d6b2a4e-1c2f-4b7a-9e3d-0a1b2c3d4e5f","name":"a","query":"qa","role":"user","extra":1},
            {"id":"not-a-uuid","name":"b","query":"qb","role":"all"},
            {"id":"8D6B2A4E-1C2F-4B7A-9E3D-0A1B2C3D4E60","name":"c","query":"qc"},
            7,
            {"id":"8D6B2A4E-1C2F-4B7A-9E3D-0A1B2C3D4E61","name":"d","query":"qd","role":"all"}
        ])";
        const QList<SavedSearch> saved = SearchAllState::decodeSavedSearches(data);
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.at(0).name, QStringLiteral("a"));
        QCOMPARE(saved.at(0).id, QUuid::fromString(QStringLiteral("8D6B2A4E-1C2F-4B7A-9E3D-0A1B2C3D4E5F")));
        QCOMPARE(saved.at(1).name, QStringLiteral("d"));
        QVERIFY(SearchAllState::decodeSavedSearches("not json").isEmpty());
        QVERIFY(SearchAllState::decodeSavedSearches("{}").isEmpty());

        m_defaults->setValue(SearchAllState::savedKey, data);
        StaticBackendEndpoint idle;
        QCOMPARE(makeState(&idle)->savedSearches().size(), 2);
    }

    void enumerationsMatchExactly()
    {
        QCOMPARE(SearchAllNames::scopeFromRawValue(QStringLiteral("memory")), std::optional(SearchAllScope::memory));
        QCOMPARE(SearchAllNames::scopeFromRawValue(QStringLiteral("Memory")), std::nullopt);
        QCOMPARE(SearchAllNames::roleFilterFromRawValue(QStringLiteral("assistant")),
                 std::optional(SearchRoleFilter::assistant));
        QCOMPARE(SearchAllNames::roleFilterFromRawValue(QStringLiteral("User")), std::nullopt);
        QCOMPARE(SearchAllNames::rawValue(SearchAllScope::conversations), QStringLiteral("conversations"));
    }

    // --- opening a hit ------------------------------------------------------------------------

    void openResultNavigatesThenDismisses()
    {
        StaticBackendEndpoint idle;
        QList<SearchNavigation> navigations;
        QStringList order;
        auto state = makeState(&idle, [&](const QString& thread, int index, const std::optional<QString>& parent) {
            navigations.append({thread, index, parent});
            order << QStringLiteral("navigate");
        });
        state->setDismiss([&] { order << QStringLiteral("dismiss"); });
        const SearchResult hit = SearchAllState::parseSearchResult(
            QJsonObject{{"thread_id", "t1"}, {"message_index", 4}, {"parent_thread_id", "p1"}});
        state->openResult(hit);
        QCOMPARE(navigations.size(), 1);
        QCOMPARE(navigations.first().threadID, QStringLiteral("t1"));
        QCOMPARE(navigations.first().messageIndex, 4);
        QCOMPARE(navigations.first().parent, std::optional<QString>(QStringLiteral("p1")));
        QCOMPARE(order, (QStringList{"navigate", "dismiss"}));

        auto bare = makeState(&idle);
        int dismissals = 0;
        bare->setDismiss([&] { ++dismissals; });
        bare->openResult(SearchAllState::parseSearchResult(QJsonObject{}));
        QCOMPARE(dismissals, 1);
    }
};

KAVO_TEST(TestGlobalSearchState)
#include "TestGlobalSearchState.moc"
