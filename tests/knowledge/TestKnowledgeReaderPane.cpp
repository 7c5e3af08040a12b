#include "KnowledgeStandinFixture.h"
#include "app/KavoNotifications.h"
#include "design/KavoLayout.h"
#include "knowledge/KnowledgeLibraryActionsMenu.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibrarySearch.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryFolderWorkspace.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryTextAlert.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibraryWindow.h"
#include "knowledge/KnowledgeMaintenanceBanners.h"
#include "knowledge/KnowledgeOutsideFolderConsentCard.h"
#include "knowledge/KnowledgePageChrome.h"
#include "knowledge/KnowledgeReaderEditBar.h"
#include "knowledge/KnowledgeReaderEditorPanel.h"
#include "knowledge/KnowledgeReaderFindBar.h"
#include "knowledge/KnowledgeReaderLoadMoreRow.h"
#include "knowledge/KnowledgeReaderPane.h"
#include "knowledge/KnowledgeReaderPaneRules.h"
#include "knowledge/KnowledgeReadingProgressBanner.h"
#include "knowledge/KnowledgeReadingTextView.h"
#include "knowledge/KnowledgeSourceEditor.h"
#include "knowledge/KnowledgeSidePane.h"
#include "knowledge/KnowledgeWorkspaceSession.h"
#include "design/CanvasInspectorCover.h"
#include "design/KeyboardFocusRing.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "support/WordBreaks.h"

#include <QDir>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QToolButton>

