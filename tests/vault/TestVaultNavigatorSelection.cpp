#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "design/ThemeLookup.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultWorkspaceSession.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "vault/VaultRowTree.h"
#include <QTest>

namespace {

ProactiveInboxItem selectionNote(const QString& id, const QString& projectID, const QString& section = {})
{
    ProactiveInboxItem note;
    note.id = id;
    note.itemType = QStringLiteral("capture");
    note.content = QStringLiteral("Note ") + id;
    note.projectID = projectID;
    note.section = section;
    return note;
}

CaptureProject selectionProject(const QString& id, const QStringList& folders = {})
{
    CaptureProject project;
    project.id = id;
    project.name = QStringLiteral("Project ") + id;
    project.vaultFolderPaths = folders;
    return project;
}

// The main window's side of the column: its data and the loads it was asked for.
struct VaultSelectionHost
{
    VaultWorkspaceSession session;
    QList<ProactiveInboxItem> items{selectionNote("loose", QString()), selectionNote("top", "p1"),
                                    selectionNote("bed", "p1", "/beds/"), selectionNote("rose", "p1", "beds/roses"),
                                    selectionNote("book", "p2")};
    QList<CaptureProject> projects{selectionProject("p1", {"beds/roses"}), selectionProject("p2")};
    QStringList actions;

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.projects = projects;
        v.onLoad = [this](const QString& id) { actions << "load:" + id; };
        v.onLoadDeleted = [this] { actions << "loadDeleted"; };
        return v;
    }

    QString selection() const
    {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(session.showingRecentlyDeleted() ? "deleted" : "", session.selectedProjectID(),
                 session.selectedVaultFolderPath(), session.selectedNoteID().value_or("-"));
    }
};

QStringList selectionIDs(const QList<ProactiveInboxItem>& notes)
{
    QStringList ids;
    for (const ProactiveInboxItem& note : notes)
        ids << note.id;
    return ids;
}

} // namespace

class TestVaultNavigatorSelection : public QObject
{
    Q_OBJECT
private slots:
    void init() { VaultWorkspaceSession().setVaultNoteSortMode(VaultNoteSortMode::serverOrder); }

