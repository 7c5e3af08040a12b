#include "knowledge/KnowledgeDocumentDrag.h"
#include "knowledge/KnowledgeLibraryMaintenance.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeOutlineModel.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QMimeData>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QVariant>

// The navigator outline against the stand-in: folder order, expanded folders, reading order,
// outline selection, and creating and renaming folders.
class TestKnowledgeOutline : public QObject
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
        UserDefaults::standard().remove(QStringLiteral("kavo_knowledge_expanded_folders_v1"));
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'unfiled','label':'Unfiled'}"));
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
            "[{'id':'a','filename':'a.txt','text':'alpha'},{'id':'b','filename':'b.txt','text':'beta'},"
            "{'id':'c','filename':'c.txt','text':'gamma'}]"));
    }

    void unfiledComesLast()
    {
        auto model = loadedModel();
        QCOMPARE(model->corpora().first().slug, QStringLiteral("unfiled"));
        QCOMPARE(model->outlineFolders().last().slug, QStringLiteral("unfiled"));
        QCOMPARE(model->outlineFolders().size(), 2);
        QCOMPARE(KnowledgeLibraryViewModel::sortModeLabel(KnowledgeCatalogSourceSortMode::nameDescending),
                 QStringLiteral("Title Z–A"));
    }

    void expandedFoldersAreRememberedAndLoadedOnce()
    {
        auto model = loadedModel();
        model->setFolderExpanded(QStringLiteral("  "), true);
        QVERIFY(!UserDefaults::standard().value(QStringLiteral("kavo_knowledge_expanded_folders_v1")).isValid());
        model->setFolderExpanded(QStringLiteral(" unfiled "), true);
        model->setFolderExpanded(QStringLiteral("docs"), true);
        QCOMPARE(UserDefaults::standard().value(QStringLiteral("kavo_knowledge_expanded_folders_v1")).toStringList(),
                 (QStringList{QStringLiteral("docs"), QStringLiteral("unfiled")}));

        // A new model restores them and bootstrap loads their catalogs, an empty one too, once.
        auto restored = m_standin.makeModel();
        QCOMPARE(restored->expandedFolderSlugs(), (KnowledgeSlugSet{QStringLiteral("docs"), QStringLiteral("unfiled")}));
        QVERIFY(KnowledgeStandinFixture::run([&restored](CancelToken token) { return restored->loadExpandedFolderCatalogs(token); }));
        QCOMPARE(ids(restored->catalogsBySlug().value(QStringLiteral("docs"))), (QStringList{"a", "b", "c"}));
        QVERIFY(restored->catalogsBySlug().contains(QStringLiteral("unfiled")));
        const qint64 served = m_standin.servedCount(QStringLiteral("catalog"));
        QVERIFY(KnowledgeStandinFixture::run([&restored](CancelToken token) {
            return restored->ensureFolderCatalog(token, QStringLiteral("unfiled"));
        }));
        QCOMPARE(m_standin.servedCount(QStringLiteral("catalog")), served);

        model->setFolderExpanded(QStringLiteral("docs"), false);
        QCOMPARE(UserDefaults::standard().value(QStringLiteral("kavo_knowledge_expanded_folders_v1")).toStringList(),
                 QStringList{QStringLiteral("unfiled")});
    }

    void draggingSavesTheReadingOrderOrPutsItBack()
    {
        auto model = loadedModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("docs")); }));
        model->moveCatalogSources({2}, 0);
        QCOMPARE(ids(model->catalogSources()), (QStringList{"c", "a", "b"}));
        QTRY_COMPARE(m_standin.servedCount(QStringLiteral("source_order")), 1);
        QTRY_COMPARE(m_standin.servedCount(QStringLiteral("catalog")), 2);
        QCOMPARE(ids(model->catalogSources()), (QStringList{"c", "a", "b"}));

        // Two rows moved down together keep their order.
        QVERIFY(m_standin.scriptFaults("{'source_order':{'status':500,'error':''}}"));
        model->moveCatalogSources({0, 1}, 3);
        QCOMPARE(ids(model->catalogSources()), (QStringList{"b", "c", "a"}));
        QTRY_COMPARE(ids(model->catalogSources()), (QStringList{"c", "a", "b"}));
        QCOMPARE(model->statusMessage(), QStringLiteral("Could not save reading order."));

        // Sorted by title, dragging does nothing.
        model->setCatalogSortMode(KnowledgeCatalogSourceSortMode::nameAscending, QStringLiteral("docs"));
        model->moveCatalogSources({0}, 2);
        QCOMPARE(ids(model->catalogSources()), (QStringList{"c", "a", "b"}));
        model->setCatalogSortMode(KnowledgeCatalogSourceSortMode::digestOrder, QStringLiteral("docs"));
    }

    void primaryItemOfASelection_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("primary");
        // Items are written "f:<slug>" or "d:<slug>:<id>"; "" is no item.
        QTest::newRow("nothing at all") << "" << QStringList{} << "";
        QTest::newRow("empty selection keeps the current") << "d:docs:a" << QStringList{} << "d:docs:a";
        QTest::newRow("one folder") << "" << QStringList{"f:docs"} << "f:docs";
        QTest::newRow("current still selected") << "f:docs" << QStringList{"f:docs", "d:docs:b"} << "f:docs";
        QTest::newRow("a document over a folder") << "d:docs:a" << QStringList{"f:docs", "d:docs:b"} << "d:docs:b";
    }
    void primaryItemOfASelection()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, selection);
        QFETCH(QString, primary);
        const auto item = [](const QString& text) -> std::optional<KnowledgeOutlineItem> {
            const QStringList parts = text.split(u':');
            if (parts.first() == u"f")
                return KnowledgeOutlineItem::folder(parts.at(1));
            if (parts.first() == u"d")
                return KnowledgeOutlineItem::document(parts.at(1), parts.at(2));
            return std::nullopt;
        };
        QSet<KnowledgeOutlineItem> items;
        for (const QString& text : selection)
            items.insert(*item(text));
        QCOMPARE(primaryOutlineItem(item(current), items), item(primary));
    }

    void expandedFoldersAreSavedSorted()
    {
        saveExpandedFolderSlugs({QStringLiteral("b"), QStringLiteral("a:1"), QStringLiteral("C")}, UserDefaults::standard());
        QCOMPARE(UserDefaults::standard().value(QStringLiteral("kavo_knowledge_expanded_folders_v1")).toStringList(),
                 (QStringList{"C", "a:1", "b"}));
        // An empty set writes an empty list rather than removing the key.
        saveExpandedFolderSlugs({}, UserDefaults::standard());
        QVERIFY(UserDefaults::standard().value(QStringLiteral("kavo_knowledge_expanded_folders_v1")).isValid());
        QVERIFY(UserDefaults::standard().value(QStringLiteral("kavo_knowledge_expanded_folders_v1")).toStringList().isEmpty());
    }

    void droppingBetweenRowsReordersTheSelectedFolder()
    {
        auto model = loadedModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("docs")); }));
        KnowledgeOutlineModel outline(model.get());
        outline.rebuild();
        const QModelIndex docs = outline.indexOf(KnowledgeOutlineItem::folder(QStringLiteral("docs")));
        QCOMPARE(outline.rowCount(docs), 3);
        const QList<KnowledgeDocumentRef> lastRow{{QStringLiteral("docs"), QStringLiteral("c"), QStringLiteral("c.txt")}};
        std::unique_ptr<QMimeData> drag(KnowledgeDocumentDrag::mimeData(lastRow));
        QVERIFY(outline.canDropMimeData(drag.get(), Qt::MoveAction, 0, 0, docs));
        outline.dropMimeData(drag.get(), Qt::MoveAction, 0, 0, docs);
        QCOMPARE(ids(model->catalogSources()), (QStringList{"c", "a", "b"}));
        QTRY_COMPARE(m_standin.servedCount(QStringLiteral("source_order")), 1);

        // Sorted by title the rows stay; dropped on the folder itself nothing moves either.
        model->setCatalogSortMode(KnowledgeCatalogSourceSortMode::nameAscending, QStringLiteral("docs"));
        outline.rebuild();
        QVERIFY(outline.reorderOffsets(docs.row(), lastRow).isEmpty());
        model->setCatalogSortMode(KnowledgeCatalogSourceSortMode::digestOrder, QStringLiteral("docs"));
        outline.rebuild();
        QCOMPARE(outline.reorderOffsets(docs.row(), lastRow), QList<qsizetype>{0});
        // A document of another folder is a move, never a reorder.
        QVERIFY(outline.reorderOffsets(docs.row(), {{QStringLiteral("unfiled"), QStringLiteral("c"), QStringLiteral("c")}}).isEmpty());
    }

    void outlineSelectionOpensItsPrimaryItem()
    {
        auto model = loadedModel();
        const KnowledgeOutlineItem folder = KnowledgeOutlineItem::folder(QStringLiteral("docs"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->applyOutlineSelection(token, {folder}); }));
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("docs")));
        QVERIFY(model->reader()->isCorpusSynthesisReader());
        QVERIFY(model->expandedFolderSlugs().contains(QStringLiteral("docs")));
        QCOMPARE(model->outlineSelectionSet(), QSet<KnowledgeOutlineItem>{folder});

        const KnowledgeOutlineItem b = KnowledgeOutlineItem::document(QStringLiteral("docs"), QStringLiteral("b"));
        const KnowledgeOutlineItem c = KnowledgeOutlineItem::document(QStringLiteral("docs"), QStringLiteral("c"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->applyOutlineSelection(token, {b}); }));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("beta"));

        // A wider selection that keeps the current document leaves the reader alone.
        const qint64 served = m_standin.servedCount(QStringLiteral("source"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->applyOutlineSelection(token, {b, c}); }));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(m_standin.servedCount(QStringLiteral("source")), served);
        QCOMPARE(model->outlineSelectionSet().size(), 2);

        // An empty selection changes nothing; an empty folder clears the reader.
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->applyOutlineSelection(token, {}); }));
        QCOMPARE(model->outlineSelectionSet().size(), 2);
        const KnowledgeOutlineItem unfiled = KnowledgeOutlineItem::folder(QStringLiteral("unfiled"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->applyOutlineSelection(token, {unfiled}); }));
        QVERIFY(model->reader()->readerText().isEmpty());
        QVERIFY(!model->reader()->isCorpusSynthesisReader());
    }

    // What the reader shows is what the outline highlights, however it was opened.
    void outlineSelectionFollowsWhatIsShown()
    {
        auto model = loadedModel();
        const KnowledgeOutlineItem b = KnowledgeOutlineItem::document(QStringLiteral("docs"), QStringLiteral("b"));
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->applyOutlineSelection(token, {b}); }));
        QCOMPARE(model->outlineSelectionSet(), QSet<KnowledgeOutlineItem>{b});

        // Another document opened as a search hit opens it.
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) {
            return model->reader()->selectDocument(token, QStringLiteral("docs"), QStringLiteral("c"), 0, false, 0, true);
        }));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("gamma"));
        QCOMPARE(model->outlineSelectionSet(),
                 QSet<KnowledgeOutlineItem>{KnowledgeOutlineItem::document(QStringLiteral("docs"), QStringLiteral("c"))});

        // The folder's overview, opened from the breadcrumb.
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->selectFolder(token, QStringLiteral("unfiled")); }));
        QCOMPARE(model->outlineSelectionSet(), QSet<KnowledgeOutlineItem>{KnowledgeOutlineItem::folder(QStringLiteral("unfiled"))});
    }

    void creatingAFolderSelectsItWithTheBackendsLabel()
    {
        auto model = loadedModel();
        model->setShowNewFolderAlert(true);
        model->setNewFolderName(QStringLiteral("   "));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->maintenance()->createFolderFromAlert(token); }));
        QCOMPARE(model->statusMessage(), QStringLiteral("Folder name is required."));
        QVERIFY(model->showNewFolderAlert());

        model->setNewFolderName(QStringLiteral("  Field notes "));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->maintenance()->createFolderFromAlert(token); }));
        QVERIFY(!model->showNewFolderAlert());
        QVERIFY(model->newFolderName().isEmpty());
        QCOMPARE(model->statusMessage(), QStringLiteral("Created “Field notes”."));
        QVERIFY(model->selectedSlug());
        QVERIFY(model->expandedFolderSlugs().contains(*model->selectedSlug()));
        QCOMPARE(model->outlineFolders().size(), 3);
    }

    void renamingAFolder_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("renamed") << "docs" << " Papers " << QByteArray() << QString() << "Papers";
        QTest::newRow("blank name") << "docs" << "  " << QByteArray() << "Folder name is required." << "Docs";
        QTest::newRow("unsafe slug") << "../docs" << "X" << QByteArray() << "Missing folder." << "Docs";
        QTest::newRow("rate limited") << "docs" << "X" << QByteArray("{'rename_folder':{'status':429,'error':''}}")
                                      << "Rename rate limited — wait a minute and try again." << "Docs";
        QTest::newRow("refused") << "docs" << "X" << QByteArray("{'rename_folder':{'status':500,'error':'Name taken.'}}")
                                 << "Name taken." << "Docs";
        QTest::newRow("ok false") << "docs" << "X"
                                  << QByteArray("{'rename_folder':{'status':200,'body':'{\\'ok\\':false,\\'error\\':\\'Locked.\\'}'}}")
                                  << "Locked." << "Docs";
    }

    void renamingAFolder()
    {
        QFETCH(QString, slug);
        QFETCH(QString, draft);
        QFETCH(QByteArray, fault);
        QFETCH(QString, status);
        QFETCH(QString, label);
        if (!fault.isEmpty())
            QVERIFY(m_standin.scriptFaults(fault.constData()));
        auto model = loadedModel();
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("docs")); }));
        model->maintenance()->setFolderSlugPendingRename(slug);
        model->maintenance()->setRenameFolderDraft(draft);
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->maintenance()->renameFolder(token); }));
        QVERIFY(!model->maintenance()->folderSlugPendingRename());
        QCOMPARE(model->statusMessage(), status);
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); }));
        QCOMPARE(model->outlineFolders().first().label, label);
        if (slug.contains(u'/'))
            QCOMPARE(m_standin.servedCount(QStringLiteral("rename_folder")), 0);
    }
};

KAVO_TEST(TestKnowledgeOutline)
#include "TestKnowledgeOutline.moc"
