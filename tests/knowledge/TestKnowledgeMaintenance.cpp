#include "knowledge/KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "platform/FileReveal.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Folder maintenance, copies and exports, and giving folders up, against the stand-in.
class TestKnowledgeMaintenance : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    std::unique_ptr<KnowledgeLibraryViewModel> loadedModel(const QString& folder = QStringLiteral("docs"))
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); }));
            QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->selectFolder(token, folder); }));
        }();
        return model;
    }

    static bool runOn(KnowledgeLibraryViewModel& model, QCoro::Task<> (KnowledgeLibraryMaintenance::*operation)(CancelToken))
    {
        return KnowledgeStandinFixture::run([&](CancelToken token) { return ((*model.maintenance()).*operation)(token); });
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedFolder("{'slug':'more','label':'More'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
            "[{'id':'a','filename':'a.txt','text':'broken\\nline   here'}]"));
    }

    void summaryRevisions_data()
    {
        QTest::addColumn<QString>("rev");
        QTest::addColumn<bool>("outdated");
        QTest::newRow("none") << "  " << true;
        QTest::newRow("current") << "2026-06-05b" << false;
        QTest::newRow("padded") << " 2026-06-05b\n" << false;
        QTest::newRow("older") << "2026-05-01" << true;
    }

    void summaryRevisions()
    {
        QFETCH(QString, rev);
        QFETCH(bool, outdated);
        KnowledgeLibraryViewModel model;
        model.maintenance()->setSummaryUpgradeBackendRev(rev);
        QCOMPARE(model.maintenance()->isBackendSummaryRevOutdated(), outdated);
    }

    void cleanupRebuildOriginalsAndUpgrade()
    {
        auto model = loadedModel();
        // Only on the text tabs.
        model->setSelectedSourceID(QStringLiteral("a"));
        model->reader()->setReaderTab(KnowledgeReaderTab::synthesis);
        QVERIFY(runOn(*model, &KnowledgeLibraryMaintenance::runAutomaticCleanup));
        QCOMPARE(m_standin.servedCount(QStringLiteral("main_cleanup")), 0);

        model->reader()->setReaderTab(KnowledgeReaderTab::reading);
        QVERIFY(m_standin.scriptFaults("{'main_cleanup':{'status':429,'error':''}}"));
        QVERIFY(runOn(*model, &KnowledgeLibraryMaintenance::runAutomaticCleanup));
        QCOMPARE(model->statusMessage(), QStringLiteral("Cleanup is busy — try again in a moment."));
        QVERIFY(!model->reader()->mainModelCleanupInProgress());
        QVERIFY(m_standin.scriptFaults("{'main_cleanup':null}"));
        QVERIFY(runOn(*model, &KnowledgeLibraryMaintenance::runAutomaticCleanup));
        QVERIFY(model->statusMessage().startsWith(QStringLiteral("Cleaned up without a model")));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("broken line here"));
        QVERIFY(!model->reader()->mainModelCleanupInProgress());

        QVERIFY(runOn(*model, &KnowledgeLibraryMaintenance::rebuildConnections));
        QVERIFY(model->statusMessage().startsWith(QStringLiteral("Connections rebuilt (")));
        QVERIFY(m_standin.scriptFaults("{'connections_rebuild':{'status':200,'body':'{\\'ok\\':true,\\'graph_ok\\':false}'}}"));
        QVERIFY(runOn(*model, &KnowledgeLibraryMaintenance::rebuildConnections));
        QCOMPARE(model->statusMessage(), QStringLiteral("Connections rebuilt (0 themes, 0 links) but concept graph sync failed."));

        QVERIFY(m_standin.scriptFaults("{'store_originals':{'status':200,'body':'{\\'ok\\':true,\\'message\\':\\'  \\'}'}}"));
        QVERIFY(runOn(*model, &KnowledgeLibraryMaintenance::setStoreOriginals));
        QCOMPARE(model->statusMessage(), QStringLiteral("Originals stored."));

        QVERIFY(runOn(*model, &KnowledgeLibraryMaintenance::upgradeSummaries));
        QCOMPARE(model->statusMessage(), QStringLiteral("Regenerated 1 summary."));
        QVERIFY(!model->jobs()->runningStatus().contains(QStringLiteral("docs")));
        QVERIFY(m_standin.scriptFaults("{'upgrade_summaries':{'status':200,'body':'{\\'ok\\':true,\\'status\\':\\'Running\\'}'}}"));
        QVERIFY(runOn(*model, &KnowledgeLibraryMaintenance::upgradeSummaries));
        QCOMPARE(model->jobs()->knowledgeJobKinds().value(QStringLiteral("docs")), QStringLiteral("summary_upgrade"));
        model->jobs()->stopDigestStream();

        KnowledgeLibraryViewModel unselected;
        QVERIFY(runOn(unselected, &KnowledgeLibraryMaintenance::rebuildConnections));
        QCOMPARE(unselected.statusMessage(), QStringLiteral("Select a folder to rebuild connections."));
    }

    void savingACopyNeverOverwritesTheSource()
    {
        const QString folder = QDir::homePath() + QStringLiteral("/copies");
        QDir().mkpath(folder);
        const QString source = folder + QStringLiteral("/report.txt");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the report");
        file.close();
        QVERIFY(!KnowledgeLibraryMaintenance::saveExportedCopy(source, source));
        QCOMPARE(QFile(source).size(), 10);
        const QString copy = folder + QStringLiteral("/copy.txt");
        QVERIFY(KnowledgeLibraryMaintenance::saveExportedCopy(source, copy));
        QVERIFY(KnowledgeLibraryMaintenance::saveExportedCopy(source, copy));
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("the report"));

        auto model = loadedModel();
        QList<KnowledgeSourceRow> rows = model->catalogSources();
        model->setSelectedSourceID(QStringLiteral("a"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->maintenance()->saveCopyOfSelectedDocument(token); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("There's no file to export yet."));
        rows[0].localPath = source;
        model->setCatalogSources(rows);
        QVERIFY(model->maintenance()->hasExportableFile());
        const KnowledgeExportLocationPicker picker = [copy](CancelToken, QString) -> QCoro::Task<std::optional<QString>> {
            co_return copy;
        };
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->maintenance()->saveCopyOfSelectedDocument(token, picker); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Saved a copy to copy.txt."));
    }

    void compiledNotesAreOnlyRevealed()
    {
        QStringList revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed.append(path); });
        KnowledgeLibraryViewModel model;
        model.maintenance()->showCompiledNotesInFinder(QStringLiteral("../../etc"));
        model.maintenance()->showCompiledNotesInFinder(QStringLiteral("  "));
        QVERIFY(revealed.isEmpty());
        model.maintenance()->showCompiledNotesInFinder(QStringLiteral(" nothere "));
        QCOMPARE(model.statusMessage(), QStringLiteral("No compiled notes found for this library yet."));
        const QString folder = QDir::homePath() + QStringLiteral("/.kavo/workspace/knowledge/notes");
        QDir().mkpath(folder);
        model.maintenance()->showCompiledNotesInFinder(QStringLiteral(" notes "));
        QFile notes(folder + QStringLiteral("/synthesis.md"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        model.maintenance()->showCompiledNotesInFinder(QStringLiteral("notes"));
        QCOMPARE(revealed, (QStringList{folder, folder + QStringLiteral("/synthesis.md")}));
        FileReveal::setHandlerForTesting({});
    }

    void removingFoldersSettlesTheSelection()
    {
        auto model = loadedModel();
        model->jobs()->setRunningStatus(QStringLiteral("docs"), QStringLiteral("Adding…"), std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->maintenance()->removeFolder(token, QStringLiteral("docs")); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Wait for adding to finish or pause before removing this folder."));
        model->jobs()->clearRunningStatus(QStringLiteral("docs"));

        // Removing another folder keeps the selection.
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->maintenance()->removeFolder(token, QStringLiteral("more")); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Removed folder."));
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("docs")));

        // Keeping the selected folder's documents moves the selection to "unfiled".
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) {
            return model->maintenance()->moveFolderDocumentsToUnfiled(token, QStringLiteral(" docs "));
        }));
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("unfiled")));
        QCOMPARE(model->catalogSources().size(), 1);

        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->maintenance()->removeFolder(token, QStringLiteral("unfiled")); }));
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("docs")));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->maintenance()->removeFolder(token, QStringLiteral("docs")); }));
        QVERIFY(model->corpora().isEmpty());
        QVERIFY(!model->selectedSlug());
        QVERIFY(model->catalogSources().isEmpty());
        QVERIFY(model->reader()->readerText().isEmpty());
        QCOMPARE(model->graph()->graphLayer(), QStringLiteral("concept"));
        model->jobs()->stopDigestStream();
    }
};

KAVO_TEST(TestKnowledgeMaintenance)
#include "TestKnowledgeMaintenance.moc"
