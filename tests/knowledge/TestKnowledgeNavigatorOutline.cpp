#include "knowledge/KnowledgeCorpusNavigatorColumn.h"
#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryNavigatorPane.h"
#include "knowledge/KnowledgeLibraryStateView.h"
#include "knowledge/KnowledgeLibraryView.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeOutlineModel.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleTableInterface>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

KnowledgeCorpusRow outlineTestFolder(const QString& slug, const QString& label, qint64 count)
{
    KnowledgeCorpusRow row;
    row.id = slug;
    row.slug = slug;
    row.label = label;
    row.sourceCount = count;
    row.digestStatus = QStringLiteral("complete");
    row.semanticIndexState = QStringLiteral("ready");
    row.libraryReady = true;
    return row;
}

KnowledgeSourceRow outlineTestDocument(const QString& slug, const QString& filename, const QString& status,
                                       const QString& lastError = QString())
{
    KnowledgeSourceRow row;
    row.id = row.slug = slug;
    row.filename = filename;
    row.status = status;
    row.lastError = lastError;
    return row;
}

} // namespace

// The navigator column's outline: what its list area shows in each load state, and what the
// folder and document rows carry (order, symbol, spinner, changed-on-disk count, failures).
class TestKnowledgeNavigatorOutline : public QObject
{
    Q_OBJECT
private slots:
    void listAreaFollowsTheLoadState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<bool>("hasFolders");
        QTest::addColumn<QString>("page");
        QTest::newRow("idle in front") << int(CorporaLoadState::Kind::idle) << true << false << "loading";
        QTest::newRow("idle behind") << int(CorporaLoadState::Kind::idle) << false << false << "outline";
        QTest::newRow("loading") << int(CorporaLoadState::Kind::loading) << false << false << "loading";
        QTest::newRow("loaded, empty") << int(CorporaLoadState::Kind::loaded) << true << false << "empty";
        QTest::newRow("loaded") << int(CorporaLoadState::Kind::loaded) << true << true << "outline";
        QTest::newRow("failed") << int(CorporaLoadState::Kind::failed) << true << false << "failed";
    }

    void listAreaFollowsTheLoadState()
    {
        QFETCH(int, state);
        QFETCH(bool, foreground);
        QFETCH(bool, hasFolders);
        QFETCH(QString, page);
        KnowledgeLibraryViewModel model;
        model.setWorkspaceForeground(foreground);
        KnowledgeCorpusNavigatorColumn column(&model, nullptr);
        column.resize(300, 500);
        column.show();
        KnowledgeLibraryNavigatorPane* pane = column.libraryView()->navigator();
        if (hasFolders)
            model.setCorpora({outlineTestFolder(QStringLiteral("notes"), QStringLiteral("Notes"), 2)});
        switch (CorporaLoadState::Kind(state)) {
        case CorporaLoadState::Kind::idle:
            model.setCorporaLoadState(CorporaLoadState::idle());
            break;
        case CorporaLoadState::Kind::loading:
            model.setCorporaLoadState(CorporaLoadState::loading());
            break;
        case CorporaLoadState::Kind::loaded:
            model.setCorporaLoadState(CorporaLoadState::loaded());
            break;
        case CorporaLoadState::Kind::failed:
            model.setCorporaLoadState(CorporaLoadState::failed(QStringLiteral("The backend said no.")));
            break;
        }
        QWidget* shown = pane->shownListPage();
        const QMap<QString, QWidget*> pages{{QStringLiteral("loading"), pane->loadingRow()},
                                            {QStringLiteral("outline"), pane->outlineView()},
                                            {QStringLiteral("empty"), pane->emptyLibraryState()},
                                            {QStringLiteral("failed"), pane->failedLibraryState()}};
        QCOMPARE(shown, pages.value(page));
        QVERIFY(shown->isVisible());
        if (page == u"failed") {
            QCOMPARE(pane->failedLibraryState()->labelText(), QStringLiteral("Could not load library"));
            QCOMPARE(pane->failedLibraryState()->descriptionText(), QStringLiteral("The backend said no."));
            QCOMPARE(pane->failedLibraryState()->button()->text(), QStringLiteral("Try again"));
        }
        if (page == u"loading")
            QVERIFY(!pane->loadingLabel()->text().isEmpty());
    }

    void emptyLibraryOffersAddDocuments()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeCorpusNavigatorColumn column(&model, nullptr);
        column.show();
        model.setCorporaLoadState(CorporaLoadState::loaded());
        KnowledgeLibraryStateView* empty = column.libraryView()->navigator()->emptyLibraryState();
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->labelText(), QStringLiteral("Your Library is empty"));
        QCOMPARE(empty->descriptionText(), QStringLiteral("Add documents to start your private library on this computer."));
        QCOMPARE(empty->button()->text(), QStringLiteral("Add Documents…"));
        empty->button()->click();
        QVERIFY(model.adding()->showAddSheet());
        // A folder arriving replaces the empty state with the outline.
        model.setCorpora({outlineTestFolder(QStringLiteral("notes"), QStringLiteral("Notes"), 0)});
        QVERIFY(!empty->isVisible());
        QVERIFY(column.libraryView()->navigator()->outlineView()->isVisible());
    }

    // A name shows on its one line, in its own order: a line break does not hide the rest of it,
    // and a direction override cannot turn "txt.md" into "dm.txt".
    void rowsShowNamesOnOneLineInTheirOwnOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("notes.md") << QStringLiteral("notes.md");
        QTest::newRow("a line break") << QStringLiteral("two\nlines.md") << QStringLiteral("two lines.md");
        QTest::newRow("a tab and a paragraph break") << QStringLiteral("a\tb\u2029c.md") << QStringLiteral("a b c.md");
        QTest::newRow("a right-to-left override") << QStringLiteral("report\u202Etxt.md") << QStringLiteral("reporttxt.md");
        QTest::newRow("an isolate") << QStringLiteral("\u2067notes\u2069.md") << QStringLiteral("notes.md");
        QTest::newRow("a right-to-left mark stays") << QStringLiteral("\u05D0\u200F.md") << QStringLiteral("\u05D0\u200F.md");
    }
    void rowsShowNamesOnOneLineInTheirOwnOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        KnowledgeLibraryViewModel model;
        const KnowledgeSourceRow document = outlineTestDocument(QStringLiteral("d1"), name, QStringLiteral("complete"));
        const KnowledgeSourceRow failed = outlineTestDocument(QStringLiteral("d2"), name, QStringLiteral("failed"),
                                                              QStringLiteral("Permission denied"));
        model.setCatalogsBySlug({{QStringLiteral("notes"), {document, failed}}});
        model.setCorpora({outlineTestFolder(QStringLiteral("notes"), name, 2)});
        model.setExpandedFolderSlugs({QStringLiteral("notes")});
        KnowledgeOutlineModel outline(&model);
        const QModelIndex folder = outline.index(0, 0);
        QCOMPARE(folder.data().toString(), shown);
        QCOMPARE(outline.rowCount(folder), 2);
        QCOMPARE(outline.index(0, 0, folder).data().toString(), shown);
        QCOMPARE(outline.index(1, 0, folder).data(Qt::AccessibleTextRole).toString(), shown + QStringLiteral(", could not be read"));
    }

    void folderAndDocumentRows()
    {
        KnowledgeLibraryViewModel model;
        KnowledgeCorpusRow unfiled = outlineTestFolder(QStringLiteral("unfiled"), QStringLiteral("Unfiled"), 1);
        KnowledgeCorpusRow notes = outlineTestFolder(QStringLiteral("notes"), QStringLiteral("Notes"), 3);
        notes.staleCount = 2;
        KnowledgeCorpusRow adding = outlineTestFolder(QStringLiteral("adding"), QStringLiteral("Adding"), 1);
        adding.digestStatus = QStringLiteral("running");
        adding.staleCount = 1;
        const KnowledgeSourceRow broken = outlineTestDocument(QStringLiteral("b1"), QStringLiteral("broken.pdf"), QStringLiteral("FAILED"),
                                                              QStringLiteral("The file could not be read."));
        const KnowledgeSourceRow fine = outlineTestDocument(QStringLiteral("f1"), QStringLiteral("fine.txt"), QStringLiteral("complete"));
        model.setCatalogsBySlug({{QStringLiteral("notes"), {broken, fine}}});
        model.setCorpora({unfiled, notes, adding});
        KnowledgeOutlineModel outline(&model);

        // The unfiled documents come last, under the tray.
        QCOMPARE(outline.rowCount(), 3);
        QCOMPARE(outline.index(2, 0).data().toString(), QStringLiteral("Unfiled"));
        QCOMPARE(KnowledgeOutlineModel::folderSymbol(QStringLiteral("unfiled")), QStringLiteral("tray"));
        QCOMPARE(KnowledgeOutlineModel::folderSymbol(QStringLiteral("notes")), QStringLiteral("folder"));

        const QModelIndex notesRow = outline.index(0, 0);
        QCOMPARE(notesRow.data().toString(), QStringLiteral("Notes"));
        QCOMPARE(notesRow.data(KnowledgeOutlineModel::DetailRole).toString(), QStringLiteral("3"));
        QVERIFY(!notesRow.data(KnowledgeOutlineModel::BusyRole).toBool());
        QCOMPARE(notesRow.data(KnowledgeOutlineModel::StaleCountRole).toLongLong(), 2);
        QCOMPARE(notesRow.data(Qt::ToolTipRole).toString(), QStringLiteral("2 files changed on disk"));

        // A folder being read shows its spinner, and no changed-on-disk dot.
        const QModelIndex addingRow = outline.index(1, 0);
        QVERIFY(addingRow.data(KnowledgeOutlineModel::BusyRole).toBool());
        QVERIFY(!addingRow.data(Qt::ToolTipRole).isValid());
        QVERIFY(outline.hasBusyFolder());

        const QModelIndex brokenRow = outline.index(0, 0, notesRow);
        QVERIFY(brokenRow.data(KnowledgeOutlineModel::FailedRole).toBool());
        QCOMPARE(brokenRow.data(Qt::ToolTipRole).toString(), QStringLiteral("The file could not be read."));
        QVERIFY(!outline.index(1, 0, notesRow).data(KnowledgeOutlineModel::FailedRole).toBool());

        adding.digestStatus = QStringLiteral("complete");
        model.setCorpora({unfiled, notes, adding});
        QVERIFY(!outline.hasBusyFolder());
    }

    // What a row draws beside its name (a failed document's warning, a folder's changed-files
    // dot) is heard with it, with why.
    void rowMarksAreHeard_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("folder with changed files") << 0 << QStringLiteral("Notes") << QStringLiteral("2 files changed on disk");
        QTest::newRow("failed document") << 1 << QStringLiteral("broken.pdf, could not be read")
                                         << QStringLiteral("The file could not be read.");
        QTest::newRow("document read") << 2 << QStringLiteral("fine.txt") << QString();
    }
    void rowMarksAreHeard()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, description);
        KnowledgeLibraryViewModel model;
        KnowledgeCorpusRow notes = outlineTestFolder(QStringLiteral("notes"), QStringLiteral("Notes"), 2);
        notes.staleCount = 2;
        const KnowledgeSourceRow broken = outlineTestDocument(QStringLiteral("b1"), QStringLiteral("broken.pdf"), QStringLiteral("failed"),
                                                              QStringLiteral("The file could not be read."));
        const KnowledgeSourceRow fine = outlineTestDocument(QStringLiteral("f1"), QStringLiteral("fine.txt"), QStringLiteral("complete"));
        model.setCatalogsBySlug({{QStringLiteral("notes"), {broken, fine}}});
        model.setCorpora({notes});
        KnowledgeOutlineModel outline(&model);
        QTreeView view;
        view.setModel(&outline);
        view.expandAll();
        view.show();
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(tree && tree->tableInterface());
        QAccessibleInterface* cell = tree->tableInterface()->cellAt(row, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), name);
        QCOMPARE(cell->text(QAccessible::Description), description);
    }
};

KAVO_TEST(TestKnowledgeNavigatorOutline)
#include "TestKnowledgeNavigatorOutline.moc"
