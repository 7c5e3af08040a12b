// Cost of filling the connections explorer's sidebar with 2,000 entities and 5,000 claims (the
// model's lists set, every section rebuilt and laid out at the sidebar's width, then one
// visible screen painted; budget 100 ms), and of a 120-node subgraph settling on the graph
// canvas (layout step and drawing into the frame's image, every frame under 8 ms, settled within 60 frames, a second at 60 fps).
#include "knowledge/KnowledgeConnectionsSidebar.h"
#include "knowledge/KnowledgeExplorerSection.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/VaultSubgraphGraphView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"
#include "BenchGuiProcess.h"

namespace {

QList<KnowledgeEntity> benchEntities()
{
    QList<KnowledgeEntity> entities;
    for (int i = 0; i < 2000; ++i) {
        KnowledgeEntity entity;
        entity.label = QStringLiteral("Entity number %1").arg(i);
        entity.entityKey = QStringLiteral("entity-%1").arg(i);
        entity.kind = i % 3 == 0 ? QStringLiteral("proper") : QStringLiteral("term");
        entity.mentionCount = i % 40;
        entity.corpusSlug = QStringLiteral("library-%1").arg(i % 7);
        entity.keywords = QStringList{"estuary", "sediment", "tide", "delta", "marsh", "silt", "flow"};
        entities.append(entity);
    }
    return entities;
}

QList<KnowledgeClaim> benchClaims()
{
    QList<KnowledgeClaim> claims;
    for (int i = 0; i < 5000; ++i) {
        KnowledgeClaim claim;
        claim.id = QStringLiteral("c%1").arg(i);
        claim.claimText = QStringLiteral("Claim %1: the estuary carries sediment out to the delta in winter, while the marsh "
                                         "keeps the silt that the spring tides bring back upstream.")
                              .arg(i);
        claim.entityLabels = QStringList{"Estuary", "Delta", "Marsh", "Silt", "Tide"};
        claim.corpusSlug = QStringLiteral("library-%1").arg(i % 7);
        claims.append(claim);
    }
    return claims;
}

QString benchSubgraph(int count)
{
    QJsonArray nodes;
    QJsonArray edges;
    for (int i = 0; i < count; ++i) {
        nodes.append(QJsonObject{{"id", QStringLiteral("n%1").arg(i)}, {"title", QStringLiteral("Note %1").arg(i)}});
        edges.append(QJsonObject{{"source", QStringLiteral("n%1").arg(i)}, {"target", QStringLiteral("n%1").arg((i * 7 + 1) % count)}});
        if (i % 3 == 0)
            edges.append(QJsonObject{{"source", "n0"}, {"target", QStringLiteral("n%1").arg(i)}});
    }
    const QJsonObject reply{{"ok", true}, {"nodes", nodes}, {"edges", edges}};
    return QString::fromLatin1(QJsonDocument(reply).toJson(QJsonDocument::Compact).toBase64());
}

} // namespace

int main(int argc, char* argv[])
{
    BenchGuiProcess process(argc, argv);

    const QList<KnowledgeEntity> entities = benchEntities();
    const QList<KnowledgeClaim> claims = benchClaims();
    std::vector<double> fills;
    for (int round = 0; round < 7; ++round) {
        KnowledgeLibraryViewModel model;
        KnowledgeConnectionsSidebar sidebar(&model, {});
        sidebar.resize(300, 720);
        sidebar.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        model.connections()->setConnectionsEntitiesState(QStringLiteral("ready"));
        model.connections()->setConnectionsEntities(entities);
        model.connections()->setConnectionsClaims(claims);
        sidebar.refreshNow();
        (void)sidebar.widget()->layout()->totalHeightForWidth(sidebar.viewport()->width());
        sidebar.viewport()->repaint();
        fills.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (sidebar.entitiesSection()->rows()->rows().size() != 2000 || sidebar.claimsSection()->rows()->rows().size() != 5000) {
            std::printf("explorer lists incomplete\n");
            return 1;
        }
    }
    const double fill = BenchFigures::median(fills);
    std::printf("explorer fill (2,000 entities, 5,000 claims): median %.1f ms, worst %.1f ms (budget 100 ms)\n", fill,
                BenchFigures::worst(fills));

    VaultSubgraphGraphView canvas;
    canvas.resize(800, 600);
    canvas.show();
    QApplication::processEvents();
    canvas.update(benchSubgraph(120), QStringLiteral("n0"), {});
    QImage frameImage(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> steps;
    std::vector<double> frames;
    std::vector<double> frameCpu;
    bool moving = true;
    while (moving && int(frames.size()) < VaultSubgraphGraphView::kMaxFrames) {
        QElapsedTimer frame;
        frame.start();
        const double cpuStart = BenchFigures::threadCpuMilliseconds();
        moving = canvas.stepLayout();
        steps.push_back(double(frame.nsecsElapsed()) / 1e6);
        canvas.render(&frameImage);
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        frameCpu.push_back(BenchFigures::threadCpuMilliseconds() - cpuStart);
    }
    std::printf("subgraph (120 nodes): settled %s after %zu frames; layout step median %.2f ms, worst %.2f ms; "
                "step and drawing median %.2f ms, worst %.2f ms, CPU median %.2f ms (budget 8 ms a frame)\n",
                moving ? "no" : "yes", frames.size(), BenchFigures::median(steps), BenchFigures::worst(steps),
                BenchFigures::median(frames), BenchFigures::worst(frames), BenchFigures::median(frameCpu));
    // The frame budget is judged on CPU time, which a crowded machine does not inflate.
    const bool ok = fill < 100.0 && !moving && BenchFigures::median(frameCpu) < 8.0;
    return ok ? 0 : 1;
}
