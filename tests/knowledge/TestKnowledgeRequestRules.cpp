#include "KnowledgeTestJson.h"

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeRequestFailure.h"
#include "knowledge/KnowledgeStatusLine.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QVariantMap>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(KnowledgeFailureSurface)

namespace {

const QDateTime kRulesEpoch = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

} // namespace

// The failure texts of knowledge reads and where they show, the status line's pin, the reader
// page that is remembered and the folder a graph node names.
class TestKnowledgeRequestRules : public QObject
{
    Q_OBJECT
private slots:
    void catalogSortModesPerFolder()
    {
        const QString key = QStringLiteral("kavo_knowledge_catalog_source_sort_by_corpus");
        UserDefaults& defaults = UserDefaults::standard();
        defaults.remove(key);
        using Mode = KnowledgeCatalogSourceSortMode;
        QCOMPARE(KnowledgeLibraryViewModel::storedCatalogSortMode(QStringLiteral("research")), Mode::digestOrder);
        KnowledgeLibraryViewModel::saveCatalogSortMode(Mode::nameDescending, QStringLiteral(" Research "));
        KnowledgeLibraryViewModel::saveCatalogSortMode(Mode::nameAscending, QStringLiteral("notes"));
        KnowledgeLibraryViewModel::saveCatalogSortMode(Mode::nameAscending, QStringLiteral("  "));
        QCOMPARE(KnowledgeLibraryViewModel::storedCatalogSortMode(QStringLiteral(" Research\n")), Mode::nameDescending);
        QCOMPARE(KnowledgeLibraryViewModel::storedCatalogSortMode(QStringLiteral("research")), Mode::digestOrder);
        QCOMPARE(KnowledgeLibraryViewModel::storedCatalogSortMode(QStringLiteral("notes")), Mode::nameAscending);
        QCOMPARE(defaults.value(key).toMap().size(), 2);

        // An unknown raw value reads as the backend's order; a mistyped dictionary counts as empty.
        defaults.setValue(key, QVariantMap{{QStringLiteral("notes"), QStringLiteral("byDate")}});
        QCOMPARE(KnowledgeLibraryViewModel::storedCatalogSortMode(QStringLiteral("notes")), Mode::digestOrder);
        defaults.setValue(key, QVariantMap{{QStringLiteral("notes"), QStringLiteral("nameAscending")},
                                           {QStringLiteral("odd"), 3}});
        QCOMPARE(KnowledgeLibraryViewModel::storedCatalogSortMode(QStringLiteral("notes")), Mode::digestOrder);
        KnowledgeLibraryViewModel::saveCatalogSortMode(Mode::nameAscending, QStringLiteral("docs"));
        QCOMPARE(defaults.value(key).toMap(), (QVariantMap{{QStringLiteral("docs"), QStringLiteral("nameAscending")}}));
        defaults.remove(key);
    }

    void readFailureTexts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");

