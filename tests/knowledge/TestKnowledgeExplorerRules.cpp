#include "knowledge/KnowledgeExplorerRules.h"
#include "support/TestRegistry.h"

#include <QTest>

// The explorer's texts and rules: empty texts by state, highlighted rows, counts and spoken
// labels, document lines, the repeated-summary test, relative ages, prompts and graph states.
class TestKnowledgeExplorerRules : public QObject
{
    Q_OBJECT
private:
    static std::optional<QString> optionalText(const QString& text, bool present)
    {
        return present ? std::optional<QString>(text) : std::nullopt;
    }

private slots:
    void themesEmptyTexts_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("missingReason");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("expected");
        const QString unreadable = "Connections data for this library is unreadable (the file may be corrupt). Use Advanced → "
                                   "Rebuild connections to regenerate it.";
        const QString notReady = "Connections are not ready yet. Use Advanced → Rebuild connections after your library "
                                 "finishes setting up.";
        const QString noThemes = "No themes yet. Available after your library finishes setting up, or use Advanced → Rebuild "
                                 "connections.";
        const QString later = "Connections appear after your library finishes setting up.";
        QTest::newRow("corrupt") << true << "corrupt" << true << "complete" << unreadable;
        QTest::newRow("Corrupt in another case") << true << "Corrupt" << true << "complete" << notReady;
        QTest::newRow("missing without reason") << true << "" << true << "complete" << notReady;
        QTest::newRow("complete") << true << "" << false << "complete" << noThemes;
        QTest::newRow("still running") << true << "" << false << "running" << later;
        QTest::newRow("nothing selected") << false << "corrupt" << true << "complete" << later;
    }
    void themesEmptyTexts()
    {
        QFETCH(bool, selected);
        QFETCH(QString, missingReason);
        QFETCH(bool, missing);
        QFETCH(QString, digest);
        QFETCH(QString, expected);
        QList<KnowledgeMissingConnectionsCorpus> index;
        index.append({std::nullopt, std::nullopt, QStringLiteral("corrupt")}); // no slug: never matches
        if (missing)
            index.append({QStringLiteral("notes"), std::nullopt, optionalText(missingReason, !missingReason.isEmpty())});
        KnowledgeCorpusRow row;
        row.slug = QStringLiteral("notes");
        row.digestStatus = digest;
        QCOMPARE(KnowledgeExplorerRules::themesEmptyText(optionalText("notes", selected), index, {row}), expected);
    }

    void listEmptyTexts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("themed");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("semantic");
        QTest::addColumn<QString>("entities");
        QTest::addColumn<QString>("claims");
        QTest::addColumn<QString>("contradictions");
        QTest::newRow("search") << "acme" << true << "empty" << "No semantic themes match your search."
                                << "No entities match your search." << "No claims match your search."
                                << "No contradictions match your search.";
        QTest::newRow("spaces and an empty theme")
            << "   " << true << "empty"
            << "No embedding clusters share documents with this topic. Try clearing the theme filter to browse all semantic "
               "themes."
            << "No entities in documents tagged with this theme (or matching by name)."
            << "No claims in documents tagged with this theme (or matching in text)."
            << "No contradictions linked to this theme's entities or documents.";
        QTest::newRow("empty state")
            << "" << false << "empty"
            << "Themes from search will appear after your library finishes setting up (or if this feature is disabled)."
            << "No entities in this library yet. Available after your library finishes setting up."
            << "No claims in this library yet. Available after your library finishes setting up."
            << "No contradictions in this library yet. Available after your library finishes setting up.";
        QTest::newRow("Empty with a capital")
            << "" << false << "Empty"
            << "Themes from search will appear after your library finishes setting up (or if this feature is disabled)."
            << "Entities appear after your library finishes setting up (or if this feature is disabled)."
            << "Claims appear after your library finishes setting up (or if this feature is disabled)."
            << "No contradictions yet. They appear when heuristic detection finds conflicting claims across documents.";
    }
    void listEmptyTexts()
    {
        QFETCH(QString, query);
        QFETCH(bool, themed);
        QFETCH(QString, state);
        const std::optional<QString> theme = optionalText(QString(), themed);
        QTEST(KnowledgeExplorerRules::semanticThemesEmptyText(query, theme), "semantic");
        QTEST(KnowledgeExplorerRules::entitiesEmptyText(query, theme, state), "entities");
        QTEST(KnowledgeExplorerRules::claimsEmptyText(query, theme, state), "claims");
        QTEST(KnowledgeExplorerRules::contradictionsEmptyText(query, theme, state), "contradictions");
    }

    void selectionHighlights()
    {
        using namespace KnowledgeExplorerRules;
        QVERIFY(themeRowSelected(QStringLiteral("CLIMATE"), QStringLiteral("Climate"), std::nullopt));
        QVERIFY(themeRowSelected(QStringLiteral("co2-key"), QStringLiteral("Carbon"), QStringLiteral("CO2-Key")));
        QVERIFY(!themeRowSelected(QStringLiteral(" climate"), QStringLiteral("Climate"), std::nullopt));
        QVERIFY(!themeRowSelected(QString(), QString(), std::nullopt));
        QVERIFY(!themeRowSelected(std::nullopt, QStringLiteral("Climate"), std::nullopt));
        KnowledgeEntity entity;
        entity.label = QStringLiteral("Acme");
        entity.entityKey = QStringLiteral("acme-corp");
        QVERIFY(entityIsActive(QStringLiteral("ACME"), entity));
        QVERIFY(entityIsActive(QStringLiteral("Acme-Corp"), entity));
        QVERIFY(!entityIsActive(QString(), entity));
    }

    void rowCountsAndSpokenLabels()
    {
        using namespace KnowledgeExplorerRules;
        KnowledgeIntraCorpusTheme theme;
        theme.label = QStringLiteral("Estuary");
        theme.sourceSlugs = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(topicThemeDocumentCount(theme), 2);
        // The spoken count is the shown one, also when only the document list gives it.
        QCOMPARE(topicThemeAccessibleLabel(theme), QStringLiteral("Estuary, 2 documents"));
        theme.sourceCount = 1;
        QCOMPARE(topicThemeAccessibleLabel(theme), QStringLiteral("Estuary, 1 document"));
        theme.sourceCount.reset();
        theme.sourceSlugs.reset();
        QCOMPARE(topicThemeAccessibleLabel(theme), QStringLiteral("Estuary, 0 documents"));

        KnowledgeSemanticTheme cluster;
        cluster.label = QStringLiteral("Tides");
        cluster.size = 4;
        QCOMPARE(semanticThemeAccessibleLabel(cluster), QStringLiteral("Tides, semantic cluster, 4 documents"));
        QCOMPARE(coherenceText(0.456), QStringLiteral("coherence 0.46"));
        QCOMPARE(keywordsLine(QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}), QStringLiteral("a, b, c, d, e, f"));
        QCOMPARE(keywordsLine(QStringList{}), QString());

        KnowledgeIntraCorpusTheme blank;
        blank.label = QStringLiteral("   ");
        blank.canonicalKey = QStringLiteral(" key ");
        QCOMPARE(topicThemeSelectionKey(blank), QStringLiteral(" key "));
        blank.canonicalKey.reset();
        QCOMPARE(topicThemeSelectionKey(blank), QString());

        KnowledgeEntity entity;
        entity.label = QStringLiteral("Acme");
        entity.kind = QStringLiteral("PROPER");
        QCOMPARE(entityKindBadge(entity), QStringLiteral("Proper"));
        QCOMPARE(entityAccessibleLabel(entity), QStringLiteral("Acme, Proper entity, 0 mentions"));
        entity.kind = QStringLiteral("person");
        entity.mentionCount = 3;
        QCOMPARE(entityKindBadge(entity), QStringLiteral("Term"));
        QCOMPARE(entityMentionsText(entity), QStringLiteral("3 mentions"));

        KnowledgeClaim claim;
        claim.claimText = QStringLiteral("Acme bought Beta.");
        claim.entityLabels = QStringList{"Entity", " Acme ", "", "B", "C", "D", "E"};
        QCOMPARE(claimChipLabels(claim), (QStringList{" Acme ", "B", "C", "D"}));
        QCOMPARE(claimAccessibleLabel(claim), claim.claimText);
        claim.entityLabels = QStringList{"Entity"};
        QCOMPARE(claimAccessibleLabel(claim), QStringLiteral("Acme bought Beta., not linked to an entity"));

        KnowledgeContradiction contradiction;
        contradiction.kind = QStringLiteral("NEGATION");
        contradiction.entityLabel = QStringLiteral("Entity");
        contradiction.entityKey = QStringLiteral("acme");
        QCOMPARE(contradictionAccessibleLabel(contradiction, "a.txt", "b.txt"),
                 QStringLiteral("Contradiction (Negation) about acme between a.txt and b.txt"));
        contradiction.entityKey.reset();
        contradiction.kind = QStringLiteral(" numeric");
        QCOMPARE(contradictionAccessibleLabel(contradiction, "a.txt", QString()),
                 QStringLiteral("Contradiction (Contradiction), not linked to an entity, between a.txt and "));
    }

    void documentLines_data()
    {
        QTest::addColumn<QString>("locator");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("relPath");
        QTest::addColumn<QString>("location");
        QTest::newRow("locator and page") << "§ 2" << 4 << "a/b.txt" << "§ 2 · page 4";
        QTest::newRow("page only") << "" << 3 << "a/b.txt" << "page 3";
        QTest::newRow("page zero falls back") << "" << 0 << "a/b.txt" << "a/b.txt";
        QTest::newRow("spaces are kept") << "  " << -1 << "a/b.txt" << "  ";
        QTest::newRow("nothing") << "" << -1 << "" << "";
    }
    void documentLines()
    {
        QFETCH(QString, locator);
        QFETCH(int, page);
        QFETCH(QString, relPath);
        QFETCH(QString, location);
        KnowledgeConnectionSource source;
        if (!locator.isEmpty())
            source.passageLocator = locator;
        if (page >= 0)
            source.page = page;
        if (!relPath.isEmpty())
            source.relPath = relPath;
        const std::optional<KnowledgeExplorerRules::DocumentLocation> line = KnowledgeExplorerRules::documentLocationLine(source);
        QCOMPARE(line ? line->text : QString(), location);
    }

    void documentNamesTextsAndLinks()
    {
        using namespace KnowledgeExplorerRules;
        KnowledgeConnectionSource source;
        QCOMPARE(documentName(source), QStringLiteral("Document"));
        QVERIFY(!documentTextLine(source));
        source.topicLabels = QStringList{"Tides", "Mud"};
        QCOMPARE(documentTextLine(source)->text, QStringLiteral("Topics: Tides, Mud"));
        source.connectionExcerpt = QStringLiteral("The mud flats.");
        QVERIFY(documentTextLine(source)->excerpt);

        source.passageLocator = QStringLiteral("   ");
        source.relPath = QStringLiteral("notes/mud.txt");
        QCOMPARE(passageLinkTitle(QString(), source)->title, QStringLiteral("notes/mud.txt"));
        QVERIFY(!passageLinkTitle(QString(), source)->semibold);
        QVERIFY(passageLinkTitle(QStringLiteral("§ 3"), source)->semibold);
        QVERIFY(!passageLinkTitle(QString(), KnowledgeConnectionSource()));

        KnowledgeThemeDetail detail;
        detail.sourceCount = 12;
        QCOMPARE(*themeDocumentsCountLine(detail), QStringLiteral("12 documents"));
        detail.taggedSourceCount = 9;
        detail.semanticSourceCount = 3;
        QCOMPARE(*themeDocumentsCountLine(detail), QStringLiteral("12 documents · 9 indexed · 3 thematic"));
        detail.sourceCount = 0;
        QVERIFY(!themeDocumentsCountLine(detail));
    }

    void repeatedSummaries_data()
    {
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("repeats");
        QTest::newRow("summary starts with excerpt") << "The mud" << "The mud moves." << true;
        QTest::newRow("excerpt starts with summary") << "Short summary and more" << "Short summary" << true;
        QTest::newRow("first paragraph any case") << "the MUD moves north" << "  The mud moves north in winter.\n\nMore." << true;
        QTest::newRow("different") << "Tides rise." << "Sediment settles.\n\nTides rise." << false;
        QTest::newRow("empty excerpt") << "  " << "Anything" << false;
        QTest::newRow("case differs at the start") << "the mud" << "The mud." << true;
    }
    void repeatedSummaries()
    {
        QFETCH(QString, excerpt);
        QFETCH(QString, summary);
        QTEST(KnowledgeExplorerRules::summaryRepeatsExcerpt(excerpt, summary), "repeats");
    }

    void relativeAges_data()
    {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank") << "  " << "";
        QTest::newRow("not a time") << " yesterday " << "yesterday";
        QTest::newRow("seconds") << "2026-01-01T11:59:30Z" << "just now";
        QTest::newRow("fractional minutes") << "2026-01-01T11:54:59.500Z" << "5m ago";
        QTest::newRow("hours") << "2026-01-01T09:00:00Z" << "3h ago";
        QTest::newRow("days") << "2025-12-29T12:00:00Z" << "3d ago";
    }
    void relativeAges()
    {
        QFETCH(QString, timestamp);
        const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        QTEST(KnowledgeExplorerRules::knowledgeRelativeAgeLabel(timestamp, now), "expected");
    }

    void prompts()
    {
        QCOMPARE(KnowledgeExplorerRules::knowledgeGapAskPrompt(QStringLiteral("\n tidal mud \n")),
                 QStringLiteral("Search my knowledge libraries for “tidal mud” and answer using only cited documents from my "
                                "library."));
        QCOMPARE(KnowledgeExplorerRules::knowledgeTopicStrengthenPrompt(QStringLiteral(" estuaries ")),
                 QStringLiteral("I'd like to strengthen what you know about \"estuaries\" from my knowledge libraries. What "
                                "can you find, and what still seems thin?"));
        QCOMPARE(KnowledgeExplorerRules::topicAnswerCountText(3), QStringLiteral("3 chats"));
        KnowledgeSharedTopic topic;
        topic.topic = QStringLiteral("estuary");
        topic.corpora = QList<KnowledgeTopicCorpus>{{QStringLiteral("notes"), QStringLiteral("Field Notes")},
                                                    {std::nullopt, std::nullopt},
                                                    {QStringLiteral("papers"), std::nullopt}};
        QCOMPARE(KnowledgeExplorerRules::sharedTopicLibrariesLine(topic), QStringLiteral("Field Notes, papers"));
    }

    void graphStates_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::newRow("entity to rebuild") << "entity" << "rebuild_graph" << "No entity graph"
                                           << "No linked excerpts for this entity yet. Refresh suggestions to view them.";
        QTest::newRow("entity") << "entity" << "" << "No entity graph"
                                << "Select an entity and use View in graph from Connections.";
        QTest::newRow("similarity") << "similarity" << "" << "No related graph"
                                    << "Related links appear after your library finishes setting up.";
        QTest::newRow("concept") << "concept" << "" << "No concept graph"
                                 << "Topics and links appear after your library finishes setting up.";
        QTest::newRow("other") << "Entity" << "rebuild_graph" << "No concept graph"
                               << "Topics and links appear after your library finishes setting up.";
    }
    void graphStates()
    {
        QFETCH(QString, layer);
        QFETCH(QString, note);
        const KnowledgeExplorerRules::GraphEmptyState state = KnowledgeExplorerRules::graphCanvasEmptyState(layer, note);
        QTEST(state.title, "title");
        QTEST(state.description, "description");
        QCOMPARE(KnowledgeExplorerRules::graphPassageHeading(QStringLiteral("  ")), QStringLiteral("Excerpt"));
        QCOMPARE(KnowledgeExplorerRules::graphLoadingText().toUtf8().size(), 16);
    }
};

KAVO_TEST(TestKnowledgeExplorerRules)
#include "TestKnowledgeExplorerRules.moc"
