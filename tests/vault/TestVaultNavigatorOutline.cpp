#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "design/ThemeLookup.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/VaultClickOrDragSource.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultRowModel.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceSession.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <utility>

namespace {

ProactiveInboxItem outlineTestNote(const QString& id, const QString& projectID = {}, const QString& section = {})
{
    ProactiveInboxItem note;
    note.id = id;
    note.itemType = QStringLiteral("capture");
    note.content = QStringLiteral("Note ") + id;
    note.projectID = projectID;
    note.section = section;
    return note;
}

CaptureProject outlineTestProject(const QString& id, const QStringList& folders = {})
{
    CaptureProject project;
    project.id = id;
    project.name = QStringLiteral("Project ") + id;
    project.vaultFolderPaths = folders;
    return project;
}

// The window's side: its notes and projects, and every action the column asks for.
struct OutlineTestHost
{
    VaultWorkspaceSession session;
    QList<ProactiveInboxItem> items{outlineTestNote("loose"), outlineTestNote("top", "p1"),
                                    outlineTestNote("bed", "p1", "beds"), outlineTestNote("rose", "p1", "beds/roses"),
                                    outlineTestNote("book", "p2")};
    QList<CaptureProject> projects{outlineTestProject("p1", {"beds/roses"}), outlineTestProject("p2")};
    QStringList actions;

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.projects = projects;
        v.onMove = [this](const ProactiveInboxItem& note, const CaptureProject& project, const QString& folder) {
            actions << "move:" + note.id + ">" + project.id + "/" + folder;
        };
        v.onUnfile = [this](const ProactiveInboxItem& note) { actions << "unfile:" + note.id; };
        v.onArchive = [this](const ProactiveInboxItem& note) { actions << "archive:" + note.id; };
        v.onDelete = [this](const ProactiveInboxItem& note) { actions << "delete:" + note.id; };
        v.onCreateProject = [this](const QString& name, const std::optional<ProactiveInboxItem>&) {
            actions << "project:" + name;
        };
        v.onCreateVaultFolder = [this](const QString& project, const QString& parent, const QString& name) -> QCoro::Task<> {
            actions << "folder:" + project + ":" + parent + ":" + name;
            co_return;
        };
        v.onMoveVaultFolder = [this](const QString& project, const QString& path, const QString& parent) -> QCoro::Task<> {
            actions << "moveFolder:" + project + ":" + path + ">" + parent;
            co_return;
        };
        v.onDeleteVaultFolder = [this](const QString& project, const QString& path) -> QCoro::Task<> {
            actions << "deleteFolder:" + project + ":" + path;
            co_return;
        };
        v.onDeleteVaultProject = [this](const QString& project) -> QCoro::Task<> {
            actions << "deleteProject:" + project;
            co_return;
        };
        v.onReorderProjects = [this](const QStringList& ids) -> QCoro::Task<> {
            actions << "reorder:" + ids.join(",");
            co_return;
        };
        return v;
    }
};

QStringList outlineMenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

QAction* outlineMenuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Presses the named button of the column's open question or sheet.
void answerOutlineDialog(VaultNavigatorColumn& column, const QString& buttonText)
{
    QTRY_VERIFY_WITH_TIMEOUT(column.presentedDialog() && column.presentedDialog()->isVisible(), 10000);
    for (QAbstractButton* button : column.presentedDialog()->findChildren<QAbstractButton*>()) {
        if (button->text() == buttonText) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable("no button " + buttonText));
}

} // namespace