    void railIDFollowsTheSession_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Recently Deleted") << true << "p1" << "" << "" << "__deleted__";
        QTest::newRow("unfiled note under All Notes") << false << "" << "" << "loose" << "__all__";
        QTest::newRow("note of the project") << false << "p1" << "beds" << "bed" << "n:bed";
        QTest::newRow("note of another project") << false << "p1" << "" << "book" << "p:p1";
        QTest::newRow("folder with a colon") << false << "p1" << "a:b" << "" << "f:p1:a:b";
        QTest::newRow("project") << false << "p2" << "" << "" << "p:p2";
    }
    void railIDFollowsTheSession()
    {
        QFETCH(bool, deleted);
        QFETCH(QString, project);
        QFETCH(QString, folder);
        QFETCH(QString, note);
        QFETCH(QString, expected);
        VaultSelectionHost host;
        VaultNavigatorColumn column(host.values());
        QCOMPARE(column.projectRailListSelection(), QStringLiteral("__all__"));
        host.session.setShowingRecentlyDeleted(deleted);
        host.session.setSelectedProjectID(project);
        host.session.setSelectedVaultFolderPath(folder);
        host.session.setSelectedNoteID(note.isEmpty() ? std::nullopt : std::optional<QString>(note));
        QCOMPARE(column.outlineSelectionID(), expected);
    }

    void applyingARowChangesTheSelection_data()
    {
        QTest::addColumn<QString>("startProject");
        QTest::addColumn<QString>("startNote");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("Recently Deleted") << "p1" << "top" << "__deleted__" << "deleted|||-"
                                          << QStringList{"load:", "loadDeleted"};
        QTest::newRow("All Notes") << "p1" << "" << "__all__" << "|||-" << QStringList{"load:"};
        QTest::newRow("same project again") << "p1" << "" << "p:p1" << "|p1||-" << QStringList{};
        QTest::newRow("other project") << "p1" << "top" << "p:p2" << "|p2||-" << QStringList{"load:p2"};
        QTest::newRow("folder") << "p1" << "top" << "f:p1:beds/roses" << "|p1|beds/roses|-" << QStringList{};
        QTest::newRow("folder without path") << "p1" << "top" << "f:p2" << "|p1||top" << QStringList{};
        QTest::newRow("note of another project") << "p2" << "book" << "n:rose" << "|p1|beds/roses|rose"
                                                 << QStringList{"load:p1"};
        QTest::newRow("unknown note") << "p2" << "book" << "n:gone" << "|p2||book" << QStringList{};
    }
    void applyingARowChangesTheSelection()
    {
        QFETCH(QString, startProject);
        QFETCH(QString, startNote);
        QFETCH(QString, row);
        QFETCH(QString, expected);
        QFETCH(QStringList, actions);
        VaultSelectionHost host;
        host.session.setSelectedProjectID(startProject);
        host.session.setSelectedNoteID(startNote.isEmpty() ? std::nullopt : std::optional<QString>(startNote));
        VaultNavigatorColumn column(host.values());
        column.applyRailSelection(row);
        QCOMPARE(host.selection(), expected);
        QCOMPARE(host.actions, actions);
    }

    void aClickedNoteRowStaysSelectedOverItsFolder()
    {
        VaultSelectionHost host;
        VaultNavigatorColumn column(host.values());
        column.selectRow(QStringLiteral("n:rose"));
        QCOMPARE(column.projectRailListSelection(), QStringLiteral("n:rose"));
        QCOMPARE(column.listNoteSelection(), QSet<QString>{"rose"});
        QCOMPARE(column.listNoteAnchor(), std::optional<QString>("rose"));
        column.setProjectRailListSelection(QStringLiteral("f:p1:beds/roses"));
        QCOMPARE(column.projectRailListSelection(), QStringLiteral("n:rose"));
        QCOMPARE(host.selection(), QStringLiteral("|p1|beds/roses|rose"));
        column.selectRow(QStringLiteral("p:p2"));
        QVERIFY(column.listNoteSelection().isEmpty());
        QCOMPARE(host.selection(), QStringLiteral("|p2||-"));
    }

    // The rail shows All Notes for an unfiled note; following the session there must not close it.
    void aClickedUnfiledNoteStaysOpen()
    {
        VaultSelectionHost host;
        host.items << selectionNote("stray", QString());
        VaultNavigatorColumn column(host.values());
        column.resize(320, 480);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_COMPARE(host.session.selectedNoteID(), std::optional<QString>("loose"));
        VaultRowTree* rail = column.railList();
        const QModelIndex row = rail->rowIndex(QStringLiteral("n:stray"));
        QVERIFY(row.isValid());
        rail->scrollTo(row);
        QTest::mouseClick(rail->viewport(), Qt::LeftButton, {}, rail->visualRect(row).center());
        QCOMPARE(column.projectRailListSelection(), QStringLiteral("n:stray"));
        QTRY_COMPARE(column.projectRailListSelection(), QStringLiteral("__all__"));
        QCOMPARE(host.selection(), QStringLiteral("|||stray"));
        QCOMPARE(column.listNoteSelection(), QSet<QString>{"stray"});
    }

    void arrowKeysStepThroughUnfiledNotes()
    {
        VaultSelectionHost host;
        host.items << selectionNote("stray", QString());
        VaultNavigatorColumn column(host.values());
        column.resize(320, 480);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_COMPARE(host.session.selectedNoteID(), std::optional<QString>("loose"));
        QTest::keyClick(column.railList(), Qt::Key_Down);
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("stray"));
        QTRY_COMPARE(column.projectRailListSelection(), QStringLiteral("__all__"));
        QTest::keyClick(column.railList(), Qt::Key_Up);
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("loose"));
        QTRY_COMPARE(column.projectRailListSelection(), QStringLiteral("__all__"));
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("loose"));
    }

    // Up from All Notes reaches Recently Deleted, which hides the rail; the banner leads back.
    void recentlyDeletedLeadsBackToTheNotes_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("banner button") << false;
        QTest::newRow("Escape") << true;
    }
    void recentlyDeletedLeadsBackToTheNotes()
    {
        QFETCH(bool, byKey);
        VaultSelectionHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(320, 480);
        column.show();
        QVERIFY(QTest::qWaitForWindowActive(&column));
        QTRY_COMPARE(host.session.selectedNoteID(), std::optional<QString>("loose"));
        column.selectRow(QStringLiteral("__all__"));
        QCOMPARE(host.session.selectedNoteID(), std::nullopt);
        column.railList()->setFocus();
        QTest::keyClick(column.railList(), Qt::Key_Up);
        QVERIFY(host.session.showingRecentlyDeleted());
        QVERIFY(!column.railList()->isVisible());
        QVERIFY(!column.noteSearchField()->isVisible());
        if (byKey) {
            // The keyboard stays in the column.
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused && column.isAncestorOf(focused));
            QTest::keyClick(focused, Qt::Key_Escape);
        } else {
            QPushButton* back = nullptr;
            for (QPushButton* button : column.recentlyDeletedBanner()->findChildren<QPushButton*>()) {
                if (button->isVisible() && button->text() == QLatin1String("All Notes"))
                    back = button;
            }
            QVERIFY2(back, "the banner offers no way back");
            QTest::mouseClick(back, Qt::LeftButton);
        }
        QVERIFY(!host.session.showingRecentlyDeleted());
        QVERIFY(column.railList()->isVisible());
        QVERIFY(column.noteSearchField()->isVisible());
        QVERIFY(!column.recentlyDeletedBanner()->isVisible());
        QCOMPARE(column.projectRailListSelection(), QStringLiteral("__all__"));
    }

    void projectAndFolderChangesKeepOnlyNotesInside()
    {
        VaultSelectionHost host;
        VaultNavigatorColumn column(host.values());
        host.session.setSelectedProjectID(QStringLiteral("p1"));
        host.session.setSelectedNoteID(QStringLiteral("bed"));
        host.session.setSelectedVaultFolderPath(QStringLiteral("beds"));
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("bed"));
        host.session.setSelectedVaultFolderPath(QStringLiteral("beds/roses"));
        QCOMPARE(host.session.selectedNoteID(), std::nullopt);
        host.session.setSelectedNoteID(QStringLiteral("rose"));
        host.session.setSelectedProjectID(QStringLiteral("p2"));
        QCOMPARE(host.session.selectedNoteID(), std::nullopt);
        QCOMPARE(host.actions, QStringList({"load:p1", "load:p2"}));
        QTRY_COMPARE(column.projectRailListSelection(), QStringLiteral("f:p2:beds/roses"));
    }

    void displayedNotesFollowTheNoteSort_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("deleted");
        // Titles: Note bed, book, loose, rose, top; created: top, rose, book, loose, bed (oldest
        // first); top's modification time is the newest of all.
        QTest::newRow("list order") << int(VaultNoteSortMode::serverOrder)
                                    << QStringList{"loose", "top", "bed", "rose", "book"} << QStringList{"gone", "early"};
        QTest::newRow("title A-Z") << int(VaultNoteSortMode::nameAscending)
                                   << QStringList{"bed", "book", "loose", "rose", "top"} << QStringList{"early", "gone"};
        QTest::newRow("title Z-A") << int(VaultNoteSortMode::nameDescending)
                                   << QStringList{"top", "rose", "loose", "book", "bed"} << QStringList{"gone", "early"};
        QTest::newRow("created newest") << int(VaultNoteSortMode::dateCreatedNewest)
                                        << QStringList{"bed", "loose", "book", "rose", "top"}
                                        << QStringList{"gone", "early"};
        QTest::newRow("created oldest") << int(VaultNoteSortMode::dateCreatedOldest)
                                        << QStringList{"top", "rose", "book", "loose", "bed"}
                                        << QStringList{"early", "gone"};
        QTest::newRow("modified newest") << int(VaultNoteSortMode::dateModifiedNewest)
                                         << QStringList{"top", "bed", "loose", "book", "rose"}
                                         << QStringList{"gone", "early"};
        QTest::newRow("modified oldest") << int(VaultNoteSortMode::dateModifiedOldest)
                                         << QStringList{"rose", "book", "loose", "bed", "top"}
                                         << QStringList{"early", "gone"};
    }
    void displayedNotesFollowTheNoteSort()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, all);
        QFETCH(QStringList, deleted);
        VaultSelectionHost host;
        // Every note but the loose one at the top of p1.
        const QStringList created{"top", "rose", "book", "loose", "bed"};
        for (ProactiveInboxItem& note : host.items) {
            note.projectID = note.id == QLatin1String("loose") ? QString() : QStringLiteral("p1");
            note.section.clear();
            note.ts = QStringLiteral("2026-01-0%1T08:00:00Z").arg(created.indexOf(note.id) + 1);
        }
        host.items[1].updatedTs = QStringLiteral("2026-03-01T08:00:00Z");
        VaultNavigatorColumn::Values values = host.values();
        values.deletedItems = {selectionNote("gone", QString()), selectionNote("early", QString())};
        values.deletedItems[0].ts = QStringLiteral("2026-02-01T08:00:00Z");
        values.deletedItems[1].ts = QStringLiteral("2026-01-01T08:00:00Z");
        values.deletedItems[1].content = QStringLiteral("Early");
        VaultNavigatorColumn column(std::move(values));
        // Another order first, so the column turns from one sort to the next.
        host.session.setVaultNoteSortMode(VaultNoteSortMode::nameDescending);
        QCOMPARE(column.displayedNotes().size(), 5);
        host.session.setVaultNoteSortMode(VaultNoteSortMode(mode));
        QCOMPARE(selectionIDs(column.displayedNotes()), all);
        // The rail lists the unfiled note, then the project's, in the same order.
        QStringList outline = all;
        outline.removeOne(QStringLiteral("loose"));
        outline.prepend(QStringLiteral("loose"));
        QCOMPARE(column.outlineNoteIDs(), outline);
        host.session.setSelectedProjectID(QStringLiteral("p1"));
        QCOMPARE(selectionIDs(column.displayedNotes()), outline.mid(1));
        host.session.setShowingRecentlyDeleted(true);
        QCOMPARE(selectionIDs(column.displayedNotes()), deleted);
    }

    void displayedNotesFollowTheScope()
    {
        VaultSelectionHost host;
        ProactiveInboxItem archived = selectionNote("archived", "p1", "beds");
        archived.status = QStringLiteral("archived");
        host.items << archived;
        VaultNavigatorColumn::Values values = host.values();
        ProactiveInboxItem tagged = selectionNote("old", QString());
        tagged.tags = {"garden", "spring"};
        values.deletedItems = {tagged, selectionNote("older", QString())};
        VaultNavigatorColumn column(std::move(values));
        QCOMPARE(selectionIDs(column.displayedNotes()), QStringList({"loose", "top", "bed", "rose", "book"}));
        host.session.setSelectedProjectID(QStringLiteral("p1"));
        host.session.setSelectedVaultFolderPath(QStringLiteral("beds"));
        QCOMPARE(selectionIDs(column.displayedNotes()), QStringList({"bed"}));
        host.session.setSearchText(QStringLiteral("Den SPR"));
        QVERIFY(column.isSearchActive());
        QCOMPARE(selectionIDs(column.displayedNotes()), QStringList({"bed"}));
        host.session.setShowingRecentlyDeleted(true);
        QVERIFY(!column.isSearchActive());
        QCOMPARE(selectionIDs(column.displayedNotes()), QStringList({"old"}));
    }

    void projectsChangeResetsAMissingSelection()
    {
        VaultSelectionHost host;
        host.session.setSelectedProjectID(QStringLiteral("p1"));
        host.session.setSelectedVaultFolderPath(QStringLiteral("/beds/"));
        VaultNavigatorColumn column(host.values());
        column.setProjects({selectionProject("p1"), selectionProject("p2")});
        QTRY_COMPARE(host.session.selectedVaultFolderPath(), QString());
        // With no note and no folder selected the first displayed note is picked.
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("top"));
        column.setProjects({selectionProject("p2")});
        QTRY_COMPARE(host.session.selectedProjectID(), QString());
        QTRY_COMPARE(column.projectRailListSelection(), QStringLiteral("__all__"));
    }

    void anOpenRequestSelectsItsNote()
    {
        VaultSelectionHost host;
        VaultNavigatorColumn column(host.values());
        host.session.setPendingLibrarySearchOpen(VaultWorkspaceSession::LibrarySearchOpen{"rose", "p1"});
        QVERIFY(!host.session.pendingLibrarySearchOpen());
        QCOMPARE(host.selection(), QStringLiteral("|p1|beds/roses|rose"));
        QCOMPARE(column.listNoteSelection(), QSet<QString>{"rose"});
        QCOMPARE(column.projectRailListSelection(), QStringLiteral("n:rose"));

        // A note that is not among loaded notes is dropped at once.
        host.session.setPendingLibrarySearchOpen(VaultWorkspaceSession::LibrarySearchOpen{"gone", "p2"});
        QVERIFY(!host.session.pendingLibrarySearchOpen());
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("rose"));
    }

    void anOpenRequestLoadsAtMostTwice()
    {
        VaultSelectionHost host;
        host.items.clear();
        VaultNavigatorColumn column(host.values());
        host.session.setPendingLibrarySearchOpen(VaultWorkspaceSession::LibrarySearchOpen{"rose", " p1 "});
        QCOMPARE(host.actions, QStringList({"load:p1"}));
        QCOMPARE(host.session.selectedProjectID(), QStringLiteral("p1"));
        column.itemsChanged(); // nothing arrived: no count change, no new attempt
        QCOMPARE(host.actions.size(), 1);
        column.handlePendingOpenRequest();
        QCOMPARE(host.actions, QStringList({"load:p1", "load:p1"}));
        column.handlePendingOpenRequest();
        QCOMPARE(host.actions.size(), 2);
        QVERIFY(!host.session.pendingLibrarySearchOpen());
        QCOMPARE(column.pendingLibrarySearchLoadAttempts(), 0);

        // The note arrives with the second load.
        host.session.setPendingLibrarySearchOpen(VaultWorkspaceSession::LibrarySearchOpen{"rose", "p1"});
        host.items = {selectionNote("rose", "p1", "beds/roses")};
        column.itemsChanged();
        QVERIFY(!host.session.pendingLibrarySearchOpen());
        QCOMPARE(host.selection(), QStringLiteral("|p1|beds/roses|rose"));
    }

    void startUpLoadsTheSelectedProjectUnlessAnOpenIsPending_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("plain") << false << QStringList{"load:p2"};
        // A pending open loads through its own attempt instead (all notes here).
        QTest::newRow("open pending") << true << QStringList{"load:"};
    }
    void startUpLoadsTheSelectedProjectUnlessAnOpenIsPending()
    {
        QFETCH(bool, pending);
        QFETCH(QStringList, actions);
        VaultSelectionHost host;
        host.items.clear();
        host.session.setSelectedProjectID(QStringLiteral("p2"));
        if (pending)
            host.session.setPendingLibrarySearchOpen(VaultWorkspaceSession::LibrarySearchOpen{"book", QString()});
        VaultNavigatorColumn column(host.values());
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_COMPARE(column.projectRailListSelection(), QStringLiteral("p:p2"));
        QTest::qWait(20);
        QCOMPARE(host.actions, actions);
    }

    void bodyShowsRailListProgressOrFailure_data()
    {
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("loaded") << true << false << false << "" << false << "rail";
        QTest::newRow("first load") << false << true << false << "" << false << "loading";
        QTest::newRow("reload over data") << true << true << false << "" << false << "rail";
        QTest::newRow("failed with nothing") << false << false << true << "" << false << "failed";
        QTest::newRow("failed over data") << true << false << true << "" << false << "rail";
        QTest::newRow("searching") << true << false << false << " rose " << false << "state";
        QTest::newRow("blank search") << true << false << false << " \n" << false << "rail";
        QTest::newRow("Recently Deleted") << false << true << true << "x" << true << "list+banner";
    }
    void bodyShowsRailListProgressOrFailure()
    {
        QFETCH(bool, hasData);
        QFETCH(bool, loading);
        QFETCH(bool, failed);
        QFETCH(QString, search);
        QFETCH(bool, deleted);
        QFETCH(QString, expected);
        VaultSelectionHost host;
        if (!hasData) {
            host.items.clear();
            host.projects.clear();
        }
        host.session.setSearchText(search);
        host.session.setShowingRecentlyDeleted(deleted);
        VaultNavigatorColumn::Values values = host.values();
        values.isLoading = loading;
        if (failed)
            values.error = QStringLiteral("The backend is not running.");
        VaultNavigatorColumn column(std::move(values));
        QString shown;
        if (column.railList()->isVisibleTo(&column))
            shown = "rail";
        if (column.noteList()->isVisibleTo(&column))
            shown += "list";
        if (column.noteListStateView()->isVisibleTo(&column))
            shown += "state";
        if (column.loadingView()->isVisibleTo(&column))
            shown += "loading";
        if (column.unavailableView()->isVisibleTo(&column))
            shown += "failed";
        if (column.recentlyDeletedBanner()->isVisibleTo(&column)) {
            shown += "+banner";
            QVERIFY(!column.noteSearchField()->isVisibleTo(&column));
        }
        QCOMPARE(shown, expected);
    }

    void searchFieldWritesTheSession()
    {
        VaultSelectionHost host;
        VaultNavigatorColumn column(host.values());
        QCOMPARE(column.noteSearchField()->placeholderText(), QStringLiteral("Search notes"));
        column.noteSearchField()->setText(QStringLiteral("roses"));
        QCOMPARE(host.session.searchText(), QStringLiteral("roses"));
        // Without a backend the search says so above the notes of the scope.
        QVERIFY(!column.railList()->isVisibleTo(&column));
        QTRY_VERIFY_WITH_TIMEOUT(column.serverSearch().error().has_value(), 10000);
        QCOMPARE(*column.serverSearch().error(), QStringLiteral("Search unavailable — backend not connected."));
        QVERIFY(column.noteList()->isVisibleTo(&column));
        host.session.setSearchText(QString());
        QCOMPARE(column.noteSearchField()->text(), QString());
        QVERIFY(column.railList()->isVisibleTo(&column));
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        for (const bool deleted : {false, true}) {
            VaultSelectionHost host;
            host.items.clear();
            host.projects.clear();
            host.session.setShowingRecentlyDeleted(deleted);
            VaultNavigatorColumn::Values values = host.values();
            values.error = QStringLiteral("The backend is not running.");
            VaultNavigatorColumn column(std::move(values));
            column.setAutoFillBackground(true);
            QPalette palette = column.palette();
            palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
            column.setPalette(palette);
            column.resize(300, 360);
            column.show();
            QVERIFY(QTest::qWaitForWindowExposed(&column));
            const QString name = QStringLiteral("vault-navigator-%1-%2")
                                     .arg(deleted ? QStringLiteral("deleted") : QStringLiteral("failed"), appearance.suffix());
            QVERIFY(column.grab().save(shotPath(name)));
        }
    }
};

KAVO_TEST(TestVaultNavigatorSelection)
#include "TestVaultNavigatorSelection.moc"
