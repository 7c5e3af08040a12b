#include "KnowledgeTestJson.h"

#include "knowledge/KnowledgeConnectionsRules.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeSourceText.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

// Connections against the stand-in: the request path, loads that overtake each other, themes,
// related content, document summaries and failures; and the rules that decide what is shown.
class TestKnowledgeConnectionsLoading : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    void seedLibrary()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'notes','label':'Field Notes','topics':['estuary','sediment']}"));
        QVERIFY(m_standin.seedFolder("{'slug':'papers','label':'Papers','topics':['estuary']}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("notes"),
            "[{'id':'n1','filename':'n1.txt','text':'The Thames estuary moves sediment.\\n\\nSecond part about tides.'},"
            "{'id':'n2','filename':'n2.txt','text':'Thames sediment returns each estuary winter.'}]"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("papers"),
            "[{'id':'p1','filename':'p1.txt','text':'An estuary paper.'}]"));
    }

    void load(KnowledgeLibraryViewModel& model, std::optional<QString> theme = std::nullopt, bool related = false)
    {
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model.connections()->loadConnections(token, theme, related); }));
    }

    void loadList(KnowledgeLibraryViewModel& model)
    {
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model.loadCorpora(token, false); }));
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }
    void init() { QVERIFY(m_standin.reset()); }

    void requestPaths_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("corpus");
        QTest::addColumn<bool>("related");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << "" << "" << "" << false << "knowledge/connections";
        QTest::newRow("full") << "Climate" << "co2" << "notes" << false
                              << "knowledge/connections?topic=Climate&q=co2&corpus=notes&theme_detail=1";
        QTest::newRow("related") << "Climate" << "co2" << "notes" << true
                                 << "knowledge/connections?topic=Climate&q=co2&corpus=notes&related=1&theme_detail=1";
        QTest::newRow("encoded") << "a&b c" << "" << "" << false << "knowledge/connections?topic=a%26b%20c&theme_detail=1";
    }
    void requestPaths()
    {
        QFETCH(QString, topic);
        QFETCH(QString, q);
        QFETCH(QString, corpus);
        QFETCH(bool, related);
        QFETCH(QString, expected);
        const auto some = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
        QCOMPARE(knowledgeConnectionsURL(some(topic), some(q), some(corpus), related, !topic.isEmpty()), expected);
    }

    void aFullLoadFillsTheExplorerAndATimedThemeLoadNamesIt()
    {
        seedLibrary();
        auto model = m_standin.makeModel();
        loadList(*model);
        load(*model);
        QVERIFY(!model->connections()->isLoadingConnections());
        QCOMPARE(model->connections()->connectionsTopics().size(), 1);
        QCOMPARE(model->connections()->connectionsTopics().first().topic, QStringLiteral("estuary"));
        QVERIFY(model->connections()->connectionsThemes().size() >= 2);
        QCOMPARE(model->connections()->connectionsEntitiesState(), QStringLiteral("ready"));
        QVERIFY(std::any_of(model->connections()->connectionsEntities().cbegin(), model->connections()->connectionsEntities().cend(),
                            [](const KnowledgeEntity& entity) { return entity.label == u"Thames"; }));
        QCOMPARE(model->connections()->connectionsContradictionsState(), QStringLiteral("empty"));
        QVERIFY(!model->connections()->connectionsEdges().isEmpty());
        QVERIFY(model->connections()->connectionsSidebarEverLoaded());

        model->connections()->selectSemanticTheme(QStringLiteral("  Theme "));
        QVERIFY(!model->connections()->connectionsActiveTheme());
        model->connections()->selectConnectionsTheme(QStringLiteral("Sediment "));
        load(*model, QStringLiteral("Sediment "));
        // The theme detail's own label wins.
        QCOMPARE(*model->connections()->connectionsActiveTheme(), QStringLiteral("Sediment"));
        QVERIFY(model->connections()->connectionsThemeDetail());
        QCOMPARE(model->connections()->connectionsThemeDetail()->sources->size(), 2);

        const KnowledgeConnectionSource source = model->connections()->connectionsThemeDetail()->sources->first();
        model->connections()->selectConnectionSource(source);
        QCOMPARE(model->connections()->connectionsSourceDetailTitle(), QStringLiteral("n1.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->connections()->isLoadingConnectionsSource() && !model->connections()->connectionsSourceDetailText().isEmpty(), 5000);
        QVERIFY(!model->connections()->connectionsSourceDetailText().startsWith(QLatin1Char('[')));
        QCOMPARE(model->connections()->connectionsSourceConnectionRationale(),
                 QStringLiteral("Indexed under “Sediment” when this library was added."));
        QVERIFY(model->connections()->connectionsSourceHighlightTerms().contains(QStringLiteral("Sediment")));

        // A full reload keeps the selected document when it is still there.
        load(*model);
        QCOMPARE(model->connections()->connectionsSelectedSourceKey(), std::optional<QString>(source.id()));
    }

    void relatedContentAndItsFailures()
    {
        seedLibrary();
        auto model = m_standin.makeModel();
        loadList(*model);
        load(*model, QStringLiteral("estuary"), true);
        QCOMPARE(model->connections()->connectionsRelatedHits().size(), 3);
        QVERIFY(model->connections()->connectionsRelatedSearched());
        QCOMPARE(model->connections()->connectionsRelatedHits().first().via, QStringLiteral("search"));
        QVERIFY(model->connections()->connectionsRelatedHits().first().id.endsWith(QStringLiteral("|0")));

        load(*model, QStringLiteral("glacier"), true);
        QVERIFY(model->connections()->connectionsRelatedHits().isEmpty());
        QCOMPARE(model->statusMessage(), QStringLiteral("No related content found for this theme."));

        QVERIFY(m_standin.scriptFaults("{'connections':{'status':200,'body':'[1]'}}"));
        load(*model, QStringLiteral("estuary"), true);
        QCOMPARE(model->statusMessage(), QStringLiteral("Could not parse related content response."));
        QVERIFY(!model->connections()->connectionsRelatedSearched());
    }

    void failuresFollowTheSidebarRule()
    {
        seedLibrary();
        auto model = m_standin.makeModel();
        loadList(*model);
        QVERIFY(m_standin.scriptFaults("{'connections':{'status':500,'error':'graph store down'}}"));
        load(*model);
        QCOMPARE(model->statusMessage(), QStringLiteral("graph store down"));
        QVERIFY(model->connections()->connectionsThemes().isEmpty());
        QCOMPARE(model->connections()->connectionsEntitiesState(), QStringLiteral("disabled"));

        QVERIFY(m_standin.scriptFaults("{'connections':null}"));
        load(*model, QStringLiteral("estuary"), true);
        QVERIFY(!model->connections()->connectionsRelatedHits().isEmpty());
        load(*model);
        load(*model, QStringLiteral("estuary"), true);
        QVERIFY(m_standin.scriptFaults("{'connections':{'status':429,'error':'slow'}}"));
        load(*model);
        QCOMPARE(model->statusMessage(), QStringLiteral("Connections rate limited — wait a minute and try again."));
        // After an earlier success a failure keeps the related hits and only disables the lists.
        QVERIFY(!model->connections()->connectionsRelatedHits().isEmpty());
        QCOMPARE(model->connections()->connectionsContradictionsState(), QStringLiteral("disabled"));
        model->connections()->selectConnectionsTheme(QStringLiteral("estuary"));
        QCOMPARE(model->statusMessage(), QString());
    }

    void aScopeWithoutAFolderAsksForOne()
    {
        auto model = m_standin.makeModel();
        model->connections()->setConnectionsScopeAll(false);
        load(*model);
        QCOMPARE(model->statusMessage(), QStringLiteral("Select a folder, or switch scope to All folders."));
        QCOMPARE(m_standin.servedCount(QStringLiteral("connections")), 0);
        QVERIFY(!model->connections()->isLoadingConnections());
    }

    void anOvertakenLoadWritesNothing()
    {
        seedLibrary();
        auto model = m_standin.makeModel();
        loadList(*model);
        QVERIFY(m_standin.scriptFaults("{'connections':{'delay':0.6}}"));
        model->startOperation([&model](CancelToken token) { return model->connections()->loadConnections(token, std::nullopt, false); });
        QTest::qWait(100);
        QVERIFY(m_standin.scriptFaults("{'connections':{'status':500,'error':'second'}}"));
        load(*model);
        QVERIFY(model->connections()->connectionsThemes().isEmpty());
        QTest::qWait(800);
        // The first, slower reply arrived last and was dropped.
        QVERIFY(model->connections()->connectionsThemes().isEmpty());
        QVERIFY(!model->connections()->isLoadingConnections());
    }

    void entitiesOpenInTheGraph()
    {
        auto model = m_standin.makeModel();
        KnowledgeEntity entity;
        entity.label = QStringLiteral("River Thames");
        model->connections()->openEntityInGraph(entity);
        QCOMPARE(model->graph()->graphStatusMessage(), QStringLiteral("Select a folder first."));
        entity.corpusSlug = QStringLiteral(" Notes ");
        entity.entityKey = QStringLiteral(" River_Thames ");
        model->connections()->openEntityInGraph(entity);
        QCOMPARE(model->graph()->graphLayer(), QStringLiteral("entity"));
        QCOMPARE(model->graph()->graphFocusNodeId(), QStringLiteral("knowledge:notes:entity:river_thames"));
        QVERIFY(model->pendingGraphExplorerPresentation());
        QCOMPARE(*model->graphCorpusSlug(), QStringLiteral("notes"));
    }

    void labelsAndFilters()
    {
        seedLibrary();
        auto model = m_standin.makeModel();
        loadList(*model);
        QCOMPARE(model->folderLabel(QStringLiteral(" NOTES ")), QStringLiteral("Field Notes"));
        QCOMPARE(model->folderLabel(QStringLiteral("Abc")), QStringLiteral("abc"));
        QCOMPARE(model->folderLabel(std::nullopt), QString());
        KnowledgeContradictionClaimSide side;
        side.sourceSlug = QStringLiteral("papers");
        QCOMPARE(model->connections()->claimSideSourceLabel(side, std::nullopt), QStringLiteral("Papers"));
        side.sourceName = QStringLiteral(" p1.txt ");
        QCOMPARE(model->connections()->claimSideSourceLabel(side, std::nullopt), QStringLiteral("p1.txt"));
        QCOMPARE(model->connections()->claimSideSourceLabel(std::nullopt, QStringLiteral("notes")), QStringLiteral("Field Notes"));

        KnowledgeContradiction contradiction;
        contradiction.kind = QStringLiteral("NUMERIC");
        QCOMPARE(knowledgeContradictionKindLabel(contradiction), QStringLiteral("Numeric"));
        contradiction.kind.reset();
        QCOMPARE(knowledgeContradictionKindLabel(contradiction), QStringLiteral("Contradiction"));
        contradiction.entityLabel = QStringLiteral("Entity");
        contradiction.entityKeys = QStringList{QStringLiteral(" "), QStringLiteral(" tide ")};
        QCOMPARE(knowledgeContradictionEntityLabel(contradiction), std::optional<QString>(QStringLiteral("tide")));

        QCOMPARE(connectionsEntitiesStateFor(QStringLiteral(" Weird "), {}, {}), QStringLiteral("disabled"));
        QCOMPARE(connectionsContradictionsStateFor(QStringLiteral("ready"), {}), QStringLiteral("empty"));
        QCOMPARE(connectionsContradictionsStateFor(std::nullopt, {}), QStringLiteral("disabled"));
    }

    void highlightsUnderlineEveryOccurrence()
    {
        const QString text = QStringLiteral("Data and DATA");
        const auto ranges = highlightedExcerptRanges(text, {QStringLiteral("data"), QStringLiteral("a")});
        QCOMPARE(ranges.size(), 2);
        QCOMPARE(ranges.at(0).first, 0);
        QCOMPARE(ranges.at(1).first, 9);
        QTextDocument document;
        QTextCursor(&document).insertFragment(highlightedExcerpt(text, {QStringLiteral("data")}));
        QTextCursor probe(&document);
        probe.setPosition(10);
        QVERIFY(probe.charFormat().fontUnderline());
        probe.setPosition(6);
        QVERIFY(!probe.charFormat().fontUnderline());
    }

    void sourceTextHelpers()
    {
        QVERIFY(isKnowledgeNotFoundReply(QStringLiteral("  No document matching 'x'")));
        QVERIFY(!isKnowledgeNotFoundReply(QStringLiteral("no document matching")));
        QCOMPARE(strippingKnowledgeTextHeader(QStringLiteral("[a.txt] chars 0-5 of 5\n\n \nBody\n\nMore")),
                 QStringLiteral("Body\n\nMore"));
        QCOMPARE(strippingKnowledgeTextHeader(QStringLiteral("[a] note\nBody")), QStringLiteral("[a] note\nBody"));
        QCOMPARE(knowledgeMatchingPassage(QStringLiteral("One.\n\nTwo tides.\n\nThree tides."), {QStringLiteral("TIDES")}),
                 QStringLiteral("Two tides."));
        QCOMPARE(knowledgeMatchingPassage(QString(500, QLatin1Char('x')), {}).size(), 480);
        QVERIFY(knowledgeExcerptRepeatsOpening(QStringLiteral("Opening words"), QStringLiteral("Opening words and more")));
        QVERIFY(!knowledgeExcerptRepeatsOpening(QStringLiteral("Later words"), QStringLiteral("Opening\n\nLater words")));
        QCOMPARE(knowledgeConnectionsSectionBullets(QStringLiteral(
                     "# T\n## connections here\n- First\n  continues\n• Second\n\n## Next\n- no")),
                 (QStringList{QStringLiteral("First continues"), QStringLiteral("Second")}));
    }
};

KAVO_TEST(TestKnowledgeConnectionsLoading)
#include "TestKnowledgeConnectionsLoading.moc"
