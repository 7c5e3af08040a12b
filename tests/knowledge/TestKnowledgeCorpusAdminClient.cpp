#include "KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeCorpusAdminClient.h"
#include "knowledge/KnowledgeCorpusAdminService.h"
#include "platform/OwnedTask.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

using AdminEndpoint = KnowledgeCorpusAdminClient::Endpoint;

// The failure text of one admin operation by name, or "" for its success.
QCoro::Task<QString> adminFailureOf(CancelToken token, AdminEndpoint endpoint, QString operation, QString slug)
{
    namespace Client = KnowledgeCorpusAdminClient;
    // Named first: g++ 12 mishandles temporaries built inside a co_await expression.
    const QString folderName = QStringLiteral("Maps");
    const QStringList paths{QStringLiteral("/x")};
    const QString target = QStringLiteral("unfiled");
    const QString document = QStringLiteral("doc1");
    if (operation == QLatin1String("list")) {
        const auto result = co_await token.task(Client::listFolders(token, endpoint));
        co_return result.failureText();
    }
    if (operation == QLatin1String("create")) {
        const auto result = co_await token.task(Client::createFolder(token, endpoint, folderName));
        co_return result.failureText();
    }
    if (operation == QLatin1String("add")) {
        const auto result = co_await token.task(Client::addSources(token, endpoint, slug, paths, false));
        co_return result.failureText();
    }
    if (operation == QLatin1String("move")) {
        const auto result = co_await token.task(Client::moveAllDocuments(token, endpoint, slug, target));
        co_return result.failureText();
    }
    if (operation == QLatin1String("deleteSource")) {
        const std::optional<QString> failure =
            co_await token.task(Client::deleteSource(token, endpoint, slug, document));
        co_return failure.value_or(QString());
    }
    if (operation == QLatin1String("deleteFolder")) {
        const std::optional<QString> failure = co_await token.task(Client::deleteFolder(token, endpoint, slug));
        co_return failure.value_or(QString());
    }
    if (operation == QLatin1String("reconcile")) {
        const auto result = co_await token.task(Client::reconcile(token, endpoint, slug));
        co_return result.failureText();
    }
    const KnowledgeExportLocationPicker nowhere = [](CancelToken, QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    const ExportOutcome outcome = co_await token.task(Client::exportLibrary(token, endpoint, nowhere));
    co_return outcome.failureText;
}

} // namespace

