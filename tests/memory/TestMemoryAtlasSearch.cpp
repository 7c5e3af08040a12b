#include "app/StaticBackendEndpoint.h"
#include "memory/MemoryAtlasSearch.h"
#include "memory/MemoryAtlasViewModel.h"
#include "platform/UserDefaults.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Atlas search hits, insight conflicts with their dismissals, turn highlights, and the model's
// search and insights requests against the stand-in.
class TestMemoryAtlasSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandinBackend> m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    static QString atlasKavoFile(const QString& relative) { return QDir::homePath() + QStringLiteral("/.kavo/") + relative; }
    static void settleAtlas(MemoryAtlasViewModel& model, const std::function<void()>& action)
    {
        QSignalSpy settled(&model, &MemoryAtlasViewModel::settled);
        action();
        QVERIFY(settled.wait(15000));
    }
    static QString insightsText(int bullets)
    {
        QString text = QStringLiteral("# Insights\n## Superseded / Contradicted Info\n");
        for (int i = 0; i < bullets; ++i)
            text += QStringLiteral("- statement number %1\n").arg(i);
        return text;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(atlasKavoFile(QStringLiteral("memory/shards"))));
        QVERIFY(!writeTestFile(atlasKavoFile(QStringLiteral("MEMORY.md")), "# Hub\nTea in the morning\n").isEmpty());
        QVERIFY(!writeTestFile(atlasKavoFile(QStringLiteral("memory/shards/food.md")), "Green tea only\nno sugar\n").isEmpty());
        QVERIFY(!writeTestFile(atlasKavoFile(QStringLiteral("memory/insights.md")),
                               "## Superseded / Contradicted Info\n- Likes coffee (now tea)\n- abc\n").isEmpty());
        m_backend = std::make_unique<StandinBackend>();
        QVERIFY2(m_backend->start(), qPrintable(m_backend->standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend->baseUrl(), m_backend->token());
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.reset();
    }

    void init() { UserDefaults::standard().remove(QString::fromLatin1(memoryInsightsDismissedKey)); }

    void searchHits()
    {
        const QString text = QStringLiteral("Results\n**memory/shards/people.md**\nAda likes tea\n  Bob too  \n\n"
                                            "[MEMORY.md]\nhub line\n");
        const QList<MemorySearchHit> hits = parseMemorySearchHits(text, 12);
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits.at(0).pathRel, QStringLiteral("memory/shards/people.md"));
        QCOMPARE(hits.at(0).preview, QStringLiteral("Ada likes tea\n  Bob too"));
        QCOMPARE(hits.at(0).id, QStringLiteral("memory/shards/people.md#7"));
        QCOMPARE(hits.at(1).pathRel, QStringLiteral("MEMORY.md"));
        QCOMPARE(hits.at(1).preview, QStringLiteral("hub line"));
        // No final line break: no hit; upper case matches as written; a colon is no path.
        QVERIFY(parseMemorySearchHits(QStringLiteral("x\nmemory/a.md"), 12).isEmpty());
        QCOMPARE(parseMemorySearchHits(QStringLiteral("MEMORY/SHARDS/X.MD\nbody"), 12).first().pathRel,
                 QStringLiteral("MEMORY/SHARDS/X.MD"));
        QVERIFY(parseMemorySearchHits(QStringLiteral("memory/notes:2024.md\nbody"), 12).isEmpty());
        QString many;
        for (int i = 0; i < 13; ++i)
            many += QStringLiteral("memory/f%1.md\nexcerpt %1\n").arg(i);
        const QList<MemorySearchHit> limited = parseMemorySearchHits(many, 12);
        QCOMPARE(limited.size(), 12);
        QCOMPARE(limited.last().preview, QStringLiteral("excerpt 11"));
        const QString longExcerpt(400, QLatin1Char('x'));
        QCOMPARE(parseMemorySearchHits(QStringLiteral("MEMORY.md\n") + longExcerpt, 12).first().preview.size(), 280);
    }

    void insightConflicts()
    {
        const QString later = QStringLiteral("## Superseded / Contradicted Info\n- old one\n---\n"
                                             "## Superseded / Contradicted Info\n- newer statement\n-abcd\n- abc\n"
                                             "* starred line\n\t-  tabbed bullet \n## Next\n- not this\n");
        const QList<MemoryInsightConflict> conflicts = parseMemoryInsightConflicts(later, 8);
        QStringList texts;
        for (const MemoryInsightConflict& conflict : conflicts)
            texts << conflict.text;
        QCOMPARE(texts, (QStringList{"newer statement", "abcd", "tabbed bullet"}));
        QCOMPARE(parseMemoryInsightConflicts(insightsText(10), 8).size(), 8);
        QVERIFY(!memoryMarkdownSection(QStringLiteral("## Missing"), later));
        const QString longText = QString(130, QLatin1Char('y'));
        QCOMPARE(parseMemoryInsightConflicts(QStringLiteral("## Superseded / Contradicted Info\n- ") + longText, 8).first().id,
                 QString(120, QLatin1Char('y')));
    }

    void dismissedIDs()
    {
        const QString key = QString::fromLatin1(memoryInsightsDismissedKey);
        UserDefaults::standard().setValue(key, QStringLiteral(" a , ,b,, c "));
        QCOMPARE(dismissedMemoryInsightIDs(), (QSet<QString>{"a", "b", "c"}));
        writeDismissedMemoryInsightIDs({QStringLiteral("z"), QStringLiteral("m")});
        QCOMPARE(UserDefaults::standard().value(key).toByteArray(), QByteArray("[\"m\",\"z\"]"));
        QCOMPARE(dismissedMemoryInsightIDs(), (QSet<QString>{"m", "z"}));
        writeDismissedMemoryInsightIDs({});
        QVERIFY(!UserDefaults::standard().contains(key));
        QVERIFY(dismissedMemoryInsightIDs().isEmpty());
        UserDefaults::standard().setValue(key, QByteArray("[1]"));
        QVERIFY(dismissedMemoryInsightIDs().isEmpty());
    }

    void turnHighlights()
    {
        MemoryAtlasViewModel model;
        model.setTurnHighlights({QStringLiteral(" memory\\shards\\a.md "), QStringLiteral("/MEMORY.md/"), QStringLiteral(" / ")},
                                QStringLiteral("t1"));
        QCOMPARE(model.turnHighlightPaths(), (QSet<QString>{"memory/shards/a.md", "MEMORY.md"}));
        QCOMPARE(model.turnHighlightThreadKey(), std::optional<QString>(QStringLiteral("t1")));
        QVERIFY(model.layoutIdentity().endsWith(QStringLiteral("-2")) || !model.layout());
        model.clearTurnHighlights();
        QVERIFY(model.turnHighlightPaths().isEmpty());
        QVERIFY(!model.turnHighlightThreadKey());
    }

    // The stand-in's reply names each file on a bold line; the hits open the files.
    void searchAgainstTheStandin()
    {
        MemoryAtlasViewModel model;
        model.setBackend(m_endpoint.get());
        settleAtlas(model, [&] { model.start(); });
        model.setSearchQuery(QStringLiteral("  TEA "));
        settleAtlas(model, [&] { model.runSearch(); });
        QCOMPARE(model.searchHits().size(), 3);
        QCOMPARE(model.searchHits().at(0).pathRel, QStringLiteral("MEMORY.md"));
        QCOMPARE(model.searchHits().at(1).pathRel, QStringLiteral("memory/insights.md"));
        QCOMPARE(model.searchHits().at(2).pathRel, QStringLiteral("memory/shards/food.md"));
        QCOMPARE(model.searchHits().at(2).preview, QStringLiteral("1: Green tea only"));
        // A blank query sends nothing and keeps the hits.
        model.setSearchQuery(QStringLiteral("   "));
        model.runSearch();
        QCOMPARE(model.searchHits().size(), 3);
        QVERIFY(!model.isLoading());
    }

    void insightsAgainstTheStandin()
    {
        MemoryAtlasViewModel model;
        model.setBackend(m_endpoint.get());
        settleAtlas(model, [&] { model.start(); });
        QCOMPARE(model.layout()->insightsExists, std::optional<bool>(true));
        QCOMPARE(model.insightConflicts().size(), 1);
        const MemoryInsightConflict conflict = model.insightConflicts().first();
        QCOMPARE(conflict.text, QStringLiteral("Likes coffee (now tea)"));
        QSignalSpy changed(&model, &MemoryAtlasViewModel::changed);
        model.dismissInsightConflict(conflict);
        QCOMPARE(changed.size(), 1);
        QVERIFY(model.visibleInsightConflicts().isEmpty());
        QCOMPARE(model.insightConflicts().size(), 1);
    }

    void searchFailureEmptiesHits()
    {
        MemoryAtlasViewModel model;
        StaticBackendEndpoint wrongToken(m_backend->baseUrl(), QStringLiteral("not-the-token"));
        model.setBackend(&wrongToken);
        model.setSearchQuery(QStringLiteral("tea"));
        settleAtlas(model, [&] { model.runSearch(); });
        QVERIFY(model.searchHits().isEmpty());
        QVERIFY(model.errorMessage());
        QVERIFY(!model.isLoading());
    }
};

KAVO_TEST(TestMemoryAtlasSearch)
#include "TestMemoryAtlasSearch.moc"
