#include "app/AppCommands.h"
#include "design/ContextMenuKey.h"
#include "design/ThemeLookup.h"
#include "knowledge/KnowledgeConnectionsExplorerSheet.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryGaps.h"
#include "knowledge/KnowledgeLibraryConnections.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeConnectionsSidebar.h"
#include "knowledge/KnowledgeExplorerRowList.h"
#include "knowledge/KnowledgeExplorerSection.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeRelatedContentBlock.h"
#include "knowledge/KnowledgeSheetPalette.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeThemeDocumentsColumn.h"
#include "knowledge/KnowledgeThemeExcerptPane.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// The connections explorer: its sidebar sections and their states, the scope and theme search,
// row clicks, the ask routine, the theme documents and excerpt columns, related content, and a
// walk from theme to excerpt against the stand-in.
class TestKnowledgeConnectionsExplorer : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static QList<KnowledgeIntraCorpusTheme> topicThemes(int count)
    {
        QList<KnowledgeIntraCorpusTheme> themes;
        for (int i = 0; i < count; ++i) {
            KnowledgeIntraCorpusTheme theme;
            theme.label = QStringLiteral("Theme %1").arg(i);
            theme.corpusSlug = QStringLiteral("notes");
            theme.sourceCount = i;
            themes.append(theme);
        }
        return themes;
    }
    static QList<KnowledgeSemanticTheme> clusters(int count)
    {
        QList<KnowledgeSemanticTheme> themes;
        for (int i = 0; i < count; ++i) {
            KnowledgeSemanticTheme theme;
            theme.label = QStringLiteral("Cluster %1").arg(i);
            theme.coherence = 0.456;
            theme.keywords = QStringList{"a", "b", "c", "d", "e", "f", "g"};
            themes.append(theme);
        }
        return themes;
    }
    static KnowledgeEntity entity(const QString& label, const std::optional<QString>& corpus)
    {
        KnowledgeEntity value;
        value.label = label;
        value.entityKey = label.toLower();
        value.corpusSlug = corpus;
        value.mentionCount = 2;
        return value;
    }
    static void clickRow(KnowledgeExplorerRowList* list, qsizetype index)
    {
        list->resize(300, list->heightForWidth(300));
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(index).center() - QPoint(30, 0));
    }
    static KnowledgeConnectionSource document(const QString& slug, const QString& excerpt)
    {
        KnowledgeConnectionSource source;
        source.slug = slug;
        source.filename = slug + QStringLiteral(".txt");
        source.corpusSlug = QStringLiteral("notes");
        source.connectionExcerpt = excerpt;
        source.passageLocator = QStringLiteral("§ 1");
        source.page = 2;
        source.membership = QStringLiteral("semantic");
        return source;
    }

