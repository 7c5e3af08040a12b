#include "KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeSearchRequestPlanner.h"
#include "platform/OwnedTask.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

#include <algorithm>
#include <optional>

Q_DECLARE_METATYPE(KnowledgeSearchScope)

namespace {

QStringList searchTestHitIDs(const QList<KnowledgeUnifiedSearchHitRow>& hits)
{
    QStringList ids;
    for (const KnowledgeUnifiedSearchHitRow& hit : hits)
        ids.append(hit.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<QString> searchTestOptional(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    return text;
}

} // namespace

// Search and ask against the stand-in: every scope, the typing pause, overtaken and failed
// searches, the empty result while an index builds, the chat context and folder conversations.
class TestKnowledgeLibrarySearch : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    void seedLibrary()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'ice','label':'Ice'}"));
        QVERIFY(m_standin.seedFolder("{'slug':'sand','label':'Sand'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("ice"),
            "[{'id':'x','filename':'x.md','text':'glacier moraine'},{'id':'y','filename':'y.md','text':'glacier lakes'}]"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("sand"), "[{'id':'z','filename':'z.md','text':'glacier relic in dunes'}]"));
    }

    static bool search(KnowledgeLibraryViewModel& model, const QString& query, bool pin = true)
    {
        model.search()->setSearchQuery(query);
        return KnowledgeStandinFixture::run([&model, pin](CancelToken token) { return model.search()->runSearch(token, pin); });
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void planner_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<KnowledgeSearchScope>("scope");
        QTest::addColumn<QString>("folder");   // null for none
        QTest::addColumn<QString>("document"); // null for none
        QTest::addColumn<QString>("expected"); // the encoded path, or the refusal
        QTest::newRow("library") << " ice & fire+ " << KnowledgeSearchScope::library << "ice" << "x" << "knowledge/search?q=ice%20%26%20fire%2B&semantic=true";
        QTest::newRow("folder") << "ice" << KnowledgeSearchScope::folder << " ice " << QString() << "knowledge/search?q=ice&semantic=true&corpus=ice";
        QTest::newRow("folder without one") << "ice" << KnowledgeSearchScope::folder << "  " << QString()
                                            << "Select a folder in the sidebar to search its documents.";
        QTest::newRow("document") << "ice" << KnowledgeSearchScope::document << "ice" << " x " << "knowledge/search?q=ice&semantic=true&corpus=ice&source=x";
        QTest::newRow("document without folder") << "ice" << KnowledgeSearchScope::document << QString() << "x" << "knowledge/search?q=ice&semantic=true&source=x";
        QTest::newRow("document without one") << "ice" << KnowledgeSearchScope::document << "ice" << " " << "Select a document to search it.";
        QTest::newRow("empty query") << "  " << KnowledgeSearchScope::library << QString() << QString() << "";
    }
    void planner()
    {
        QFETCH(QString, query);
        QFETCH(KnowledgeSearchScope, scope);
        QFETCH(QString, folder);
        QFETCH(QString, document);
        QFETCH(QString, expected);
        const KnowledgeSearchPlan plan = planKnowledgeSearchRequest(query, scope, searchTestOptional(folder), searchTestOptional(document));
        if (const KnowledgeSearchRequest* request = std::get_if<KnowledgeSearchRequest>(&plan))
            QCOMPARE(knowledgeSearchPath(*request), expected);
        else
            QCOMPARE(std::get<QString>(plan), expected);
    }

    void everyScopeSearchesItsDocuments_data()
    {
        QTest::addColumn<QString>("folder");   // selected folder, null for none
        QTest::addColumn<QString>("document"); // selected document, null for none
        QTest::addColumn<bool>("chooseDocument");
        QTest::addColumn<KnowledgeSearchScope>("scope");
        QTest::addColumn<QStringList>("hits");
        QTest::newRow("no folder: library") << QString() << QString() << false << KnowledgeSearchScope::library
                                            << QStringList{"ice:x", "ice:y", "sand:z"};
        QTest::newRow("a folder: folder") << "ice" << QString() << false << KnowledgeSearchScope::folder << QStringList{"ice:x", "ice:y"};
        QTest::newRow("a document chosen") << "ice" << "y" << true << KnowledgeSearchScope::document << QStringList{"ice:y"};
        QTest::newRow("document chosen, none selected") << "sand" << QString() << true << KnowledgeSearchScope::folder
                                                        << QStringList{"sand:z"};
    }
    void everyScopeSearchesItsDocuments()
    {
        QFETCH(QString, folder);
        QFETCH(QString, document);
        QFETCH(bool, chooseDocument);
        QFETCH(KnowledgeSearchScope, scope);
        QFETCH(QStringList, hits);
        seedLibrary();
        auto model = m_standin.makeModel();
        model->setSelectedSlug(searchTestOptional(folder));
        model->setSelectedSourceID(searchTestOptional(document));
        if (chooseDocument)
            model->search()->chooseSearchScope(KnowledgeSearchScope::document);
        QVERIFY(search(*model, QStringLiteral("  glacier ")));
        QCOMPARE(model->search()->searchScope(), scope);
        QCOMPARE(model->search()->searchScopeChosenExplicitly(), chooseDocument && scope == KnowledgeSearchScope::document);
        QCOMPARE(searchTestHitIDs(model->search()->searchHits()), hits);
        QCOMPARE(model->search()->searchErrorMessage(), QString());
        QVERIFY(!model->search()->isSearching());
        QVERIFY(model->search()->unifiedSearchPanelPinned());
        const KnowledgeUnifiedSearchHitRow& first = model->search()->searchHits().first();
        QCOMPARE(first.sourceType, QStringLiteral("knowledge"));
        QCOMPARE(first.title, first.sourceName);
        QVERIFY(first.snippet.contains(QStringLiteral("glacier")));
    }

    void typingSendsOneSearchPerPause()
    {
        seedLibrary();
        auto model = m_standin.makeModel();
        model->search()->editSearchQuery(QStringLiteral("g"));
        model->search()->editSearchQuery(QStringLiteral("gla"));
        model->search()->editSearchQuery(QStringLiteral("glacier"));
        QVERIFY(model->search()->unifiedSearchPanelPinned());
        QVERIFY(QTest::qWaitFor([&model] { return model->search()->searchHits().size() == 3; }, 5000));
        QVERIFY(!model->search()->isSearching());
        QTest::qWait(400);
        QCOMPARE(m_standin.servedCount(QStringLiteral("search")), 1);

        // Emptying the query unpins and forgets, without asking.
        model->search()->chooseSearchScope(KnowledgeSearchScope::library);
        model->search()->editSearchQuery(QStringLiteral("   "));
        QVERIFY(!model->search()->unifiedSearchPanelPinned());
        QVERIFY(model->search()->searchHits().isEmpty());
        QVERIFY(!model->search()->searchScopeChosenExplicitly());
        QTest::qWait(400);
        QCOMPARE(m_standin.servedCount(QStringLiteral("search")), 1);
    }

    void aDismissedSearchWritesNothing()
    {
        seedLibrary();
        QVERIFY(m_standin.scriptFaults("{'search':{'delay':0.6}}"));
        auto model = m_standin.makeModel();
        model->search()->editSearchQuery(QStringLiteral("glacier"));
        QVERIFY(QTest::qWaitFor([&model] { return model->search()->isSearching(); }, 5000));
        model->dismissSearchPanel();
        QVERIFY(QTest::qWaitFor([&model] { return !model->search()->isSearching(); }, 20000));
        QTest::qWait(900);
        QVERIFY(model->search()->searchHits().isEmpty());
        QCOMPARE(model->search()->searchErrorMessage(), QString());
        QCOMPARE(model->statusMessage(), QString());
    }

    void anOvertakenSearchIsDropped()
    {
        seedLibrary();
        QVERIFY(m_standin.scriptFaults("{'search':{'delay':0.8}}"));
        auto model = m_standin.makeModel();
        model->search()->setSearchQuery(QStringLiteral("moraine"));
        model->startOperation([&model](CancelToken token) { return model->search()->runSearch(token, true); });
        QVERIFY(QTest::qWaitFor([this] { return m_standin.servedCount(QStringLiteral("search")) == 1; }, 5000));
        QVERIFY(m_standin.scriptFaults("{'search':null}"));
        QVERIFY(search(*model, QStringLiteral("dunes")));
        QCOMPARE(searchTestHitIDs(model->search()->searchHits()), QStringList{"sand:z"});
        QTest::qWait(1000);
        QCOMPARE(searchTestHitIDs(model->search()->searchHits()), QStringList{"sand:z"});
        QVERIFY(!model->search()->isSearching());
    }

    void failuresAndEmptyResults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("indexState");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("mayRebuild");
        QTest::newRow("backend error") << knowledgeQuotedJson("{'search':{'status':503,'error':'Index offline'}}") << "glacier"
                                       << "fts_only" << "Index offline" << false;
        QTest::newRow("a malformed hit") << knowledgeQuotedJson("{'search':{'status':200,'body':'{\\'hits\\':[{\\'id\\':5}]}'}}")
                                         << "glacier" << "fts_only" << "Invalid search response." << false;
        QTest::newRow("no hits key") << knowledgeQuotedJson("{'search':{'status':200,'body':'{}'}}") << "glacier" << "fts_only" << "" << false;
        QTest::newRow("no hits, searchable") << QByteArray() << "volcano" << "fts_only" << "" << false;
        QTest::newRow("no hits, index building") << QByteArray() << "volcano" << "vectors_missing" << "" << true;
    }
    void failuresAndEmptyResults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, query);
        QFETCH(QString, indexState);
        QFETCH(QString, error);
        QFETCH(bool, mayRebuild);
        seedLibrary();
        QVERIFY(m_standin.call(QStringLiteral("test/knowledge/corpora/ice/job"), "POST",
                               "{'running':false,'semantic_index_state':'" + indexState.toUtf8() + "'}").isObject());
        auto model = m_standin.makeModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, true); }));
        model->setSelectedSlug(QStringLiteral("ice"));
        if (!fault.isEmpty())
            QVERIFY(m_standin.call(QStringLiteral("test/knowledge/faults"), "POST", fault).isObject());
        QVERIFY(search(*model, query));
        QCOMPARE(model->search()->searchErrorMessage(), error);
        QVERIFY(model->search()->searchHits().isEmpty());
        QCOMPARE(model->searchSetup()->searchIndexMayBeRebuilding(), mayRebuild);
        QVERIFY(!model->search()->isSearching());
    }

    void chatContextAndFolderConversations()
    {
        seedLibrary();
        auto model = m_standin.makeModel();
        QCOMPARE(model->knowledgeChatContext(), std::nullopt);
        model->setSelectedSlug(QStringLiteral("ice"));
        const QJsonObject folderOnly = model->knowledgeChatContext().value_or(QJsonObject());
        QCOMPARE(folderOnly.value(QStringLiteral("folder")).toString(), QStringLiteral("ice"));
        QVERIFY(folderOnly.contains(QStringLiteral("source")) && folderOnly.value(QStringLiteral("source")).isNull());
        model->setSelectedSourceID(QStringLiteral("x"));
        QCOMPARE(model->knowledgeChatContext()->value(QStringLiteral("source")).toString(), QStringLiteral("x"));

        const auto conversation = [&model](std::optional<QString> slug) {
            return awaitTask<std::optional<QString>>([&model, slug](CancelToken token) {
                return model->openFolderConversation(token, slug);
            }).value_or(std::optional<QString>(QStringLiteral("<no answer>")));
        };
        const std::optional<QString> ice = conversation(QStringLiteral("ice"));
        QVERIFY(ice && !ice->isEmpty());
        QCOMPARE(conversation(QStringLiteral("ice")), ice);
        const std::optional<QString> library = conversation(QStringLiteral("  "));
        QVERIFY(library && *library != *ice);
        QCOMPARE(conversation(std::nullopt), library);

        QVERIFY(m_standin.scriptFaults("{'conversation':{'status':200,'body':'{\\'thread_id\\':\\'   \\'}'}}"));
        QCOMPARE(conversation(QStringLiteral("ice")), std::nullopt);
        QVERIFY(m_standin.scriptFaults("{'conversation':{'status':500,'error':'No chats'}}"));
        QCOMPARE(conversation(QStringLiteral("ice")), std::nullopt);
        QCOMPARE(model->statusMessage(), QString()); // failures stay silent
    }
};

KAVO_TEST(TestKnowledgeLibrarySearch)
#include "TestKnowledgeLibrarySearch.moc"
