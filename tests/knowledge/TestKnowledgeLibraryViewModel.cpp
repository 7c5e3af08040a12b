#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/KavoNotifications.h"
#include "app/StaticBackendEndpoint.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantList>

#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(KnowledgeCatalogSourceSortMode)

namespace {

QJsonObject libraryTestObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QStringList libraryTestFilenames(const QList<KnowledgeSourceRow>& rows)
{
    QStringList names;
    for (const KnowledgeSourceRow& row : rows)
        names.append(row.filename);
    return names;
}

QStringList libraryTestSlugs(const QList<KnowledgeCorpusRow>& rows)
{
    QStringList slugs;
    for (const KnowledgeCorpusRow& row : rows)
        slugs.append(row.slug);
    return slugs;
}

QStringList libraryTestTopicSlugs(const QList<KnowledgeTopicCorpus>& folders)
{
    QStringList slugs;
    for (const KnowledgeTopicCorpus& folder : folders)
        slugs.append(folder.slug.value_or(QString()));
    return slugs;
}

} // namespace

// The library model against the real stand-in: start-up, the folder list, topics, selecting a
// folder and its catalog in every order, polling a running job, and failures.
class TestKnowledgeLibraryViewModel : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    // Sends a test-host request to the stand-in and hands back its reply body.
    QJsonValue standin(const QString& path, const QByteArray& method = "POST",
                       std::optional<QJsonObject> body = QJsonObject())
    {
        if (method == "GET")
            body.reset();
        const std::optional<BackendReply> reply = awaitTask<BackendReply>([&](CancelToken token) {
            return requestBackendData(token, m_endpoint.get(), sharedLoopbackSession(), path, method, {}, body, 10s);
        });
        if (!reply || !reply->isSuccess())
            return QJsonValue();
        return reply->json().value_or(QJsonValue());
    }

    void seedFolder(const char* json) { QVERIFY(standin(QStringLiteral("test/knowledge/corpora"), "POST", libraryTestObject(json)).isObject()); }

    void seedDocuments(const QString& slug, const char* documentsJson)
    {
        QJsonObject body;
        body.insert(QStringLiteral("documents"), QJsonDocument::fromJson(QByteArray(documentsJson)).array());
        QVERIFY(standin(QStringLiteral("test/knowledge/corpora/") + slug + QStringLiteral("/documents"), "POST", body).isObject());
    }

    void scriptJob(const QString& slug, const char* json)
    {
        QVERIFY(standin(QStringLiteral("test/knowledge/corpora/") + slug + QStringLiteral("/job"), "POST",
                        libraryTestObject(json)).isObject());
    }

    void scriptFaults(const char* json) { QVERIFY(standin(QStringLiteral("test/knowledge/faults"), "POST", libraryTestObject(json)).isObject()); }

    // The route answers `status` with the error text, or, for a 2xx status, with `body` as is.
    void scriptFault(const QString& route, int status, const QString& error, const QByteArray& body = {})
    {
        QJsonObject fault{{QStringLiteral("status"), status}, {QStringLiteral("error"), error}};
        if (!body.isEmpty())
            fault.insert(QStringLiteral("body"), QString::fromUtf8(body));
        QVERIFY(standin(QStringLiteral("test/knowledge/faults"), "POST", QJsonObject{{route, fault}}).isObject());
    }

    qint64 servedCount(const QString& key)
    {
        const QJsonValue reply = standin(QStringLiteral("test/knowledge/requests"), "GET");
        return reply.toObject().value(QStringLiteral("counts")).toObject().value(key).toInteger();
    }

    // Three folders: rivers is shared by A and B, lakes by B and C.
    void seedThreeFolders()
    {
        seedFolder(R"({"slug":"alpha","label":"Alpha Papers","topics":["Rivers","Deltas"]})");
        seedFolder(R"({"slug":"beta","label":"Beta Notes","topics":["rivers "],"broad_topics":["Lakes"]})");
        seedFolder(R"({"slug":"gamma","label":"Gamma","topics":["lakes"]})");
        seedDocuments(QStringLiteral("alpha"), R"([{"id":"a1","filename":"a1.txt","text":"delta"},
            {"id":"b","filename":"beta.md","display_title":"  Beta report  "}])");
    }

    std::unique_ptr<KnowledgeLibraryViewModel> makeModel()
    {
        auto model = std::make_unique<KnowledgeLibraryViewModel>();
        model->setBackend(m_endpoint.get());
        return model;
    }

    void run(const std::function<QCoro::Task<>(CancelToken)>& operation)
    {
        const std::optional<bool> done = awaitTask<bool>([&operation](CancelToken token) -> QCoro::Task<bool> {
            co_await token.task(operation(token));
            co_return true;
        });
        QVERIFY(done.has_value());
    }

    void bootstrap(KnowledgeLibraryViewModel& model)
    {
        run([&model](CancelToken token) { return model.bootstrap(token); });
    }