private slots:
    void initTestCase()
    {
        // Shift+F10 asks for the focused control's menu, as in the application.
        ContextMenuKey::install();
        QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError()));
    }
    void init() { QVERIFY(m_standin.reset()); }

    void themeListsCapAtEightyRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("hint");
        QTest::newRow("80") << 80 << 80 << false;
        QTest::newRow("81") << 81 << 80 << true;
        QTest::newRow("none") << 0 << 0 << false;
    }
    void themeListsCapAtEightyRows()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(bool, hint);
        KnowledgeLibraryViewModel model;
        model.connections()->setConnectionsThemes(topicThemes(count));
        model.connections()->setConnectionsSemanticThemes(clusters(count));
        KnowledgeConnectionsSidebar sidebar(&model, {});
        QCOMPARE(sidebar.themesSection()->rows()->rows().size(), rows);
        QCOMPARE(sidebar.semanticSection()->rows()->rows().size(), rows);
        QCOMPARE(!sidebar.themesSection()->hintText().isEmpty(), hint);
        QCOMPARE(!sidebar.semanticSection()->hintText().isEmpty(), hint);
        if (count == 0) {
            QCOMPARE(sidebar.themesSection()->emptyText(),
                     QStringLiteral("Connections appear after your library finishes setting up."));
            model.connections()->setIsLoadingConnections(true);
            sidebar.refreshNow();
            QCOMPARE(sidebar.themesSection()->loadingText(), QStringLiteral("Loading themes…"));
            QCOMPARE(sidebar.semanticSection()->loadingText(), QStringLiteral("Loading semantic themes…"));
            return;
        }
        const KnowledgeExplorerRow semantic = sidebar.semanticSection()->rows()->rows().first();
        QCOMPARE(semantic.lines.size(), 3);
        QCOMPARE(semantic.lines.at(2).runs.first().text, QStringLiteral("a, b, c, d, e, f"));
        QCOMPARE(semantic.lines.at(1).runs.last().text, QStringLiteral("coherence 0.46"));
        QVERIFY(!semantic.lines.at(1).runs.last().help.isEmpty());
    }

    void sectionsShowAsTheStatesAllow()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeConnectionsSidebar sidebar(&model, {});
        // Disabled by default: no entities, claims or contradictions.
        QVERIFY(!sidebar.entitiesSection()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.claimsSection()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.contradictionsSection()->isVisibleTo(&sidebar));
        QVERIFY(sidebar.sharedTopicsSection()->isVisibleTo(&sidebar));
        QVERIFY(sidebar.notesSection()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.gapsSection()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.topicsSection()->isVisibleTo(&sidebar));
        QCOMPARE(sidebar.sharedTopicsSection()->emptyText(), QStringLiteral("Topics appear after you add two or more libraries."));

        model.connections()->setConnectionsEntitiesState(QStringLiteral(" Ready "));
        model.connections()->setConnectionsContradictionsState(QStringLiteral("DISABLED "));
        QList<KnowledgeEntity> many;
        for (int i = 0; i < 300; ++i)
            many.append(entity(QStringLiteral("Entity %1").arg(i), QStringLiteral("notes")));
        model.connections()->setConnectionsEntities(many);
        model.gaps()->setKnowledgeGaps({{QStringLiteral("g1"), QStringLiteral("tidal mud"), QString(), QString()}});
        sidebar.refreshNow();
        QVERIFY(sidebar.entitiesSection()->isVisibleTo(&sidebar));
        QVERIFY(sidebar.claimsSection()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.contradictionsSection()->isVisibleTo(&sidebar));
        QVERIFY(sidebar.gapsSection()->isVisibleTo(&sidebar));
        QCOMPARE(sidebar.entitiesSection()->rows()->rows().size(), 300);
        QCOMPARE(sidebar.claimsSection()->emptyText(),
                 QStringLiteral("Claims appear after your library finishes setting up (or if this feature is disabled)."));

        // Old rows stay while a load runs: neither the loading row nor an empty text.
        model.connections()->setIsLoadingConnections(true);
        sidebar.refreshNow();
        QVERIFY(!sidebar.entitiesSection()->isLoadingShown());
        QCOMPARE(sidebar.entitiesSection()->emptyText(), QString());
        QCOMPARE(sidebar.claimsSection()->loadingText(), QStringLiteral("Loading claims…"));
        model.connections()->setConnectionsEntities({});
        sidebar.refreshNow();
        QCOMPARE(sidebar.entitiesSection()->loadingText(), QStringLiteral("Loading entities…"));

        // Changes arrive in one refresh per turn of the event loop.
        model.connections()->setIsLoadingConnections(false);
        model.connections()->setConnectionsSearchQuery(QStringLiteral("acme"));
        QTRY_COMPARE(sidebar.entitiesSection()->emptyText(), QStringLiteral("No entities match your search."));
    }

    void scopeAndThemeSearch()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeConnectionsSidebar sidebar(&model, {});
        sidebar.show();
        QVERIFY(!sidebar.scopeBox()->isEnabled());
        QVERIFY(sidebar.searchField()->isEnabled());
        QVERIFY(sidebar.allLibrariesButton()->isChecked());
        QVERIFY(!sidebar.clearButton()->isVisibleTo(&sidebar));
        QCOMPARE(sidebar.searchField()->placeholderText(), QStringLiteral("Search themes"));

        // Escape with nothing to clear leaves everything as it is.
        QTest::keyClick(sidebar.searchField(), Qt::Key_Escape);
        QVERIFY(!model.connections()->connectionsActiveTheme());

        QTest::keyClicks(sidebar.searchField(), QStringLiteral("  "));
        QCOMPARE(model.connections()->connectionsSearchQuery(), QStringLiteral("  "));
        sidebar.refreshNow();
        QVERIFY(sidebar.clearButton()->isVisibleTo(&sidebar));

        // Return with only spaces keeps the selected theme.
        model.connections()->setConnectionsActiveTheme(QStringLiteral("Tides"));
        QTest::keyClick(sidebar.searchField(), Qt::Key_Return);
        QCOMPARE(model.connections()->connectionsActiveTheme(), std::optional<QString>(QStringLiteral("Tides")));
        // A real search drops it.
        model.connections()->setConnectionsSearchQuery(QStringLiteral("mud"));
        sidebar.goButton()->click();
        QVERIFY(!model.connections()->connectionsActiveTheme());
        QCOMPARE(model.connections()->connectionsSearchQuery(), QStringLiteral("mud"));

        model.connections()->setConnectionsActiveTheme(QStringLiteral("Tides"));
        QTest::keyClick(sidebar.searchField(), Qt::Key_Escape);
        QVERIFY(!model.connections()->connectionsActiveTheme());
        QCOMPARE(model.connections()->connectionsSearchQuery(), QString());

        model.setSelectedSlug(QStringLiteral("notes"));
        sidebar.refreshNow();
        QVERIFY(sidebar.scopeBox()->isEnabled());
        sidebar.thisLibraryButton()->click();
        QVERIFY(!model.connections()->connectionsScopeAll());
    }

    void rowClicksSelectThemesAndOpenTheGraph()
    {
        KnowledgeLibraryViewModel model;
        model.setSelectedSlug(QStringLiteral("notes"));
        model.connections()->setConnectionsEntitiesState(QStringLiteral("ready"));
        model.connections()->setConnectionsContradictionsState(QStringLiteral("ready"));
        model.connections()->setConnectionsEntities({entity(QStringLiteral("Acme"), QStringLiteral("notes"))});
        KnowledgeClaim linked;
        linked.id = QStringLiteral("c1");
        linked.claimText = QStringLiteral("Acme bought Beta.");
        linked.entityLabels = QStringList{"Entity", " Beta "};
        KnowledgeClaim unlinked;
        unlinked.id = QStringLiteral("c2");
        unlinked.claimText = QStringLiteral("Nothing named.");
        model.connections()->setConnectionsClaims({unlinked, linked});
        KnowledgeContradiction contradiction;
        contradiction.id = QStringLiteral("x1");
        contradiction.kind = QStringLiteral("numeric");
        contradiction.entityKey = QStringLiteral("gamma");
        contradiction.claimA = KnowledgeContradictionClaimSide{std::nullopt, QStringLiteral("Gamma is 3."), QStringLiteral("a"),
                                                               QStringLiteral("a.txt")};
        contradiction.claimB = KnowledgeContradictionClaimSide{std::nullopt, QStringLiteral("Gamma is 4."), QStringLiteral("b"),
                                                               std::nullopt};
        model.connections()->setConnectionsContradictions({contradiction});
        KnowledgeConnectionsSidebar sidebar(&model, {});
        sidebar.resize(320, 900);
        sidebar.show();
        const auto readyAgain = [&model] {
            model.connections()->setConnectionsEntitiesState(QStringLiteral("ready"));
            model.connections()->setConnectionsContradictionsState(QStringLiteral("ready"));
        };

        const KnowledgeExplorerRow claimRow = sidebar.claimsSection()->rows()->rows().first();
        QVERIFY(!claimRow.enabled);
        QCOMPARE(claimRow.accessibleLabel, QStringLiteral("Nothing named., not linked to an entity"));
        clickRow(sidebar.claimsSection()->rows(), 0);
        QVERIFY(!model.connections()->connectionsActiveTheme());
        clickRow(sidebar.claimsSection()->rows(), 1);
        QCOMPARE(model.connections()->connectionsActiveTheme(), std::optional<QString>(QStringLiteral("Beta")));
        QVERIFY(model.connections()->connectionsClaims().isEmpty()); // the lists empty at once

        model.connections()->setConnectionsEntities({entity(QStringLiteral("Acme"), QStringLiteral("notes"))});
        model.connections()->setConnectionsContradictions({contradiction});
        readyAgain();
        sidebar.refreshNow();
        QCOMPARE(sidebar.contradictionsSection()->rows()->rows().first().accessibleLabel,
                 QStringLiteral("Contradiction (Numeric) about gamma between a.txt and b"));
        clickRow(sidebar.contradictionsSection()->rows(), 0);
        QCOMPARE(model.connections()->connectionsActiveTheme(), std::optional<QString>(QStringLiteral("gamma")));

        model.connections()->setConnectionsEntities({entity(QStringLiteral("Acme"), QStringLiteral("notes"))});
        readyAgain();
        sidebar.refreshNow();
        KnowledgeExplorerRowList* entities = sidebar.entitiesSection()->rows();
        QCOMPARE(entities->rows().first().trailingAccessibleLabel, QStringLiteral("View Acme in graph"));
        entities->resize(300, entities->heightForWidth(300));
        QTest::mouseClick(entities, Qt::LeftButton, {}, entities->trailingRect(0).center());
        QVERIFY(model.pendingGraphExplorerPresentation());
        QCOMPARE(model.graph()->graphFocusNodeId(), QStringLiteral("knowledge:notes:entity:acme"));
        QCOMPARE(model.graph()->graphLayer(), QStringLiteral("entity"));
        clickRow(entities, 0);
        QCOMPARE(model.connections()->connectionsActiveTheme(), std::optional<QString>(QStringLiteral("acme")));
    }

    // By keys: Tab reaches a list whose rows act, Down moves among those rows (past a plain one),
    // the row the keys stand on is ringed, Return activates it, and the menu key or Shift+F10
    // asks for that row's menu, at the row. A list of plain rows is no stop.
    void rowListByKeys_data()
    {
        QTest::addColumn<bool>("menuKey");
        QTest::newRow("Shift+F10") << false;
        QTest::newRow("menu key") << true;
    }
    void rowListByKeys()
    {
        QFETCH(bool, menuKey);
        const auto row = [](const QString& text, bool interactive) {
            KnowledgeExplorerRow value;
            value.id = text;
            value.interactive = interactive;
            KnowledgeExplorerRun run;
            run.text = text;
            value.lines = {KnowledgeExplorerLine{{run}}};
            return value;
        };
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        auto* plain = new KnowledgeExplorerRowList(&window);
        plain->setRows({row(QStringLiteral("Only a note"), false)});
        auto* list = new KnowledgeExplorerRowList(&window);
        list->setRows({row(QStringLiteral("Acme"), true), row(QStringLiteral("A heading"), false),
                       row(QStringLiteral("Beta"), true)});
        for (QWidget* part : {static_cast<QWidget*>(before), static_cast<QWidget*>(plain), static_cast<QWidget*>(list)})
            layout->addWidget(part);
        window.resize(320, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy activated(list, &KnowledgeExplorerRowList::rowActivated);
        QSignalSpy menus(list, &KnowledgeExplorerRowList::contextMenuRequested);

        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentRow(), 0);
        const QImage ringed = list->grab().toImage();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 2);
        QVERIFY(list->grab().toImage() != ringed);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().value<qsizetype>(), qsizetype(2));

        if (menuKey) {
            // As the window hands the menu key on: to the focus, at its middle.
            const QPoint middle(list->width() / 2, list->height() / 2);
            QContextMenuEvent press(QContextMenuEvent::Keyboard, middle, list->mapToGlobal(middle));
            QApplication::sendEvent(list, &press);
        } else {
            QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        }
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first().first().value<qsizetype>(), qsizetype(2));
        const QPoint at = list->mapFromGlobal(menus.first().at(1).toPoint());
        QVERIFY(list->rowRect(2).adjusted(0, 0, 0, 1).contains(at));

        list->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentRow(), 0);
        QTest::keyClick(list, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), before);
    }

    void theLibraryViewHandsItsChatToTheExplorer()
    {
        KnowledgeLibraryViewModel model;
        AppCommands commands;
        QStringList sent;
        commands.onServiceSendText = [&sent](const QString& text) { sent.append(text); };
        QList<MainWorkspaceMode> modes;
        KnowledgeLibraryView view(&model, KnowledgeLibraryLayout::workspaceMain, nullptr);
        view.setCommands(&commands);
        view.setOnSelectWorkspaceMode([&modes](MainWorkspaceMode mode) { modes.append(mode); });
        view.show();
        model.connections()->setPendingConnectionsExplorerPresentation(true);
        QTRY_VERIFY(view.presentedSheet());
        auto* sidebar = view.presentedSheet()->findChild<KnowledgeConnectionsSidebar*>();
        QVERIFY(sidebar);
        sidebar->askKavo(QStringLiteral("What links the deltas?"));
        QCOMPARE(modes, QList<MainWorkspaceMode>{MainWorkspaceMode::Chat});
        QCOMPARE(sent, QStringList{QStringLiteral("What links the deltas?")});
        view.presentedSheet()->close();
    }

    void askKavoSwitchesToChatAndSendsThePrompt()
    {
        KnowledgeLibraryViewModel model;
        model.gaps()->setKnowledgeGaps({{QStringLiteral("g1"), QStringLiteral(" tidal mud\n"), QStringLiteral("notes"),
                                 QStringLiteral("not a time")}});
        model.gaps()->setTopicConfidenceRows({{QStringLiteral("estuaries"), QStringLiteral("estuaries"), 0.875, 2, QString()}});
        AppCommands commands;
        QList<MainWorkspaceMode> modes;
        QStringList sent;
        commands.onSelectWorkspaceMode = [&modes](MainWorkspaceMode mode) { modes.append(mode); };
        commands.onServiceSendText = [&sent](const QString& text) { sent.append(text); };
        KnowledgeExplorerHandlers handlers;
        handlers.commands = &commands;
        KnowledgeConnectionsSidebar sidebar(&model, handlers);

        QPushButton* ask = nullptr;
        for (QPushButton* button : sidebar.gapsSection()->findChildren<QPushButton*>()) {
            if (button->text() == u"Ask Kavo")
                ask = button;
        }
        QVERIFY(ask);
        ask->click();
        QCOMPARE(modes, QList<MainWorkspaceMode>{MainWorkspaceMode::Chat});
        QCOMPARE(sent, QStringList{QStringLiteral("Search my knowledge libraries for “tidal mud” and answer using only "
                                                  "cited documents from my library.")});
        QStringList texts;
        for (QLabel* label : sidebar.gapsSection()->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(QStringLiteral("not a time")));
        QStringList topicTexts;
        for (QLabel* label : sidebar.topicsSection()->findChildren<QLabel*>())
            topicTexts.append(label->text());
        QVERIFY(topicTexts.contains(QStringLiteral("88% familiar")));
        QVERIFY(topicTexts.contains(QStringLiteral("2 chats")));

        // The sheet's own mode switch wins over the hub's.
        int ownSwitches = 0;
        handlers.onSelectWorkspaceMode = [&ownSwitches](MainWorkspaceMode) { ++ownSwitches; };
        KnowledgeConnectionsSidebar withOwn(&model, handlers);
        withOwn.askKavo(QStringLiteral("prompt"));
        QCOMPARE(ownSwitches, 1);
        QCOMPARE(modes.size(), 1);
        QCOMPARE(sent.last(), QStringLiteral("prompt"));

        // Search puts the topic into the library search.
        for (QPushButton* button : withOwn.topicsSection()->findChildren<QPushButton*>()) {
            if (button->text() == u"Search")
                button->click();
        }
        QCOMPARE(model.search()->searchQuery(), QStringLiteral("estuaries"));
        QCOMPARE(model.search()->searchScope(), KnowledgeSearchScope::library);
    }

    void documentsColumnAndExcerptPane()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeThemeDocumentsColumn column(&model);
        std::optional<KnowledgeConnectionSource> opened;
        KnowledgeThemeExcerptPane pane(&model, [&opened](const KnowledgeConnectionSource& source) { opened = source; });
        QCOMPARE(column.state(), KnowledgeThemeDocumentsColumn::State::noTheme);
        QCOMPARE(pane.hint()->text(), QStringLiteral("Select a theme, then a document."));
        QVERIFY(!pane.related()->isVisibleTo(&pane));

        model.connections()->setConnectionsActiveTheme(QStringLiteral("mud"));
        model.connections()->setIsLoadingConnections(true);
        QCOMPARE(column.state(), KnowledgeThemeDocumentsColumn::State::loading);
        model.connections()->setIsLoadingConnections(false);
        QCOMPARE(column.state(), KnowledgeThemeDocumentsColumn::State::empty);
        QCOMPARE(pane.hint()->text(), QStringLiteral("Select a document to see where this theme appears."));
        QVERIFY(pane.related()->isVisibleTo(&pane));

        KnowledgeThemeDetail detail;
        detail.label = QStringLiteral("Mud");
        detail.sourceCount = 2;
        detail.taggedSourceCount = 1;
        detail.semanticSourceCount = 1;
        KnowledgeConnectionSource nameless;
        detail.sources = QList<KnowledgeConnectionSource>{document(QStringLiteral("flats"), QStringLiteral("The mud flats.")),
                                                          nameless};
        model.connections()->setConnectionsThemeDetail(detail);
        QCOMPARE(column.state(), KnowledgeThemeDocumentsColumn::State::list);
        QCOMPARE(column.headerTitle(), QStringLiteral("Mud"));
        QCOMPARE(column.countLine(), QStringLiteral("2 documents · 1 indexed · 1 thematic"));
        const KnowledgeExplorerRow first = column.rows()->rows().first();
        QCOMPARE(first.lines.first().runs.last().text, QStringLiteral("thematic"));
        QCOMPARE(first.lines.at(1).runs.first().text, QStringLiteral("§ 1 · page 2"));
        QCOMPARE(column.rows()->rows().at(1).lines.first().runs.first().text, QStringLiteral("Document"));

        // The detail as the model holds it after a selection.
        const KnowledgeConnectionSource source = detail.sources->first();
        model.connections()->setConnectionsSelectedSourceKey(source.id());
        model.connections()->setConnectionsSourceDetailTitle(QStringLiteral("flats.txt"));
        model.connections()->setConnectionsSourceConnectionExcerpt(QStringLiteral("The mud flats."));
        model.connections()->setConnectionsSourceHighlightTerms({QStringLiteral("mud"), QStringLiteral("a")});
        model.connections()->setConnectionsSourceDetailText(QStringLiteral("The mud flats. And more."));
        QVERIFY(pane.detail()->isVisibleTo(&pane));
        QCOMPARE(pane.passageLink()->text(), QStringLiteral("§ 1"));
        QVERIFY(pane.excerpt()->text().contains(QStringLiteral("underline")));
        QVERIFY(!pane.summaryToggle()->isVisibleTo(&pane)); // it only repeats the excerpt
        model.connections()->setConnectionsSourceDetailText(QStringLiteral("A different summary."));
        QVERIFY(pane.summaryToggle()->isVisibleTo(&pane));
        QVERIFY(!pane.summary()->isVisibleTo(&pane));
        pane.summaryToggle()->click();
        QVERIFY(model.connections()->connectionsSummaryExpanded());
        QVERIFY(pane.summary()->isVisibleTo(&pane));
        QVERIFY(pane.openInReader()->isVisibleTo(&pane));
        pane.openInReader()->click();
        QVERIFY(opened);
        QCOMPARE(opened->id(), source.id());
        opened.reset();
        pane.passageLink()->click();
        QVERIFY(opened);

        // A document no longer listed keeps its texts but loses the link and the button.
        model.connections()->setConnectionsSelectedSourceKey(nameless.id() + QStringLiteral("gone"));
        QVERIFY(!pane.passageLine()->isVisibleTo(&pane));
        QVERIFY(!pane.openInReader()->isVisibleTo(&pane));
        QVERIFY(pane.title()->isVisibleTo(&pane));
        model.connections()->setConnectionsSourceDetailText(QString());
        model.connections()->setConnectionsSourceConnectionExcerpt(QString());
        QVERIFY(pane.emptyNote()->isVisibleTo(&pane));
        model.connections()->setIsLoadingConnectionsSource(true);
        QVERIFY(pane.loadingRow()->isVisibleTo(&pane));
        QVERIFY(!pane.detail()->isVisibleTo(&pane));
        QVERIFY(pane.themeHeading()->isVisibleTo(&pane));
    }

    void relatedContentStates()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeRelatedContentBlock block(&model);
        QVERIFY(!block.isHeadingShown());
        QCOMPARE(block.noteText(), QString());
        model.connections()->setConnectionsRelatedSearched(true);
        QCOMPARE(block.noteText(), QStringLiteral("No related content found for this theme."));
        model.connections()->setIsLoadingRelatedConnections(true);
        QVERIFY(!block.findButton()->isEnabled());
        QVERIFY(block.isSpinnerShown());
        QCOMPARE(block.noteText(), QString());
        model.connections()->setIsLoadingRelatedConnections(false);
        model.connections()->setConnectionsRelatedHits({{QStringLiteral("1"), QStringLiteral("notes"), QStringLiteral("Field Notes"),
                                          QStringLiteral("n1"), QString(), QStringLiteral("snippet"),
                                          QStringLiteral("search"), 0}});
        QVERIFY(block.isHeadingShown());
        const KnowledgeExplorerRow hit = block.hits()->rows().first();
        QCOMPARE(hit.lines.first().runs.first().text, QStringLiteral("Field Notes"));
        QCOMPARE(hit.lines.size(), 2); // page 0 shows no page label
    }

    void sidebarRenders_data() { addAppearanceRows(); }
    void sidebarRenders()
    {
        RowAppearance appearance;
        KnowledgeLibraryViewModel model;
        model.setSelectedSlug(QStringLiteral("notes"));
        model.connections()->setConnectionsThemes(topicThemes(3));
        model.connections()->setConnectionsSemanticThemes(clusters(2));
        model.connections()->setConnectionsActiveTheme(QStringLiteral("Theme 1"));
        model.connections()->setConnectionsEntitiesState(QStringLiteral("ready"));
        model.connections()->setConnectionsContradictionsState(QStringLiteral("ready"));
        KnowledgeEntity proper = entity(QStringLiteral("Thames Barrier"), QStringLiteral("notes"));
        proper.kind = QStringLiteral("proper");
        proper.keywords = QStringList{"flood", "gates", "tide", "London", "river", "steel", "closure"};
        model.connections()->setConnectionsEntities({proper, entity(QStringLiteral("Sediment"), std::nullopt)});
        KnowledgeClaim claim;
        claim.id = QStringLiteral("c1");
        claim.claimText = QStringLiteral("The Thames Barrier closes about six times a year to hold back tidal surges "
                                         "coming up the estuary from the North Sea, protecting the low-lying city.");
        claim.entityLabels = QStringList{"Thames Barrier", "North Sea", "Estuary", "City", "Surge"};
        claim.corpusSlug = QStringLiteral("notes");
        model.connections()->setConnectionsClaims({claim});
        KnowledgeContradiction contradiction;
        contradiction.id = QStringLiteral("x1");
        contradiction.kind = QStringLiteral("numeric");
        contradiction.entityLabel = QStringLiteral("Thames");
        contradiction.corpusSlug = QStringLiteral("notes");
        contradiction.claimA = KnowledgeContradictionClaimSide{std::nullopt, QStringLiteral("The estuary is 50 km long."),
                                                               QStringLiteral("a"), QStringLiteral("a.txt")};
        contradiction.claimB = KnowledgeContradictionClaimSide{std::nullopt, QStringLiteral("The estuary is 80 km long."),
                                                               QStringLiteral("b"), QStringLiteral("b.txt")};
        model.connections()->setConnectionsContradictions({contradiction});
        KnowledgeSharedTopic shared;
        shared.topic = QStringLiteral("estuary");
        shared.corpora = QList<KnowledgeTopicCorpus>{{QStringLiteral("notes"), QStringLiteral("Field Notes")},
                                                     {QStringLiteral("papers"), QStringLiteral("Papers")}};
        model.connections()->setConnectionsTopics({shared});
        model.gaps()->setKnowledgeGaps({{QStringLiteral("g1"), QStringLiteral("When was the barrier last closed?"),
                                 QStringLiteral("notes"), QDateTime::currentDateTimeUtc().addSecs(-7200).toString(Qt::ISODate)}});
        model.gaps()->setTopicConfidenceRows({{QStringLiteral("tides"), QStringLiteral("tides"), 0.42, 3, QString()}});
        KnowledgeConnectionsSidebar sidebar(&model, {});
        applyKnowledgeSheetPalette(&sidebar, ThemeLookup::currentTheme());
        sidebar.setTheme(ThemeLookup::currentTheme());
        sidebar.resize(320, 1500);
        sidebar.show();
        QCoreApplication::processEvents();
        QVERIFY(sidebar.widget()->grab().save(shotPath("knowledge-explorer-sidebar-" + appearance.suffix())));
    }

    void fromThemeToExcerptAgainstTheStandin_data() { addAppearanceRows(); }
    void fromThemeToExcerptAgainstTheStandin()
    {
        RowAppearance appearance;
        QVERIFY(m_standin.seedFolder("{'slug':'notes','label':'Field Notes','topics':['estuary','sediment']}"));
        QVERIFY(m_standin.seedFolder("{'slug':'papers','label':'Papers','topics':['estuary']}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("notes"),
            "[{'id':'n1','filename':'n1.txt','text':'The Thames estuary moves sediment.\\n\\nSecond part about tides.'},"
            "{'id':'n2','filename':'n2.txt','text':'Thames sediment returns each estuary winter.'}]"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("papers"), "[{'id':'p1','filename':'p1.txt','text':'An estuary paper.'}]"));
        auto model = m_standin.makeModel();
        QVERIFY(KnowledgeStandinFixture::run([&](CancelToken token) { return model->loadCorpora(token, false); }));
        model->setSelectedSlug(QStringLiteral("notes"));

        std::optional<KnowledgeConnectionSource> opened;
        KnowledgeExplorerHandlers handlers;
        handlers.onDismissAndOpenSource = [&opened](const KnowledgeConnectionSource& source) { opened = source; };
        KnowledgeConnectionsExplorerSheet sheet(model.get(), handlers);
        sheet.show();
        KnowledgeExplorerRowList* themes = sheet.sidebar()->themesSection()->rows();
        QTRY_VERIFY_WITH_TIMEOUT(!model->connections()->isLoadingConnections() && !themes->rows().isEmpty(), 10000);
        QTRY_VERIFY(!sheet.sidebar()->sharedTopicsSection()->rows()->rows().isEmpty());
        qsizetype sediment = -1;
        for (qsizetype i = 0; i < model->connections()->connectionsThemes().size(); ++i) {
            if (model->connections()->connectionsThemes().at(i).label.compare(u"sediment", Qt::CaseInsensitive) == 0)
                sediment = i;
        }
        QVERIFY(sediment >= 0);
        QTest::mouseClick(themes, Qt::LeftButton, {}, themes->rowRect(sediment).center());
        QVERIFY(model->connections()->connectionsActiveTheme());
        QTRY_COMPARE_WITH_TIMEOUT(sheet.documentsColumn()->state(), KnowledgeThemeDocumentsColumn::State::list, 10000);
        KnowledgeExplorerRowList* documents = sheet.documentsColumn()->rows();
        QTRY_VERIFY(documents->height() > 0);
        QTest::mouseClick(documents, Qt::LeftButton, {}, documents->rowRect(0).center());
        QVERIFY(model->connections()->connectionsSelectedSourceKey());
        QTRY_VERIFY_WITH_TIMEOUT(!model->connections()->isLoadingConnectionsSource() && !model->connections()->connectionsSourceDetailText().isEmpty(), 10000);
        QTRY_VERIFY(sheet.excerptPane()->title()->isVisibleTo(sheet.excerptPane()));
        QVERIFY(!sheet.excerptPane()->title()->text().isEmpty());

        sheet.excerptPane()->related()->findButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!model->connections()->isLoadingRelatedConnections() && model->connections()->connectionsRelatedSearched(), 10000);
        QTRY_VERIFY(sheet.excerptPane()->related()->isHeadingShown());
        QVERIFY(sheet.grab().save(shotPath("knowledge-connections-explorer-" + appearance.suffix())));

        sheet.excerptPane()->openInReader()->click();
        QVERIFY(opened);
        QCOMPARE(opened->corpusSlug, std::optional<QString>(QStringLiteral("notes")));

        // Switching the scope empties the lists at once and loads them again.
        sheet.sidebar()->thisLibraryButton()->click();
        QVERIFY(model->connections()->connectionsThemes().isEmpty());
        QVERIFY(!model->connections()->connectionsActiveTheme());
        QTRY_VERIFY_WITH_TIMEOUT(!model->connections()->isLoadingConnections() && !model->connections()->connectionsThemes().isEmpty(), 10000);
        for (const KnowledgeIntraCorpusTheme& theme : model->connections()->connectionsThemes())
            QCOMPARE(theme.corpusSlug, std::optional<QString>(QStringLiteral("notes")));
    }
};

KAVO_TEST(TestKnowledgeConnectionsExplorer)
#include "TestKnowledgeConnectionsExplorer.moc"
