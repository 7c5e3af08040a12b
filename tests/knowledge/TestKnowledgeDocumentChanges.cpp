#include "knowledge/KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

// Renaming, removing and re-reading documents against the stand-in.
class TestKnowledgeDocumentChanges : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    std::unique_ptr<KnowledgeLibraryViewModel> loadedModel()
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); }));
            QVERIFY(KnowledgeStandinFixture::run(
                [&model](CancelToken token) { return model->loadCatalog(token, QStringLiteral("docs")); }));
        }();
        return model;
    }

    QStringList catalogIDs(const KnowledgeLibraryViewModel& model)
    {
        QStringList ids;
        for (const KnowledgeSourceRow& row : model.catalogSources())
            ids.append(row.slug);
        return ids;
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
            "[{'id':'a','filename':'a.txt','text':'alpha'},{'id':'b','filename':'b.txt','text':'beta'}]"));
    }

    void renamingShowsTheNewTitle()
    {
        auto model = loadedModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) {
            return model->renameSource(token, QStringLiteral(" docs "), QStringLiteral("a"), QStringLiteral("  Alpha notes "));
        }));
        QCOMPARE(model->catalogSources().first().filename, QStringLiteral("Alpha notes"));

        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) {
            return model->renameSource(token, QStringLiteral("docs"), QStringLiteral("zz"), QStringLiteral("x"));
        }));
        QCOMPARE(model->statusMessage(), QStringLiteral("No document matching 'zz'."));

        // A refusal inside a successful reply still shows.
        QVERIFY(m_standin.scriptFaults("{'rename_source':{'status':200,'body':'{\\'ok\\':false,\\'error\\':\\'Title taken.\\'}'}}"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) {
            return model->renameSource(token, QStringLiteral("docs"), QStringLiteral("a"), QStringLiteral("B"));
        }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Title taken."));

        const qint64 before = m_standin.servedCount(QStringLiteral("rename_source"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) {
            return model->renameSource(token, QStringLiteral("  "), QStringLiteral("a"), QStringLiteral("B"));
        }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("rename_source")), before);
    }

    void removingTakesTheRowAwayAndPutsItBackOnFailure()
    {
        auto model = loadedModel();
        model->setSelectedSourceID(QStringLiteral("a"));
        model->reader()->setReaderText(QStringLiteral("alpha"));
        QVERIFY(m_standin.scriptFaults("{'delete_source':{'status':500,'error':'disk busy'}}"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) {
            return model->removeSource(token, QStringLiteral("docs"), QStringLiteral("a"));
        }));
        QCOMPARE(catalogIDs(*model), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(model->statusMessage(), QStringLiteral("disk busy"));
        QVERIFY(!model->selectedSourceID());
        QVERIFY(model->reader()->readerText().isEmpty());

        QVERIFY(m_standin.scriptFaults("{'delete_source':null}"));
        KnowledgeDocumentRef ref{QStringLiteral("docs"), QStringLiteral("b"), QStringLiteral("b.txt")};
        QVERIFY(KnowledgeStandinFixture::run([&model, ref](CancelToken token) {
            return model->removeDocuments(token, {ref, ref});
        }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("delete_source")), 2);
        QCOMPARE(catalogIDs(*model), QStringList{QStringLiteral("a")});
        QCOMPARE(model->corpora().first().sourceCount, 1);
        QCOMPARE(model->outlineSelectionSet(), QSet<KnowledgeOutlineItem>{KnowledgeOutlineItem::folder(QStringLiteral("docs"))});
    }

    void removingIsRefusedWhileAdding()
    {
        QVERIFY(m_standin.scriptJob(QStringLiteral("docs"), "{'running':true}"));
        auto model = loadedModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) {
            return model->removeSource(token, QStringLiteral("docs"), QStringLiteral("a"));
        }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Wait for adding to finish or pause before removing this folder."));
        QCOMPARE(m_standin.servedCount(QStringLiteral("delete_source")), 0);
    }

    void reimportingAndUpdatingChangedFiles()
    {
        const QString file = QDir::temp().filePath(QStringLiteral("kavo-reimport-%1.txt").arg(QCoreApplication::applicationPid()));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("first words");
        written.close();
        const QByteArray documents = QByteArray("[{'id':'f','filename':'f.txt','path':'") + file.toUtf8()
            + "','file_mtime':1.0,'text':'old'}]";
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"), documents.constData()));
        auto model = loadedModel();

        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reimportFolder(token, true, false); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Updated 1 changed document."));
        QCOMPARE(m_standin.servedCount(QStringLiteral("refresh")), 1);

        // Nothing changed since: a quiet check says and sends nothing.
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reimportFolder(token, true, true); }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("refresh")), 1);
        QCOMPARE(model->statusMessage(), QStringLiteral("Updated 1 changed document."));

        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reimportFolder(token, false, false); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Re-imported 1 document."));

        QVERIFY(m_standin.scriptFaults("{'refresh':{'status':200,'body':'{\\'ok\\':true,\\'status\\':\\'IDLE\\'}'}}"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reimportFolder(token, false, false); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("This library is up to date."));
        QVERIFY(m_standin.scriptFaults("{'refresh':{'status':200,'body':'{\\'ok\\':false}'}}"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reimportFolder(token, false, false); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Request failed (200)"));
        QFile::remove(file);
    }
};

KAVO_TEST(TestKnowledgeDocumentChanges)
#include "TestKnowledgeDocumentChanges.moc"
