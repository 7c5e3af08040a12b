// Decoding knowledge replies: a 10,000-document catalog decoded into rows and sorted in all
// three modes (budget 80 ms), and a 5 MB connections reply decoded (budget: at most 3 times Qt's
// own parse of the same bytes in the same run; about 100 ms on a quiet machine). The connections
// figure is held as a ratio because its absolute time followed the load of a shared machine
// (98 to 206 ms between runs of the same code) while its ratio to Qt's parse stayed near 2.7.
#include "BenchFigures.h"
#include "knowledge/KnowledgeCatalogResponse.h"
#include "knowledge/KnowledgeCatalogSourceSortMode.h"
#include "knowledge/KnowledgeConnectionsResponse.h"
#include "knowledge/KnowledgeSourceRow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDocuments = 10000;
constexpr qsizetype kConnectionsBytes = 5 * 1024 * 1024;
constexpr int kRuns = 7;
constexpr double kCatalogBudgetMs = 80;
constexpr double kConnectionsBudgetRatio = 3.0;

QByteArray catalogBody()
{
    QJsonArray sources;
    for (int i = 0; i < kDocuments; ++i) {
        // Names in a scrambled order, with digit runs and mixed case, as a real folder has.
        const int n = (i * 7919) % kDocuments;
        sources.append(QJsonObject{{"slug", QStringLiteral("doc-%1").arg(i)},
            {"filename", QStringLiteral("%1 Report %2.pdf").arg(n % 3 ? "Quarterly" : "quarterly").arg(n)},
            {"display_title", QStringLiteral("Report %1 \u2014 Notes").arg(n)},
            {"path", QStringLiteral("/home/user/Documents/reports/report-%1.pdf").arg(n)},
            {"status", "complete"}, {"page_count", 12 + n % 40}, {"page_index_ok", true}, {"has_original", true},
            {"original_sha256", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
            {"original_relpath", QStringLiteral("originals/report-%1.pdf").arg(n)}});
    }
    const QJsonObject catalog{{"slug", "reports"}, {"label", "Reports"}, {"digest_status", "complete"},
        {"topics", QJsonArray{"finance", "planning"}}, {"source_count", kDocuments}, {"sources", sources}};
    return QJsonDocument(catalog).toJson(QJsonDocument::Compact);
}

QByteArray connectionsBody()
{
    QJsonArray themes;
    QJsonArray entities;
    QJsonArray claims;
    QJsonArray edges;
    qsizetype approximate = 0;
    for (int i = 0; approximate < kConnectionsBytes; ++i) {
        const QJsonObject source{{"slug", QStringLiteral("doc-%1").arg(i)}, {"filename", QStringLiteral("doc-%1.pdf").arg(i)},
            {"corpus_slug", "reports"}, {"topic_labels", QJsonArray{"finance", "risk"}},
            {"connection_excerpt", QStringLiteral("Revenue grew in quarter %1 while costs held steady.").arg(i)},
            {"char_offset", i * 40}, {"membership", "semantic"}, {"page", 1 + i % 30}};
        themes.append(QJsonObject{{"corpus_slug", "reports"}, {"label", QStringLiteral("Theme %1").arg(i)},
            {"canonical_key", QStringLiteral("theme_%1").arg(i)}, {"source_count", 2},
            {"source_slugs", QJsonArray{"doc-1", "doc-2"}}, {"sources", QJsonArray{source, source}}});
        entities.append(QJsonObject{{"entity_key", QStringLiteral("entity_%1").arg(i)}, {"kind", "org"},
            {"salience", 0.5}, {"mention_count", i % 17}, {"corpus_slug", "reports"}});
        claims.append(QJsonObject{{"claim_text", QStringLiteral("Entity %1 reported growth of %2 percent.").arg(i).arg(i % 9)},
            {"entity_labels", QJsonArray{QStringLiteral("Entity %1").arg(i)}}, {"confidence", 0.7},
            {"corpus_slug", "reports"}});
        edges.append(QJsonObject{{"id", QStringLiteral("edge-%1").arg(i)}, {"kind", "supports"}, {"src", "a"},
            {"dst", "b"}, {"confidence", 0.4}, {"sources", QJsonArray{source}}});
        approximate += 1100; // about one theme, entity, claim and edge
    }
    const QJsonObject reply{{"intra_corpus_themes", themes}, {"entities", entities}, {"claims", claims}, {"edges", edges},
        {"entities_state", "ready"}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The catalog's whole road; `sortMs` gets the share of the three sorts.
double timeCatalog(const QByteArray& body, qsizetype& rowCount, double& sortMs)
{
    QElapsedTimer clock;
    clock.start();
    const std::optional<KnowledgeCatalogResponse> catalog = KnowledgeCatalogResponse::fromBody(body);
    QList<KnowledgeSourceRow> rows;
    if (catalog && catalog->sources) {
        rows.reserve(catalog->sources->size());
        for (qsizetype i = 0; i < catalog->sources->size(); ++i) {
            if (std::optional<KnowledgeSourceRow> row = KnowledgeSourceRow::fromCatalogSource(catalog->sources->at(i), i))
                rows.append(std::move(*row));
        }
    }
    const qint64 sortStart = clock.nsecsElapsed();
    for (KnowledgeCatalogSourceSortMode mode : KnowledgeCatalogSourceSortModes::allCases())
        rowCount = KnowledgeCatalogSourceSortModes::sortedRows(mode, rows).size();
    sortMs = (clock.nsecsElapsed() - sortStart) / 1e6;
    return clock.nsecsElapsed() / 1e6;
}

double timeConnections(const QByteArray& body, qsizetype& themeCount)
{
    QElapsedTimer clock;
    clock.start();
    const std::optional<KnowledgeConnectionsResponse> reply = KnowledgeConnectionsResponse::fromBody(body);
    themeCount = reply && reply->intraCorpusThemes ? reply->intraCorpusThemes->size() : -1;
    return clock.nsecsElapsed() / 1e6;
}

// Qt's own parse of the same bytes, which the decoding starts with: the reference measured in
// the same run, so a loaded machine moves both alike.
double timeQtParse(const QByteArray& body)
{
    QElapsedTimer clock;
    clock.start();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const double ms = clock.nsecsElapsed() / 1e6;
    return document.isObject() ? ms : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray catalog = catalogBody();
    const QByteArray connections = connectionsBody();

    std::vector<double> catalogTimes;
    std::vector<double> sortTimes;
    std::vector<double> connectionsTimes;
    std::vector<double> qtParseTimes;
    qsizetype rows = 0;
    qsizetype themes = 0;
    for (int run = 0; run < kRuns; ++run) {
        double sortMs = 0;
        catalogTimes.push_back(timeCatalog(catalog, rows, sortMs));
        sortTimes.push_back(sortMs);
        connectionsTimes.push_back(timeConnections(connections, themes));
        qtParseTimes.push_back(timeQtParse(connections));
    }
    if (rows != kDocuments || themes <= 0) {
        std::fprintf(stderr, "decoding failed (rows %lld, themes %lld)\n", static_cast<long long>(rows),
            static_cast<long long>(themes));
        return 2;
    }
    const double catalogMs = BenchFigures::median(catalogTimes);
    const double connectionsMs = BenchFigures::median(connectionsTimes);
    std::printf("catalog: %d documents (%lld KB), decoded and sorted three ways: median %.1f ms (sorting %.1f ms), worst %.1f ms\n",
        kDocuments, static_cast<long long>(catalog.size() / 1024), catalogMs, BenchFigures::median(sortTimes),
        BenchFigures::worst(catalogTimes));
    std::printf("connections: %lld KB, %lld themes decoded: median %.1f ms, worst %.1f ms\n",
        static_cast<long long>(connections.size() / 1024), static_cast<long long>(themes), connectionsMs,
        BenchFigures::worst(connectionsTimes));
    const double qtParseMs = BenchFigures::median(qtParseTimes);
    const double connectionsRatio = connectionsMs / std::max(qtParseMs, 1e-9);
    std::printf("  against Qt's parse of the same bytes alone: median %.1f ms, ratio %.2f (budget %.1f)\n", qtParseMs,
        connectionsRatio, kConnectionsBudgetRatio);
    const bool ok = catalogMs < kCatalogBudgetMs && connectionsRatio <= kConnectionsBudgetRatio;
    std::printf("budgets %.0f ms / %.1fx: %s\n", kCatalogBudgetMs, kConnectionsBudgetRatio, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
