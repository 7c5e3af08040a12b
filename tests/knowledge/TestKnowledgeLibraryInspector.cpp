#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeInspectorRules.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryInspector.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgePDFThumbnailRail.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The inspector: its related-documents states and rows, the skip note, the page rail of a PDF
// original, "Also in" folders, and the reload key.
class TestKnowledgeLibraryInspector : public QObject
{
    Q_OBJECT
private:
    static QList<KnowledgeSearchHitRow> hits(int count)
    {
        QList<KnowledgeSearchHitRow> rows;
        for (int i = 0; i < count; ++i)
            rows.append({QString::number(i), "f", "Folder", QString("d%1").arg(i), QString("Doc %1").arg(i), "snippet", "search", i});
        return rows;
    }
    static KnowledgeSourceRow row(const QString& slug, bool hasOriginal, const QString& skipped = {})
    {
        KnowledgeSourceRow source;
        source.id = slug;
        source.slug = slug;
        source.filename = slug + ".pdf";
        source.hasOriginal = hasOriginal;
        source.originalSkipped = skipped;
        return source;
    }

private slots:
    void relatedStates_data()
    {
        using State = KnowledgeInspectorRules::RelatedState;
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("overview");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("state");
        QTest::newRow("no document") << false << false << false << false << false << 0 << int(State::chooseDocument);
        QTest::newRow("overview") << false << true << true << false << false << 0 << int(State::chooseSpecificDocument);
        QTest::newRow("loading") << true << false << true << true << false << 0 << int(State::loading);
        QTest::newRow("failed") << true << false << false << true << true << 3 << int(State::failed);
        QTest::newRow("hits") << true << false << false << false << true << 3 << int(State::hits);
        QTest::newRow("before any fetch") << true << false << false << false << false << 0 << int(State::hits);
        QTest::newRow("none found") << true << false << false << false << true << 0 << int(State::none);
    }
    void relatedStates()
    {
        QFETCH(bool, document);
        QFETCH(bool, overview);
        QFETCH(bool, loading);
        QFETCH(bool, failed);
        QFETCH(bool, loaded);
        QFETCH(int, count);
        QFETCH(int, state);
        QCOMPARE(int(KnowledgeInspectorRules::relatedState({document, overview, loading, failed, loaded, count})), state);
    }

    void smallRules()
    {
        using namespace KnowledgeInspectorRules;
        QCOMPARE(railHeight(2), 144);
        QCOMPARE(railHeight(10), 240);
        QCOMPARE(reloadKey(QStringLiteral("f"), std::nullopt), QStringLiteral("f|"));
        KnowledgeSearchHitRow hit = hits(1).first();
        hit.sourceName.clear();
        QCOMPARE(hitTitle(hit), QStringLiteral("Folder"));
        QCOMPARE(hitPageText(hit), std::nullopt);
        hit.page = 12;
        QCOMPARE(hitPageText(hit), std::optional<QString>(QStringLiteral("p. 12")));
        const QList<KnowledgeSourceRow> rows{row("a", false, "too_large"), row("b", true), row("c", false)};
        QCOMPARE(originalSkipNote(rows, QStringLiteral("a")),
                 std::optional<QString>(QStringLiteral("This file was too large to keep a copy of the original.")));
        QCOMPARE(originalSkipNote(rows, QStringLiteral("b")), std::nullopt);
        QCOMPARE(originalSkipNote(rows, QStringLiteral("c")), std::nullopt);
        QCOMPARE(originalSkipNote(rows, std::nullopt), std::nullopt);
    }

    void sectionsFollowTheModel()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeLibraryInspector inspector(&model, 5);
        QStringList keys;
        inspector.setRelatedLoader([&keys](const QString& key) { keys.append(key); });
        inspector.resize(260, 600);
        inspector.show();
        QVERIFY(!inspector.showGraphButton()->isEnabled());
        QCOMPARE(inspector.relatedText(), QStringLiteral("Select a document to see related documents."));
        QCOMPARE(keys, QStringList{"|"});

        model.setSelectedSlug(QStringLiteral("f"));
        model.reader()->setIsCorpusSynthesisReader(true);
        QVERIFY(inspector.showGraphButton()->isEnabled());
        QCOMPARE(inspector.relatedText(), QStringLiteral("Open a specific document to see related documents."));

