#include "knowledge/KnowledgeGraphReplies.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QTest>

// The graph explorer against the stand-in: loading a folder's graph, reviewing suggested links,
// focusing nodes with their passages, overtaken loads and failure texts.
class TestKnowledgeGraphLoading : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    std::unique_ptr<KnowledgeLibraryViewModel> graphModel()
    {
        auto model = m_standin.makeModel();
        [&] { QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); })); }();
        return model;
    }

    void seedGraphFolder()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'geo','label':'Geology'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("geo"),
            "[{'id':'d1','filename':'d1.txt','text':'estuary sediment tides'},"
            "{'id':'d2','filename':'d2.txt','text':'estuary sediment flows'}]"));
    }

    static bool runOn(KnowledgeLibraryViewModel& model,
                      const std::function<QCoro::Task<>(KnowledgeLibraryViewModel&, CancelToken)>& operation)
    {
        return KnowledgeStandinFixture::run([&](CancelToken token) { return operation(model, token); });
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void aLoadWithoutAFolderAsksForOne()
    {
        KnowledgeLibraryViewModel model;
        QVERIFY(runOn(model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));
        QCOMPARE(model.graph()->graphStatusMessage(), QStringLiteral("Select a folder first."));
    }

    void refreshingSuggestionsAndReviewingThem()
    {
        seedGraphFolder();
        auto model = graphModel();
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));
        QCOMPARE(model->graph()->graphFocusNodeId(), QStringLiteral("knowledge:geo:topic:hub"));
        QVERIFY(!model->graph()->graphSubgraphBase64().isEmpty());
        QCOMPARE(model->graph()->graphStatusMessage(), QString());
        QCOMPARE(model->graph()->graphStats()->suggested, 0);

        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.graph()->refreshGraphSuggestions(t, QStringLiteral("Refreshing suggestions…"),
                                             QStringLiteral("Could not refresh suggestions."));
        }));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Indexed 2 excerpts · 0 active · 1 to review"));
        QVERIFY(!model->graph()->isGraphBulkBusy() && !model->graph()->isGraphReindexing());
        QCOMPARE(model->graph()->graphPendingCount(), 1);

        model->graph()->setShowAllGraphPending(true);
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));
        QCOMPARE(model->graph()->graphSuggestionRows().size(), 1);
        const QString edge = model->graph()->graphSuggestionRows().first().id;
        QVERIFY(runOn(*model, [edge](KnowledgeLibraryViewModel& m, CancelToken t) { return m.graph()->confirmGraphEdge(t, edge); }));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Link confirmed."));
        QCOMPARE(model->graph()->graphStats()->active, 1);

        // An edge id that is no single path segment is sent as the invalid marker and refused.
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.graph()->rejectGraphEdge(t, QStringLiteral("../../list"));
        }));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Could not dismiss link."));

        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.graph()->promoteGraphSuggestions(t); }));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Promoted 0 links."));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.graph()->dismissAllGraphSuggestions(t); }));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Dismissed 0 pending links."));
    }

    void aRateLimitedOperationKeepsItsText()
    {
        seedGraphFolder();
        auto model = graphModel();
        QVERIFY(m_standin.scriptFaults("{'graph_edges':{'status':429,'error':'slow'}}"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.graph()->rejectGraphEdge(t, QStringLiteral("e1")); }));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Graph operation rate limited — wait ~45s."));

        QVERIFY(m_standin.scriptFaults("{'graph_subgraph':{'status':429,'error':'slow'}}"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.graph()->rejectGraphEdge(t, QStringLiteral("e1")); }));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Graph rate limited — wait a minute and try again."));

        QVERIFY(m_standin.scriptFaults("{'graph_edges':null,'graph_subgraph':{'status':200,'body':'{\\'ok\\':false}'}}"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Refresh suggestions to load visualization."));
    }

    void focusingANodeLoadsItsPassageAndSelectsTheDocument()
    {
        seedGraphFolder();
        auto model = graphModel();
        model->graph()->setGraphLayer(QStringLiteral("entity"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.graph()->focusGraphNode(t, QStringLiteral(" knowledge:geo:page:d2:1 "));
        }));
        QCOMPARE(model->graph()->graphLayer(), QStringLiteral("similarity"));
        QCOMPARE(model->graph()->graphPassageTitle(), QStringLiteral("d2.txt"));
        QCOMPARE(model->graph()->graphPassageText(), QStringLiteral("estuary sediment flows"));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("d2")));
        QVERIFY(!model->graph()->isGraphPassageLoading());
        QCOMPARE(model->graph()->graphSelectedRelPath(), QStringLiteral("d2.txt"));
        QCOMPARE(model->graph()->graphGitNexusHint(), QStringLiteral("gitnexus query \"d2.txt\""));
        model->graph()->copyGraphGitNexusHint();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("gitnexus query \"d2.txt\""));

        model->reader()->setReaderTab(KnowledgeReaderTab::synthesis);
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.graph()->focusGraphNode(t, QStringLiteral("knowledge:geo:source:d1"));
        }));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("d1")));
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::reading);
        // In the similarity layer a document node gives way to the folder's first excerpt.
        QCOMPARE(model->graph()->graphFocusNodeId(), QStringLiteral("knowledge:geo:chunk:1"));

        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.graph()->loadGraphPassage(t, QStringLiteral("knowledge:geo:source:gone"));
        }));
        QCOMPARE(model->graph()->graphPassageError(), QStringLiteral("Excerpt not available for this node."));
    }

    void anOvertakenLoadWritesNothing()
    {
        seedGraphFolder();
        auto model = graphModel();
        QVERIFY(m_standin.scriptFaults("{'graph_subgraph':{'delay':0.5}}"));
        model->startOperation([&model](CancelToken token) { return model->loadGraph(token, QStringLiteral("Old result")); });
        QTest::qWait(150);
        QVERIFY(m_standin.scriptFaults("{'graph_subgraph':null}"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));
        QTest::qWait(700);
        QCOMPARE(model->graph()->graphStatusMessage(), QString());
        QVERIFY(!model->graph()->graphSubgraphBase64().isEmpty());
    }

    void focusRulesAndPageNodes()
    {
        KnowledgeLibraryViewModel model;
        QCOMPARE(model.focusNodeIdForFolder(QStringLiteral("b")), QStringLiteral("knowledge:b:topic:hub"));
        model.graph()->setGraphFocusNodeId(QStringLiteral("knowledge:b:chunk:3"));
        QCOMPARE(model.focusNodeIdForFolder(QStringLiteral("b")), QStringLiteral("knowledge:b:topic:hub"));
        model.graph()->setGraphLayer(QStringLiteral("similarity"));
        QCOMPARE(model.focusNodeIdForFolder(QStringLiteral("b")), QStringLiteral("knowledge:b:chunk:3"));
        model.graph()->setGraphFocusNodeId(QStringLiteral("knowledge:b:topic:x"));
        QCOMPARE(model.focusNodeIdForFolder(QStringLiteral("b")), QStringLiteral("knowledge:b:chunk:1"));

        QCOMPARE(parsePageNodeId(QStringLiteral(" knowledge: Geo :page: d1 :+4 ")),
                 std::optional<KnowledgePageNodeId>(KnowledgePageNodeId{QStringLiteral("geo"), QStringLiteral("d1"), 4}));
        QVERIFY(!parsePageNodeId(QStringLiteral("knowledge:geo:page:d1:0")));
        QVERIFY(!parsePageNodeId(QStringLiteral("knowledge:geo:page:d1:2:3")));
        QVERIFY(!parsePageNodeId(QStringLiteral("knowledge:geo:Page:d1:2")));
        QCOMPARE(knowledgeGraphRefreshSummary(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("embedded"), 1},
                                                          {QStringLiteral("edges_active"), 3}, {QStringLiteral("cap_hit"), true}},
                                              QStringLiteral("failed")),
                 QStringLiteral("Indexed 1 excerpt · 3 active · pair scan capped"));
        QCOMPARE(knowledgeGraphRefreshSummary(QJsonObject{{QStringLiteral("ok"), 0}}, QStringLiteral("failed")),
                 QStringLiteral("failed"));
    }
};

KAVO_TEST(TestKnowledgeGraphLoading)
#include "TestKnowledgeGraphLoading.moc"