class TestVaultNavigatorOutline : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        VaultWorkspaceSession reset;
        reset.setVaultNoteSortMode(VaultNoteSortMode::serverOrder);
        reset.setVaultProjectSortMode(VaultProjectSortMode::manual);
        UserDefaults::standard().setValue(QString::fromLatin1(VaultNavigatorColumn::collapsedFolderIDsKey), QString());
    }

    void railShowsTheOutlineWithCounts()
    {
        OutlineTestHost host;
        VaultNavigatorColumn column(host.values());
        VaultRowTree* rail = column.railList();
        QCOMPARE(rail->rowIDs(),
                 QStringList({"__deleted__", "__all__", "n:loose", "p:p1", "f:p1:beds", "f:p1:beds/roses", "n:rose",
                              "n:bed", "n:top", "p:p2", "n:book"}));
        QCOMPARE(rail->rowIndex("p:p1", 1).data().toString(), QStringLiteral("3"));
        QCOMPARE(rail->rowIndex("f:p1:beds", 1).data().toString(), QStringLiteral("2"));
        QCOMPARE(rail->rowIndex("n:top", 1).data().toString(), QString());
        QCOMPARE(rail->rowIndex("n:top").data(Qt::AccessibleTextRole).toString(), QStringLiteral("Note, Note top"));
        // Only the selection moved: the outline is not rebuilt.
        const QString fingerprint = column.treeFingerprint();
        host.session.setSelectedProjectID(QStringLiteral("p1"));
        QCOMPARE(column.treeFingerprint(), fingerprint);
        host.items[1].content = QStringLiteral("Renamed");
        QVERIFY(column.treeFingerprint() != fingerprint);
        column.itemsChanged();
        QCOMPARE(rail->rowIndex("n:top").data().toString(), QStringLiteral("Renamed"));
        // A changed project list is read again, though the column kept the one before.
        QList<CaptureProject> projects = column.values().projects;
        projects[1].name = QStringLiteral("Renamed project");
        const QString beforeRename = column.treeFingerprint();
        column.setProjects(projects);
        QVERIFY(column.treeFingerprint() != beforeRename);
        QTRY_COMPARE(rail->rowIndex("p:p2").data().toString(), QStringLiteral("Renamed project"));
    }

    void outlineFollowsWhatTheNoteSortReads_data()
    {
        QTest::addColumn<bool>("byDate");
        QTest::newRow("modified date") << true;
        QTest::newRow("server order") << false;
    }

    void outlineFollowsWhatTheNoteSortReads()
    {
        QFETCH(bool, byDate);
        OutlineTestHost host;
        host.items = {outlineTestNote("older", "p1"), outlineTestNote("newer", "p1")};
        host.items[0].ts = QStringLiteral("2026-01-01T08:00:00Z");
        host.items[1].ts = QStringLiteral("2026-02-01T08:00:00Z");
        std::swap(host.items[0], host.items[1]);
        host.session.setVaultNoteSortMode(byDate ? VaultNoteSortMode::dateModifiedNewest : VaultNoteSortMode::serverOrder);
        VaultNavigatorColumn column(host.values());
        QCOMPARE(column.outlineNoteIDs(), QStringList({"newer", "older"}));
        // The same notes and texts: only a date, or the server's order, changed.
        if (byDate)
            host.items[1].updatedTs = QStringLiteral("2026-03-01T08:00:00Z");
        else
            std::swap(host.items[0], host.items[1]);
        column.itemsChanged();
        QCOMPARE(column.outlineNoteIDs(), QStringList({"older", "newer"}));
    }

    void aProjectSortMovesEachProjectWithItsRows()
    {
        OutlineTestHost host;
        VaultNavigatorColumn column(host.values());
        VaultRowTree* rail = column.railList();
        rail->setRowExpanded("f:p1:beds", false);
        rail->setRowExpanded("p:p2", false);
        QSignalSpy resets(rail->rowModel(), &QAbstractItemModel::modelReset);
        QSignalSpy layouts(rail->rowModel(), &QAbstractItemModel::layoutChanged);
        const auto railIs = [&](const QStringList& ids) {
            QCOMPARE(rail->rowIDs(), ids);
            QVERIFY(!rail->isRowExpanded("f:p1:beds"));
            QVERIFY(!rail->isRowExpanded("p:p2"));
            QVERIFY(rail->isRowExpanded("p:p1"));
            QVERIFY(rail->isRowExpanded("f:p1:beds/roses"));
            QVERIFY(rail->isRowExpanded("__all__"));
            QCOMPARE(rail->rowIndex("p:p2").data().toString(), QStringLiteral("Project p2"));
            QCOMPARE(rail->rowIndex("p:p2", 1).data().toString(), QStringLiteral("1"));
            QCOMPARE(rail->rowIndex("p:p1", 1).data().toString(), QStringLiteral("3"));
            QCOMPARE(rail->rowIndex("n:book").data().toString(), QStringLiteral("Note book"));
            QCOMPARE(rail->rowIndex("n:rose").parent().data(VaultRowModel::idRole).toString(),
                     QStringLiteral("f:p1:beds/roses"));
        };
        // Projects of other sizes trade places: the rows move, nothing is reset.
        host.session.setVaultProjectSortMode(VaultProjectSortMode::nameDescending);
        railIs({"__deleted__", "__all__", "n:loose", "p:p2", "n:book", "p:p1", "f:p1:beds", "f:p1:beds/roses",
                "n:rose", "n:bed", "n:top"});
        host.session.setVaultProjectSortMode(VaultProjectSortMode::manual);
        railIs({"__deleted__", "__all__", "n:loose", "p:p1", "f:p1:beds", "f:p1:beds/roses", "n:rose", "n:bed",
                "n:top", "p:p2", "n:book"});
        QCOMPARE(resets.size(), 0);
        QCOMPARE(layouts.size(), 2);
    }

    void collapsedRowsSurviveARestartAndArePrunedByLoadedOutlines()
    {
        {
            OutlineTestHost host;
            VaultNavigatorColumn column(host.values());
            column.railList()->setRowExpanded("f:p1:beds", false);
            QVERIFY(!column.outlineRowExpansion("f:p1:beds"));
            column.setOutlineRowExpansion("p:p2", false);
            QCOMPARE(UserDefaults::standard().value(VaultNavigatorColumn::collapsedFolderIDsKey).toString(),
                     QStringLiteral("f:p1:beds") + QChar(0x1E) + QStringLiteral("p:p2"));
        }
        {
            // Before the first load the outline is empty; that keeps the stored rows.
            OutlineTestHost host;
            host.items.clear();
            host.projects.clear();
            VaultNavigatorColumn column(host.values());
            column.loadCollapsedFolderIDs();
            column.rebuildOutlineIfNeeded();
            QCOMPARE(column.collapsedVaultOutlineFolderIDs(), QSet<QString>({"f:p1:beds", "p:p2"}));
        }
        {
            OutlineTestHost host;
            host.items.removeLast(); // p2 has no rows left to collapse
            VaultNavigatorColumn column(host.values());
            column.show();
            QTRY_COMPARE_WITH_TIMEOUT(column.collapsedVaultOutlineFolderIDs(), QSet<QString>({"f:p1:beds"}), 10000);
            QVERIFY(!column.railList()->isRowExpanded("f:p1:beds"));
            QVERIFY(column.railList()->isRowExpanded("p:p1"));
            QCOMPARE(UserDefaults::standard().value(VaultNavigatorColumn::collapsedFolderIDsKey).toString(),
                     QStringLiteral("f:p1:beds"));
        }
    }

    void dropsAreCheckedAgainstTheirRow_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("selection");
        QTest::newRow("note into folder") << "kavo-vault-note:top" << "f:p1:beds" << true << "move:top>p1/beds"
                                          << "p1|beds|top";
        QTest::newRow("note onto a note row files beside it")
            << "kavo-vault-note:book" << "n:rose" << true << "move:book>p1/beds/roses" << "p1|beds/roses|book";
        QTest::newRow("note onto its own row") << "kavo-vault-note:top" << "n:top" << false << "" << "||-";
        QTest::newRow("notes onto All Notes unfile") << "kavo-vault-note:top,loose" << "__all__" << true << "unfile:top"
                                                     << "||loose";
        QTest::newRow("note onto a note under All Notes unfiles")
            << "kavo-vault-note:top" << "n:loose" << true << "unfile:top" << "||top";
        QTest::newRow("already at the project's top") << "kavo-vault-note:top" << "p:p1" << true << "" << "p1||top";
        QTest::newRow("nested folder to the top") << "kavo-vault-folder:p1\x1e" "beds/roses" << "p:p1" << true
                                                  << "moveFolder:p1:beds/roses>" << "||-";
        QTest::newRow("top folder onto its own project") << "kavo-vault-folder:p1\x1e" "beds" << "p:p1" << false << ""
                                                         << "||-";
        QTest::newRow("folder into itself") << "kavo-vault-folder:p1\x1e" "beds" << "f:p1:beds/roses" << false << ""
                                            << "||-";
        QTest::newRow("folder onto another project") << "kavo-vault-folder:p1\x1e" "beds" << "p:p2" << false << ""
                                                     << "||-";
        QTest::newRow("folder the project does not have") << "kavo-vault-folder:p1\x1e" "ghost" << "f:p1:beds" << false
                                                          << "" << "||-";
        QTest::newRow("project after another") << "kavo-vault-project:p2" << "p:p1" << true << "reorder:p2,p1" << "||-";
        QTest::newRow("project onto itself") << "kavo-vault-project:p1" << "p:p1" << false << "" << "||-";
        QTest::newRow("other text") << "roses" << "p:p1" << false << "" << "||-";
        QTest::newRow("Recently Deleted takes nothing") << "kavo-vault-note:top" << "__deleted__" << false << ""
                                                        << "||-";
    }
    void dropsAreCheckedAgainstTheirRow()
    {
        QFETCH(QString, payload);
        QFETCH(QString, row);
        QFETCH(bool, accepted);
        QFETCH(QString, actions);
        QFETCH(QString, selection);
        OutlineTestHost host;
        VaultNavigatorColumn column(host.values());
        QCOMPARE(column.canDrop(payload, row), accepted);
        QCOMPARE(column.handleDrop(payload, row), accepted);
        QCOMPARE(host.actions.join(";"), actions);
        QCOMPARE(QStringLiteral("%1|%2|%3")
                     .arg(host.session.selectedProjectID(), host.session.selectedVaultFolderPath(),
                          host.session.selectedNoteID().value_or("-")),
                 selection);
    }

    void onlyInAppDragsReachTheRows()
    {
        OutlineTestHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(300, 500);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        VaultRowTree* rail = column.railList();
        const QPoint target = rail->visualRect(rail->rowIndex("f:p1:beds")).center();
        for (const bool inApp : {false, true}) {
            QMimeData outside;
            outside.setText(QStringLiteral("kavo-vault-note:top"));
            VaultDragMimeData own(QStringLiteral("kavo-vault-note:top"));
            QMimeData* data = inApp ? static_cast<QMimeData*>(&own) : &outside;
            QDragEnterEvent enter(target, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(rail->viewport(), &enter);
            QCOMPARE(enter.isAccepted(), inApp);
            QDropEvent drop(QPointF(target), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(rail->viewport(), &drop);
            QCOMPARE(host.actions, inApp ? QStringList{"move:top>p1/beds"} : QStringList{});
        }
    }

    void clicksSelectRangesAndToggles()
    {
        OutlineTestHost host;
        VaultNavigatorColumn column(host.values());
        // Outline order of the notes: loose, rose, bed, top, book.
        column.handleRowClick("n:rose", Qt::NoModifier);
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("rose"));
        column.handleRowClick("n:top", VaultNavigatorColumn::rangeModifier);
        QCOMPARE(column.listNoteSelection(), QSet<QString>({"rose", "bed", "top"}));
        QCOMPARE(column.noteDragPayload("bed"), QStringLiteral("kavo-vault-note:rose,bed,top"));
        QCOMPARE(column.noteDragPayload("book"), QStringLiteral("kavo-vault-note:book"));
        QVERIFY(column.bulkActionBar()->isVisibleTo(&column));
        // Ctrl-click on a selected note among others drops it and opens the previous anchor.
        column.handleRowClick("n:top", VaultNavigatorColumn::toggleModifier);
        QCOMPARE(column.listNoteSelection(), QSet<QString>({"rose", "bed"}));
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("rose"));
        column.handleNoteClick("rose", VaultNavigatorColumn::toggleModifier);
        column.handleNoteClick("bed", VaultNavigatorColumn::toggleModifier);
        QCOMPARE(column.listNoteSelection(), QSet<QString>({"bed"}));
        QVERIFY(!column.bulkActionBar()->isVisibleTo(&column));
    }

    void headerRowKeepsItsPartsApart_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("narrowest column") << 280 << false;
        QTest::newRow("room for the row") << 520 << true;
    }

    void headerRowKeepsItsPartsApart()
    {
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        OutlineTestHost host;
        // The sidebar's slot gives the column its width, however narrow.
        QWidget slot;
        slot.resize(width, 480);
        VaultNavigatorColumn column(host.values(), &slot);
        column.setGeometry(0, 0, width, 480);
        slot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slot));
        column.handleRowClick("n:loose", Qt::NoModifier);
        column.handleRowClick("n:book", VaultNavigatorColumn::rangeModifier);
        QVERIFY(column.bulkActionBar()->isVisibleTo(&column));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(column.width(), width);

        QLabel* title = nullptr;
        for (QLabel* label : column.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Vault"))
                title = label;
        }
        QVERIFY(title);
        // The row's parts: the title, the bulk bar's count and buttons, and the header's tools.
        QList<QWidget*> parts{title};
        parts << column.bulkActionBar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QToolButton* button : column.findChildren<QToolButton*>()) {
            if (button->property("vaultSymbol").isValid())
                parts << button;
        }
        QList<QRect> rects;
        QList<QWidget*> shown;
        for (QWidget* part : std::as_const(parts)) {
            if (!part->isVisibleTo(&column))
                continue;
            shown << part;
            rects << QRect(part->mapTo(&column, QPoint(0, 0)), part->size());
            if (auto* label = qobject_cast<QLabel*>(part))
                QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                         qPrintable(label->text()));
            QVERIFY2(rects.last().right() < column.width(), part->metaObject()->className());
        }
        QVERIFY(shown.size() >= 8);
        for (qsizetype i = 0; i < rects.size(); ++i) {
            for (qsizetype j = i + 1; j < rects.size(); ++j)
                QVERIFY2(!rects[i].intersects(rects[j]),
                         qPrintable(QStringLiteral("%1 overlaps %2")
                                        .arg(shown[i]->metaObject()->className(), shown[j]->metaObject()->className())));
        }
        // With room, the title, the bulk bar and the tools share one row.
        const QRect bar(column.bulkActionBar()->mapTo(&column, QPoint(0, 0)), column.bulkActionBar()->size());
        const QRect titleRect(title->mapTo(&column, QPoint(0, 0)), title->size());
        QCOMPARE(bar.top() < titleRect.bottom() && titleRect.top() < bar.bottom(), oneRow);
    }

    void menusOfferWhatTheRowAllows()
    {
        OutlineTestHost host;
        host.projects[0].vaultFolderPaths << QStringLiteral("a/b/c");
        VaultNavigatorColumn column(host.values());
        QMenu menu;
        column.fillOutlineRowContextMenu("p:p1", &menu);
        QCOMPARE(outlineMenuTexts(&menu), QStringList({"New Folder…", "|", "Delete Project…"}));
        menu.clear();
        column.fillOutlineRowContextMenu("f:p1:beds", &menu);
        QCOMPARE(outlineMenuTexts(&menu), QStringList({"New Folder…", "|", "Delete Folder…"}));
        menu.clear();
        column.fillOutlineRowContextMenu("f:p1:a/b/c", &menu);
        QCOMPARE(outlineMenuTexts(&menu), QStringList({"Delete Folder…"}));
        menu.clear();
        column.fillOutlineRowContextMenu("__all__", &menu);
        QVERIFY(menu.isEmpty());

        // One note alone deletes at once; a note of a selection of three asks first.
        column.fillOutlineRowContextMenu("n:loose", &menu);
        QCOMPARE(outlineMenuTexts(&menu), QStringList({"Discuss", "Move", "Archive", "|", "Delete"}));
        QMenu* move = outlineMenuAction(&menu, "Move")->menu();
        QCOMPARE(outlineMenuTexts(move), QStringList({"Project p1", "Project p2"}));
        outlineMenuAction(&menu, "Delete")->trigger();
        QCOMPARE(host.actions, QStringList({"delete:loose"}));
        menu.clear();
        column.handleRowClick("n:rose", Qt::NoModifier);
        column.handleRowClick("n:top", VaultNavigatorColumn::rangeModifier);
        column.fillOutlineRowContextMenu("n:bed", &menu);
        QCOMPARE(outlineMenuTexts(&menu).last(), QStringLiteral("Delete 3 Notes…"));
        QCOMPARE(outlineMenuTexts(outlineMenuAction(&menu, "Move")->menu()).first(), QStringLiteral("All Notes"));
        outlineMenuAction(outlineMenuAction(&menu, "Move")->menu(), "Project p2")->trigger();
        QCOMPARE(host.actions.mid(1), QStringList({"move:top>p2/", "move:bed>p2/", "move:rose>p2/"}));
        QCOMPARE(host.session.selectedProjectID(), QStringLiteral("p2"));
        outlineMenuAction(&menu, "Delete 3 Notes…")->trigger();
        QCOMPARE(column.pendingChanges().bulkDelete.size(), 3);
        answerOutlineDialog(column, "Delete");
        QCOMPARE(host.actions.mid(4), QStringList({"delete:top", "delete:bed", "delete:rose"}));
        QVERIFY(column.listNoteSelection().isEmpty());
        QVERIFY(column.pendingChanges().bulkDelete.isEmpty());
    }

    void deletingAFolderMovesTheSelectionOut_data()
    {
        QTest::addColumn<QString>("selectedFolder");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inside") << "A/B/C" << "A/B" << "A";
        QTest::newRow("sibling prefix") << "A/Bx" << "A/B" << "A/Bx";
        QTest::newRow("top folder") << "Research/2024" << "Research" << "";
        QTest::newRow("empty path") << "A" << "/" << "A";
    }
    void deletingAFolderMovesTheSelectionOut()
    {
        QFETCH(QString, selectedFolder);
        QFETCH(QString, deleted);
        QFETCH(QString, expected);
        OutlineTestHost host;
        host.session.setSelectedProjectID("p1");
        host.session.setSelectedVaultFolderPath(selectedFolder);
        VaultNavigatorColumn column(host.values());
        column.setVaultFolderDeleteContext(VaultFolderDeleteConfirmContext{"p1", deleted, "Folder"});
        answerOutlineDialog(column, "Delete");
        QCOMPARE(host.session.selectedVaultFolderPath(), expected);
        QCOMPARE(host.actions, QStringList({"deleteFolder:p1:" + deleted}));
        QVERIFY(!column.pendingChanges().folderDelete);
    }

    void cancellingAProjectDeletionKeepsEverything()
    {
        OutlineTestHost host;
        host.session.setSelectedProjectID("p1");
        VaultNavigatorColumn column(host.values());
        column.setVaultProjectDeleteContext(VaultProjectDeleteConfirmContext{"p1", "Project p1"});
        auto* box = qobject_cast<QMessageBox*>(column.presentedDialog());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete project?"));
        QVERIFY(box->informativeText().contains(QStringLiteral("Project “Project p1” will be removed.")));
        answerOutlineDialog(column, "Cancel");
        QVERIFY(host.actions.isEmpty());
        QCOMPARE(host.session.selectedProjectID(), QStringLiteral("p1"));
        column.setVaultProjectDeleteContext(VaultProjectDeleteConfirmContext{"p1", "Project p1"});
        answerOutlineDialog(column, "Delete Project");
        QCOMPARE(host.actions, QStringList({"deleteProject:p1"}));
        QCOMPARE(host.session.selectedProjectID(), QString());
    }

    void sheetsCreateWithTheNameAsTyped()
    {
        OutlineTestHost host;
        VaultNavigatorColumn column(host.values());
        QMenu menu;
        column.fillOutlineRowContextMenu("f:p1:beds", &menu);
        outlineMenuAction(&menu, "New Folder…")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(column.presentedDialog() && column.presentedDialog()->isVisible(), 10000);
        QCOMPARE(column.presentedDialog()->findChild<QLabel*>("VaultNameSheetCaption")->text(),
                 QStringLiteral("Inside Project p1 › beds"));
        auto* field = column.presentedDialog()->findChild<QLineEdit*>();
        QPushButton* create = nullptr;
        for (QPushButton* button : column.presentedDialog()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Create"))
                create = button;
        }
        field->setText(QStringLiteral("   "));
        QVERIFY(!create->isEnabled());
        field->setText(QStringLiteral(" tulips "));
        QVERIFY(create->isEnabled());
        create->click();
        QTRY_COMPARE_WITH_TIMEOUT(host.actions, QStringList({"folder:p1:beds: tulips "}), 10000);
        QVERIFY(!host.session.showNewVaultFolderSheet());
        QCOMPARE(host.session.newVaultFolderName(), QString());

        host.session.setNewVaultFolderProjectID("gone");
        QCOMPARE(column.newFolderLocationText(), QStringLiteral("project"));

        column.newProjectButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(host.session.showNewProjectSheet(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(column.presentedDialog() && column.presentedDialog()->isVisible(), 10000);
        column.presentedDialog()->findChild<QLineEdit*>()->setText(QStringLiteral("Garden"));
        answerOutlineDialog(column, "Cancel");
        QVERIFY(!host.session.showNewProjectSheet());
        QCOMPARE(host.session.newProjectName(), QString());
        QCOMPARE(host.actions.size(), 1);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        OutlineTestHost host;
        host.session.setSelectedProjectID("p1");
        host.session.setSelectedVaultFolderPath("beds");
        VaultNavigatorColumn column(host.values());
        column.setAutoFillBackground(true);
        QPalette palette = column.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
        column.setPalette(palette);
        column.resize(300, 420);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_COMPARE_WITH_TIMEOUT(column.projectRailListSelection(), QStringLiteral("f:p1:beds"), 10000);
        column.setDropHighlight(QStringLiteral("p:p2"));
        QVERIFY(column.grab().save(shotPath(QStringLiteral("vault-navigator-outline-") + appearance.suffix())));
    }
};

KAVO_TEST(TestVaultNavigatorOutline)
#include "TestVaultNavigatorOutline.moc"