        model.setCatalogSources({row("a", false, "too_large"), row("b", true)});
        model.setSelectedSourceID(QStringLiteral("a"));
        QCOMPARE(keys.last(), QStringLiteral("f|a"));
        model.setSelectedSourceID(QStringLiteral("a"));
        QCOMPARE(keys.size(), 3);
        QVERIFY(inspector.skipNote()->isVisible());
        QVERIFY(!inspector.pagesSection()->isVisible());

        model.connections()->setInspectorRelatedHits(hits(8));
        model.connections()->setInspectorRelatedLoaded(true);
        QCOMPARE(inspector.relatedRows().size(), 5);
        QVERIFY(inspector.exploreButton()->isVisible());
        QVERIFY(inspector.relatedRows().at(1)->text().contains(QStringLiteral("p. 1")));
        QSignalSpy activated(&inspector, &KnowledgeLibraryInspector::hitActivated);
        inspector.relatedRows().at(2)->click();
        QCOMPARE(activated.size(), 1);
        model.connections()->setInspectorRelatedHits(hits(5));
        QCOMPARE(inspector.relatedRows().size(), 5);
        QVERIFY(!inspector.exploreButton()->isVisible());
        model.connections()->setInspectorRelatedHits({});
        QCOMPARE(inspector.relatedText(), QStringLiteral("No related documents found."));
        model.connections()->setInspectorRelatedLoadFailed(true);
        QCOMPARE(inspector.relatedText(), QStringLiteral("Could not load related content."));

        model.setAlsoInCorpora({{QStringLiteral("maps"), std::nullopt}, {std::nullopt, QStringLiteral("No slug")},
                                {QStringLiteral("b"), QStringLiteral("Birds")}});
        QCOMPARE(inspector.alsoInRows().size(), 2);
        QCOMPARE(inspector.alsoInRows().at(0)->text(), QStringLiteral("maps"));
        QCOMPARE(inspector.alsoInRows().at(1)->text(), QStringLiteral("Birds"));
    }

    void pagesOfAPdfOriginal()
    {
        const QString path = QDir::temp().filePath(QStringLiteral("kavo-inspector.pdf"));
        {
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.drawText(100, 100, QStringLiteral("one"));
            writer.newPage();
            painter.drawText(100, 100, QStringLiteral("two"));
        }
        KnowledgeLibraryViewModel model;
        KnowledgeLibraryInspector inspector(&model, 5);
        inspector.resize(260, 600);
        inspector.show();
        model.setSelectedSlug(QStringLiteral("f"));
        model.setCatalogSources({row("b", true)});
        model.setSelectedSourceID(QStringLiteral("b"));
        model.originalLoader()->prepare(1);
        model.originalLoader()->applyFile(QUrl::fromLocalFile(path), 1, false);
        QVERIFY(inspector.pagesSection()->isVisible());
        QCOMPARE(inspector.pageRail()->height(), 144);
        QCOMPARE(inspector.pageRail()->model()->rowCount(), 2);
        QSignalSpy pages(&inspector, &KnowledgeLibraryInspector::pageSelected);
        QTest::mouseClick(inspector.pageRail()->viewport(), Qt::LeftButton, {},
                          inspector.pageRail()->visualRect(inspector.pageRail()->model()->index(1, 0)).center());
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().first().toLongLong(), 2);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        KnowledgeLibraryViewModel model;
        KnowledgeLibraryInspector inspector(&model, 5);
        inspector.setTheme(ThemeLookup::currentTheme());
        inspector.resize(260, 520);
        model.setSelectedSlug(QStringLiteral("f"));
        model.setCatalogSources({row("a", false, "too_large")});
        model.setSelectedSourceID(QStringLiteral("a"));
        model.connections()->setInspectorRelatedHits(hits(7));
        model.connections()->setInspectorRelatedLoaded(true);
        model.setAlsoInCorpora({{QStringLiteral("b"), QStringLiteral("Birds")}});
        inspector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));
        // Rows added since the last layout pass take their places first.
        QTest::qWait(50);
        QVERIFY(inspector.relatedRows().at(1)->geometry().top() >= inspector.relatedRows().at(0)->geometry().bottom());
        QVERIFY(inspector.grab().save(shotPath("knowledge-inspector-" + appearance.suffix())));
    }
};

KAVO_TEST(TestKnowledgeLibraryInspector)
#include "TestKnowledgeLibraryInspector.moc"
