#include "KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeGraphExpandedSheet.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeGraphExplorerSidebar.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

// The graph explorer's review column: its texts, the layer picker, the show-all toggle, the
// dismiss-all confirmation and a suggestion confirmed against the stand-in, its buttons
// disabled while the request runs.
class TestKnowledgeGraphExplorerSidebar : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static KnowledgeGraphStats sidebarStats(qint64 active, qint64 suggested, qint64 chunks, qint64 concepts)
    {
        KnowledgeGraphStats stats;
        stats.active = active;
        stats.suggested = suggested;
        stats.embeddedChunks = chunks;
        stats.conceptActive = concepts;
        return stats;
    }

    static QPushButton* buttonTitled(QWidget* root, const QString& text)
    {
        for (QPushButton* button : root->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(root) && button->text() == text)
                return button;
        }
        return nullptr;
    }

    static bool showsText(QWidget* root, const QString& text)
    {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisibleTo(root) && label->text() == text)
                return true;
        }
        return false;
    }

    std::unique_ptr<KnowledgeLibraryViewModel> loadedGraphModel()
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken t) { return model->loadCorpora(t, false); }));
            model->setSelectedSlug(QStringLiteral("geo"));
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken t) {
                return model->graph()->refreshGraphSuggestions(t, QStringLiteral("Refreshing suggestions…"),
                                                      QStringLiteral("Could not refresh suggestions."));
            }));
        }();
        return model;
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void countLines_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("chunks");
        QTest::addColumn<int>("concepts");
        QTest::addColumn<QString>("line");
        QTest::newRow("singular") << 1 << 1 << 0 << "1 link · 0 to review · 1 excerpt indexed";
        QTest::newRow("one concept") << 1 << 1 << 1 << "1 link · 0 to review · 1 excerpt indexed · 1 concept";
        QTest::newRow("plural") << 12 << 40 << 5 << "12 links · 0 to review · 40 excerpts indexed · 5 concepts";
    }
    void countLines()
    {
        QFETCH(int, active);
        QFETCH(int, chunks);
        QFETCH(int, concepts);
        QTEST(KnowledgeGraphExplorerSidebar::countLine(sidebarStats(active, 0, chunks, concepts)), "line");
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("hasStats");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("suggested");
        QTest::addColumn<int>("concepts");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        const QString setup = QStringLiteral("The graph appears after your library finishes setting up, or click Refresh.");
        QTest::newRow("no stats") << false << 0 << 0 << 0 << "concept" << "No suggestions here" << setup;
        QTest::newRow("nothing to review") << true << 0 << 0 << 0 << "concept" << "No links need review" << setup;
        QTest::newRow("concepts") << true << 0 << 0 << 2 << "concept" << "No links need review"
                                  << "Concept links live in the graph pane. Click a node or pick a neighbor below.";
        QTest::newRow("switch to related") << true << 0 << 3 << 0 << "concept" << "No suggestions here"
                                           << "Switch to Related to review 3 suggested related links.";
        QTest::newRow("related") << true << 7 << 0 << 0 << "similarity" << "No links need review"
                                 << "Open a node in the graph to explore 7 active related links.";
    }
    void emptyStates()
    {
        QFETCH(bool, hasStats);
        QFETCH(int, active);
        QFETCH(int, suggested);
        QFETCH(int, concepts);
        QFETCH(QString, layer);
        std::optional<KnowledgeGraphStats> stats;
        if (hasStats)
            stats = sidebarStats(active, suggested, 0, concepts);
        QTEST(KnowledgeGraphExplorerSidebar::emptyTitle(stats), "title");
        QTEST(KnowledgeGraphExplorerSidebar::emptyDescription(stats, layer), "description");
    }

    void dismissAllMessages()
    {
        QCOMPARE(KnowledgeGraphExplorerSidebar::dismissAllMessage(5, QStringLiteral("Papers")),
                 QStringLiteral("Dismiss 5 pending suggestions for “Papers”? Rebuild can propose new ones; rejected pairs stay blocked."));
        QCOMPARE(KnowledgeGraphExplorerSidebar::dismissAllMessage(1, std::nullopt),
                 QStringLiteral("Dismiss 1 pending suggestions? Rebuild can propose new ones; rejected pairs stay blocked."));
    }

    void withoutAFolderOnlyAsksForOne()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeGraphExplorerSidebar sidebar(&model);
        QVERIFY(showsText(&sidebar, QStringLiteral("Select a library to view its graph.")));
        QVERIFY(!sidebar.layerPicker());
        QVERIFY(sidebar.findChild<QCheckBox*>());
        QVERIFY(showsText(&sidebar, QStringLiteral("No suggestions here")));
    }

    void layerPickerOffersEntityOnlyWhileOnIt()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeCorpusRow row;
        row.slug = QStringLiteral("geo");
        row.label = QStringLiteral("Geology");
        model.setCorpora({row});
        model.setSelectedSlug(QStringLiteral("geo"));
        model.graph()->setGraphLayer(QStringLiteral("entity"));
        model.graph()->setGraphFocusNodeId(QStringLiteral("knowledge:geo:entity:thames"));
        model.graph()->setGraphSubgraphNote(QStringLiteral("note"));
        KnowledgeGraphExplorerSidebar sidebar(&model);
        QCOMPARE(sidebar.layerPicker()->count(), 3);
        QCOMPARE(sidebar.layerPicker()->tabText(2), QStringLiteral("Entity"));
        sidebar.layerPicker()->setCurrentIndex(1);
        QCOMPARE(model.graph()->graphLayer(), QStringLiteral("similarity"));
        // The entity focus is dropped; the reload opens at the layer's default focus.
        QVERIFY(model.graph()->graphFocusNodeId() != u"knowledge:geo:entity:thames");
        QCOMPARE(model.graph()->graphSubgraphNote(), QString());
        QTRY_COMPARE(sidebar.layerPicker()->count(), 2);
    }

    void aConfirmedSuggestionBecomesALink()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'geo','label':'Geology'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("geo"),
            "[{'id':'d1','filename':'d1.txt','text':'estuary sediment tides'},"
            "{'id':'d2','filename':'d2.txt','text':'estuary sediment flows'}]"));
        auto model = loadedGraphModel();
        QCOMPARE(model->graph()->graphPendingCount(), 1);
        KnowledgeGraphExplorerSidebar sidebar(model.get());
        sidebar.show();
        QVERIFY(showsText(&sidebar, QStringLiteral("Geology")));
        QVERIFY(sidebar.dismissAllButton()->isEnabled());
        auto* toggle = sidebar.findChild<QCheckBox*>();
        QCOMPARE(toggle->text(), QStringLiteral("Show all pending (1)"));
        toggle->click();
        QTRY_COMPARE_WITH_TIMEOUT(model->graph()->graphSuggestionRows().size(), 1, 10000);
        QTRY_VERIFY(showsText(&sidebar, QStringLiteral("All pending links")));

        QVERIFY(m_standin.scriptFaults("{'graph_edges':{'delay':0.8}}"));
        const QString edge = model->graph()->graphSuggestionRows().first().id;
        QPushButton* confirm = buttonTitled(&sidebar, QStringLiteral("Confirm"));
        QVERIFY(confirm);
        confirm->click();
        QVERIFY(sidebar.edgeRequestRunning(edge));
        QTRY_VERIFY(buttonTitled(&sidebar, QStringLiteral("Confirm")) && !buttonTitled(&sidebar, QStringLiteral("Confirm"))->isEnabled());
        QVERIFY(!buttonTitled(&sidebar, QStringLiteral("Dismiss"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar.edgeRequestRunning(edge), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model->graph()->graphStatusMessage(), QStringLiteral("Link confirmed."), 10000);
        QCOMPARE(m_standin.servedCount(QStringLiteral("graph_edges")), 1);
        QCOMPARE(model->graph()->graphStats()->active, 1);
    }

    void dismissAllAsksFirst()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'geo','label':'Geology'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("geo"),
            "[{'id':'d1','filename':'d1.txt','text':'estuary sediment tides'},"
            "{'id':'d2','filename':'d2.txt','text':'estuary sediment flows'}]"));
        auto model = loadedGraphModel();
        KnowledgeGraphExplorerSidebar sidebar(model.get());
        sidebar.show();
        sidebar.dismissAllButton()->click();
        QMessageBox* box = sidebar.dismissAllConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), KnowledgeGraphExplorerSidebar::dismissAllMessage(1, QStringLiteral("Geology")));
        QAbstractButton* dismiss = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == u"Dismiss all pending")
                dismiss = button;
        }
        QVERIFY(dismiss);
        dismiss->click();
        QTRY_COMPARE_WITH_TIMEOUT(model->graph()->graphPendingCount(), 0, 10000);
        QTRY_VERIFY(!sidebar.dismissAllButton()->isEnabled());
    }

    void theSheetUsesTheSidebar()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeGraphExpandedSheet sheet(&model);
        QVERIFY(qobject_cast<KnowledgeGraphExplorerSidebar*>(sheet.sidebar()));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        KnowledgeLibraryViewModel model;
        KnowledgeCorpusRow row;
        row.slug = QStringLiteral("geo");
        row.label = QStringLiteral("Geology");
        model.setCorpora({row});
        model.setSelectedSlug(QStringLiteral("geo"));
        KnowledgeGraphStats stats = sidebarStats(12, 3, 40, 5);
        stats.capHit = true;
        model.graph()->setGraphStats(stats);
        model.graph()->setGraphGitNexusHint(QStringLiteral("gitnexus query src/tides.py"));
        model.graph()->setGraphSelectedRelPath(QStringLiteral("src/tides.py"));
        KnowledgeGraphNeighborRow neighbor;
        neighbor.id = neighbor.neighborId = QStringLiteral("n1");
        neighbor.title = QStringLiteral("Estuary sediment");
        neighbor.status = QStringLiteral("suggested");
        neighbor.confidence = 0.5;
        model.graph()->setGraphNeighborRows({neighbor});
        KnowledgeGraphSuggestionRow suggestion;
        suggestion.id = QStringLiteral("e1");
        suggestion.srcLabel = QStringLiteral("Tides");
        suggestion.dstLabel = QStringLiteral("Sediment flows");
        suggestion.confidence = 0.876;
        model.graph()->setGraphSuggestionRows({suggestion});
        KnowledgeGraphExplorerSidebar sidebar(&model);
        QVERIFY(showsText(&sidebar, QStringLiteral("Similarity 0.88")));
        QVERIFY(showsText(&sidebar, QStringLiteral("Review")));
        QVERIFY(showsText(&sidebar, QStringLiteral("Large library — graph may be partial.")));
        sidebar.resize(280, 620);
        sidebar.show();
        QVERIFY(sidebar.grab().save(shotPath("knowledge-graph-explorer-sidebar-" + appearance.suffix())));
    }
};

KAVO_TEST(TestKnowledgeGraphExplorerSidebar)
#include "TestKnowledgeGraphExplorerSidebar.moc"