        const QByteArray busy = R"({"error":"Busy"})";
        QTest::newRow("ask 429") << "knowledge/ask?q=x" << 429 << busy << "Ask rate limited — wait a minute and try again.";
        QTest::newRow("connections 429") << "knowledge/connections?topic=a" << 429 << busy
                                         << "Connections rate limited — wait a minute and try again.";
        QTest::newRow("subgraph 429") << "knowledge/graph/subgraph?focus=n" << 429 << busy
                                      << "Graph rate limited — wait a minute and try again.";
        QTest::newRow("other 429 takes the body") << "knowledge/list" << 429 << busy << "Busy";
        QTest::newRow("subgraph 404") << "knowledge/graph/subgraph" << 404 << busy << "Could not load graph.";
        QTest::newRow("detail text") << "knowledge/a/catalog" << 500 << QByteArray(R"({"detail":"Locked"})") << "Locked";
        QTest::newRow("detail list") << "knowledge/a/catalog" << 422
                                     << QByteArray(R"({"detail":["one",{"loc":"q"},2]})") << R"(one; {"loc":"q"}; 2)";
        QTest::newRow("empty error falls through") << "knowledge/a/status" << 500
                                                   << QByteArray(R"({"error":"","detail":"Later"})") << "Later";
        QTest::newRow("empty detail list") << "knowledge/a/status" << 500 << QByteArray(R"({"detail":[]})")
                                           << "Request failed (500)";
        QTest::newRow("not JSON") << "knowledge/list" << 502 << QByteArray("<html>") << "Request failed (502)";
    }
    void readFailureTexts()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(knowledgeReadFailureText(path, status, body), text);
    }

    void failureSurfaces_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<KnowledgeFailureSurface>("surface");
        QTest::newRow("list") << "knowledge/list" << KnowledgeFailureSurface::statusLine;
        QTest::newRow("subgraph") << "knowledge/graph/subgraph?x=1" << KnowledgeFailureSurface::graphStatusLine;
        QTest::newRow("passage") << "knowledge/graph/passage" << KnowledgeFailureSurface::none;
        QTest::newRow("other graph read") << "knowledge/graph/stats" << KnowledgeFailureSurface::none;
        QTest::newRow("graph word in a folder") << "knowledge/graph" << KnowledgeFailureSurface::statusLine;
    }
    void failureSurfaces()
    {
        QFETCH(QString, path);
        QFETCH(KnowledgeFailureSurface, surface);
        QCOMPARE(knowledgeFailureSurface(path), surface);
    }

    // Each step: "set:<text>:<pin seconds or ->", "show:<text>" or "clear", at a second after
    // the start; then the line's text.
    void statusLinePin_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::newRow("pinned answer outlives a failure") << QStringList{"0 set:Moved.:-", "11 show:Failed"} << "Moved.";
        QTest::newRow("expired pin gives way") << QStringList{"0 set:Moved.:-", "12 show:Failed"} << "Failed";
        QTest::newRow("blank set clears the pin") << QStringList{"0 set:   :-", "0 show:Failed"} << "Failed";
        QTest::newRow("blank show keeps the line") << QStringList{"0 show:Loaded", "1 show:"} << "Loaded";
        QTest::newRow("zero pin pins until now") << QStringList{"5 set:Done:0", "5 show:Next"} << "Next";
        QTest::newRow("custom pin") << QStringList{"0 set:Saved:30", "29 show:Next"} << "Saved";
        QTest::newRow("clear without pin") << QStringList{"0 show:Loaded", "0 clear"} << "";
        QTest::newRow("clear within pin") << QStringList{"0 set:Moved.:-", "3 clear"} << "Moved.";
        QTest::newRow("clear after pin") << QStringList{"0 set:Moved.:-", "12 clear"} << "";
        QTest::newRow("set replaces a pin") << QStringList{"0 set:One:-", "1 set:Two:-"} << "Two";
    }
    void statusLinePin()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        KnowledgeStatusLine line;
        for (const QString& step : steps) {
            const qsizetype space = step.indexOf(QLatin1Char(' '));
            const QDateTime at = kRulesEpoch.addSecs(step.left(space).toLongLong());
            const QStringList parts = step.mid(space + 1).split(QLatin1Char(':'));
            if (parts.first() == u"set") {
                std::optional<double> pin;
                if (parts.at(2) != u"-")
                    pin = parts.at(2).toDouble();
                line.set(parts.at(1), pin, at);
            } else if (parts.first() == u"show") {
                line.show(parts.at(1), at);
            } else {
                line.clearExpiredPin(at);
            }
        }
        QCOMPARE(line.text(), text);
    }

    // The model measures the pin on its own clock.
    void modelStatusLineUsesItsClock()
    {
        KnowledgeLibraryViewModel model;
        QDateTime now = kRulesEpoch;
        model.setClock([&now] { return now; });
        model.setStatusMessage(QStringLiteral("Renamed."));
        QCOMPARE(model.userStatusPinUntil(), std::optional<QDateTime>(kRulesEpoch.addSecs(12)));
        model.showStatusMessage(QStringLiteral("Request failed (500)"));
        QCOMPARE(model.statusMessage(), QStringLiteral("Renamed."));
        now = now.addSecs(12);
        model.showStatusMessage(QStringLiteral("Request failed (500)"));
        QCOMPARE(model.statusMessage(), QStringLiteral("Request failed (500)"));
        QCOMPARE(model.userStatusPinUntil(), std::nullopt);
    }

    void restoreReaderPage_data()
    {
        QTest::addColumn<qint64>("pageCount");
        QTest::addColumn<std::optional<qint64>>("stored");
        QTest::addColumn<std::optional<qint64>>("requested");
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<std::optional<qint64>>("remembered");
        QTest::newRow("request above the count") << qint64(3) << std::optional<qint64>() << std::optional<qint64>(7)
                                                 << qint64(3) << std::optional<qint64>(3);
        QTest::newRow("stored page") << qint64(9) << std::optional<qint64>(4) << std::optional<qint64>() << qint64(4)
                                     << std::optional<qint64>(4);
        QTest::newRow("stored zero") << qint64(9) << std::optional<qint64>(0) << std::optional<qint64>() << qint64(1)
                                     << std::optional<qint64>(0);
        QTest::newRow("stored negative") << qint64(9) << std::optional<qint64>(-2) << std::optional<qint64>(0)
                                         << qint64(1) << std::optional<qint64>(-2);
        QTest::newRow("no page count") << qint64(0) << std::optional<qint64>(5) << std::optional<qint64>()
                                       << qint64(1) << std::optional<qint64>(5);
        QTest::newRow("nothing stored") << qint64(4) << std::optional<qint64>() << std::optional<qint64>()
                                        << qint64(1) << std::optional<qint64>();
    }
    void restoreReaderPage()
    {
        QFETCH(qint64, pageCount);
        QFETCH(std::optional<qint64>, stored);
        QFETCH(std::optional<qint64>, requested);
        QFETCH(qint64, shown);
        QFETCH(std::optional<qint64>, remembered);
        const QString key = KnowledgeLibraryReader::readerPageKey(QStringLiteral("papers"), QStringLiteral("a b"));
        QCOMPARE(key, QStringLiteral("kavo_knowledge_reader_page_papers_a b"));
        UserDefaults::standard().remove(key);
        if (stored)
            UserDefaults::standard().setValue(key, QVariant::fromValue<qint64>(*stored));

        KnowledgeLibraryViewModel model;
        model.reader()->setReaderPageCount(pageCount);
        model.reader()->restoreReaderPage(QStringLiteral("papers"), QStringLiteral("a b"), requested);
        QCOMPARE(model.reader()->readerCurrentPage(), shown);
        std::optional<qint64> after;
        if (UserDefaults::standard().contains(key))
            after = UserDefaults::standard().integerValue(key);
        QCOMPARE(after, remembered);
    }

    void nodeFolderSlugs_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("slug");
        QTest::newRow("topic hub") << "knowledge:Papers:topic:hub" << "papers";
        QTest::newRow("padded") << "  knowledge: notes :chunk:1 " << "notes";
        QTest::newRow("no second colon") << "knowledge:papers" << "";
        QTest::newRow("empty folder") << "knowledge: :entity:x" << "";
        QTest::newRow("other scheme") << "vault:papers:x" << "";
    }
    void nodeFolderSlugs()
    {
        QFETCH(QString, node);
        QFETCH(QString, slug);
        QCOMPARE(KnowledgeLibraryViewModel::knowledgeNodeFolderSlug(node).value_or(QString()), slug);
    }

    // Folder rows that need watching, with the stream's folders left out while it is connected.
    void slugsToPoll()
    {
        KnowledgeLibraryViewModel model;
        const auto row = [](const QByteArray& json) { return knowledgeCorpusRowFromJSON(knowledgeTestObject(json)).value(); };
        model.setCorpora({
            row(R"({"slug":"running","digest_status":"Running"})"),
            row(R"({"slug":"not-ready","digest_status":"complete","library_ready":false,"source_count":2,"semantic_index_state":"ready"})"),
            row(R"({"slug":"vectors","digest_status":"complete","source_count":1,"semantic_index_state":"vectors_missing"})"),
            row(R"({"slug":"pending","digest_status":"complete","search_index_pending":true,"semantic_index_state":"ready"})"),
            row(R"({"slug":"ready","digest_status":"complete","source_count":3,"semantic_index_state":"fts_only"})"),
            row(R"({"slug":"unknown-ready","digest_status":"complete","source_count":3,"semantic_index_state":"ready"})"),
            row(R"({"slug":"partial","digest_status":"partial","semantic_index_state":"ready"})"),
        });
        model.jobs()->setRunningStatus(QStringLiteral("job"), QStringLiteral("Adding…"), std::nullopt, std::nullopt, std::nullopt);
        model.jobs()->setPausingCorpusSlugs({QStringLiteral("pausing")});
        model.jobs()->startStatusPolling({QStringLiteral("moved"), QString()});
        QVERIFY(!model.jobs()->isPolling()); // the workspace is not in the foreground
        QCOMPARE(model.jobs()->extraPollSlugs(), KnowledgeSlugSet({QStringLiteral("moved")}));

        QStringList polled = model.jobs()->slugsToPoll(false);
        polled.sort();
        QCOMPARE(polled, QStringList({"job", "moved", "not-ready", "pausing", "pending", "running", "vectors"}));

        model.setSelectedSlug(QStringLiteral("partial"));
        QVERIFY(model.jobs()->slugsToPoll(false).contains(QStringLiteral("partial")));
        QVERIFY(model.jobs()->isFolderDigestRunning(QStringLiteral("pausing")));
        QVERIFY(model.jobs()->isFolderDigestRunning(QStringLiteral("running")));
        QVERIFY(!model.jobs()->isFolderDigestRunning(QStringLiteral("ready")));
        QVERIFY(!model.jobs()->isFolderDigestRunning(QStringLiteral("no-such-folder")));
        QCOMPARE(model.jobs()->jobKind(QStringLiteral("ready")), QStringLiteral("digest"));

        // The selected folder's phase follows its row and its running job.
        QCOMPARE(model.selectedFolderStatusKind(), std::optional<KnowledgeFolderPhase>(KnowledgeFolderPhase::partial));
        model.setSelectedSlug(QStringLiteral("running"));
        QCOMPARE(model.selectedFolderStatusKind(), std::optional<KnowledgeFolderPhase>(KnowledgeFolderPhase::adding));
        model.jobs()->setRunningStatus(QStringLiteral("running"), QStringLiteral("Adding…"), std::nullopt, std::nullopt,
                               QStringLiteral("summary_upgrade"));
        QCOMPARE(model.selectedFolderStatusKind(),
                 std::optional<KnowledgeFolderPhase>(KnowledgeFolderPhase::upgradingSummaries));
        model.setSelectedSlug(QStringLiteral("no-such-folder"));
        QVERIFY(!model.selectedFolderStatusKind());
        model.setSelectedSlug(std::nullopt);
        QVERIFY(!model.selectedFolderStatusKind());
    }

    void runningStatusBookkeeping()
    {
        KnowledgeLibraryViewModel model;
        const QString slug = QStringLiteral("papers");
        model.jobs()->setRunningStatus(slug, QStringLiteral("Adding…"), 0.5, QStringLiteral("a.pdf"), QStringLiteral("digest"));
        model.jobs()->setRunningStatus(slug, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(model.jobs()->runningFractionForFolder(slug), std::optional<double>(0.5));
        model.jobs()->setRunningStatus(slug, QStringLiteral("Indexing…"), std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(model.jobs()->runningFractionForFolder(slug), std::nullopt);
        QVERIFY(!model.jobs()->runningCurrentFile().contains(slug));
        QCOMPARE(model.jobs()->jobKind(slug), QStringLiteral("digest"));
        model.jobs()->clearRunningStatus(slug);
        QVERIFY(model.jobs()->runningStatus().isEmpty() && model.jobs()->knowledgeJobKinds().isEmpty());
        QVERIFY(!model.jobs()->isFolderDigestRunning(slug));
    }
};

KAVO_TEST(TestKnowledgeRequestRules)
#include "TestKnowledgeRequestRules.moc"
