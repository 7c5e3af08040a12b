#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "KnowledgeStandinFixture.h"
#include "knowledge/KnowledgeDocumentOutlineMenu.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeLibraryFolderWorkspace.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibraryWindow.h"
#include "knowledge/KnowledgeProposedOriginalBanner.h"
#include "knowledge/KnowledgeReaderBreadcrumb.h"
#include "knowledge/KnowledgeReaderEditorPanel.h"
#include "knowledge/KnowledgeReaderPane.h"
#include "knowledge/KnowledgeReaderTypographyControls.h"
#include "knowledge/KnowledgeReadingTextView.h"
#include "knowledge/KnowledgeSourceEditor.h"
#include "knowledge/KnowledgeWorkspaceSession.h"
#include "design/KavoLayout.h"
#include "platform/UserDefaults.h"
#include "support/PoppedMenu.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

// The reader's header and text in the library workspace: the typeset reading text in the stored
// typography, the controls of each tab, the document outline and its jumps, the proposed-original
// banner and the clean-up indicator.
class TestKnowledgeReaderHeader : public QObject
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
    // A document with three headings and enough text between them to scroll.
    static QByteArray chaptersDocument()
    {
        QByteArray paragraphs;
        for (int i = 0; i < 30; ++i)
            paragraphs += "Water carries silt across the wide plain and leaves it where the current slows. \\n\\n";
        return "[{'id':'chapters','filename':'Chapters.txt','text':'# Rivers\\n\\n" + paragraphs + "# Ice\\n\\n" + paragraphs
               + "#   \\n\\n# Deltas\\n\\nThe end.'}]";
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        for (const char* key : {kKnowledgeReaderFontKey, kKnowledgeReaderTextScaleKey, kKnowledgeReaderLineSpacingKey})
            UserDefaults::standard().remove(QString::fromLatin1(key));
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
            "[{'id':'essay','filename':'Essay.txt','text':'RIVER NOTES\\n\\nFirst part of rivers^1^\\n\\nand more about Rivers.'}]"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"), chaptersDocument().constData()));
    }

    void outlineEntriesSkipBlankTitles()
    {
        KnowledgeReadingBlock first{QStringLiteral("block-0"), KnowledgeReadingBlockKind::heading, QStringLiteral(" Intro \n"), {0, 5}};
        KnowledgeReadingBlock blank{QStringLiteral("block-1"), KnowledgeReadingBlockKind::heading, QStringLiteral(" \n "), {5, 9}};
        KnowledgeReadingBlock body{QStringLiteral("block-2"), KnowledgeReadingBlockKind::paragraph, std::nullopt, {9, 20}};
        KnowledgeReadingBlock again{QStringLiteral("block-3"), KnowledgeReadingBlockKind::heading, QStringLiteral("Intro"), {20, 25}};
        const QList<KnowledgeOutlineEntry> entries = knowledgeOutlineEntries({first, blank, body, again});
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).title, QStringLiteral("Intro"));
        // Two blocks of one title stay two entries, told apart by their blocks.
        QCOMPARE(entries.at(1).title, QStringLiteral("Intro"));
        QCOMPARE(entries.at(1).block.id, QStringLiteral("block-3"));
    }

    void outlineJumpRanges_data()
    {
        QTest::addColumn<QList<qsizetype>>("table");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("start"); // -1: no range
        QTest::addColumn<int>("end");
        const QList<qsizetype> gaps{0, 1, 3, 4, 6, 7, 9, 10, 12, 13};
        const QList<qsizetype> identity{0, 1, 2, 3, 4};
        QTest::newRow("empty table") << QList<qsizetype>{} << 0 << 3 << -1 << -1;
        QTest::newRow("past the table") << identity << 5 << 7 << -1 << -1;
        QTest::newRow("empty at the start") << identity << 0 << 0 << -1 << -1;
        QTest::newRow("mapped block") << gaps << 2 << 5 << 3 << 7;
        QTest::newRow("clamped at the end") << identity << 3 << 10 << 3 << 5;
        QTest::newRow("empty block later") << identity << 2 << 2 << 2 << 3;
    }
    void outlineJumpRanges()
    {
        QFETCH(QList<qsizetype>, table);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, start);
        QFETCH(int, end);
        const KnowledgeReadingBlock block{QStringLiteral("b"), KnowledgeReadingBlockKind::heading, QStringLiteral("T"), {lower, upper}};
        const std::optional<KnowledgeCharacterRange> range = knowledgeOutlineJumpRange(block, table);
        if (start < 0)
            QVERIFY(!range);
        else
            QCOMPARE(range, std::optional<KnowledgeCharacterRange>(KnowledgeCharacterRange{start, end}));
    }

    // The "⋯" button ends the folder's header at the window's edge: its menu opens inside the window.
    void theMoreMenuOpensInsideTheWindow()
    {
        auto model = loadedModel();
        KnowledgeLibraryFolderWorkspace workspace(model.get());
        workspace.setGeometry(QRect(QPoint(20, 40), QSize(640, 480)));
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        QVERIFY(open(*model, QStringLiteral("essay")));
        QToolButton* button = workspace.actionsButton();
        QTRY_VERIFY(button->isVisible());
        const std::optional<PoppedMenu> menu = popUpFromLeadingCorner(button);
        QVERIFY(menu);
        QVERIFY2(workspace.frameGeometry().contains(menu->shown.topRight()), qPrintable(menu->describe()));
        QCOMPARE(menu->shown.right(), menu->button.right());
    }

    void theWorkspaceTypesetsTheReaderText()
    {
        auto model = loadedModel();
        KnowledgeLibraryFolderWorkspace workspace(model.get());
        workspace.resize(640, 480);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        QVERIFY(open(*model, QStringLiteral("essay")));
        QTRY_COMPARE(workspace.readerTextShown(), QStringLiteral("RIVER NOTES\nFirst part of rivers1 and more about Rivers."));
        KnowledgeReaderTextView* reader = workspace.readerPane()->readingText();
        QVERIFY(reader->isReadOnly());
        const auto familyAt = [reader](int position) {
            QTextCursor cursor(reader->document());
            cursor.setPosition(position + 1);
            return QFontInfo(cursor.charFormat().font()).family();
        };
        // A font chosen in the typography panel shows at once.
        UserDefaults::standard().setValue(QString::fromLatin1(kKnowledgeReaderFontKey), QStringLiteral("palatino"));
        QTRY_COMPARE(familyAt(15), knowledgeReaderInstalledFamily(KnowledgeReaderFontChoice::palatino));
        // Find highlights reach the view as selections, without laying the text out again.
        const int applied = workspace.readerPane()->readingTextCoordinator()->contentApplyCount();
        model->reader()->editReaderFindQuery(QStringLiteral("rivers"));
        QTRY_COMPARE(reader->extraSelections().size(), 2);
        QCOMPARE(workspace.readerPane()->highlightedMatchCount(), 2);
        QCOMPARE(workspace.readerPane()->readingTextCoordinator()->contentApplyCount(), applied);
        // The Text tab is a monospaced presentation as wide as the pane.
        model->reader()->setReaderTab(KnowledgeReaderTab::source);
        const auto fixedPitchAt = [reader](int position) {
            QTextCursor cursor(reader->document());
            cursor.setPosition(position);
            return QFontInfo(cursor.charFormat().font()).fixedPitch();
        };
        QTRY_VERIFY(fixedPitchAt(3));
    }

    void anotherAppearanceRebuildsInItsInks()
    {
        auto model = loadedModel();
        QVERIFY(open(*model, QStringLiteral("essay")));
        const KnowledgeReaderTypography typography;
        QColor lightInk;
        {
            ThemePackLoader loader;
            EffectiveAppearance effective(false);
            effective.setSystemAppearance(KavoAppearance::Light);
            ThemeController controller(loader, nullptr, &effective);
            const KnowledgeReadingBuildResult built = model->reader()->readerBuildResult(typography, 15);
            lightInk = built.attributed.characterFormats.first().format.foreground().color();
        }
        ThemePackLoader loader;
        EffectiveAppearance effective(false);
        effective.setSystemAppearance(KavoAppearance::Dark);
        ThemeController controller(loader, nullptr, &effective);
        const KnowledgeReadingBuildResult dark = model->reader()->readerBuildResult(typography, 15);
        QVERIFY(dark.attributed.characterFormats.first().format.foreground().color() != lightInk);
    }

    void eachTabShowsItsControls()
    {
        auto model = loadedModel();
        KnowledgeLibraryFolderWorkspace workspace(model.get());
        workspace.resize(700, 500);
        workspace.show();
        QVERIFY(open(*model, QStringLiteral("chapters")));
        const auto shown = [&workspace] {
            QStringList controls;
            if (workspace.zoomControls()->isVisibleTo(&workspace))
                controls << "zoom";
            if (workspace.outlineMenu()->isVisibleTo(&workspace))
                controls << "outline";
            if (workspace.typographyControls()->isVisibleTo(&workspace))
                controls << "typography";
            if (workspace.findButton()->isVisibleTo(&workspace))
                controls << "find";
            return controls;
        };
        QCOMPARE(shown(), (QStringList{"outline", "typography", "find"}));
        model->reader()->setReaderTab(KnowledgeReaderTab::source);
        QCOMPARE(shown(), QStringList{"find"});
        model->reader()->setReaderTab(KnowledgeReaderTab::synthesis);
        QCOMPARE(shown(), QStringList{});
        model->reader()->setReaderTab(KnowledgeReaderTab::original);
        QCOMPARE(shown(), QStringList{"zoom"});
        // No document: none of them.
        model->reader()->setReaderTab(KnowledgeReaderTab::reading);
        model->setSelectedSourceID(std::nullopt);
        QCOMPARE(shown(), QStringList{});

        // The typography button opens its panel below it; leaving the tab closes it.
        model->setSelectedSourceID(QStringLiteral("chapters"));
        workspace.typographyControls()->click();
        QVERIFY(workspace.typographyControls()->isPresented());
        model->reader()->setReaderTab(KnowledgeReaderTab::source);
        QVERIFY(!workspace.typographyControls()->isPresented());

        // The clean-up indicator follows the model.
        QVERIFY(!workspace.cleanupIndicator()->isVisibleTo(&workspace));
        model->reader()->setMainModelCleanupInProgress(true);
        QVERIFY(workspace.cleanupIndicator()->isVisibleTo(&workspace));
        model->reader()->setMainModelCleanupInProgress(false);
        QTRY_VERIFY(!workspace.cleanupIndicator()->isVisibleTo(&workspace));
    }

    void breadcrumbDocumentTitles_data()
    {
        QTest::addColumn<QString>("readerTitle");
        QTest::addColumn<QString>("filename"); // "-": no document row
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Essay" << "Essay.txt" << "Essay";
        QTest::newRow("three parts") << "Summary \u00b7 Rivers \u00b7 Part 2" << "-" << "Rivers \u00b7 Part 2";
        QTest::newRow("dot without spaces") << "A\u00b7B" << "-" << "A\u00b7B";
        QTest::newRow("empty title") << "" << "Essay.txt" << "Essay.txt";
        QTest::newRow("nothing") << "" << "-" << "Document";
    }
    void breadcrumbDocumentTitles()
    {
        QFETCH(QString, readerTitle);
        QFETCH(QString, filename);
        QFETCH(QString, shown);
        const std::optional<QString> name = filename == QLatin1String("-") ? std::nullopt : std::optional<QString>(filename);
        QCOMPARE(KnowledgeReaderBreadcrumb::documentTitle(readerTitle, name), shown);
    }

    // Library, then the folder with its count, then folder › document; the folder button goes
    // back to the folder. The library toggle exists only in the modern layout.
    void breadcrumbAndLibraryToggle()
    {
        UserDefaults::standard().setValue(KnowledgeLibraryFolderWorkspace::kNavigatorCollapsedKey, false);
        auto model = loadedModel();
        KnowledgeLibraryFolderWorkspace workspace(model.get());
        workspace.resize(700, 500);
        workspace.show();
        KnowledgeReaderBreadcrumb* breadcrumb = workspace.breadcrumb();
        QCOMPARE(breadcrumb->content().kind, KnowledgeReaderBreadcrumb::Content::Kind::folder);
        QCOMPARE(workspace.titleText(), QStringLiteral("Docs"));
        QCOMPARE(breadcrumb->countText(), QStringLiteral("2"));
        QVERIFY(!breadcrumb->folderButton()->isVisibleTo(&workspace));

        QVERIFY(open(*model, QStringLiteral("essay")));
        QCOMPARE(breadcrumb->content().kind, KnowledgeReaderBreadcrumb::Content::Kind::document);
        QCOMPARE(workspace.subtitleText(),
                 KnowledgeReaderBreadcrumb::documentTitle(model->reader()->readerTitle(), QStringLiteral("Essay.txt")));
        QVERIFY(!workspace.subtitleText().isEmpty());
        QVERIFY(breadcrumb->folderButton()->isVisibleTo(&workspace));
        QCOMPARE(breadcrumb->folderButton()->text(), QStringLiteral("Docs"));
        QVERIFY(breadcrumb->countText().isEmpty());
        breadcrumb->folderButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!model->selectedSourceID().has_value(), 30000);
        QCOMPARE(model->selectedSlug(), std::optional<QString>(QStringLiteral("docs")));
        QCOMPARE(breadcrumb->content().kind, KnowledgeReaderBreadcrumb::Content::Kind::folder);
        model->setSelectedSlug(std::nullopt);
        QCOMPARE(workspace.titleText(), QStringLiteral("Library"));

        QVERIFY(!workspace.libraryToggle()->isVisibleTo(&workspace));
        KavoLayoutEnvironment::setLayout(&workspace, KavoLayout::Modern);
        QVERIFY(workspace.libraryToggle()->isVisibleTo(&workspace));
        QCOMPARE(workspace.libraryToggle()->toolTip(), QStringLiteral("Hide Library"));
        workspace.libraryToggle()->click();
        QVERIFY(UserDefaults::standard().boolValue(KnowledgeLibraryFolderWorkspace::kNavigatorCollapsedKey, false));
        QCOMPARE(workspace.libraryToggle()->accessibleName(), QStringLiteral("Show Library"));
        workspace.libraryToggle()->click();
        QCOMPARE(workspace.libraryToggle()->toolTip(), QStringLiteral("Hide Library"));
        KavoLayoutEnvironment::setLayout(&workspace, KavoLayout::Classic);
        QVERIFY(!workspace.libraryToggle()->isVisibleTo(&workspace));
    }

    void theOutlineJumpsToAHeading()
    {
        auto model = loadedModel();
        KnowledgeLibraryFolderWorkspace workspace(model.get());
        workspace.resize(700, 420);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        QVERIFY(open(*model, QStringLiteral("chapters")));
        KnowledgeDocumentOutlineMenu* outline = workspace.outlineMenu();
        QTRY_COMPARE(outline->entries().size(), 3);
        QStringList titles;
        for (QAction* action : outline->menu()->actions())
            titles.append(action->text());
        QCOMPARE(titles, (QStringList{"Rivers", "Ice", "Deltas"}));
        QCOMPARE(outline->toolTip(), QStringLiteral("Jump within this document"));

        KnowledgeReaderTextView* reader = workspace.readerPane()->readingText();
        QTRY_VERIFY(reader->verticalScrollBar()->maximum() > 0);
        QCOMPARE(reader->verticalScrollBar()->value(), 0);
        outline->menu()->actions().at(2)->trigger();
        QVERIFY(model->reader()->readerPendingScrollRange().has_value());
        // The reader scrolls there, then lets the target go.
        QTRY_VERIFY(!model->reader()->readerPendingScrollRange());
        const int atDeltas = reader->verticalScrollBar()->value();
        QVERIFY(atDeltas > 0);
        // Scrolled away and chosen again, the same heading is scrolled to again.
        reader->verticalScrollBar()->setValue(0);
        outline->menu()->actions().at(2)->trigger();
        QTRY_VERIFY(!model->reader()->readerPendingScrollRange());
        QVERIFY(reader->verticalScrollBar()->value() >= atDeltas / 2);
        // A jump computed after a font change still lands on its block.
        reader->verticalScrollBar()->setValue(0);
        UserDefaults::standard().setValue(QString::fromLatin1(kKnowledgeReaderTextScaleKey), 4.0);
        outline->menu()->actions().at(1)->trigger();
        QTRY_VERIFY(!model->reader()->readerPendingScrollRange());
        QVERIFY(reader->verticalScrollBar()->value() > 0);
    }

    void theProposedOriginalBanner()
    {
        auto model = loadedModel();
        KnowledgeLibraryFolderWorkspace workspace(model.get());
        workspace.show();
        QVERIFY(open(*model, QStringLiteral("essay")));
        KnowledgeProposedOriginalBanner* banner = workspace.proposedOriginalBanner();
        QVERIFY(!banner->isVisibleTo(&workspace));
        model->reader()->setHasProposedDocument(true);
        QVERIFY(banner->isVisibleTo(&workspace));
        QCOMPARE(banner->messageLabel()->text(),
                 QStringLiteral("Proposed changes are ready. Open Original to review them, or Save a Copy to export a Word or Excel file."));
        model->reader()->setShowingProposedOriginal(true);
        QCOMPARE(banner->accessibleName(),
                 QStringLiteral("These are the proposed changes. Save a Copy to open a Word or Excel file, or Approve in chat to replace the original."));
        // Nothing on disk to copy yet.
        QVERIFY(!banner->saveCopyButton()->isEnabled());
        QCOMPARE(banner->saveCopyButton()->text(), QStringLiteral("Save a Copy…"));
    }

    void theSourceEditorIsMonospacedAndBound()
    {
        auto model = loadedModel();
        KnowledgeLibraryFolderWorkspace workspace(model.get());
        workspace.show();
        QVERIFY(open(*model, QStringLiteral("essay")));
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);
        QVERIFY(run([&model](CancelToken token) { return model->reader()->beginSourceEditing(token); }));
        KnowledgeSourceEditor* editor = workspace.readerPane()->editorPanel()->editor();
        QTRY_VERIFY(editor->toPlainText().contains(QStringLiteral("RIVER NOTES")));
        QVERIFY(QFontInfo(editor->font()).fixedPitch());
        QVERIFY(editor->font().pointSizeF() >= 11 && editor->font().pointSizeF() <= 48);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" More."));
        QVERIFY(model->reader()->repairText().endsWith(QStringLiteral(" More.")));
        model->reader()->discardSourceEdits();
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        auto model = loadedModel();
        KnowledgeWorkspaceSession session;
        KnowledgeLibraryWindow window(model.get(), &session);
        window.resize(1100, 640);
        window.show();
        QTRY_COMPARE(window.mainArea()->mainContent(), KnowledgeLibraryMainContent::folderWorkspace);
        QVERIFY(open(*model, QStringLiteral("chapters")));
        UserDefaults::standard().setValue(QString::fromLatin1(kKnowledgeReaderFontKey), QStringLiteral("georgia"));
        model->reader()->setHasProposedDocument(true);
        model->reader()->editReaderFindQuery(QStringLiteral("silt"));
        model->reader()->openReaderFind();
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(shotPath("knowledge-reader-typeset-" + appearance.suffix())));
        KnowledgeReaderTypographyControls* typography = window.mainArea()->folderWorkspace()->typographyControls();
        typography->setPresented(true);
        QCoreApplication::processEvents();
        QVERIFY(typography->panel()->grab().save(shotPath("knowledge-reader-typography-" + appearance.suffix())));
        typography->setPresented(false);
    }
};

KAVO_TEST(TestKnowledgeReaderHeader)
#include "TestKnowledgeReaderHeader.moc"
