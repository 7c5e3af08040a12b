#include "knowledge/KnowledgeGraphReplies.h"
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
        QCOMPARE(model.graphStatusMessage(), QStringLiteral("Select a folder first."));
    }

    void refreshingSuggestionsAndReviewingThem()
    {
        seedGraphFolder();
        auto model = graphModel();
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));
        QCOMPARE(model->graphFocusNodeId(), QStringLiteral("knowledge:geo:topic:hub"));
        QVERIFY(!model->graphSubgraphBase64().isEmpty());
        QCOMPARE(model->graphStatusMessage(), QString());
        QCOMPARE(model->graphStats()->suggested, 0);

        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.refreshGraphSuggestions(t, QStringLiteral("Refreshing suggestions…"),
                                             QStringLiteral("Could not refresh suggestions."));
        }));
        QCOMPARE(model->graphStatusMessage(), QStringLiteral("Indexed 2 excerpts · 0 active · 1 to review"));
        QVERIFY(!model->isGraphBulkBusy() && !model->isGraphReindexing());
        QCOMPARE(model->graphPendingCount(), 1);

        model->setShowAllGraphPending(true);
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));
        QCOMPARE(model->graphSuggestionRows().size(), 1);
        const QString edge = model->graphSuggestionRows().first().id;
        QVERIFY(runOn(*model, [edge](KnowledgeLibraryViewModel& m, CancelToken t) { return m.confirmGraphEdge(t, edge); }));
        QCOMPARE(model->graphStatusMessage(), QStringLiteral("Link confirmed."));
        QCOMPARE(model->graphStats()->active, 1);

        // An edge id that is no single path segment is sent as the invalid marker and refused.
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.rejectGraphEdge(t, QStringLiteral("../../list"));
        }));
        QCOMPARE(model->graphStatusMessage(), QStringLiteral("Could not dismiss link."));

        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.promoteGraphSuggestions(t); }));
        QCOMPARE(model->graphStatusMessage(), QStringLiteral("Promoted 0 links."));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.dismissAllGraphSuggestions(t); }));
        QCOMPARE(model->graphStatusMessage(), QStringLiteral("Dismissed 0 pending links."));
    }

    void aRateLimitedOperationKeepsItsText()
    {
        seedGraphFolder();
        auto model = graphModel();
        QVERIFY(m_standin.scriptFaults("{'graph_edges':{'status':429,'error':'slow'}}"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.rejectGraphEdge(t, QStringLiteral("e1")); }));
        QCOMPARE(model->graphStatusMessage(), QStringLiteral("Graph operation rate limited — wait ~45s."));

        QVERIFY(m_standin.scriptFaults("{'graph_subgraph':{'status':429,'error':'slow'}}"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.rejectGraphEdge(t, QStringLiteral("e1")); }));
        QCOMPARE(model->graphStatusMessage(), QStringLiteral("Graph rate limited — wait a minute and try again."));

        QVERIFY(m_standin.scriptFaults("{'graph_edges':null,'graph_subgraph':{'status':200,'body':'{\\'ok\\':false}'}}"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) { return m.loadGraph(t, std::nullopt); }));
        QCOMPARE(model->graphStatusMessage(), QStringLiteral("Refresh suggestions to load visualization."));
    }

    void focusingANodeLoadsItsPassageAndSelectsTheDocument()
    {
        seedGraphFolder();
        auto model = graphModel();
        model->setGraphLayer(QStringLiteral("entity"));
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.focusGraphNode(t, QStringLiteral(" knowledge:geo:page:d2:1 "));
        }));
        QCOMPARE(model->graphLayer(), QStringLiteral("similarity"));
        QCOMPARE(model->graphPassageTitle(), QStringLiteral("d2.txt"));
        QCOMPARE(model->graphPassageText(), QStringLiteral("estuary sediment flows"));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("d2")));
        QVERIFY(!model->isGraphPassageLoading());
        QCOMPARE(model->graphSelectedRelPath(), QStringLiteral("d2.txt"));
        QCOMPARE(model->graphGitNexusHint(), QStringLiteral("gitnexus query \"d2.txt\""));
        model->copyGraphGitNexusHint();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("gitnexus query \"d2.txt\""));

        model->setReaderTab(KnowledgeReaderTab::synthesis);
        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.focusGraphNode(t, QStringLiteral("knowledge:geo:source:d1"));
        }));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("d1")));
        QCOMPARE(model->readerTab(), KnowledgeReaderTab::reading);
        // In the similarity layer a document node gives way to the folder's first excerpt.
        QCOMPARE(model->graphFocusNodeId(), QStringLiteral("knowledge:geo:chunk:1"));

        QVERIFY(runOn(*model, [](KnowledgeLibraryViewModel& m, CancelToken t) {
            return m.loadGraphPassage(t, QStringLiteral("knowledge:geo:source:gone"));
        }));
        QCOMPARE(model->graphPassageError(), QStringLiteral("Excerpt not available for this node."));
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
        QCOMPARE(model->graphStatusMessage(), QString());
        QVERIFY(!model->graphSubgraphBase64().isEmpty());
    }

    void focusRulesAndPageNodes()
    {
        KnowledgeLibraryViewModel model;
        QCOMPARE(model.focusNodeIdForFolder(QStringLiteral("b")), QStringLiteral("knowledge:b:topic:hub"));
        model.setGraphFocusNodeId(QStringLiteral("knowledge:b:chunk:3"));
        QCOMPARE(model.focusNodeIdForFolder(QStringLiteral("b")), QStringLiteral("knowledge:b:topic:hub"));
        model.setGraphLayer(QStringLiteral("similarity"));
        QCOMPARE(model.focusNodeIdForFolder(QStringLiteral("b")), QStringLiteral("knowledge:b:chunk:3"));
        model.setGraphFocusNodeId(QStringLiteral("knowledge:b:topic:x"));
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