// The corpus admin client and service: every operation against the stand-in, the failure texts
// by status and by reply body, the refusals before sending, and the reply readers.
class TestKnowledgeCorpusAdminClient : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    AdminEndpoint endpoint(const QString& token = QString()) const
    {
        AdminEndpoint result;
        result.baseURL = baseURLOf(m_standin.endpoint()).value_or(QUrl());
        result.authToken = token.isNull() ? endpointAuthToken(m_standin.endpoint()) : token;
        return result;
    }

    QString failureOf(const QString& operation, const QString& slug, const QString& token = QString())
    {
        const AdminEndpoint target = endpoint(token);
        const std::optional<QString> text = awaitTask<QString>([&](CancelToken cancel) {
            return adminFailureOf(cancel, target, operation, slug);
        });
        return text.value_or(QStringLiteral("<no answer>"));
    }

    template<typename T>
    std::optional<T> await(std::function<QCoro::Task<T>(CancelToken)> make) { return awaitTask<T>(std::move(make)); }

    bool waitUntilIdle(const QString& slug)
    {
        return QTest::qWaitFor([&] {
            const QJsonObject status = m_standin.call(QStringLiteral("knowledge/") + slug + QStringLiteral("/status"), "GET").toObject();
            return !status.isEmpty() && !status.value(QStringLiteral("running")).toBool();
        }, 10000);
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void errorMessageFindsTheMostSpecificText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "<none>" for no message
        QTest::newRow("no body") << QByteArray() << "<none>";
        QTest::newRow("not json") << QByteArray("oops") << "<none>";
        QTest::newRow("an array") << knowledgeQuotedJson("['x']") << "<none>";
        QTest::newRow("error trimmed") << knowledgeQuotedJson("{'error':'  Busy \\n','message':'m'}") << "Busy";
        QTest::newRow("blank error, then message") << knowledgeQuotedJson("{'error':'  ','message':' Later '}") << "Later";
        QTest::newRow("detail text") << knowledgeQuotedJson("{'error':5,'detail':' Too many '}") << "Too many";
        QTest::newRow("detail list of objects")
            << knowledgeQuotedJson("{'detail':[{'msg':'  '},{'loc':1},{'msg':' field required '}]}") << "field required";
        QTest::newRow("detail list text first") << knowledgeQuotedJson("{'detail':[' ',' first ',{'msg':'x'}]}") << "first";
        QTest::newRow("nothing usable") << knowledgeQuotedJson("{'detail':[1,{'msg':3}],'ok':false}") << "<none>";
    }
    void errorMessageFindsTheMostSpecificText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        std::optional<QByteArray> given;
        if (!body.isNull())
            given = body;
        QCOMPARE(KnowledgeCorpusAdminClient::errorMessage(given).value_or(QStringLiteral("<none>")), expected);
    }

    void replyReaders_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // the success as text, or the failure text
        QTest::newRow("created, label from slug") << "create" << knowledgeQuotedJson("{'ok':1,'slug':'  maps '}") << "maps|maps";
        QTest::newRow("created, blank slug") << "create" << knowledgeQuotedJson("{'ok':true,'slug':'  '}") << "Could not create folder.";
        QTest::newRow("created, ok as text") << "create" << knowledgeQuotedJson("{'ok':'true','slug':'a'}") << "Could not create folder.";
        QTest::newRow("created, refused with message")
            << "create" << knowledgeQuotedJson("{'ok':false,'error':'Name taken'}") << "Name taken";
        QTest::newRow("created, label kept") << "create" << knowledgeQuotedJson("{'ok':true,'slug':'a','label':' A b '}") << "a|A b";
        QTest::newRow("added, lenient count") << "add" << knowledgeQuotedJson("{'ok':true,'slug':' s ','added':'3'}") << "s|3|idle|0";
        QTest::newRow("added, skips")
            << "add" << knowledgeQuotedJson("{'ok':true,'added':1,'status':'running','skipped':[{'path':'/p','code':'outside_workspace'}]}")
            << "|1|running|1:/p::outside_workspace";
        QTest::newRow("added, a skip not an object")
            << "add" << knowledgeQuotedJson("{'ok':true,'skipped':[{'path':'/p'},'x']}") << "|0|idle|0";
        QTest::newRow("added, not json") << "add" << QByteArray("<html>") << "Add failed.";
        QTest::newRow("moved") << "move" << knowledgeQuotedJson("{'ok':true,'from':' a ','to':' b ','source_slug':' a '}") << " a |b|a|idle";
        QTest::newRow("moved, refused") << "move" << knowledgeQuotedJson("{'ok':0}") << "Move failed.";
    }
    void replyReaders()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        namespace Client = KnowledgeCorpusAdminClient;
        QString actual;
        if (reader == u"create") {
            const auto result = Client::parseCreatedFolder(body);
            actual = result.value() ? result.value()->slug + u'|' + result.value()->label : result.failureText();
        } else if (reader == u"add") {
            const auto result = Client::parseAddDocumentsResult(body);
            if (const AddDocumentsResult* added = result.value()) {
                actual = added->slug + u'|' + QString::number(added->added) + u'|' + added->status + u'|'
                    + QString::number(added->skipped.size());
                for (const AddSkip& skip : added->skipped)
                    actual += u':' + skip.path + u':' + skip.reason + u':' + skip.code;
            } else {
                actual = result.failureText();
            }
        } else {
            const auto result = Client::parseMoveResult(body);
            if (const MoveDocumentResult* moved = result.value())
                actual = moved->from + u'|' + moved->to + u'|' + moved->sourceSlug + u'|' + moved->status;
            else
                actual = result.failureText();
        }
        QCOMPARE(actual, expected);
    }

    void resultsCompareByCase()
    {
        using Texts = FolderActionResult<QString>;
        QVERIFY(Texts::success(QStringLiteral("a")) == Texts::success(QStringLiteral("a")));
        QVERIFY(Texts::success(QStringLiteral("a")) != Texts::failure(QStringLiteral("a")));
        QVERIFY(Texts::failure(QStringLiteral("a")) != Texts::failure(QStringLiteral("b")));
        KnowledgeCorpusAdminService::Credentials first{QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("t1")};
        KnowledgeCorpusAdminService::Credentials second{first.baseURL, QStringLiteral("t2")};
        QVERIFY(first != second);
    }

    void refusalsBeforeSending_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("list without token") << "list" << "" << "" << "Backend not ready";
        QTest::newRow("export without token") << "export" << "" << "" << "Backend not ready";
        QTest::newRow("blank slug before token") << "deleteSource" << "  " << "" << "Missing folder.";
        QTest::newRow("reconcile with a blank slug") << "reconcile" << " " << "t" << "Missing folder.";
        QTest::newRow("slug with a slash") << "deleteFolder" << "a/../b" << "t" << "Missing folder.";
        QTest::newRow("slug of dots") << "move" << ".." << "t" << "Missing folder.";
        QTest::newRow("add to an unsafe slug") << "add" << "x y" << "t" << "Missing folder.";
    }
    void refusalsBeforeSending()
    {
        QFETCH(QString, operation);
        QFETCH(QString, slug);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(failureOf(operation, slug, token.isEmpty() ? QStringLiteral("") : token), expected);
        for (const char* route : {"list", "export", "delete_source", "delete_folder", "reconcile", "move_all", "sources_add"})
            QCOMPARE(m_standin.servedCount(QString::fromLatin1(route)), 0);
    }

    void failureTextsByStatus_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("list refused") << "list" << knowledgeQuotedJson("{'list':{'status':500,'error':''}}") << "Could not load folders.";
        QTest::newRow("create rate limited") << "create" << knowledgeQuotedJson("{'folders':{'status':429,'error':''}}")
                                             << "Add rate limited — wait a minute and try again.";
        QTest::newRow("create refused") << "create" << knowledgeQuotedJson("{'folders':{'status':500,'error':''}}") << "Could not create folder.";
        QTest::newRow("add, the body's words win") << "add" << knowledgeQuotedJson("{'sources_add':{'status':429,'error':'  Slow down  '}}")
                                                   << "Slow down";
        QTest::newRow("add refused") << "add" << knowledgeQuotedJson("{'sources_add':{'status':502,'error':''}}") << "Add failed.";
        QTest::newRow("move while adding") << "move" << knowledgeQuotedJson("{'move_all':{'status':409,'error':''}}")
                                           << "Wait for adding to finish before moving documents.";
        QTest::newRow("move rate limited") << "move" << knowledgeQuotedJson("{'move_all':{'status':429,'error':''}}")
                                           << "Move rate limited — wait a minute and try again.";
        QTest::newRow("remove document rate limited") << "deleteSource" << knowledgeQuotedJson("{'delete_source':{'status':429,'error':''}}")
                                                      << "Remove rate limited — wait a minute and try again.";
        QTest::newRow("remove document, 204 succeeds") << "deleteSource" << knowledgeQuotedJson("{'delete_source':{'status':204,'body':''}}") << "";
        QTest::newRow("remove folder, 204 fails") << "deleteFolder" << knowledgeQuotedJson("{'delete_folder':{'status':204,'body':''}}")
                                                  << "Remove failed.";
        QTest::newRow("reconcile, 202 fails") << "reconcile" << knowledgeQuotedJson("{'reconcile':{'status':202,'body':'{}'}}")
                                              << "Reconcile failed.";
        QTest::newRow("reconcile, not ok with message")
            << "reconcile" << knowledgeQuotedJson("{'reconcile':{'status':200,'body':'{\\'ok\\':false,\\'error\\':\\'Index locked\\'}'}}")
            << "Index locked";
        QTest::newRow("export rate limited") << "export" << knowledgeQuotedJson("{'export':{'status':429,'error':''}}")
                                             << "Export rate limited — wait a minute and try again.";
        QTest::newRow("export empty") << "export" << knowledgeQuotedJson("{'export':{'status':200,'body':''}}") << "Export failed.";
    }
    void failureTextsByStatus()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, fault);
        QFETCH(QString, expected);
        QVERIFY(m_standin.seedFolder("{'slug':'maps','label':'Maps'}"));
        QVERIFY(m_standin.call(QStringLiteral("test/knowledge/faults"), "POST", fault).isObject());
        QCOMPARE(failureOf(operation, QStringLiteral("maps")), expected);
    }

    void foldersAreCreatedFilledMovedAndRemoved()
    {
        namespace Client = KnowledgeCorpusAdminClient;
        const AdminEndpoint target = endpoint();
        const auto created = await<FolderActionResult<CreatedFolder>>([&](CancelToken token) {
            return Client::createFolder(token, target, QStringLiteral("  Field Notes "));
        });
        QVERIFY(created && created->value());
        QCOMPARE(*created->value(), (CreatedFolder{QStringLiteral("field_notes"), QStringLiteral("Field Notes")}));
        const auto blank = await<FolderActionResult<CreatedFolder>>([&](CancelToken token) {
            return Client::createFolder(token, target, QStringLiteral("  "));
        });
        QCOMPARE(blank->failureText(), QStringLiteral("Folder name is required."));

        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QFile file(outside.filePath(QStringLiteral("tundra.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Permafrost thaws in spring.");
        file.close();
        const QString path = file.fileName();

        const auto skipped = await<FolderActionResult<AddDocumentsResult>>([&](CancelToken token) {
            return Client::addSources(token, target, QStringLiteral(" field_notes "), {QStringLiteral(" "), path}, false);
        });
        QVERIFY(skipped && skipped->value());
        QCOMPARE(skipped->value()->added, 0);
        QCOMPARE(skipped->value()->skipped,
                 (QList<AddSkip>{{path, QStringLiteral("outside the workspace"), QStringLiteral("outside_workspace")}}));
        const auto onlyBlank = await<FolderActionResult<AddDocumentsResult>>([&](CancelToken token) {
            return Client::addSources(token, target, QStringLiteral("field_notes"), {QStringLiteral("  ")}, true);
        });
        QCOMPARE(onlyBlank->failureText(), QStringLiteral("Choose a folder or file path."));

        const auto added = await<FolderActionResult<AddDocumentsResult>>([&](CancelToken token) {
            return Client::addSources(token, target, QStringLiteral("field_notes"), {path}, true);
        });
        QVERIFY(added && added->value());
        QCOMPARE(added->value()->added, 1);
        QCOMPARE(added->value()->status, QStringLiteral("running"));
        QVERIFY(waitUntilIdle(QStringLiteral("field_notes")));

        const auto listed = await<FolderActionResult<QList<KnowledgeCorpusRow>>>([&](CancelToken token) {
            return Client::listFolders(token, target);
        });
        QVERIFY(listed && listed->value());
        QCOMPARE(listed->value()->size(), 1);
        QCOMPARE(listed->value()->first().sourceCount, 1);

        // While documents are being added, moving and removing wait.
        QVERIFY(m_standin.scriptJob(QStringLiteral("field_notes"), "{'running':true}"));
        QCOMPARE(failureOf(QStringLiteral("move"), QStringLiteral("field_notes")),
                 QStringLiteral("Wait for adding to finish before moving documents."));
        QCOMPARE(failureOf(QStringLiteral("deleteFolder"), QStringLiteral("field_notes")),
                 QStringLiteral("Wait for adding to finish before removing this folder."));
        QVERIFY(m_standin.scriptJob(QStringLiteral("field_notes"), "{'running':false}"));

        const auto moved = await<FolderActionResult<MoveDocumentResult>>([&](CancelToken token) {
            return Client::moveAllDocuments(token, target, QStringLiteral("field_notes"), QStringLiteral("unfiled"));
        });
        QVERIFY(moved && moved->value());
        QCOMPARE(moved->value()->to, QStringLiteral("unfiled"));
        QCOMPARE(moved->value()->from, QStringLiteral("field_notes"));
        const QJsonArray unfiled = m_standin.call(QStringLiteral("knowledge/unfiled/catalog"), "GET")
                                       .toObject().value(QStringLiteral("sources")).toArray();
        QCOMPARE(unfiled.size(), 1);
        const QString documentID = unfiled.first().toObject().value(QStringLiteral("slug")).toString();

        const auto removedDocument = await<std::optional<QString>>([&](CancelToken token) {
            return Client::deleteSource(token, target, QStringLiteral("unfiled"), documentID);
        });
        QCOMPARE(removedDocument, std::optional<std::optional<QString>>(std::optional<QString>()));
        QCOMPARE(failureOf(QStringLiteral("deleteSource"), QStringLiteral("unfiled")), QStringLiteral("No document matching 'doc1'."));
        QCOMPARE(failureOf(QStringLiteral("deleteFolder"), QStringLiteral("field_notes")), QString());
        QVERIFY(m_standin.call(QStringLiteral("knowledge/field_notes/status"), "GET").isUndefined());
    }

    void reconcileReadsTheBackendsAction()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'rocks','label':'Rocks'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("rocks"), "[{'id':'a','filename':'a.txt','text':'basalt','unindexed':true}]"));
        KnowledgeCorpusAdminService::Credentials credentials{endpoint().baseURL, endpoint().authToken};
        using Outcome = KnowledgeCorpusAdminService::ReconcileOutcome;
        const auto reconcile = [&] {
            return await<Outcome>([&](CancelToken token) {
                return KnowledgeCorpusAdminService::reconcile(token, QStringLiteral("rocks"), credentials);
            }).value_or(Outcome::failed(QStringLiteral("<no answer>")));
        };
        const Outcome first = reconcile();
        QCOMPARE(first, Outcome::of(Outcome::Kind::searchReindexStarted));
        QCOMPARE(KnowledgeCorpusAdminService::reconcileResultText(first), QStringLiteral("Search setup started."));
        QCOMPARE(KnowledgeCorpusAdminService::reconcileResultText(reconcile()), QStringLiteral("Search & graph already in sync."));
        QVERIFY(m_standin.scriptJob(QStringLiteral("rocks"), "{'running':true}"));
        QCOMPARE(reconcile(), Outcome::of(Outcome::Kind::alreadyRunning));

        credentials.authToken.clear();
        QCOMPARE(reconcile(), Outcome::failed(QStringLiteral("Backend not ready")));
    }

    void reconcileActionWords_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("graph") << "rebuild_graph" << "Rebuilt related links.";
        QTest::newRow("index") << "reindex_search" << "Search setup started.";
        QTest::newRow("wait") << "wait" << "Search setup is already running.";
        QTest::newRow("none") << "none" << "Search & graph already in sync.";
        QTest::newRow("other case") << "Rebuild_Graph" << "Search & graph already in sync.";
    }
    void reconcileActionWords()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        using namespace KnowledgeCorpusAdminService;
        QCOMPARE(reconcileResultText(reconcileOutcomeForAction(action)), text);
        QCOMPARE(reconcileResultText(ReconcileOutcome::failed(QStringLiteral("Index locked"))), QStringLiteral("Index locked"));
    }

    void exportSavesTheArchiveWhereTheUserChose()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'maps','label':'Maps'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("maps"), "[{'id':'a','filename':'a.txt','text':'granite'}]"));
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("out.zip"));
        QString proposed;
        const auto exportTo = [&](std::optional<QString> location) {
            const AdminEndpoint where = endpoint();
            const KnowledgeExportLocationPicker picker = [&proposed, location](CancelToken, QString name)
                -> QCoro::Task<std::optional<QString>> {
                proposed = name;
                co_return location;
            };
            return await<ExportOutcome>([&](CancelToken token) {
                return KnowledgeCorpusAdminClient::exportLibrary(token, where, picker);
            }).value_or(ExportOutcome::failed(QStringLiteral("<no answer>")));
        };
        QCOMPARE(exportTo(target), ExportOutcome::saved());
        QCOMPARE(proposed, QStringLiteral("knowledge_export.zip"));
        QFile archive(target);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QVERIFY(archive.read(2) == "PK");
        QCOMPARE(exportTo(std::nullopt), ExportOutcome::cancelled());
        QCOMPARE(exportTo(folder.filePath(QStringLiteral("missing/out.zip"))), ExportOutcome::failed(QStringLiteral("Export save failed.")));
    }
};

KAVO_TEST(TestKnowledgeCorpusAdminClient)
#include "TestKnowledgeCorpusAdminClient.moc"
