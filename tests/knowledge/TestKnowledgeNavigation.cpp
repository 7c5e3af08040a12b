#include "knowledge/KnowledgeConnectionsRules.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

// Opening search hits and connection sources, the inspector's related documents and the
// original's skip message, against the stand-in.
class TestKnowledgeNavigation : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    std::unique_ptr<KnowledgeLibraryViewModel> loadedModel()
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); }));
        }();
        return model;
    }

    bool openHit(KnowledgeLibraryViewModel& model, const KnowledgeSearchHitRow& hit)
    {
        return KnowledgeStandinFixture::run([&](CancelToken token) { return model.openSearchHit(token, hit); });
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'geo','label':'Geology'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("geo"),
            "[{'id':'v1','filename':'Volcanoes.txt','text':'Volcano magma eruption basalt. Magma rises.'},"
            "{'id':'b2','filename':'Basalt.txt','text':'Basalt volcano lava flows.'},"
            "{'id':'pp','filename':'Paged.pdf','page_count':2,'text':'first\\fsecond'}]"));
    }

    void searchHitsOpenTheirDocumentOrOverview()
    {
        auto model = loadedModel();
        KnowledgeSearchHitRow hit;
        QVERIFY(openHit(*model, hit));
        QCOMPARE(model->statusMessage(), QStringLiteral("This knowledge hit is missing a library identifier."));

        hit.corpusSlug = QStringLiteral(" geo ");
        hit.sourceSlug = QStringLiteral("Synthesis");
        model->search()->setUnifiedSearchPanelPinned(true);
        QVERIFY(openHit(*model, hit));
        QVERIFY(!model->search()->unifiedSearchPanelPinned());
        QVERIFY(model->reader()->isCorpusSynthesisReader());
        QCOMPARE(model->reader()->readerTitle(), QStringLiteral("Folder overview"));

        // A file name finds the document by its id.
        hit.sourceSlug.clear();
        hit.sourceName = QStringLiteral("Basalt.txt");
        QVERIFY(openHit(*model, hit));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("b2")));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("Basalt volcano lava flows."));

        hit.sourceSlug = QStringLiteral("pp");
        hit.page = 2;
        QVERIFY(openHit(*model, hit));
        QCOMPARE(model->reader()->readerCurrentPage(), 2);
        QCOMPARE(model->reader()->readerText(), QStringLiteral("second"));
    }

    void connectionSourcesOpenPagesOrNotesAtTheirOffset()
    {
        auto model = loadedModel();
        KnowledgeConnectionSource source;
        source.corpusSlug = QStringLiteral("geo");
        const qint64 served = m_standin.servedCount(QStringLiteral("source"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->openConnectionSource(token, source); }));
        QVERIFY(!model->selectedSourceID());
        QCOMPARE(m_standin.servedCount(QStringLiteral("source")), served);

        source.slug = QStringLiteral(" pp ");
        source.page = 2;
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->openConnectionSource(token, source); }));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("second"));
        QVERIFY(model->expandedFolderSlugs().contains(QStringLiteral("geo")));
        QVERIFY(!model->reader()->readerStudiedNotes());

        source.slug = QStringLiteral("v1");
        source.page = 0;
        source.charOffset = -5;
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->openConnectionSource(token, source); }));
        QVERIFY(model->reader()->readerStudiedNotes());
        QVERIFY(model->reader()->readerText().contains(QStringLiteral("Volcano magma eruption basalt.")));
    }

    void relatedDocumentsFillTheInspector()
    {
        auto model = loadedModel();
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->connections()->loadRelatedDocuments(token); }));
        QVERIFY(!model->connections()->inspectorRelatedLoaded());
        QCOMPARE(m_standin.servedCount(QStringLiteral("related")), 0);

        model->setSelectedSlug(QStringLiteral("geo"));
        model->setSelectedSourceID(QStringLiteral("v1"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->connections()->loadRelatedDocuments(token); }));
        QVERIFY(model->connections()->inspectorRelatedLoaded());
        QVERIFY(!model->connections()->isLoadingInspectorRelated());
        QCOMPARE(model->connections()->inspectorRelatedHits().size(), 1);
        QCOMPARE(model->connections()->inspectorRelatedHits().first().id, QStringLiteral("geo|b2|0"));
        QCOMPARE(model->connections()->inspectorRelatedHits().first().via, QStringLiteral("related"));

        QVERIFY(m_standin.scriptFaults("{'related':{'status':200,'body':'{\\'hits\\':[1]}'}}"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->connections()->loadRelatedDocuments(token); }));
        QVERIFY(model->connections()->inspectorRelatedLoadFailed());
        QVERIFY(model->connections()->inspectorRelatedHits().isEmpty());
    }

    void relatedRows_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("id");
        QTest::newRow("fallback folder") << QByteArray("{'source_slug':'d'}") << "sel|d|3";
        QTest::newRow("own folder") << QByteArray("{'corpus_slug':' other ','page':4}") << "other||3";
        QTest::newRow("blank folder") << QByteArray("{'corpus_slug':'  '}") << QString();
    }

    void relatedRows()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, id);
        const QJsonObject object = QJsonDocument::fromJson(knowledgeQuotedJson(item.constData())).object();
        const std::optional<KnowledgeSearchHitRow> row = knowledgeRelatedHitRow(3, object, QStringLiteral("sel"));
        QCOMPARE(row.has_value(), !id.isEmpty());
        if (row) {
            QCOMPARE(row->id, id);
            QCOMPARE(row->via, QStringLiteral("search"));
        }
    }

    void originalSkipMessages()
    {
        auto model = loadedModel();
        KnowledgeSourceRow row;
        row.slug = QStringLiteral("x");
        row.originalSkipped = QStringLiteral("too_large");
        model->setCatalogSources({row});
        QVERIFY(!model->selectedSourceOriginalSkipMessage());
        model->setSelectedSourceID(QStringLiteral("x"));
        QCOMPARE(*model->selectedSourceOriginalSkipMessage(),
                 QStringLiteral("This file was too large to keep a copy of the original."));
        row.hasOriginal = true;
        model->setCatalogSources({row});
        QVERIFY(!model->selectedSourceOriginalSkipMessage());
        QVERIFY(model->selectedSourceHasOriginal());
    }
};

KAVO_TEST(TestKnowledgeNavigation)
#include "TestKnowledgeNavigation.moc"