// The reader pane against the stand-in: what it shows for each state, find, editing with the
// unsaved-edit question, loading more, and its rules as tables.
class TestKnowledgeReaderPane : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static bool run(const std::function<QCoro::Task<>(CancelToken)>& operation)
    {
        return KnowledgeStandinFixture::run(operation);
    }
    std::unique_ptr<KnowledgeLibraryViewModel> loadedModel()
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(run([&model](CancelToken token) { return model->bootstrap(token); }));
            QVERIFY(run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("docs")); }));
        }();
        return model;
    }
    static bool open(KnowledgeLibraryViewModel& model, const QString& id)
    {
        return run([&](CancelToken token) {
            return model.reader()->selectDocument(token, QStringLiteral("docs"), id, 0, false, 0, true);
        });
    }
    // The selected folder's overview, written as `markdown`.
    static void showOverview(KnowledgeLibraryViewModel& model, const QString& markdown)
    {
        model.setSelectedSourceID(std::nullopt);
        model.reader()->setIsCorpusSynthesisReader(true);
        model.reader()->setIsReaderLoading(false);
        model.reader()->setReaderTab(KnowledgeReaderTab::synthesis);
        model.reader()->setReaderText(markdown);
    }
    static KnowledgeLibraryTextAlert* visibleAlert(const QWidget& host)
    {
        for (KnowledgeLibraryTextAlert* alert : host.findChildren<KnowledgeLibraryTextAlert*>()) {
            if (alert->isVisible())
                return alert;
        }
        return nullptr;
    }
    static QString storedText(KnowledgeStandinFixture& standin, const QString& id)
    {
        const QJsonValue reply = standin.call(QStringLiteral("knowledge/docs/source/") + id + QStringLiteral("/repair"), "GET");
        return reply.toObject().value(QStringLiteral("text")).toString();
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
            "[{'id':'short','filename':'Short.txt','text':'Rivers carve deltas. Deltas feed rivers.'},"
            "{'id':'other','filename':'Other.txt','text':'Glaciers move slowly.'},"
            "{'id':'paged','filename':'Paged.pdf','page_count':3,'text':'page one\\fpage two\\fpage three'}]"));
    }

    void placeholderMessages_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("hasDocument");
        QTest::addColumn<bool>("paged");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        const int synthesis = int(KnowledgeReaderTab::synthesis);
        const int reading = int(KnowledgeReaderTab::reading);
        const int source = int(KnowledgeReaderTab::source);
        QTest::newRow("summary loading") << synthesis << true << true << false << "" << "Loading summary…";
        QTest::newRow("summary status") << synthesis << false << true << false << "  Summary failed. " << "Summary failed.";
        QTest::newRow("summary blank status") << synthesis << false << true << false << "  \n"
                                              << "Summary not loaded — switch tabs or pick another document.";
        QTest::newRow("overview") << synthesis << false << false << false << "Status"
                                  << "The folder overview arrives after import finishes.";
        QTest::newRow("reading loading") << reading << true << true << false << "" << "Loading for reading…";
        QTest::newRow("text loading") << source << true << true << false << "" << "Loading document…";
        QTest::newRow("empty page") << reading << false << true << true << "" << "No text for this page yet.";
        QTest::newRow("reading choose") << reading << false << false << false << "" << "Choose a document in the list to read.";
        QTest::newRow("text choose") << source << false << false << false << ""
                                     << "Choose a document in the list to view source text.";
    }
    void placeholderMessages()
    {
        QFETCH(int, tab);
        QFETCH(bool, loading);
        QFETCH(bool, hasDocument);
        QFETCH(bool, paged);
        QFETCH(QString, status);
        QFETCH(QString, message);
        auto model = loadedModel();
        model->reader()->setReaderTab(KnowledgeReaderTab(tab));
        model->reader()->setIsReaderLoading(loading);
        model->setSelectedSourceID(hasDocument ? std::optional<QString>(QStringLiteral("short")) : std::nullopt);
        model->reader()->setReaderPageIndexOK(paged);
        model->reader()->setReaderText(QString());
        model->setStatusMessage(status);
        QCOMPARE(KnowledgeReaderPaneRules::placeholderMessage(*model), message);
        model->setCatalogSources({});
        if (!loading && KnowledgeReaderTab(tab) != KnowledgeReaderTab::synthesis && !(paged && hasDocument))
            QCOMPARE(KnowledgeReaderPaneRules::placeholderMessage(*model), QStringLiteral("This folder has no documents yet."));
    }

    void contentChoice()
    {
        auto model = loadedModel();
        using Pane = KnowledgeReaderPaneRules::PaneContent;
        using Tab = KnowledgeReaderPaneRules::TabContent;
        // The folder's overview, before it exists.
        model->setSelectedSourceID(std::nullopt);
        model->reader()->setIsCorpusSynthesisReader(true);
        model->reader()->setReaderText(QString());
        model->reader()->setIsReaderLoading(false);
        QCOMPARE(KnowledgeReaderPaneRules::paneContent(*model), Pane::overviewNotReady);
        model->reader()->setIsReaderLoading(true);
        QCOMPARE(KnowledgeReaderPaneRules::paneContent(*model), Pane::readerColumn);
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::loading);
        model->reader()->setIsReaderLoading(false);
        model->reader()->setReaderText(QStringLiteral("# Overview"));
        model->reader()->setReaderTab(KnowledgeReaderTab::synthesis);
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::overview);
        model->reader()->setReaderTab(KnowledgeReaderTab::reading);
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::text);
        // The first chunk is read while the rest pages in; before it, the loading state.
        model->reader()->setIsReaderLoading(true);
        model->reader()->setIsReaderPaging(true);
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::text);
        model->reader()->setReaderText(QString());
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::loading);
        model->reader()->setIsReaderPaging(false);
        model->reader()->setReaderText(QStringLiteral("# Overview"));
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::loading);
        model->reader()->setIsReaderLoading(false);
        model->reader()->setReaderTab(KnowledgeReaderTab::original);
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::original);
        model->reader()->setReaderTab(KnowledgeReaderTab::source);
        model->reader()->setRepairIsLoading(true);
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::editor);
        model->reader()->setRepairIsLoading(false);
        model->reader()->setReaderPageIndexOK(true);
        model->reader()->setReaderText(QString());
        QCOMPARE(KnowledgeReaderPaneRules::tabContent(*model), Tab::placeholder);
        QVERIFY(KnowledgeReaderPaneRules::showsPageChrome(*model));
        // An empty folder wins whatever the tab.
        model->setCatalogSources({});
        QList<KnowledgeCorpusRow> corpora = model->corpora();
        for (KnowledgeCorpusRow& row : corpora)
            row.sourceCount = 0;
        model->setCorpora(corpora);
        QCOMPARE(KnowledgeReaderPaneRules::paneContent(*model), Pane::emptyFolder);

        QCOMPARE(KnowledgeReaderPaneRules::readingMeasure(8), 726.0);
        QCOMPARE(KnowledgeReaderPaneRules::readingMeasure(60), 3168.0);
        QCOMPARE(KnowledgeReaderPaneRules::preparingText(0), std::nullopt);
        QCOMPARE(KnowledgeReaderPaneRules::preparingText(12345),
                 std::optional<QString>(QStringLiteral("Preparing %1 characters").arg(QLocale().toString(12345))));
    }

    void loadMoreRow_data()
    {
        QTest::addColumn<qsizetype>("shown");
        QTest::addColumn<bool>("hasNext");
        QTest::addColumn<bool>("paging");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("title");
        QTest::newRow("complete") << qsizetype(100) << false << false << false << false << "";
        QTest::newRow("below the cap") << qsizetype(399999) << true << false << true << false << "Load more";
        QTest::newRow("at the cap") << qsizetype(400000) << true << false << true << true << "Continue";
        QTest::newRow("fetching") << qsizetype(200000) << false << true << false << false << "";
    }
    void loadMoreRow()
    {
        QFETCH(qsizetype, shown);
        QFETCH(bool, hasNext);
        QFETCH(bool, paging);
        QFETCH(bool, button);
        QFETCH(bool, notice);
        QFETCH(QString, title);
        const KnowledgeReaderPaneRules::LoadMoreRow row = KnowledgeReaderPaneRules::loadMoreRow(shown, hasNext, paging);
        QCOMPARE(row.showsPaging, paging);
        QCOMPARE(row.showsButton, button);
        QCOMPARE(row.showsCapNotice, notice);
        QCOMPARE(row.buttonTitle, title);
    }

    void connectionBullets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bullets");
        QTest::newRow("none") << "# Overview\nNo section." << QStringList{};
        QTest::newRow("section") << "## Themes\n- a\n## Connections\n- Rivers.pdf links deltas\n  and seas\n* Ice\n•  \n## Next\n- z"
                                 << QStringList{"Rivers.pdf links deltas and seas", "Ice"};
        QTest::newRow("to the end") << "## connections (3)\nstray line\n- one\n-- two" << QStringList{"one", "two"};
    }
    void connectionBullets()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, bullets);
        QCOMPARE(KnowledgeReaderPaneRules::synthesisConnectionBullets(text), bullets);
        KnowledgeSourceRow first;
        first.slug = QStringLiteral("rivers");
        first.filename = QStringLiteral("Rivers.pdf");
        KnowledgeSourceRow second;
        second.slug = QStringLiteral("ice");
        second.filename = QStringLiteral("Ice.txt");
        // A bullet naming one document's slug and a later one's file name links to the earlier.
        QCOMPARE(KnowledgeReaderPaneRules::bulletDocument(QStringLiteral("ICE.TXT and rivers"), {first, second})->slug,
                 QStringLiteral("rivers"));
        QCOMPARE(KnowledgeReaderPaneRules::bulletDocument(QStringLiteral("nothing"), {first, second}), std::nullopt);
    }

    // The folder overview's tables keep each column's words whole, however narrow the pane:
    // a table wider than the pane scrolls sideways.
    void overviewTablesKeepTheirWordsWhole_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {260, 360, 480, 640})
            QTest::addRow("%d", width) << width;
    }
    void overviewTablesKeepTheirWordsWhole()
    {
        QFETCH(int, width);
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(width, 500);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        showOverview(*model,
            QStringLiteral("Here is a **short plan**.\n\n| Step | What to do | Minutes |\n|---|---|---|\n"
                           "| Look | Walk round the beds and note what grows where | 5 |\n"
                           "| Change | Move the tomatoes to the sunny side of the fence | 20 |\n"));
        QTRY_COMPARE(pane.tabContent(), KnowledgeReaderPaneRules::TabContent::overview);
        QTextEdit* overview = pane.overviewText();
        QVERIFY(overview->isVisible());
        QTRY_VERIFY2(WordBreaks::brokenWords(*overview->document()).isEmpty(),
                     qPrintable(WordBreaks::brokenWords(*overview->document()).join(QStringLiteral(", "))));
    }

    void findMarksMatchesInTheReadingText()
    {
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(600, 400);
        pane.show();
        QVERIFY(open(*model, QStringLiteral("short")));
        QCOMPARE(pane.tabContent(), KnowledgeReaderPaneRules::TabContent::text);
        QCOMPARE(pane.readingText()->toPlainText(), QStringLiteral("Rivers carve deltas. Deltas feed rivers."));
        QVERIFY(pane.findBar()->isHidden());

        pane.openFind();
        QVERIFY(model->reader()->readerFindVisible());
        QVERIFY(!pane.findBar()->isHidden());
        QTest::keyClicks(pane.findBar()->field(), QStringLiteral("delta"));
        QCOMPARE(model->reader()->readerFindMatches().size(), 2);
        QCOMPARE(pane.findBar()->status(), QStringLiteral("1 of 2"));
        QCOMPARE(pane.highlightedMatchCount(), 2);
        QTest::keyClick(pane.findBar()->field(), Qt::Key_Return);
        QCOMPARE(model->reader()->readerFindActiveIndex(), std::optional<qsizetype>(1));
        QTRY_COMPARE(pane.readingText()->extraSelections().size(), 2);
        pane.findBar()->nextButton()->click();
        QCOMPARE(model->reader()->readerFindActiveIndex(), std::optional<qsizetype>(0));

        // The original and summary tabs hide the bar without closing it; Done closes it.
        model->reader()->setReaderTab(KnowledgeReaderTab::synthesis);
        QVERIFY(pane.findBar()->isHidden());
        QVERIFY(model->reader()->readerFindVisible());
        model->reader()->setReaderTab(KnowledgeReaderTab::reading);
        QVERIFY(!pane.findBar()->isHidden());
        pane.findBar()->doneButton()->click();
        QVERIFY(!model->reader()->readerFindVisible());
        QVERIFY(pane.findBar()->isHidden());
        QCOMPARE(pane.highlightedMatchCount(), 0);
        pane.openFind();
        QCOMPARE(pane.findBar()->field()->text(), QString());

        // Ctrl+F does nothing on the summary tab.
        model->reader()->closeReaderFind();
        model->reader()->setReaderTab(KnowledgeReaderTab::synthesis);
        pane.openFind();
        QVERIFY(!model->reader()->readerFindVisible());
    }

    // A screen reader hears the text shown, a document's or a folder's overview, as read-only text
    // named by what the header names, and reads it through its text.
    void theShownTextIsHeardAsWhatItShows_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("name");
        QTest::newRow("document's reading text") << "short" << "Short.txt";
        QTest::newRow("another document's") << "other" << "Other.txt";
        QTest::newRow("folder's overview") << "" << "Docs";
    }
    void theShownTextIsHeardAsWhatItShows()
    {
        QFETCH(QString, document);
        QFETCH(QString, name);
        AccessibilityEar ear;
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(600, 400);
        pane.show();
        QWidget* text = pane.readingText();
        if (document.isEmpty()) {
            showOverview(*model, QStringLiteral("Rivers and **deltas**."));
            QTRY_COMPARE(pane.tabContent(), KnowledgeReaderPaneRules::TabContent::overview);
            text = pane.overviewText();
        } else {
            QVERIFY(open(*model, document));
            QCOMPARE(pane.tabContent(), KnowledgeReaderPaneRules::TabContent::text);
        }
        QVERIFY(text->isVisible());
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(text);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), name);
        QCOMPARE(element->role(), QAccessible::EditableText);
        QVERIFY(element->state().readOnly);
        QVERIFY(element->state().focusable);
        QVERIFY(element->textInterface());
        QVERIFY(!element->textInterface()->text(0, element->textInterface()->characterCount()).isEmpty());
    }

    void findKeystrokeIsOneChange()
    {
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(600, 400);
        pane.show();
        QVERIFY(open(*model, QStringLiteral("short")));
        model->reader()->setReaderText(QStringLiteral("Rivers carve deltas. Deltas feed rivers.\n\nThe delta grows."));
        pane.openFind();
        QSignalSpy changes(model.get(), &KnowledgeLibraryViewModel::readerChanged);
        // The query, its matches and the first active match reach the pane as one change.
        QTest::keyClicks(pane.findBar()->field(), QStringLiteral("d"));
        QCOMPARE(changes.count(), 1);
        QTest::keyClicks(pane.findBar()->field(), QStringLiteral("e"));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(model->reader()->readerFindMatches().size(), 3);
        QCOMPARE(model->reader()->readerFindActiveIndex(), std::optional<qsizetype>(0));
        QCOMPARE(pane.findBar()->status(), QStringLiteral("1 of 3"));
        QCOMPARE(pane.highlightedMatchCount(), 3);
        // A space the query drops changes the field's text only.
        QTest::keyClicks(pane.findBar()->field(), QStringLiteral(" "));
        QCOMPARE(changes.count(), 3);
        QCOMPARE(model->reader()->readerFindMatches().size(), 3);
        QCOMPARE(model->reader()->readerFindQuery(), QStringLiteral("de "));
    }

    void chunksLayInOnlyWhatTheyAdd()
    {
        // Paragraphs of about 600 characters in chunks of 2,000, as a long document pages in.
        const QString sentence = QStringLiteral("The river delta feeds the plain. ");
        QString text;
        for (int sentences = 1; text.size() < 40000; ++sentences)
            text += sentence + (sentences % 18 == 0 ? QStringLiteral("\n\n") : QString());
        text.truncate(40000);
        constexpr qsizetype chunk = 2000;
        constexpr qsizetype paragraph = 18 * 33 + 2;

        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(600, 400);
        pane.show();
        QVERIFY(open(*model, QStringLiteral("short")));
        model->reader()->setIsReaderPaging(true);
        model->reader()->setReaderText(text.left(chunk));
        QCOMPARE(pane.tabContent(), KnowledgeReaderPaneRules::TabContent::text);
        KnowledgeReadingTextViewCoordinator* coordinator = pane.readingTextCoordinator();
        const int appliesBefore = coordinator->contentApplyCount();
        QList<qsizetype> laidIn;
        for (qsizetype loaded = chunk; loaded < text.size(); loaded += chunk) {
            model->reader()->setReaderText(text.left(loaded + chunk));
            model->reader()->setReaderPagingProgress(double(loaded + chunk) / double(text.size()));
            laidIn.append(coordinator->lastLaidInLength());
        }
        QCOMPARE(pane.pagingLine()->value(), 1000);
        // One content change per chunk, each laying in the chunk, the unfinished paragraph it goes
        // on and the finished one that may still join it: the last chunk costs what the second does.
        QCOMPARE(coordinator->contentApplyCount() - appliesBefore, int(laidIn.size()));
        for (const qsizetype length : laidIn)
            QVERIFY2(length <= chunk + 2 * paragraph, qPrintable(QString::number(length)));
        QVERIFY(laidIn.last() <= laidIn.first() + paragraph);

        // Shown chunk by chunk, the text is what a whole build shows.
        auto other = loadedModel();
        KnowledgeReaderPane whole(other.get());
        whole.resize(600, 400);
        whole.show();
        QVERIFY(open(*other, QStringLiteral("short")));
        other->reader()->setReaderText(text);
        QCOMPARE(pane.readingText()->document()->toHtml(), whole.readingText()->document()->toHtml());
    }

    void aSearchHitOpensAtTheSearchedWords_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inside an unspaced run") << QStringLiteral("\u6c89\u79ef\u7269")
                                                << QStringLiteral("\u6c89\u79ef\u7269");
        QTest::newRow("a later word") << QStringLiteral("zzz salinity") << QStringLiteral("salinity");
    }

    // A search hit opens its document where the searched words are, not at the top.
    void aSearchHitOpensAtTheSearchedWords()
    {
        QFETCH(QString, query);
        QFETCH(QString, shown);
        QByteArray text;
        for (int line = 1; line <= 300; ++line)
            text += "Line " + QByteArray::number(line) + " of the survey notes.\\n";
        text += "Then salinity rose: \xe9\x95\xbf\xe6\xb1\x9f\xe7\x9a\x84\xe6\xb2\x89\xe7\xa7\xaf\xe7\x89\xa9"
                "\xe8\xa7\x82\xe6\xb5\x8b\xe3\x80\x82";
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
                                        ("[{'id':'long','filename':'Long.md','text':'" + text + "'}]").constData()));
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(600, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        model->search()->setSearchQuery(query);
        KnowledgeSearchHitRow hit;
        hit.corpusSlug = QStringLiteral("docs");
        hit.sourceSlug = QStringLiteral("long");
        hit.via = QStringLiteral("fts");
        QVERIFY(run([&](CancelToken token) { return model->openSearchHit(token, hit); }));
        KnowledgeReaderTextView* view = pane.readingText();
        const QTextCursor found = view->document()->find(shown);
        QVERIFY(!found.isNull());
        QTRY_VERIFY(view->verticalScrollBar()->value() > 0);
        QTRY_VERIFY(view->viewport()->rect().contains(view->cursorRect(found).center()));
    }

    void chunksBelowTheViewLayOutOnLaterTurns()
    {
        const QString sentence = QStringLiteral("The river delta feeds the plain. ");
        QString text;
        for (int sentences = 1; text.size() < 60000; ++sentences)
            text += sentence + (sentences % 18 == 0 ? QStringLiteral("\n\n") : QString());
        text.truncate(60000);
        text += QStringLiteral(" The estuary ends it.");
        constexpr qsizetype chunk = 20000;

        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(600, 400);
        pane.show();
        QVERIFY(open(*model, QStringLiteral("short")));
        model->reader()->setIsReaderPaging(true);
        model->reader()->setReaderText(text.left(chunk));
        KnowledgeReaderTextView* view = pane.readingText();
        KnowledgeReadingTextViewCoordinator* coordinator = pane.readingTextCoordinator();
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() / 3);
        const int place = bar->value();
        const int rangeBefore = bar->maximum();
        const int charactersBefore = view->document()->characterCount();

        // The append's turn lays out only what is in sight; the chunk below it waits.
        model->reader()->setReaderText(text.left(2 * chunk));
        QVERIFY(view->document()->characterCount() > charactersBefore + chunk / 2);
        QVERIFY(coordinator->pendingLayoutLength() > chunk / 2);
        QCOMPARE(view->document()->lastBlock().layout()->lineCount(), 0);
        QCOMPARE(bar->value(), place);
        const QImage inTheTurn = view->viewport()->grab().toImage();
        QVERIFY(pane.grab().save(shotPath(QStringLiteral("knowledge-reader-appended-in-turn"))));
        // Later turns lay it in, a step at a time, and the scroll range grows with it; what is in
        // sight looks as it did.
        QTRY_COMPARE(coordinator->pendingLayoutLength(), qsizetype(0));
        QCOMPARE(view->viewport()->grab().toImage(), inTheTurn);
        QVERIFY(pane.grab().save(shotPath(QStringLiteral("knowledge-reader-appended-laid-out"))));
        QVERIFY(view->document()->lastBlock().layout()->lineCount() > 0);
        QVERIFY(bar->maximum() > rangeBefore);
        QCOMPARE(bar->value(), place);

        // A find jump to the end of a chunk not laid out yet lays out up to it and lands on it.
        model->reader()->setReaderText(text);
        QVERIFY(coordinator->pendingLayoutLength() > 0);
        pane.openFind();
        QTest::keyClicks(pane.findBar()->field(), QStringLiteral("estuary"));
        QCOMPARE(model->reader()->readerFindMatches().size(), 1);
        const QTextCursor match = view->document()->find(QStringLiteral("estuary"));
        QVERIFY(!match.isNull());
        QVERIFY(match.block().layout()->lineCount() > 0);
        QVERIFY2(view->viewport()->rect().contains(view->cursorRect(match)),
                 qPrintable(QStringLiteral("%1 %2").arg(view->cursorRect(match).y()).arg(view->viewport()->height())));
        QCOMPARE(pane.highlightedMatchCount(), 1);
        QTRY_COMPARE(coordinator->pendingLayoutLength(), qsizetype(0));
        QVERIFY(view->viewport()->rect().contains(view->cursorRect(match)));
    }

    void editingAsksBeforeATabSwitchDropsEdits()
    {
        auto model = loadedModel();
        KnowledgeLibraryFolderWorkspace workspace(model.get());
        workspace.resize(700, 500);
        workspace.show();
        QVERIFY(open(*model, QStringLiteral("short")));
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);
        QVERIFY(!workspace.editButton()->isHidden());
        QCOMPARE(workspace.editButton()->toolTip(), QStringLiteral("Edit the full source text for this document."));
        workspace.editButton()->click();
        QTRY_VERIFY(model->reader()->sourceEditing());
        KnowledgeReaderPane* pane = workspace.readerPane();
        QCOMPARE(pane->tabContent(), KnowledgeReaderPaneRules::TabContent::editor);
        QVERIFY(!pane->editBar()->isHidden());
        QVERIFY(workspace.editButton()->isHidden());
        QCOMPARE(pane->editorPanel()->captionText(),
                 QStringLiteral("Editing the full document text. Keep verse markers like ^3^ for superscript in Reading view."));
        QVERIFY(!pane->editBar()->doneButton()->isEnabled());

        // Typing a change and typing it back leaves nothing to save.
        QPlainTextEdit* editor = pane->editorPanel()->editor();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" More."));
        QVERIFY(pane->editBar()->doneButton()->isEnabled());

        // Another tab is held behind "Save changes?"; Cancel keeps editor and text.
        workspace.tabBar()->tabBarClicked(0);
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::source);
        KnowledgeLibraryTextAlert* alert = pane->saveChangesAlert();
        QVERIFY(alert);
        QCOMPARE(alert->titleText(), QStringLiteral("Save changes?"));
        QCOMPARE(alert->messageText(), QStringLiteral("You have unsaved edits to this document's source text."));
        alert->button(QStringLiteral("Cancel"))->click();
        QVERIFY(model->reader()->sourceEditing());
        QCOMPARE(model->reader()->sourceEditBlockedTab(), std::nullopt);
        QVERIFY(model->reader()->repairText().endsWith(QStringLiteral(" More.")));

        // Save stores the text, then goes to the tab asked for.
        QTRY_VERIFY(!pane->saveChangesAlert());
        workspace.tabBar()->tabBarClicked(0);
        QTRY_VERIFY(pane->saveChangesAlert());
        pane->saveChangesAlert()->button(QStringLiteral("Save"))->click();
        QTRY_VERIFY(!model->reader()->sourceEditing());
        QTRY_COMPARE(model->reader()->readerTab(), KnowledgeReaderTab::reading);
        QTRY_COMPARE(storedText(m_standin, QStringLiteral("short")),
                     QStringLiteral("Rivers carve deltas. Deltas feed rivers. More."));
    }

    void unsavedEditsHoldAnotherDocument()
    {
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.show();
        QVERIFY(open(*model, QStringLiteral("short")));
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);
        QVERIFY(run([&model](CancelToken token) { return model->reader()->beginSourceEditing(token); }));
        model->reader()->setRepairText(QStringLiteral("Changed text."));

        model->requestOutlineSelection({KnowledgeOutlineItem::document(QStringLiteral("docs"), QStringLiteral("other"))});
        QVERIFY(model->reader()->guardedChangePending());
        QVERIFY(pane.saveChangesAlert());
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("short")));
        pane.saveChangesAlert()->button(QStringLiteral("Cancel"))->click();
        QVERIFY(!model->reader()->guardedChangePending());
        QCOMPARE(model->reader()->repairText(), QStringLiteral("Changed text."));

        QTRY_VERIFY(!pane.saveChangesAlert());
        model->requestOutlineSelection({KnowledgeOutlineItem::document(QStringLiteral("docs"), QStringLiteral("other"))});
        QVERIFY(pane.saveChangesAlert());
        pane.saveChangesAlert()->button(QStringLiteral("Discard Changes"))->click();
        QTRY_COMPARE(model->reader()->readerText(), QStringLiteral("Glaciers move slowly."));
        QVERIFY(!model->reader()->sourceEditing());
        QCOMPARE(storedText(m_standin, QStringLiteral("short")), QStringLiteral("Rivers carve deltas. Deltas feed rivers."));

        // Save first, then the change.
        QVERIFY(run([&model](CancelToken token) { return model->reader()->beginSourceEditing(token); }));
        model->reader()->setRepairText(QStringLiteral("Glaciers move slowly, then fast."));
        QTRY_VERIFY(!pane.saveChangesAlert());
        model->requestOutlineSelection({KnowledgeOutlineItem::document(QStringLiteral("docs"), QStringLiteral("short"))});
        QVERIFY(pane.saveChangesAlert());
        pane.saveChangesAlert()->button(QStringLiteral("Save"))->click();
        QTRY_COMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("short")));
        QTRY_COMPARE(model->reader()->readerText(), QStringLiteral("Rivers carve deltas. Deltas feed rivers."));
        QCOMPARE(storedText(m_standin, QStringLiteral("other")), QStringLiteral("Glaciers move slowly, then fast."));
    }

    void pagedDocumentsShowTheirPageBar()
    {
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.show();
        QVERIFY(open(*model, QStringLiteral("paged")));
        QVERIFY(model->reader()->readerPageIndexOK());
        QTRY_VERIFY(!pane.pageChrome()->isHidden());
        QTRY_COMPARE(pane.pageChrome()->pageText(), QStringLiteral("Page 1 of 3"));
        pane.pageChrome()->nextButton()->click();
        QTRY_COMPARE(model->reader()->readerCurrentPage(), 2);
        QTRY_VERIFY(pane.readingText()->toPlainText().contains(QStringLiteral("page two")));
    }

    void emptyFolderOffersToAdd()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'empty','label':'Empty'}"));
        auto model = loadedModel();
        QVERIFY(run([&model](CancelToken token) { return model->selectFolder(token, QStringLiteral("empty")); }));
        KnowledgeReaderPane pane(model.get());
        pane.show();
        QCOMPARE(pane.paneContent(), KnowledgeReaderPaneRules::PaneContent::emptyFolder);
        QCOMPARE(pane.emptyFolderState()->labelText(), QStringLiteral("No documents yet"));
        pane.emptyFolderState()->button()->click();
        QVERIFY(model->adding()->showAddSheet());
        QCOMPARE(model->adding()->addTargetKey(), QStringLiteral("empty"));
    }

    void longDocumentsOfferMore()
    {
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.show();
        // Sentences in paragraphs, as a long document has them.
        const QString sentence = QStringLiteral("Rivers carry silt down to the delta. ");
        QString longText;
        while (longText.size() < 400000)
            longText += (longText.size() % 2000 < sentence.size()) ? QStringLiteral("\n\n") + sentence : sentence;
        model->reader()->setReaderText(longText.left(400000));
        model->reader()->setReaderNextOffset(400000);
        QVERIFY(!pane.loadMoreRow()->isHidden());
        QCOMPARE(pane.loadMoreRow()->button()->text(), QStringLiteral("Continue"));
        QVERIFY(!pane.loadMoreRow()->capNotice()->isHidden());
        model->reader()->setReaderText(longText.left(399999));
        QCOMPARE(pane.loadMoreRow()->button()->text(), QStringLiteral("Load more"));
        QVERIFY(pane.loadMoreRow()->capNotice()->isHidden());
        model->reader()->setReaderNextOffset(std::nullopt);
        model->reader()->setIsReaderPaging(true);
        QVERIFY(!pane.loadMoreRow()->button()->isVisibleTo(pane.loadMoreRow()));
        QVERIFY(!pane.loadMoreRow()->pagingRow()->isHidden());
        QVERIFY(!pane.pagingLine()->isHidden());
        model->reader()->setIsReaderPaging(false);
        QVERIFY(pane.loadMoreRow()->isHidden());
    }

    void progressHints_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<QString>("hint");
        const QString current = QStringLiteral("2026-06-05b");
        QTest::newRow("planning") << "Planning — 3 files" << false << "" << "Preparing large files can take a few minutes per PDF.";
        QTest::newRow("wrap-up") << "\tSynthesizing wrap-up — overview" << false << ""
                                 << "Finishing up — rebuilding the folder overview. Large folders can take several minutes here.";
        QTest::newRow("synthesizing") << "SYNTHESIZING — gathering" << false << ""
                                      << "Rebuilding folder overview — can take several minutes on a large folder.";
        QTest::newRow("indexing") << "Indexing — planning" << false << "" << "Updating search embeddings for the whole folder.";
        QTest::newRow("finalizing") << "finalizing" << false << "" << "Finishing knowledge graph and connections.";
        QTest::newRow("other") << "Adding…" << false << "" << "Pause saves progress after the current document finishes.";
        QTest::newRow("summary") << "Regenerating" << true << current
                                 << "Each document is re-summarized with the language model. Large folders can take an hour or more.";
        QTest::newRow("outdated") << "Regenerating" << true << "2026-01-01"
                                  << "Backend is outdated (regen build 2026-01-01). Quit Kavo completely and rebuild from source, "
                                     "or update the bundled backend — saves will not work until then.";
        QTest::newRow("unknown") << "Planning" << true << ""
                                 << "Backend is outdated (regen build unknown). Quit Kavo completely and rebuild from source, "
                                    "or update the bundled backend — saves will not work until then.";
    }
    void progressHints()
    {
        QFETCH(QString, label);
        QFETCH(bool, summary);
        QFETCH(QString, rev);
        QFETCH(QString, hint);
        const bool outdated = rev.trimmed() != u"2026-06-05b";
        QCOMPARE(KnowledgeReadingProgressBanner::progressHint(label, summary, outdated, rev), hint);
    }

    void progressBannerFollowsTheJob()
    {
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(600, 400);
        pane.show();
        KnowledgeReadingProgressBanner* banner = pane.progressBanner();
        QVERIFY(banner->isHidden());
        model->jobs()->setRunningStatus(QStringLiteral("docs"), QStringLiteral("Reading short.txt — 1 of 3"), std::nullopt,
                                QStringLiteral("Short.TXT"), std::nullopt);
        QVERIFY(!banner->isHidden());
        QCOMPARE(banner->label()->text(), QStringLiteral("Reading short.txt — 1 of 3"));
        QVERIFY(banner->currentFile()->isHidden());
        QCOMPARE(banner->progressBar()->value(), 10);
        QCOMPARE(banner->pauseButton()->text(), QStringLiteral("Pause"));
        QCOMPARE(banner->caption()->text(), QStringLiteral("Pause saves progress after the current document finishes."));
        QVERIFY(banner->greetingTitle()->isHidden());
        model->adding()->setHighlightFirstAddProgress(true);
        QVERIFY(!banner->greetingTitle()->isHidden());
        QVERIFY(banner->caption()->isHidden());
        QVERIFY(banner->grab().save(shotPath(QStringLiteral("knowledge-reading-progress-banner"))));
        model->jobs()->setPausingCorpusSlugs({QStringLiteral("docs")});
        QCOMPARE(banner->pauseButton()->text(), QStringLiteral("Pausing…"));
        QVERIFY(!banner->pauseButton()->isEnabled());
        QCOMPARE(banner->caption()->text(), QStringLiteral("Pausing after the current document finishes…"));
        model->jobs()->setPausingCorpusSlugs({});
        model->jobs()->clearRunningStatus(QStringLiteral("docs"));
        QVERIFY(banner->isHidden());
    }

    void maintenanceBannersFollowTheFolder()
    {
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(600, 500);
        pane.show();
        KnowledgeMaintenanceBanners* banners = pane.maintenanceBanners();
        QVERIFY(banners->isHidden());
        const auto changeRow = [&model](const std::function<void(KnowledgeCorpusRow&)>& change) {
            QList<KnowledgeCorpusRow> rows = model->corpora();
            for (KnowledgeCorpusRow& row : rows) {
                if (row.slug == u"docs")
                    change(row);
            }
            model->setCorpora(rows);
        };
        changeRow([](KnowledgeCorpusRow& row) { row.staleCount = 3; });
        QVERIFY(!banners->changedOnDisk()->isHidden());
        QCOMPARE(banners->changedText()->text(), QStringLiteral("3 documents changed on disk."));
        changeRow([](KnowledgeCorpusRow& row) { row.staleCount = 1; });
        QCOMPARE(banners->changedText()->text(), QStringLiteral("1 document changed on disk."));
        model->jobs()->setRunningStatus(QStringLiteral("docs"), QStringLiteral("Adding…"), std::nullopt, std::nullopt, std::nullopt);
        QVERIFY(banners->changedOnDisk()->isHidden());
        model->jobs()->clearRunningStatus(QStringLiteral("docs"));

        changeRow([](KnowledgeCorpusRow& row) {
            row.resumable = true;
            row.digestStatus = QStringLiteral("Partial");
        });
        QVERIFY(!banners->interruptedImport()->isHidden());
        QVERIFY(banners->interruptedText()->text().startsWith(QStringLiteral("Adding stopped before finishing.")));
        changeRow([](KnowledgeCorpusRow& row) {
            row.storeConsistency.consistent = false;
            row.storeConsistency.recommendedAction = QStringLiteral("wait");
        });
        QVERIFY(banners->reconcile()->isHidden());
        changeRow([](KnowledgeCorpusRow& row) { row.storeConsistency.recommendedAction = QStringLiteral("reindex_search"); });
        QVERIFY(!banners->reconcile()->isHidden());
        QCOMPARE(banners->reconcileText()->text(),
                 QStringLiteral("Search is behind your studied notes. Reconcile rebuilds the search index."));

        model->searchSetup()->setSearchRecoveryExhaustedSlugs({QStringLiteral("docs")});
        QVERIFY(!banners->searchSetup()->isHidden());
        QVERIFY(banners->settingsButton()->isHidden());
        model->searchSetup()->setEmbeddingLoadErrorDisplay(QStringLiteral("missing model"));
        QVERIFY(!banners->settingsButton()->isHidden());
        QVERIFY(banners->grab().save(shotPath(QStringLiteral("knowledge-maintenance-banners"))));
        // With no settings window open, Settings opens one first, then asks it for the models pane.
        int presented = 0;
        int paneRequests = 0;
        QObject observer;
        Notifications::addObserver(KavoNotification::openLLMSettings, &observer,
                                   [&paneRequests](const Notification&) { ++paneRequests; });
        setSettingsWindowPresenter([&presented] { ++presented; });
        banners->settingsButton()->click();
        setSettingsWindowPresenter({});
        QCOMPARE(presented, 1);
        QTRY_COMPARE(paneRequests, 1);
        banners->retryButton()->click();
        QVERIFY(banners->searchSetup()->isHidden());
    }

    void consentTitles_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("title");
        QTest::newRow("one file") << " Notes " << QStringList{"/home/a/x.pdf"} << "Add “x.pdf” to “Notes”?";
        QTest::newRow("several") << "" << QStringList{"/a/x.pdf", "/b/y.txt"} << "Add 2 documents to this folder?";
        QTest::newRow("no names") << "Notes" << QStringList{"/a/", "/b/"} << "Add 2 documents to “Notes”?";
        QTest::newRow("one without a name") << "" << QStringList{"/a/"} << "Add 1 document to this folder?";
    }
    void consentTitles()
    {
        QFETCH(QString, label);
        QFETCH(QStringList, paths);
        QFETCH(QString, title);
        const KnowledgeOutsideWorkspaceOffer offer{QStringLiteral("notes"), label, paths};
        QCOMPARE(offer.title(), title);
    }

    void consentCardAsksOnce()
    {
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(640, 480);
        pane.show();
        KnowledgeOutsideFolderConsentCard* card = pane.consentCard();
        QVERIFY(card->isHidden());
        QStringList paths;
        for (int index = 1; index <= 6; ++index)
            paths.append(QStringLiteral("/elsewhere/file%1.txt").arg(index));
        model->adding()->setOutsideWorkspaceOffer(KnowledgeOutsideWorkspaceOffer{QStringLiteral("docs"), QStringLiteral("Docs"), paths});
        QVERIFY(!card->isHidden());
        QCOMPARE(card->title()->text(), QStringLiteral("Add 6 documents to “Docs”?"));
        QVERIFY(card->message()->text().startsWith(QStringLiteral("These files are outside")));
        QCOMPARE(card->namesShown().size(), 5);
        QCoreApplication::processEvents();
        QVERIFY(card->grab().save(shotPath(QStringLiteral("knowledge-outside-folder-consent"))));
        model->adding()->setOutsideWorkspaceConfirmBusy(true);
        QVERIFY(!card->addButton()->isEnabled());
        QVERIFY(!card->dontAddButton()->isEnabled());
        model->adding()->setOutsideWorkspaceConfirmBusy(false);
        card->dontAddButton()->click();
        QVERIFY(!model->adding()->outsideWorkspaceOffer());
        QVERIFY(card->isHidden());

        model->adding()->setOutsideWorkspaceOffer(
            KnowledgeOutsideWorkspaceOffer{QStringLiteral("docs"), QStringLiteral("Docs"), {QStringLiteral("/elsewhere/one.txt")}});
        QCOMPARE(card->title()->text(), QStringLiteral("Add “one.txt” to “Docs”?"));
        QCOMPARE(card->namesShown(), QStringList{});
        card->addButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!model->adding()->outsideWorkspaceOffer(), 20000);
    }

    // The question calls what was chosen by what it is: a folder is not called a file.
    void consentMessageNamesWhatWasChosen_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        const QString file = QStringLiteral("This file is outside the folders Kavo can already use. Allow it this time? "
                                            "The file stays where it is.");
        const QString folder = QStringLiteral("This folder is outside the folders Kavo can already use. Allow it this "
                                              "time? The folder stays where it is.");
        QTest::newRow("one file") << QStringList{"notes.txt"} << file;
        QTest::newRow("one folder") << QStringList{"Garden/"} << folder;
        QTest::newRow("two folders") << QStringList{"Garden/", "Tools/"}
                                     << QStringLiteral("These folders are outside the folders Kavo can already use. "
                                                       "Allow them this time? The folders stay where they are.");
        QTest::newRow("a folder and a file") << QStringList{"Garden/", "notes.txt"}
                                             << QStringLiteral("These files are outside the folders Kavo can already "
                                                               "use. Allow them this time? The files stay where they are.");
    }
    void consentMessageNamesWhatWasChosen()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        QTemporaryDir chosen;
        QVERIFY(chosen.isValid());
        QStringList paths;
        for (const QString& name : std::as_const(names)) {
            const QString path = chosen.filePath(name);
            if (name.endsWith(u'/'))
                QVERIFY(QDir().mkpath(path));
            else
                QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            paths.append(QDir::cleanPath(path));
        }
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(640, 480);
        pane.show();
        model->adding()->setOutsideWorkspaceOffer(KnowledgeOutsideWorkspaceOffer{QStringLiteral("docs"), QStringLiteral("Docs"), paths});
        QCOMPARE(pane.consentCard()->message()->text(), message);
        model->adding()->setOutsideWorkspaceOffer(std::nullopt);
    }

    // The question is heard with the buttons that take the keys for it: its title and text, those
    // of this question, not of one asked before.
    void consentQuestionIsHeardWithItsButtons_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("title");
        QTest::newRow("one file") << QStringList{QStringLiteral("/elsewhere/broken.pdf")}
                                  << QStringLiteral("Add “broken.pdf” to “Docs”?");
        QTest::newRow("two files") << QStringList{QStringLiteral("/elsewhere/a.txt"), QStringLiteral("/elsewhere/b.txt")}
                                   << QStringLiteral("Add 2 documents to “Docs”?");
    }
    void consentQuestionIsHeardWithItsButtons()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, title);
        auto model = loadedModel();
        KnowledgeReaderPane pane(model.get());
        pane.resize(640, 480);
        pane.show();
        KnowledgeOutsideFolderConsentCard* card = pane.consentCard();
        AccessibilityEar ear;
        // A question asked and answered before.
        model->adding()->setOutsideWorkspaceOffer(
            KnowledgeOutsideWorkspaceOffer{QStringLiteral("docs"), QStringLiteral("Docs"), {QStringLiteral("/elsewhere/empty.txt")}});
        card->dontAddButton()->click();
        model->adding()->setOutsideWorkspaceOffer(KnowledgeOutsideWorkspaceOffer{QStringLiteral("docs"), QStringLiteral("Docs"), paths});
        QCOMPARE(card->title()->text(), title);
        const QString heard = title + QLatin1Char(' ') + card->message()->text();
        for (QPushButton* button : {card->addButton(), card->dontAddButton()}) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
            QVERIFY(element);
            QCOMPARE(element->text(QAccessible::Description), heard);
        }
        // Heard as it comes, as a live region is (after the keys settle on its button).
        QTRY_VERIFY(!ear.announcements().isEmpty());
        QTRY_COMPARE(ear.announcements().constLast().name, heard);
    }

    // The question takes the keys when it comes (its Add, as a default button would) and gives
    // them back where they were once it is answered, by either button.
    void consentQuestionTakesTheKeysAndGivesThemBack_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<int>("key");
        QTest::newRow("Add by Return") << true << int(Qt::Key_Return);
        QTest::newRow("Add by Space") << true << int(Qt::Key_Space);
        QTest::newRow("Don't add by Space") << false << int(Qt::Key_Space);
    }
    void consentQuestionTakesTheKeysAndGivesThemBack()
    {
        QFETCH(bool, add);
        QFETCH(int, key);
        const QString folder = QDir::homePath() + QStringLiteral("/elsewhere-keys");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/pineapple.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Pineapple\nSpiky outside.\n");
        file.close();

        auto model = loadedModel();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* composer = new QLineEdit(&window);
        auto* pane = new KnowledgeReaderPane(model.get(), &window);
        // The question's next stop in the window, where the keys must not pass on their way back.
        auto* nextStop = new QPushButton(QStringLiteral("Next"), &window);
        layout->addWidget(pane, 1);
        layout->addWidget(nextStop);
        layout->addWidget(composer);
        window.resize(720, 560);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        composer->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), composer);
        KnowledgeOutsideFolderConsentCard* card = pane->consentCard();
        QPushButton* addButton = card->addButton();

        // Asked while the add sheet is still open over the window, as after the file dialog.
        QDialog sheet(&window);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        model->adding()->setAddSourcePaths({file.fileName()});
        model->adding()->setAddTargetKey(QStringLiteral("docs"));
        QVERIFY(run([&](CancelToken token) { return model->adding()->submitAddSheet(token); }));
        QVERIFY(model->adding()->outsideWorkspaceOffer());
        sheet.close();
        // As the window manager gives the window back its activation.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(QApplication::focusWidget(), addButton);
        const auto ring = [](QWidget* button) { return button->findChild<KeyboardFocusRing*>(); };
        QVERIFY(ring(addButton) && ring(addButton)->isShown());
        // Without the keys it shows no ring: not outlined as a default button either.
        composer->setFocus(Qt::MouseFocusReason);
        QVERIFY(!ring(addButton)->isShown());
        QVERIFY(!addButton->isDefault());
        QPushButton* answer = add ? addButton : card->dontAddButton();
        answer->setFocus(Qt::TabFocusReason);
        QVERIFY(ring(answer)->isShown());
        // The keys wait on the question while the add runs, then go straight back.
        QStringList strayStops;
        const QMetaObject::Connection stops =
            connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
                if (now && now != card && now != composer)
                    strayStops.append(now->accessibleName().isEmpty() ? QString::fromLatin1(now->metaObject()->className())
                                                                     : now->accessibleName());
            });
        AccessibilityEar ear;
        QTest::keyClick(answer, Qt::Key(key));
        QTRY_VERIFY_WITH_TIMEOUT(!model->adding()->outsideWorkspaceOffer(), 20000);
        QTRY_COMPARE(QApplication::focusWidget(), composer);
        disconnect(stops);
        QCOMPARE(strayStops, QStringList());
        // No busy stand-in heard holding the keys on their way back.
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Focus))
            QVERIFY2(heard.role != QAccessible::ProgressBar && !heard.name.isEmpty(),
                     qPrintable(QString::number(heard.role) + QLatin1Char(' ') + heard.name));
    }

    // A file outside the permitted folders is asked about where the user can see the question:
    // a side pane floating over the reader column steps aside, a docked one stays.
    void consentQuestionIsNotLeftUnderAFloatingPane_data()
    {
        QTest::addColumn<int>("covered");
        QTest::addColumn<bool>("paneStays");
        QTest::newRow("docked pane") << 0 << true;
        QTest::newRow("pane over the whole column") << 640 << false;
        QTest::newRow("pane over the buttons") << 200 << false;
    }
    void consentQuestionIsNotLeftUnderAFloatingPane()
    {
        QFETCH(int, covered);
        QFETCH(bool, paneStays);
        const QString paneKey = KnowledgeSidePane::visibleKey;
        UserDefaults::standard().setValue(paneKey, true);
        const QString folder = QDir::homePath() + QStringLiteral("/elsewhere-") + QString::number(covered);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/walrus.md"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Walrus\nTusks and whiskers.\n");
        file.close();

        auto model = loadedModel();
        QWidget column;
        column.resize(640, 480);
        KnowledgeReaderPane pane(model.get(), &column);
        pane.resize(column.size());
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        CanvasInspectorCover::set(&column, covered);

        model->adding()->setAddSourcePaths({file.fileName()});
        model->adding()->setAddTargetKey(QStringLiteral("docs"));
        QVERIFY(model->adding()->canSubmitAddSheet());
        QVERIFY(run([&](CancelToken token) { return model->adding()->submitAddSheet(token); }));
        QVERIFY(model->adding()->outsideWorkspaceOffer());
        QVERIFY(pane.consentCard()->isVisible());
        QTRY_COMPARE(UserDefaults::standard().boolValue(paneKey, true), paneStays);
        // Answered, the question goes and the pane is back where the user had it.
        QVERIFY(run([&](CancelToken token) { return model->adding()->confirmOutsideWorkspaceOffer(token); }));
        QTRY_VERIFY_WITH_TIMEOUT(!model->adding()->outsideWorkspaceOffer(), 20000);
        QVERIFY(!pane.consentCard()->isVisible());
        QVERIFY(UserDefaults::standard().boolValue(paneKey, false));
    }

    void actionsMenuFollowsTheSelection()
    {
        QVERIFY(m_standin.seedFolder("{'slug':'maps','label':'Maps'}"));
        auto model = loadedModel();
        KnowledgeLibraryActionsMenu menu(model.get());
        const auto titles = [&menu] {
            QStringList texts;
            for (QAction* action : menu.actions()) {
                if (!action->isSeparator())
                    texts.append(action->text());
            }
            return texts;
        };
        model->setSelectedSlug(std::nullopt);
        menu.rebuild();
        QVERIFY(titles().isEmpty());

        model->setSelectedSlug(QStringLiteral("docs"));
        model->setSelectedSourceID(std::nullopt);
        menu.rebuild();
        QCOMPARE(titles().first(), QStringLiteral("Show Graph"));
        QVERIFY(titles().contains(QStringLiteral("Remove Folder…")));

        QVERIFY(open(*model, QStringLiteral("short")));
        QList<KnowledgeCorpusRow> rows = model->corpora();
        for (KnowledgeCorpusRow& row : rows) {
            if (row.slug == u"docs")
                row.staleCount = 1;
        }
        model->setCorpora(rows);
        menu.rebuild();
        QCOMPARE(titles().first(), QStringLiteral("Open"));
        QVERIFY(!menu.actions().first()->isEnabled());
        QVERIFY(titles().contains(QStringLiteral("Update 1 Changed File")));
        QAction* moveTo = menu.action(QStringLiteral("Move To"));
        QVERIFY(moveTo && moveTo->menu());
        QStringList targets;
        for (QAction* action : moveTo->menu()->actions())
            targets.append(action->text());
        QCOMPARE(targets, QStringList{QStringLiteral("Maps")});
        QVERIFY(moveTo->isEnabled());

        // A busy folder keeps its documents and itself where they are.
        model->jobs()->setRunningStatus(QStringLiteral("docs"), QStringLiteral("Adding…"), std::nullopt, std::nullopt, std::nullopt);
        menu.rebuild();
        QVERIFY(!menu.action(QStringLiteral("Move To"))->isEnabled());
        QVERIFY(!menu.action(QStringLiteral("Remove from Library…"))->isEnabled());
        QVERIFY(!menu.action(QStringLiteral("Remove Folder…"))->isEnabled());
        QVERIFY(menu.action(QStringLiteral("Rename…"))->isEnabled());
        QCOMPARE(KnowledgeLibraryActionsMenu::changedFilesTitle(3), QStringLiteral("Update 3 Changed Files"));

        QSignalSpy renames(&menu, &KnowledgeLibraryActionsMenu::renameDocumentRequested);
        menu.action(QStringLiteral("Rename…"))->trigger();
        QCOMPARE(renames.size(), 1);
        QCOMPARE(renames.first().at(1).toString(), QStringLiteral("docs"));
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        const RowAppearance appearance;
        QFETCH(int, layout);
        auto model = loadedModel();
        KnowledgeWorkspaceSession session;
        KnowledgeLibraryWindow window(model.get(), &session);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
        window.resize(1100, 600);
        window.show();
        KnowledgeLibraryFolderWorkspace& workspace = *window.mainArea()->folderWorkspace();
        QTRY_COMPARE(window.mainArea()->mainContent(), KnowledgeLibraryMainContent::folderWorkspace);
        const QString look = appearance.suffix() + (KavoLayout(layout) == KavoLayout::Modern ? "-modern" : "-classic");
        QVERIFY(open(*model, QStringLiteral("short")));
        workspace.readerPane()->openFind();
        model->reader()->editReaderFindQuery(QStringLiteral("delta"));
        QVERIFY(window.grab().save(shotPath("knowledge-reader-find-" + look)));
        model->reader()->closeReaderFind();
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);
        QVERIFY(run([&model](CancelToken token) { return model->reader()->beginSourceEditing(token); }));
        model->reader()->setRepairText(QStringLiteral("Rivers carve deltas."));
        QVERIFY(window.grab().save(shotPath("knowledge-reader-editing-" + look)));
        model->reader()->discardSourceEdits();
        model->setSelectedSourceID(std::nullopt);
        model->reader()->setIsCorpusSynthesisReader(true);
        model->reader()->setReaderTab(KnowledgeReaderTab::synthesis);
        model->reader()->setReaderText(QStringLiteral("# Docs\n\nRivers and ice.\n\n## Connections\n- Short.txt and Other.txt share water\n- Nothing else"));
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(shotPath("knowledge-reader-overview-" + look)));
    }
};

KAVO_TEST(TestKnowledgeReaderPane)
#include "TestKnowledgeReaderPane.moc"