private slots:
    void initTestCase()
    {
        // Names sort as a file manager sorts them in this language.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
    }

    void init()
    {
        QVERIFY(standin(QStringLiteral("test/knowledge/reset")).isObject());
        UserDefaults::standard().remove(QStringLiteral("kavo_knowledge_catalog_source_sort_by_corpus"));
        UserDefaults::standard().remove(QStringLiteral("kavo_knowledge_expanded_folders_v1"));
    }

    // A restore replaced the store: the library shows what the restored one holds, without
    // being opened again.
    void aRestoredStoreIsShownAsItIs()
    {
        seedFolder(R"({"slug":"alpha","label":"Alpha Papers"})");
        QTemporaryDir backups;
        QVERIFY(standin(QStringLiteral("backup/create"), "POST", QJsonObject{{"path", backups.path()}}).isObject());
        seedFolder(R"({"slug":"later","label":"Added after the backup"})");
        const std::unique_ptr<KnowledgeLibraryViewModel> model = makeModel();
        bootstrap(*model);
        QVERIFY(libraryTestSlugs(model->corpora()).contains(QStringLiteral("later")));

        QVERIFY(standin(QStringLiteral("backup/restore"), "POST", QJsonObject{{"path", backups.path()}}).isObject());
        Notifications::post(KavoNotification::backendDataReplaced);
        QTRY_VERIFY_WITH_TIMEOUT(!libraryTestSlugs(model->corpora()).contains(QStringLiteral("later")), 10000);
        QVERIFY(libraryTestSlugs(model->corpora()).contains(QStringLiteral("alpha")));
    }

    void freshModelDefaults()
    {
        KnowledgeLibraryViewModel model;
        QCOMPARE(model.corporaLoadState(), CorporaLoadState::idle());
        QCOMPARE(model.search()->searchScope(), KnowledgeSearchScope::library);
        QCOMPARE(model.reader()->readerTab(), KnowledgeReaderTab::reading);
        QCOMPARE(model.reader()->readerCurrentPage(), 1);
        QCOMPARE(model.graph()->graphLayer(), QStringLiteral("concept"));
        QCOMPARE(model.adding()->addTargetKey(), QStringLiteral("unfiled"));
        QCOMPARE(model.adding()->addIngestProfile(), QStringLiteral("auto"));
        QVERIFY(model.connections()->connectionsScopeAll());
        QCOMPARE(model.connections()->connectionsEntitiesState(), QStringLiteral("disabled"));
        QCOMPARE(model.connections()->connectionsContradictionsState(), QStringLiteral("disabled"));
        QVERIFY(model.expandedFolderSlugs().isEmpty());
        QVERIFY(!model.jobs()->isPolling());
    }

    void expandedFoldersComeFromDefaults_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("repeated slugs") << QVariant(QStringList{"a", "b", "a"}) << QStringList{"a", "b"};
        QTest::newRow("not a string array") << QVariant(QVariantList{QStringLiteral("a"), 3}) << QStringList{};
        QTest::newRow("a text") << QVariant(QStringLiteral("a")) << QStringList{};
    }
    void expandedFoldersComeFromDefaults()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        UserDefaults::standard().setValue(QStringLiteral("kavo_knowledge_expanded_folders_v1"), stored);
        KnowledgeLibraryViewModel model;
        QStringList slugs = model.expandedFolderSlugs().values();
        slugs.sort();
        QCOMPARE(slugs, expected);
    }

    void bootstrapLoadsTheLibraryAndSelectsTheFirstFolder()
    {
        seedThreeFolders();
        UserDefaults::standard().setValue(QStringLiteral("kavo_knowledge_expanded_folders_v1"), QStringList{"gamma"});
        auto model = makeModel();
        QSignalSpy libraryChanges(model.get(), &KnowledgeLibraryViewModel::libraryChanged);
        bootstrap(*model);

        QCOMPARE(model->corporaLoadState(), CorporaLoadState::loaded());
        QCOMPARE(libraryTestSlugs(model->corpora()), QStringList({"alpha", "beta", "gamma"}));
        QCOMPARE(model->corpora().first().sourceCount, 2);
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("alpha")));
        QCOMPARE(libraryTestFilenames(model->catalogSources()), QStringList({"a1.txt", "Beta report"}));
        QCOMPARE(model->catalogTopics(), QStringList({"Rivers", "Deltas"}));
        QVERIFY(model->topicIndex().contains(QStringLiteral("rivers")));
        QVERIFY(!model->topicIndex().contains(QStringLiteral("deltas"))); // carried by one folder only
        QCOMPARE(libraryTestTopicSlugs(model->alsoInCorpora()), QStringList({"beta"}));
        QVERIFY(model->catalogsBySlug().contains(QStringLiteral("gamma"))); // an expanded folder
        QVERIFY(!model->showsEmptyLibraryWelcome());
        QVERIFY(!libraryChanges.isEmpty());

        // Beta's topics (broad first) reach both other folders, each once, never Beta itself.
        run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("beta")); });
        QCOMPARE(model->catalogTopics(), QStringList({"Lakes", "rivers "}));
        QCOMPARE(libraryTestTopicSlugs(model->alsoInCorpora()), QStringList({"gamma", "alpha"}));
    }

    void aVanishedSelectionFollowsThePendingLabel()
    {
        seedThreeFolders();
        auto model = makeModel();
        model->setSelectedSlug(QStringLiteral("gone"));
        model->setPendingOpenRequest(QStringLiteral(" beta notes "), QStringLiteral("SYNTHESIS"), 3);
        bootstrap(*model);
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("beta")));
        QCOMPARE(model->pendingCorpusLabel(), std::nullopt);
        // The overview request is consumed; no document is selected.
        QCOMPARE(model->pendingOpenSourceID(), std::nullopt);
        QCOMPARE(model->pendingOpenPage(), std::nullopt);
        QCOMPARE(model->selectedSourceID(), std::nullopt);

        model->setSelectedSlug(QStringLiteral("gone-again"));
        model->setPendingOpenRequest(QStringLiteral("no such label"), std::nullopt, std::nullopt);
        bootstrap(*model);
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("alpha")));
    }

    void aPendingDocumentOpensByItsFileName()
    {
        seedThreeFolders();
        auto model = makeModel();
        model->setPendingOpenRequest(std::nullopt, QStringLiteral(" a1.txt "), std::nullopt);
        bootstrap(*model);
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("a1")));
        QCOMPARE(model->pendingOpenSourceID(), std::nullopt);
    }

    void anEmptyLibraryKeepsThePendingRequest()
    {
        auto model = makeModel();
        model->setPendingOpenRequest(std::nullopt, QStringLiteral("doc"), 2);
        bootstrap(*model);
        QCOMPARE(model->corporaLoadState(), CorporaLoadState::loaded());
        QVERIFY(model->corpora().isEmpty());
        QCOMPARE(model->selectedSlug(), std::nullopt);
        QVERIFY(model->showsEmptyLibraryWelcome());
        model->search()->setUnifiedSearchPanelPinned(true);
        QVERIFY(!model->showsEmptyLibraryWelcome());
        QCOMPARE(model->pendingOpenSourceID(), std::optional<QString>(QStringLiteral("doc")));
        QCOMPARE(model->pendingOpenPage(), std::optional<qint64>(2));
        QCOMPARE(servedCount(QStringLiteral("topics")), 1);
    }

    void catalogSortOrders_data()
    {
        QTest::addColumn<KnowledgeCatalogSourceSortMode>("mode");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("digest order") << KnowledgeCatalogSourceSortMode::digestOrder
                                      << QStringList{"b10.txt", "B2.txt", "a1.txt", "b2.txt"};
        QTest::newRow("name ascending") << KnowledgeCatalogSourceSortMode::nameAscending
                                        << QStringList{"a1.txt", "B2.txt", "b2.txt", "b10.txt"};
        QTest::newRow("name descending") << KnowledgeCatalogSourceSortMode::nameDescending
                                         << QStringList{"b10.txt", "B2.txt", "b2.txt", "a1.txt"};
    }
    void catalogSortOrders()
    {
        QFETCH(KnowledgeCatalogSourceSortMode, mode);
        QFETCH(QStringList, names);
        seedFolder(R"({"slug":"sorted","label":"Sorted"})");
        seedFolder(R"({"slug":"other","label":"Other"})");
        seedDocuments(QStringLiteral("sorted"), R"([{"id":"1","filename":"b10.txt"},{"id":"2","filename":"B2.txt"},
            {"id":"3","filename":"a1.txt"},{"id":"4","filename":"b2.txt"}])");
        auto model = makeModel();
        bootstrap(*model);
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("sorted")));

        model->setCatalogSortMode(mode, QStringLiteral("sorted"));
        QCOMPARE(model->catalogSourceSortMode(), mode);
        QCOMPARE(libraryTestFilenames(model->sortedCatalogSources(QStringLiteral("sorted"))), names);
        QCOMPARE(KnowledgeLibraryViewModel::storedCatalogSortMode(QStringLiteral(" sorted ")), mode);
        QCOMPARE(model->catalogSortMode(QStringLiteral("other")), KnowledgeCatalogSourceSortMode::digestOrder);

        // Another model, as after a restart: the folder's order comes back with its catalog.
        auto later = makeModel();
        run([&later](CancelToken token) { return later->selectFolder(token, QStringLiteral("sorted")); });
        QCOMPARE(later->catalogSourceSortMode(), mode);
        QCOMPARE(libraryTestFilenames(later->sortedCatalogSources(QStringLiteral("sorted"))), names);
        // The digest order is what the catalog itself keeps.
        QCOMPARE(libraryTestFilenames(later->catalogSources()), QStringList({"b10.txt", "B2.txt", "a1.txt", "b2.txt"}));
    }

    void catalogFailuresKeepTheCatalog()
    {
        seedThreeFolders();
        auto model = makeModel();
        bootstrap(*model);
        const QList<KnowledgeSourceRow> loaded = model->catalogSources();
        QCOMPARE(loaded.size(), 2);

        scriptFaults(R"({"catalog":{"status":503,"error":"Library busy"}})");
        run([&model](CancelToken token) { return model->loadCatalog(token, QStringLiteral("alpha")); });
        QCOMPARE(model->catalogSources(), loaded);
        QCOMPARE(model->statusMessage(), QStringLiteral("Library busy"));

        scriptFault(QStringLiteral("catalog"), 200, {}, R"({"sources":[{"slug":5}]})");
        run([&model](CancelToken token) { return model->loadCatalog(token, QStringLiteral("alpha")); });
        QCOMPARE(model->catalogSources(), loaded);
        QCOMPARE(model->statusMessage(), QStringLiteral("Invalid catalog response."));

        // A message that answers the user stays while automatic failures come in.
        model->setStatusMessage(QStringLiteral("Renamed."));
        scriptFaults(R"({"catalog":{"status":500,"error":"Disk full"}})");
        run([&model](CancelToken token) { return model->loadCatalog(token, QStringLiteral("alpha")); });
        QCOMPARE(model->statusMessage(), QStringLiteral("Renamed."));

        // A catalog without documents or topics empties the shown catalog.
        scriptFault(QStringLiteral("catalog"), 200, {}, "{}");
        run([&model](CancelToken token) { return model->loadCatalog(token, QStringLiteral("alpha")); });
        QVERIFY(model->catalogSources().isEmpty());
        QVERIFY(model->catalogTopics().isEmpty());
        QVERIFY(model->alsoInCorpora().isEmpty());
    }

    // Selecting Alpha (slow to answer) and then Beta: Beta's catalog stays on screen, and
    // Alpha's late reply only refreshes Alpha's cached list.
    void aLateCatalogDoesNotReplaceTheNewerSelection()
    {
        seedThreeFolders();
        seedDocuments(QStringLiteral("beta"), R"([{"id":"n","filename":"notes.md"}])");
        auto model = makeModel();
        bootstrap(*model);
        scriptFaults(R"({"catalog":{"delay":1.0,"slug":"alpha"}})");
        KnowledgeLibraryViewModel* raw = model.get();
        model->startOperation([raw](CancelToken token) { return raw->selectFolder(token, QStringLiteral("alpha")); });
        QTest::qWait(100);
        run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("beta")); });
        QCOMPARE(libraryTestFilenames(model->catalogSources()), QStringList({"notes.md"}));
        QTRY_COMPARE_WITH_TIMEOUT(servedCount(QStringLiteral("catalog:alpha")), 2, 10000);
        QTest::qWait(1200);
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("beta")));
        QCOMPARE(libraryTestFilenames(model->catalogSources()), QStringList({"notes.md"}));
        QCOMPARE(model->catalogsBySlug().value(QStringLiteral("alpha")).size(), 2);
    }

    void listFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("error reply") << 500 << "Store locked" << QByteArray() << "Store locked";
        QTest::newRow("bare status") << 502 << "" << QByteArray() << "Request failed (502)";
        QTest::newRow("not a list") << 200 << "" << QByteArray(R"({"corpora":[1]})") << "Could not parse libraries list.";
    }
    void listFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        seedThreeFolders();
        scriptFault(QStringLiteral("list"), status, error, body);
        auto model = makeModel();
        bootstrap(*model);
        QCOMPARE(model->corporaLoadState(), CorporaLoadState::failed(message));
        QCOMPARE(model->statusMessage(), message);
        QCOMPARE(servedCount(QStringLiteral("topics")), 0); // start-up stops after the list

        // Over a list on screen, a failing reload changes nothing but the status line.
        scriptFaults(R"({"list":null})");
        run([&model](CancelToken token) { return model->loadCorpora(token, true); });
        QCOMPARE(model->corpora().size(), 3);
        scriptFault(QStringLiteral("list"), status, error, body);
        run([&model](CancelToken token) { return model->loadCorpora(token, false); });
        QCOMPARE(model->corporaLoadState(), CorporaLoadState::loaded());
        QCOMPARE(model->corpora().size(), 3);
    }

    // The retry follows the list request's own time-out, also when a pinned message hides it.
    void aTimedOutListIsRetriedOnce()
    {
        scriptFaults(R"({"list":{"delay":1.5}})");
        auto model = makeModel();
        model->setTimeouts({300ms, 400ms, 50ms});
        model->setStatusMessage(QStringLiteral("Folder created."));
        run([&model](CancelToken token) { return model->loadCorpora(token, true); });
        QCOMPARE(model->corporaLoadState(), CorporaLoadState::failed(QStringLiteral("Request timed out — try again.")));
        QCOMPARE(model->statusMessage(), QStringLiteral("Folder created."));
        QTRY_COMPARE_WITH_TIMEOUT(servedCount(QStringLiteral("list")), 2, 5000);

        // Without a time-out there is no retry.
        scriptFaults(R"({"list":{"status":500,"error":"Store locked"}})");
        run([&model](CancelToken token) { return model->loadCorpora(token, true); });
        QTest::qWait(200);
        QCOMPARE(servedCount(QStringLiteral("list")), 3);
    }

    void withoutABackendNothingIsRequested()
    {
        KnowledgeLibraryViewModel model;
        bootstrap(model);
        QCOMPARE(model.corporaLoadState(), CorporaLoadState::failed(QStringLiteral("Backend not ready")));
        QCOMPARE(model.statusMessage(), QStringLiteral("Backend not ready"));
        QVERIFY(!model.jobs()->isPolling());
    }

    // An idle or failed backend is started before the first read; one that is starting is only
    // waited for.
    void readsWaitForTheBackend_data()
    {
        QTest::addColumn<bool>("starting");
        QTest::addColumn<int>("starts");
        QTest::newRow("idle") << false << 1;
        QTest::newRow("starting") << true << 0;
    }
    void readsWaitForTheBackend()
    {
        QFETCH(bool, starting);
        QFETCH(int, starts);
        StaticBackendEndpoint endpoint;
        if (starting)
            endpoint.setState(BackendState::starting());
        const QUrl baseURL = m_backend.baseUrl();
        const QString token = m_backend.token();
        endpoint.setStartHandler([&endpoint] { endpoint.setState(BackendState::starting()); });
        QTimer::singleShot(300, &endpoint, [&endpoint, baseURL, token] { endpoint.setReady(baseURL, token); });
        KnowledgeLibraryViewModel model;
        model.setBackend(&endpoint);
        const std::optional<KnowledgeFetchResult> fetched = awaitTask<KnowledgeFetchResult>(
            [&model](CancelToken t) { return model.getKnowledgeJSON(t, QStringLiteral("knowledge/list")); });
        QVERIFY(fetched && fetched->succeeded());
        QCOMPARE(endpoint.startCount(), starts);
    }

    void knowledgePathsAndFailureSurfaces()
    {
        auto model = makeModel();
        KnowledgeFetchResult result;
        const auto fetch = [&](const QString& path) {
            const std::optional<KnowledgeFetchResult> fetched = awaitTask<KnowledgeFetchResult>(
                [&](CancelToken token) { return model->getKnowledgeJSON(token, path); });
            QVERIFY(fetched.has_value());
            result = *fetched;
        };
        fetch(QStringLiteral("/test/query?q=a%20b&plus=%2B&amp=%26/"));
        QVERIFY(result.succeeded());
        QCOMPARE(QJsonDocument::fromJson(*result.body).object().value(QStringLiteral("query")).toObject(),
                 libraryTestObject(R"({"q":"a b","plus":"+","amp":"&"})"));
        fetch(QStringLiteral("test/query?"));
        QCOMPARE(QJsonDocument::fromJson(*result.body).object().value(QStringLiteral("query")).toObject(), QJsonObject());

        fetch(QStringLiteral("knowledge/graph/subgraph?focus=x"));
        QVERIFY(!result.succeeded());
        QCOMPARE(result.failureText, QStringLiteral("Could not load graph."));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Could not load graph."));
        QCOMPARE(model->statusMessage(), QString());

        // Other graph reads fail without showing anything.
        fetch(QStringLiteral("knowledge/graph/stats"));
        QCOMPARE(result.failureText, QStringLiteral("No library matching ''."));
        QCOMPARE(model->statusMessage(), QString());

        fetch(QStringLiteral("knowledge/no-such-folder/status"));
        QCOMPARE(model->statusMessage(), QStringLiteral("No library matching 'no-such-folder'."));

        // A folder id that could leave its path segment is sent as "_invalid_id_".
        run([&model](CancelToken token) { return model->refreshFolderStatus(token, QStringLiteral("../list")); });
        QCOMPARE(model->statusMessage(), QStringLiteral("No library matching '_invalid_id_'."));
    }

    void selectingAFolderResetsTheReaderAndForeignGraphFocus()
    {
        seedThreeFolders();
        auto model = makeModel();
        bootstrap(*model);
        model->graph()->setGraphLayer(QStringLiteral("entity"));
        model->graph()->setGraphFocusNodeId(QStringLiteral("knowledge:Alpha:entity:river"));
        model->graph()->setGraphSubgraphNote(QStringLiteral("note"));
        model->search()->setUnifiedSearchPanelPinned(true);
        run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral(" ALPHA ")); });
        QCOMPARE(model->graph()->graphLayer(), QStringLiteral("entity")); // the focus names the same folder

        run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("beta")); });
        QCOMPARE(model->graph()->graphLayer(), QStringLiteral("concept"));
        QCOMPARE(model->graph()->graphFocusNodeId(), QString());
        QCOMPARE(model->graph()->graphSubgraphNote(), QString());
        QVERIFY(!model->search()->unifiedSearchPanelPinned());

        model->reader()->setReaderText(QStringLiteral("text"));
        model->reader()->setReaderTab(KnowledgeReaderTab::source);
        model->setSelectedSourceID(QStringLiteral("doc"));
        run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("beta")); });
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::reading);
        QCOMPARE(model->selectedSourceID(), std::nullopt);
        QCOMPARE(model->reader()->readerText(), QString());

        const quint64 readerLoads = model->reader()->readerLoadRequestID();
        model->reader()->setReaderPageCount(5);
        model->reader()->clearReader();
        QCOMPARE(model->reader()->readerLoadRequestID(), readerLoads + 1);
        QCOMPARE(model->reader()->readerPageCount(), 0);
        QCOMPARE(model->reader()->readerCurrentPage(), 1);
    }

    void pollingFollowsARunningJobToItsEnd()
    {
        seedThreeFolders();
        scriptJob(QStringLiteral("alpha"), R"({"running":true,"progress":"2/5","current_file":"c.pdf"})");
        auto model = makeModel();
        model->setWorkspaceForeground(true);
        bootstrap(*model);
        QVERIFY(model->jobs()->isPolling());
        QCOMPARE(model->corpora().first().digestStatus, QStringLiteral("running"));
        QTRY_COMPARE_WITH_TIMEOUT(model->jobs()->runningStatus().value(QStringLiteral("alpha")),
                                  QStringLiteral("Reading c.pdf… (2 of 5)"), 5000);
        QCOMPARE(model->jobs()->runningCurrentFile().value(QStringLiteral("alpha")), QStringLiteral("c.pdf"));
        QCOMPARE(model->jobs()->jobKind(QStringLiteral("alpha")), QStringLiteral("digest"));
        QVERIFY(model->jobs()->isFolderDigestRunning(QStringLiteral("alpha")));

        // The job adds a document and ends: the row, the maps, the line and the catalog follow.
        QStringList statusLines;
        QObject::connect(model.get(), &KnowledgeLibraryViewModel::statusMessageChanged, model.get(),
                         [&statusLines, &model] { statusLines.append(model->statusMessage()); });
        seedDocuments(QStringLiteral("alpha"), R"([{"id":"c","filename":"c.pdf"}])");
        scriptJob(QStringLiteral("alpha"), R"({"running":false,"status":"complete","summary":"Added 3 documents."})");
        QTRY_VERIFY_WITH_TIMEOUT(model->jobs()->runningStatus().isEmpty(), 6000);
        QTRY_VERIFY2_WITH_TIMEOUT(statusLines.contains(QStringLiteral("Added 3 documents.")), qPrintable(statusLines.join(QLatin1Char('|')) + QLatin1Char('/') + model->statusMessage()), 5000);
        // The freshness check after the run reports on the selected folder.
        QTRY_VERIFY_WITH_TIMEOUT(statusLines.contains(QStringLiteral("Documents are up to date.")), 5000);
        QCOMPARE(model->corpora().first().digestStatus, QStringLiteral("complete"));
        QTRY_COMPARE_WITH_TIMEOUT(model->catalogSources().size(), 3, 5000);
        QVERIFY(model->jobs()->notifiedCompleteSlugs().contains(QStringLiteral("alpha")));

        // Leaving the workspace stops polling; no further status request goes out.
        const quint64 generation = model->jobs()->pollGeneration();
        model->setWorkspaceForeground(false);
        QVERIFY(!model->jobs()->isPolling());
        QCOMPARE(model->jobs()->pollGeneration(), generation + 1);
        const qint64 served = servedCount(QStringLiteral("status:alpha"));
        QTest::qWait(2500);
        QCOMPARE(servedCount(QStringLiteral("status:alpha")), served);
    }

    void leavingAndReenteringTheWorkspaceRestartsPolling()
    {
        seedThreeFolders();
        scriptJob(QStringLiteral("beta"), R"({"running":true})");
        auto model = makeModel();
        model->setWorkspaceForeground(true);
        bootstrap(*model);
        const quint64 first = model->jobs()->pollGeneration();
        model->setWorkspaceForeground(false);
        model->setWorkspaceForeground(true);
        model->jobs()->startStatusPolling({});
        QVERIFY(model->jobs()->isPolling());
        QCOMPARE(model->jobs()->pollGeneration(), first + 2);
        QTRY_COMPARE_WITH_TIMEOUT(model->jobs()->runningStatus().value(QStringLiteral("beta")), QStringLiteral("Adding…"), 5000);

        // Released while polling: its loop ends and asks nothing more.
        model.reset();
        QTest::qWait(100);
        const qint64 served = servedCount(QStringLiteral("status:beta"));
        QTest::qWait(2500);
        QCOMPARE(servedCount(QStringLiteral("status:beta")), served);
    }

    void extraSlugsArePolledOnEveryPass()
    {
        seedThreeFolders();
        auto model = makeModel();
        model->setWorkspaceForeground(true);
        bootstrap(*model);
        model->jobs()->startStatusPolling({QStringLiteral("gamma")});
        QVERIFY(model->jobs()->isPolling());
        const quint64 generation = model->jobs()->pollGeneration();
        model->jobs()->startStatusPolling({}); // a live loop is never doubled
        QCOMPARE(model->jobs()->pollGeneration(), generation);
        QTRY_VERIFY_WITH_TIMEOUT(servedCount(QStringLiteral("status:gamma")) >= 2, 12000);
        QCOMPARE(servedCount(QStringLiteral("status:beta")), 0);
    }

    void aFailedFolderKeepsItsErrorAndStopsPausing()
    {
        seedThreeFolders();
        auto model = makeModel();
        bootstrap(*model);
        model->jobs()->setPausingCorpusSlugs({QStringLiteral("beta")});
        scriptJob(QStringLiteral("beta"), R"({"running":false,"status":"failed","error":"","last_error":"Disk full"})");
        run([&model](CancelToken token) { return model->refreshFolderStatus(token, QStringLiteral("beta")); });
        const KnowledgeCorpusRow beta = model->corpora().at(1);
        QCOMPARE(beta.digestStatus, QStringLiteral("failed"));
        QCOMPARE(beta.lastError, QStringLiteral("Disk full"));
        QVERIFY(model->jobs()->pausingCorpusSlugs().isEmpty());
        QCOMPARE(model->statusMessage(), QStringLiteral("Disk full")); // it counted as running while pausing
    }
};

KAVO_TEST(TestKnowledgeLibraryViewModel)
#include "TestKnowledgeLibraryViewModel.moc"
