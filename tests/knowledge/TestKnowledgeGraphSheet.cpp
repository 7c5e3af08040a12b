#include "knowledge/KnowledgeConnectionsExplorerSheet.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeEntity.h"
#include "knowledge/KnowledgeGraphColumns.h"
#include "knowledge/KnowledgeGraphExpandedSheet.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "knowledge/VaultSubgraphGraphView.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>

// The knowledge graph sheet: its title, the canvas column's loading, canvas and empty states,
// the passage column's states, a node click refocusing the graph, leaving the entity layer, and
// the whole sheet on a stand-in graph.
class TestKnowledgeGraphSheet : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static KnowledgeCorpusRow folder(const QString& slug, const QString& label)
    {
        KnowledgeCorpusRow row;
        row.slug = slug;
        row.label = label;
        return row;
    }
    static bool runOn(KnowledgeLibraryViewModel& model,
                      const std::function<QCoro::Task<>(KnowledgeLibraryViewModel&, CancelToken)>& operation)
    {
        return KnowledgeStandinFixture::run([&](CancelToken token) { return operation(model, token); });
    }
    static QString someSubgraph()
    {
        return QString::fromLatin1(
            QByteArray("{\"ok\":true,\"nodes\":[{\"id\":\"a\",\"title\":\"A\"}],\"edges\":[]}").toBase64());
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void titles_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing") << "" << "" << "Knowledge graph";
        QTest::newRow("selected folder") << "" << "geo" << "Geology";
        QTest::newRow("focus in another folder") << "knowledge:bio:topic:hub" << "geo" << "Biology";
        QTest::newRow("unknown slug") << "" << " Other " << "other";
    }
    void titles()
    {
        QFETCH(QString, focus);
        QFETCH(QString, selected);
        KnowledgeLibraryViewModel model;
        model.setCorpora({folder("geo", "Geology"), folder("bio", " Biology ")});
        model.graph()->setGraphFocusNodeId(focus);
        if (!selected.isEmpty())
            model.setSelectedSlug(selected);
        QTEST(KnowledgeGraphExpandedSheet::titleFor(model), "title");
        KnowledgeGraphExpandedSheet sheet(&model);
        QTEST(sheet.titleText(), "title");
        QCOMPARE(sheet.minimumSize(), QSize(1100, 640));
        QCOMPARE(sheet.splitter()->count(), 3);
    }

    void canvasColumnStates()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeGraphCanvasColumn column(&model);
        QCOMPARE(column.state(), KnowledgeGraphCanvasColumn::State::empty);
        QCOMPARE(column.emptyState()->labelText(), QStringLiteral("No concept graph"));

        model.graph()->setGraphSubgraphBase64(someSubgraph());
        model.graph()->setGraphStatusMessage(QStringLiteral("Loading graph…"));
        QCOMPARE(column.state(), KnowledgeGraphCanvasColumn::State::loading);
        QVERIFY(!column.statusLine()->isVisibleTo(&column));

        model.graph()->setGraphStatusMessage(QStringLiteral("Refresh suggestions to load visualization."));
        QCOMPARE(column.state(), KnowledgeGraphCanvasColumn::State::canvas);
        QVERIFY(column.statusLine()->isVisibleTo(&column));
        QCOMPARE(column.canvas()->nodes().size(), 1);

        model.graph()->setGraphSubgraphBase64(QString());
        model.graph()->setGraphLayer(QStringLiteral("entity"));
        model.graph()->setGraphSubgraphNote(QStringLiteral("rebuild_graph"));
        QCOMPARE(column.state(), KnowledgeGraphCanvasColumn::State::empty);
        QCOMPARE(column.emptyState()->descriptionText(),
                 QStringLiteral("No linked excerpts for this entity yet. Refresh suggestions to view them."));
        model.graph()->setGraphLayer(QStringLiteral("similarity"));
        QCOMPARE(column.emptyState()->labelText(), QStringLiteral("No related graph"));
    }

    void passageColumnStates_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("state");
        using State = KnowledgeGraphPassageColumn::State;
        QTest::newRow("loading wins over an old error") << true << "Old" << "" << "n" << int(State::loading);
        QTest::newRow("error wins over text") << false << "Gone" << "Text" << "n" << int(State::error);
        QTest::newRow("excerpt") << false << "" << "Text^1^" << "n" << int(State::excerpt);
        QTest::newRow("node without excerpt") << false << "" << "" << "n" << int(State::unavailable);
        QTest::newRow("blank node") << false << "" << "" << "   " << int(State::selectNode);
    }
    void passageColumnStates()
    {
        QFETCH(bool, loading);
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(QString, node);
        QFETCH(int, state);
        KnowledgeLibraryViewModel model;
        model.graph()->setIsGraphPassageLoading(loading);
        model.graph()->setGraphPassageError(error);
        model.graph()->setGraphPassageText(text);
        model.graph()->setGraphPassageNodeId(node);
        model.graph()->setGraphPassageTitle(QStringLiteral("  "));
        KnowledgeGraphPassageColumn column(&model);
        QCOMPARE(int(column.state()), state);
        if (column.state() == KnowledgeGraphPassageColumn::State::excerpt) {
            QCOMPARE(column.heading()->text(), QStringLiteral("Excerpt"));
            QCOMPARE(column.text()->toPlainText(), QStringLiteral("Text1"));
        }
        if (column.state() == KnowledgeGraphPassageColumn::State::error)
            QCOMPARE(column.errorState()->descriptionText(), error);
    }

    void aSheetOnAStandinGraph_data() { addAppearanceRows(); }
    void aSheetOnAStandinGraph()
    {
        RowAppearance appearance;
        QVERIFY(m_standin.seedFolder("{'slug':'geo','label':'Geology'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("geo"),
            "[{'id':'d1','filename':'d1.txt','text':'estuary sediment tides'},"
            "{'id':'d2','filename':'d2.txt','text':'estuary sediment flows'}]"));
        auto model = m_standin.makeModel();
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadCorpora(t, false); }));
        model->setSelectedSlug(QStringLiteral("geo"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));

        KnowledgeGraphExpandedSheet sheet(model.get());
        sheet.show();
        QCOMPARE(sheet.titleText(), QStringLiteral("Geology"));
        QCOMPARE(sheet.canvasColumn()->state(), KnowledgeGraphCanvasColumn::State::canvas);
        VaultSubgraphGraphView* canvas = sheet.canvasColumn()->canvas();
        QVERIFY(canvas->nodes().size() >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(canvas->isSettled(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!model->graph()->isGraphPassageLoading(), 10000);
        QVERIFY(sheet.grab().save(shotPath("knowledge-graph-sheet-" + appearance.suffix())));

        QString other;
        for (const VaultSubgraphGraphView::Node& node : canvas->nodes()) {
            if (node.id != model->graph()->graphFocusNodeId() && node.id.contains(QStringLiteral(":chunk:")))
                other = node.id;
        }
        if (other.isEmpty()) {
            for (const VaultSubgraphGraphView::Node& node : canvas->nodes()) {
                if (node.id != model->graph()->graphFocusNodeId())
                    other = node.id;
            }
        }
        QVERIFY(!other.isEmpty());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->nodeViewPosition(other)->toPoint());
        // The click refocuses the graph on the node and asks for its excerpt.
        QTRY_COMPARE_WITH_TIMEOUT(model->graph()->graphPassageNodeId(), other, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(model->graph()->graphStatusMessage() != u"Loading graph…" && !model->graph()->isGraphPassageLoading(), 10000);
        QVERIFY(sheet.passageColumn()->state() != KnowledgeGraphPassageColumn::State::loading);
        QVERIFY(sheet.passageColumn()->state() != KnowledgeGraphPassageColumn::State::selectNode);
    }

    void theLibraryWindowPresentsBothSheets()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'geo','label':'Geology'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("geo"),
            "[{'id':'d1','filename':'d1.txt','text':'Thames estuary sediment tides'},"
            "{'id':'d2','filename':'d2.txt','text':'Thames estuary sediment flows'}]"));
        auto model = m_standin.makeModel();
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadCorpora(t, false); }));
        model->setSelectedSlug(QStringLiteral("geo"));
        KnowledgeLibraryView view(model.get(), KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.show();
        model->connections()->setPendingConnectionsExplorerPresentation(true);
        QVERIFY(qobject_cast<KnowledgeConnectionsExplorerSheet*>(view.presentedSheet()));

        // "View in graph" closes the explorer and opens the graph once it has loaded.
        KnowledgeEntity entity;
        entity.label = QStringLiteral("Thames");
        entity.entityKey = QStringLiteral("thames");
        model->connections()->openEntityInGraph(entity);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<KnowledgeGraphExpandedSheet*>(view.presentedSheet()), 10000);
        QCOMPARE(model->graph()->graphLayer(), QStringLiteral("entity"));
        // Closing it on the entity layer returns the graph to concepts.
        view.presentedSheet()->reject();
        QTRY_COMPARE_WITH_TIMEOUT(model->graph()->graphLayer(), QStringLiteral("concept"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(model->graph()->graphStatusMessage() != u"Loading graph…", 10000);
        QVERIFY(!model->graph()->graphFocusNodeId().contains(QStringLiteral(":entity:")));
    }

    void leavingTheEntityLayerReturnsToConcepts()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'geo','label':'Geology'}"));
        auto model = m_standin.makeModel();
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadCorpora(t, false); }));
        model->setSelectedSlug(QStringLiteral("geo"));
        model->graph()->setGraphLayer(QStringLiteral("entity"));
        model->graph()->setGraphSubgraphNote(QStringLiteral("rebuild_graph"));
        model->graph()->setGraphFocusNodeId(QStringLiteral("knowledge:geo:entity:acme"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.leaveEntityGraph(t); }));
        QCOMPARE(model->graph()->graphLayer(), QStringLiteral("concept"));
        QVERIFY(!model->graph()->graphFocusNodeId().contains(QStringLiteral(":entity:")));

        // The similarity layer is left as it is; without a folder nothing happens.
        KnowledgeLibraryViewModel lone;
        lone.graph()->setGraphLayer(QStringLiteral("entity"));
        QVERIFY(runOn(lone, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.leaveEntityGraph(t); }));
        QCOMPARE(lone.graph()->graphLayer(), QStringLiteral("entity"));
    }
};

KAVO_TEST(TestKnowledgeGraphSheet)
#include "TestKnowledgeGraphSheet.moc"
