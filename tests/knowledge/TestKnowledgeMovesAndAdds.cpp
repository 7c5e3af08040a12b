#include "knowledge/KnowledgeAddPlanner.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryGaps.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLiveDocument.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "platform/Sha256HexDigits.h"
#include "support/TestRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include <algorithm>

// Moving documents between folders, their files on disk, and adding documents through the
// sheet, drops and the consent offer, against the stand-in.
class TestKnowledgeMovesAndAdds : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    std::unique_ptr<KnowledgeLibraryViewModel> loadedModel()
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); }));
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("from")); }));
        }();
        return model;
    }

    static QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }

    static QStringList ids(const QList<KnowledgeSourceRow>& rows)
    {
        QStringList result;
        for (const KnowledgeSourceRow& row : rows)
            result.append(row.slug);
        return result;
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'from','label':'From'}"));
        QVERIFY(m_standin.seedFolder("{'slug':'to','label':'To'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("from"),
            "[{'id':'d','filename':'d.txt','text':'moving text'},{'id':'e','filename':'e.txt','text':'staying'}]"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("to"), "[{'id':'d','filename':'old.txt','text':'old'}]"));
    }

    void movingTheOpenDocumentFollowsItUnderItsNewID()
    {
        auto model = loadedModel();
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) {
            return model->reader()->selectDocument(token, QStringLiteral("from"), QStringLiteral("d"), 0, false, 0, true);
        }));
        const KnowledgeDocumentRef ref{QStringLiteral("from"), QStringLiteral("d"), QStringLiteral("d.txt")};
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) {
            return model->moveSelectedDocuments(token, {ref, ref}, QStringLiteral("to"));
        }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("move_source")), 1);
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("to")));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("d_2")));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("moving text"));
        QCOMPARE(model->outlineSelectionSet(),
                 QSet<KnowledgeOutlineItem>{KnowledgeOutlineItem::document(QStringLiteral("to"), QStringLiteral("d_2"))});
    }

    void refusedMovesPutTheRowBack_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("requests");
        QTest::newRow("busy") << "from" << "d" << "to" << QByteArray("{'move_source':{'status':409,'error':''}}")
                              << "Wait for adding to finish before moving a document." << 1;
        QTest::newRow("rate limited") << "from" << "d" << "to" << QByteArray("{'move_source':{'status':429,'error':''}}")
                                      << "Move rate limited — wait a minute and try again." << 1;
        QTest::newRow("backend text") << "from" << "d" << "to"
                                      << QByteArray("{'move_source':{'status':500,'error':'Disk full.'}}") << "Disk full." << 1;
        QTest::newRow("blank id") << "from" << " " << "to" << QByteArray() << "Missing folder." << 0;
        QTest::newRow("unsafe id") << "from" << "../d" << "to" << QByteArray() << "Missing folder." << 0;
        QTest::newRow("same folder") << "from" << "d" << " from " << QByteArray() << QString() << 0;
    }

    void refusedMovesPutTheRowBack()
    {
        QFETCH(QString, from);
        QFETCH(QString, source);
        QFETCH(QString, to);
        QFETCH(QByteArray, fault);
        QFETCH(QString, status);
        QFETCH(int, requests);
        if (!fault.isEmpty())
            QVERIFY(m_standin.scriptFaults(fault.constData()));
        auto model = loadedModel();
        model->setStatusMessage(QString());
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->moveSource(token, from, source, to); }));
        QCOMPARE(model->statusMessage(), status);
        QCOMPARE(ids(model->catalogSources()), (QStringList{"d", "e"}));
        QCOMPARE(m_standin.servedCount(QStringLiteral("move_source")), requests);
    }

    void movesWaitForARunningJobOfTheSelectedFolder()
    {
        auto model = loadedModel();
        model->setSelectedSlug(QStringLiteral("to"));
        model->jobs()->setRunningStatus(QStringLiteral("to"), QStringLiteral("Adding…"), std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) {
            return model->moveSource(token, QStringLiteral("from"), QStringLiteral("d"), QStringLiteral("unfiled"));
        }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Wait for adding to finish or pause before removing this folder."));
        QCOMPARE(m_standin.servedCount(QStringLiteral("move_source")), 0);
    }

    void dragsAndDestinationsFollowTheSelection()
    {
        auto model = loadedModel();
        const KnowledgeSourceRow d = model->catalogSources().at(0);
        const KnowledgeSourceRow e = model->catalogSources().at(1);
        QCOMPARE(model->documentRefsForDrag(d, QStringLiteral("from")).size(), 1);
        model->setOutlineSelectionSet({KnowledgeOutlineItem::document(QStringLiteral("from"), QStringLiteral("d")),
                                       KnowledgeOutlineItem::document(QStringLiteral("from"), QStringLiteral("e")),
                                       KnowledgeOutlineItem::folder(QStringLiteral("to"))});
        const QList<KnowledgeDocumentRef> dragged = model->documentRefsForDrag(e, QStringLiteral("from"));
        QCOMPARE(dragged.size(), 2);
        for (const KnowledgeDocumentRef& ref : dragged)
            QVERIFY(ref.title.endsWith(QStringLiteral(".txt")));
        QCOMPARE(model->moveDestinations(dragged).size(), 1);
        QCOMPARE(model->moveDestinations(dragged).first().slug, QStringLiteral("to"));
        QVERIFY(model->moveDestinations({}).isEmpty());
    }

    void filesOnDisk()
    {
        auto model = loadedModel();
        KnowledgeSourceRow row;
        model->openOriginalInDefaultApp(row);
        QCOMPARE(model->statusMessage(), QStringLiteral("This document has no file on disk to open."));
        row.localPath = QDir::homePath() + QStringLiteral("/gone.txt");
        model->openOriginalInDefaultApp(row);
        QCOMPARE(model->statusMessage(), QStringLiteral("That file is no longer on disk."));

        const QString path = writeFile(QDir::homePath() + QStringLiteral("/docs"), QStringLiteral("report.docx"), "new bytes");
        const QString stale = sha256HexDigits(QCryptographicHash::hash("old bytes", QCryptographicHash::Sha256)).join(QString());
        QVERIFY(KnowledgeLiveDocument::hasChangedOnDisk(QStringLiteral("~/docs/report.docx"), stale.toUpper()));
        QVERIFY(!KnowledgeLiveDocument::hasChangedOnDisk(path, stale.left(63)));
        const QString same = sha256HexDigits(QCryptographicHash::hash("new bytes", QCryptographicHash::Sha256)).join(QString());
        QVERIFY(!KnowledgeLiveDocument::hasChangedOnDisk(path, same));
        QVERIFY(!KnowledgeLiveDocument::isLockedByEditor(path));
        writeFile(QDir::homePath() + QStringLiteral("/docs"), QStringLiteral(".~lock.report.docx#"), "x");
        QVERIFY(KnowledgeLiveDocument::isLockedByEditor(path));
        QVERIFY(KnowledgeLiveDocument::matchesDocument(QStringLiteral(" REPORT.docx "), QString(), QStringLiteral("~/docs/report.docx")));
        QVERIFY(!KnowledgeLiveDocument::matchesDocument(QStringLiteral(" "), QStringLiteral(" "), QString()));

        // A changed file is re-read, unless an editor holds it.
        QList<KnowledgeSourceRow> rows = model->catalogSources();
        rows[0].localPath = path;
        rows[0].originalSHA256 = stale;
        model->setCatalogSources(rows);
        model->setSelectedSourceID(QStringLiteral("d"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->refreshLiveDocumentIfChanged(token); }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("check_staleness")), 0);
        QFile::remove(QDir::homePath() + QStringLiteral("/docs/.~lock.report.docx#"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->refreshLiveDocumentIfChanged(token); }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("check_staleness")), 1);
        QVERIFY(!model->liveFileRefreshInFlight());

        // A staged change for the open document is announced.
        DocumentChangeRow staged;
        staged.name = QStringLiteral("report.docx");
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->applyStagedDocuments(token, {staged}); }));
        QVERIFY(model->reader()->hasProposedDocument());

        KnowledgeUnifiedSearchHitRow vault;
        vault.id = QStringLiteral("n1");
        vault.sourceType = QStringLiteral("vault");
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->openUnifiedSearchHit(token, vault); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("This knowledge hit is missing a library identifier."));
    }

    void addPlans_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("useURL");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("routeKind");
        QTest::newRow("url needs address") << "x" << "L" << true << " " << QStringList() << "URL is required." << -1;
        QTest::newRow("url needs label") << "x" << " " << true << "https://a.b" << QStringList() << "Folder name is required." << -1;
        QTest::newRow("url digests") << "x" << " L " << true << " https://a.b " << QStringList() << QString() << 0;
        QTest::newRow("no paths") << "x" << "L" << false << QString() << QStringList{" ", ""} << "Choose a folder or file path." << -1;
        QTest::newRow("new folder needs label") << "__new_folder__" << "" << false << QString() << QStringList{"/tmp"}
                                                << "Folder name is required." << -1;
        QTest::newRow("new folder of a directory") << "__new_folder__" << "L" << false << QString() << QStringList{"/tmp"}
                                                   << QString() << 0;
        QTest::newRow("new folder of files") << "__new_folder__" << "L" << false << QString()
                                             << QStringList{"/tmp", "file:///etc/hosts"} << QString() << 1;
        QTest::newRow("existing") << " docs " << "" << false << QString() << QStringList{"~/a.txt"} << QString() << 2;
        QTest::newRow("no target") << " " << "" << false << QString() << QStringList{"/a"} << "Choose a folder." << -1;
    }

    void addPlans()
    {
        QFETCH(QString, target);
        QFETCH(QString, label);
        QFETCH(bool, useURL);
        QFETCH(QString, url);
        QFETCH(QStringList, paths);
        QFETCH(QString, failure);
        QFETCH(int, routeKind);
        const KnowledgeAddPlanner::Decision decision = KnowledgeAddPlanner::planKnowledgeAdd(target, label, useURL, url, paths);
        QCOMPARE(decision.failure(), failure);
        QCOMPARE(decision.route() ? int(decision.route()->index()) : -1, routeKind);
        if (routeKind == 1) {
            QCOMPARE(std::get<KnowledgeAddPlanner::CreateFolderThenAddRoute>(*decision.route()).paths,
                     (QStringList{"/tmp", "/etc/hosts"}));
        } else if (routeKind == 2) {
            const auto existing = std::get<KnowledgeAddPlanner::AddToExistingRoute>(*decision.route());
            QCOMPARE(existing.slug, QStringLiteral("docs"));
            QCOMPARE(existing.paths, QStringList{QDir::homePath() + QStringLiteral("/a.txt")});
        }
    }

    void theAddButtonAndDrops()
    {
        auto model = loadedModel();
        model->adding()->presentAddFromWebSheet();
        QVERIFY(!model->adding()->canSubmitAddSheet());
        model->adding()->setAddSourceURL(QStringLiteral("https://example.org/a"));
        QVERIFY(!model->adding()->canSubmitAddSheet());
        model->adding()->setAddLabel(QStringLiteral("Web"));
        QVERIFY(model->adding()->canSubmitAddSheet());

        // A web link wins over files in the same drop; other schemes never become links.
        model->adding()->addDroppedURLs({QUrl(QStringLiteral("file:///tmp/a.txt")), QUrl(QStringLiteral("https://ex.org/page.html"))},
                              std::nullopt);
        QVERIFY(model->adding()->addUseURL());
        QCOMPARE(model->adding()->addSourceURL(), QStringLiteral("https://ex.org/page.html"));
        QCOMPARE(model->adding()->addLabel(), QStringLiteral("page"));
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("__new_folder__"));
        model->adding()->addDroppedURLs({QUrl(QStringLiteral("javascript:alert(1)"))}, std::nullopt);
        QVERIFY(!model->adding()->addUseURL());

        model->setSelectedSlug(std::nullopt);
        model->adding()->setShowAddSheet(false);
        model->adding()->addDroppedURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.md"))}, std::nullopt);
        QVERIFY(model->adding()->showAddSheet());
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("unfiled"));
        QCOMPARE(model->adding()->addSourcePath(), QStringLiteral("/tmp/notes.md"));
        QCOMPARE(model->adding()->addLabel(), QStringLiteral("notes"));
        QCOMPARE(*model->adding()->ingestProfileHint(), QStringLiteral("Detected: documents"));
        model->adding()->setAddIngestProfile(QStringLiteral(" Repo "));
        QVERIFY(!model->adding()->ingestProfileHint());
    }

    void addingFilesOutsideTheWorkspaceAsksFirst()
    {
        auto model = loadedModel();
        const QString inside = writeFile(QDir::homePath() + QStringLiteral("/.kavo/workspace/in"), QStringLiteral("in.txt"),
                                         "Inside the workspace.");
        const QString outside = writeFile(QDir::homePath() + QStringLiteral("/elsewhere"), QStringLiteral("out.txt"),
                                          "Outside the workspace.");
        // A search without hits leaves the gap this add answers.
        QVERIFY(!m_standin.call(QStringLiteral("knowledge/search"), "GET", "{}", {{QStringLiteral("q"), QStringLiteral("tides")}}).isUndefined());
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->gaps()->loadKnowledgeGaps(token); }));
        QCOMPARE(model->gaps()->knowledgeGaps().size(), 1);
        model->adding()->setAddGapResolveId(model->gaps()->knowledgeGaps().first().id);
        model->adding()->setAddGapHintQuery(QStringLiteral("tides"));
        model->adding()->setAddSourcePaths({inside, outside});
        model->adding()->setAddTargetKey(QStringLiteral("to"));
        QVERIFY(model->adding()->canSubmitAddSheet());
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->adding()->submitAddSheet(token); }));
        QVERIFY(!model->adding()->isSubmittingDigest());
        QVERIFY(!model->adding()->showAddSheet());
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("to")));
        QVERIFY(model->adding()->outsideWorkspaceOffer());
        QCOMPARE(model->adding()->outsideWorkspaceOffer()->paths, QStringList{outside});
        QCOMPARE(model->adding()->outsideWorkspaceOffer()->folderLabel, QStringLiteral("To"));
        // The add may have ended already, and then says so.
        QVERIFY2(model->statusMessage() == QStringLiteral("Adding 1 document to “To”…")
                     || model->statusMessage() == QStringLiteral("Added 1 document to “To”."),
                 qPrintable(model->statusMessage()));
        QCOMPARE(m_standin.servedCount(QStringLiteral("gaps_resolve")), 1);
        QVERIFY(model->gaps()->knowledgeGaps().isEmpty());

        // The offer is confirmed once the first add is done.
        model->adding()->setConfirmRetryPause(std::chrono::milliseconds(100));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->adding()->confirmOutsideWorkspaceOffer(token); }));
        QVERIFY(!model->adding()->outsideWorkspaceOffer());
        QVERIFY(!model->adding()->outsideWorkspaceConfirmBusy());
        QTRY_VERIFY_WITH_TIMEOUT(m_standin.call(QStringLiteral("knowledge/to/catalog"), "GET").toObject()
                                     .value(QStringLiteral("sources")).toArray().size() == 3, 10000);
    }

    // A folder from outside, allowed into a library without Unfiled: the question, the lines that
    // follow and the list name one folder and one count.
    void anOutsideFolderIsCountedAsItIsListed()
    {
        auto model = loadedModel();
        const QString garden = QDir::homePath() + QStringLiteral("/elsewhere/Garden");
        QVERIFY(!writeFile(garden, QStringLiteral("top.md"), "Compost notes.").isEmpty());
        QVERIFY(!writeFile(garden + QStringLiteral("/Seeds"), QStringLiteral("peas.txt"), "Peas in March.").isEmpty());
        QVERIFY(!writeFile(garden + QStringLiteral("/Tools"), QStringLiteral("blob.bin"), QByteArray(64, '\x01')).isEmpty());
        QStringList lines;
        connect(model.get(), &KnowledgeLibraryViewModel::statusMessageChanged, this,
                [&] { lines.append(model->statusMessage()); });

        model->setSelectedSlug(std::nullopt);
        model->adding()->presentAddSheet(std::nullopt);
        model->adding()->setAddSourcePaths({garden});
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->adding()->submitAddSheet(token); }));
        QVERIFY(model->adding()->outsideWorkspaceOffer());
        QCOMPARE(model->adding()->outsideWorkspaceOffer()->title(), QStringLiteral("Add “Garden” to “Unfiled”?"));

        lines.clear();
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->adding()->confirmOutsideWorkspaceOffer(token); }));
        const QString folder = model->selectedSlug().value_or(QString());
        QCOMPARE(model->folderLabel(folder), QStringLiteral("Garden"));
        const auto listed = [&] {
            return m_standin.call(QStringLiteral("knowledge/") + folder + QStringLiteral("/catalog"), "GET").toObject();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!m_standin.call(QStringLiteral("knowledge/") + folder + QStringLiteral("/status"), "GET")
                                      .toObject().value(QStringLiteral("running")).toBool(), 10000);
        QCOMPARE(listed().value(QStringLiteral("source_count")).toInt(), 3);
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->refreshFolderStatus(token, folder); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Added 3 documents to “Garden”. 1 could not be read."));
        // Before the backend has looked inside the folder, no count is claimed for it.
        QCOMPARE(lines.value(0), QStringLiteral("Adding…"));
        QVERIFY2(lines.contains(QStringLiteral("Adding 3 documents to “Garden”…")), qPrintable(lines.join(u'|')));
    }

    // The line that announces an add does not outlive it, even while it is pinned.
    void theAddingLineEndsWithTheAdd()
    {
        auto model = loadedModel();
        QStringList paths;
        for (int n = 1; n <= 3; ++n)
            paths << writeFile(QDir::homePath() + QStringLiteral("/.kavo/workspace/batch"), QStringLiteral("note-%1.txt").arg(n),
                               "A note to add.");
        model->adding()->setAddSourcePaths(paths);
        model->adding()->setAddTargetKey(QStringLiteral("to"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->adding()->submitAddSheet(token); }));
        QTRY_VERIFY_WITH_TIMEOUT(m_standin.call(QStringLiteral("knowledge/to/catalog"), "GET").toObject()
                                     .value(QStringLiteral("sources")).toArray().size() == 4, 10000);
        QVERIFY2(model->statusMessage() == QStringLiteral("Adding 3 documents to “To”…")
                     || model->statusMessage() == QStringLiteral("Added 3 documents to “To”."),
                 qPrintable(model->statusMessage()));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->refreshFolderStatus(token, QStringLiteral("to")); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Added 3 documents to “To”."));
        // Once the line has moved on, a later end leaves it alone.
        model->setStatusMessage(QStringLiteral("Renamed."));
        model->jobs()->setRunningStatus(QStringLiteral("to"), QStringLiteral("Adding…"), std::nullopt, std::nullopt, QStringLiteral("digest"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->refreshFolderStatus(token, QStringLiteral("to")); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Renamed."));
    }

    // A folder added with no folder chosen becomes a library folder of its name, files from
    // every depth filed in it; loose files beside it go to Unfiled.
    void anAddedFolderTreeKeepsItsFolder_data()
    {
        QTest::addColumn<bool>("withLooseFile");
        QTest::addColumn<QString>("selected");
        QTest::newRow("the folder alone") << false << QStringLiteral("material");
        QTest::newRow("the folder and a file") << true << QStringLiteral("unfiled");
    }
    void anAddedFolderTreeKeepsItsFolder()
    {
        QFETCH(bool, withLooseFile);
        QFETCH(QString, selected);
        auto model = loadedModel();
        const QString workspace = QDir::homePath() + QStringLiteral("/.kavo/workspace");
        const QString tree = workspace + QStringLiteral("/material");
        for (const char* rel : {"top.md", "one/a.md", "one/two/b.txt", "one/two/three/c.md"}) {
            const QString path = tree + QLatin1Char('/') + QString::fromLatin1(rel);
            QVERIFY(!writeFile(QFileInfo(path).path(), QFileInfo(path).fileName(), "Field notes.").isEmpty());
        }
        QStringList picked{tree};
        if (withLooseFile)
            picked << writeFile(workspace, QStringLiteral("loose.md"), "A loose note.");
        model->setSelectedSlug(std::nullopt);
        model->adding()->presentAddSheet(std::nullopt);
        model->adding()->applyPickedPaths({QUrl::fromLocalFile(picked.first())}, false);
        model->adding()->setAddSourcePaths(picked);
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("unfiled"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->adding()->submitAddSheet(token); }));

        QCOMPARE(model->selectedSlug(), std::optional<QString>(selected));
        QCOMPARE(model->folderLabel(QStringLiteral("material")), QStringLiteral("material"));
        QVERIFY2(model->statusMessage().contains(QStringLiteral(" to “") + model->folderLabel(selected) + QStringLiteral("”")),
                 qPrintable(model->statusMessage()));
        const auto catalogPaths = [this](const QString& slug) {
            QStringList paths;
            const QJsonArray sources = m_standin.call(QStringLiteral("knowledge/") + slug + QStringLiteral("/catalog"), "GET")
                                           .toObject().value(QStringLiteral("sources")).toArray();
            for (const QJsonValue& source : sources)
                paths.append(source.toObject().value(QStringLiteral("path")).toString());
            return paths;
        };
        QTRY_COMPARE_WITH_TIMEOUT(catalogPaths(QStringLiteral("material")).size(), 4, 10000);
        QCOMPARE(catalogPaths(QStringLiteral("material")),
                 (QStringList{tree + QStringLiteral("/one/a.md"), tree + QStringLiteral("/one/two/b.txt"),
                              tree + QStringLiteral("/one/two/three/c.md"), tree + QStringLiteral("/top.md")}));
        if (withLooseFile)
            QTRY_COMPARE_WITH_TIMEOUT(catalogPaths(QStringLiteral("unfiled")), QStringList{picked.last()}, 10000);
        const QList<KnowledgeCorpusRow> folders = model->corpora();
        QCOMPARE(std::any_of(folders.cbegin(), folders.cend(), [](const KnowledgeCorpusRow& row) { return row.slug == u"unfiled"; }),
                 withLooseFile);
    }

    void aFailedAddLeavesTheGapOpen()
    {
        auto model = loadedModel();
        QVERIFY(m_standin.scriptFaults("{'sources_add':{'status':500,'error':'Add failed here.'}}"));
        model->adding()->setAddGapResolveId(QStringLiteral("gap-2"));
        model->adding()->setAddSourcePath(QStringLiteral("/tmp/x.txt"));
        model->adding()->setAddTargetKey(QStringLiteral("to"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->adding()->submitAddSheet(token); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Add failed here."));
        QCOMPARE(m_standin.servedCount(QStringLiteral("gaps_resolve")), 0);
        QCOMPARE(model->adding()->addGapResolveId(), QStringLiteral("gap-2"));

        model->adding()->setAddTargetKey(QString());
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->adding()->submitAddSheet(token); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Choose a folder."));
    }

    void pausingAndResuming()
    {
        auto model = loadedModel();
        QVERIFY(m_standin.scriptJob(QStringLiteral("from"), "{'running':true}"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->jobs()->pauseFolder(token); }));
        QVERIFY(model->jobs()->isSelectedFolderPausing());
        QVERIFY(!model->jobs()->selectedFolderIsResumable());
        QVERIFY(m_standin.scriptFaults("{'refresh':{'status':200,'body':'{\\'ok\\':false,\\'error\\':\\'Nothing to continue.\\'}'}}"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->jobs()->resumeFolder(token); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Nothing to continue."));
        model->jobs()->stopDigestStream();
    }
};

KAVO_TEST(TestKnowledgeMovesAndAdds)
#include "TestKnowledgeMovesAndAdds.moc"
