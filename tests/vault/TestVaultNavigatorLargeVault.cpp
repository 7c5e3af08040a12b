#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "platform/UserDefaults.h"
#include "platform/ValueBinding.h"
#include "support/TestRegistry.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultNoteOrdering.h"
#include "vault/VaultOutlineRows.h"
#include "vault/VaultRowModel.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceModes.h"
#include "vault/VaultWorkspaceSession.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr int largeVaultProjects = 200;
constexpr int largeVaultNotesPerProject = 50;

QString largeVaultFolder(int folder)
{
    return folder < 3 ? QStringLiteral("folder %1").arg(folder)
                      : QStringLiteral("folder %1/inner %2").arg(folder - 3).arg(folder);
}

// 10,000 notes in 200 projects of five folders each, two of them nested.
struct LargeVaultHost
{
    VaultWorkspaceSession session;
    QList<CaptureProject> projects;
    QList<ProactiveInboxItem> items;
    QList<ProactiveInboxItem> deleted;

    LargeVaultHost()
    {
        for (int p = 0; p < largeVaultProjects; ++p) {
            CaptureProject project;
            project.id = QStringLiteral("project-%1").arg(p);
            project.name = QStringLiteral("Project %1").arg((p * 37) % largeVaultProjects);
            for (int f = 0; f < 5; ++f)
                project.vaultFolderPaths.append(largeVaultFolder(f));
            projects.append(project);
        }
        items = notes(0);
    }

    QList<ProactiveInboxItem> notes(int revision) const
    {
        QList<ProactiveInboxItem> list;
        int n = 0;
        for (const CaptureProject& project : projects) {
            for (int i = 0; i < largeVaultNotesPerProject; ++i, ++n) {
                ProactiveInboxItem note;
                note.id = QStringLiteral("note-%1").arg(n);
                note.itemType = QStringLiteral("capture");
                note.content = QStringLiteral("Note %1 about %2").arg((n * 7919) % 10000).arg(i % 3 ? "beds" : "roses");
                note.projectID = project.id;
                note.section = i < 10 ? QString() : largeVaultFolder((i - 10) % 5);
                note.body = QStringLiteral("Body of note %1, revision %2.").arg(n).arg(revision);
                note.ts = QStringLiteral("2026-02-%1T08:00:00Z").arg(1 + n % 28, 2, 10, QLatin1Char('0'));
                note.tags = {QStringLiteral("tag%1").arg(n % 13)};
                list.append(note);
            }
        }
        return list;
    }

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.projects = projects;
        v.deletedItems = deleted;
        return v;
    }
};

// One step, with the turn it queued and the paint that follows.
void largeVaultStep(QWidget& painted, const std::function<void()>& step)
{
    step();
    QCoreApplication::processEvents();
    painted.repaint();
}

QStringList largeVaultIDs(const QList<ProactiveInboxItem>& notes)
{
    QStringList ids;
    ids.reserve(notes.size());
    for (const ProactiveInboxItem& note : notes)
        ids.append(note.id);
    return ids;
}

// Wraps a tree's data provider to record which rows were asked for their column-0 data.
std::shared_ptr<QSet<QString>> recordAskedRows(VaultRowTree* tree)
{
    auto asked = std::make_shared<QSet<QString>>();
    const VaultRowModel::DataProvider original = tree->rowModel()->dataProvider();
    tree->rowModel()->setDataProvider([asked, original](const VaultRowModel::Row& row, int column, int role) {
        if (column == 0)
            asked->insert(row.id);
        return original(row, column, role);
    });
    return asked;
}

} // namespace

// The navigator with a large vault: building, sorting and filtering cost list work, not an
// object per row, and rows are asked for their data only when shown.
class TestVaultNavigatorLargeVault : public QObject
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

    void collapsedRowsStayCollapsedThroughSortsAndNewNotes()
    {
        LargeVaultHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(320, 900);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        VaultRowTree* rail = column.railList();
        const QString folder = QStringLiteral("f:project-41:folder 0");
        const QString project = QStringLiteral("p:project-7");
        rail->setRowExpanded(folder, false);
        rail->setRowExpanded(project, false);
        const std::function<void()> steps[] = {
            [&] { host.session.setVaultNoteSortMode(VaultNoteSortMode::nameDescending); },
            [&] { host.session.setVaultProjectSortMode(VaultProjectSortMode::nameAscending); },
            [&] {
                host.items = host.notes(1);
                column.itemsChanged();
            },
            [&] { host.session.setVaultProjectSortMode(VaultProjectSortMode::manual); },
        };
        for (const std::function<void()>& step : steps) {
            step();
            QCoreApplication::processEvents();
            QVERIFY(!rail->isRowExpanded(folder));
            QVERIFY(!rail->isRowExpanded(project));
            QVERIFY(rail->isRowExpanded(QStringLiteral("p:project-41")));
            QVERIFY(rail->isRowExpanded(QStringLiteral("f:project-7:folder 0")));
            QCOMPARE(column.collapsedVaultOutlineFolderIDs(), QSet<QString>({folder, project}));
        }
        // The rail shows the outline, in its order.
        QStringList outline{QString::fromLatin1(VaultNavigatorColumn::deletedRowID)};
        const std::function<void(const QList<VaultSidebarRow>&)> collect = [&](const QList<VaultSidebarRow>& rows) {
            for (const VaultSidebarRow& row : rows) {
                outline.append(row.id);
                if (row.children)
                    collect(*row.children);
            }
        };
        collect(column.outlineRows());
        QCOMPARE(rail->rowIDs(), outline);
    }

    void sortingAndFilteringMakeNoObjectPerRow()
    {
        LargeVaultHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(320, 900);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QCOMPARE(column.railList()->rowIDs().size(), 1 + 1 + 200 + 1000 + 10000);
        QCOMPARE(column.noteList()->model()->rowCount(), 10000);
        // A rail note row keeps its id only: its title is worked out when the row is shown.
        int noteRows = 0;
        for (const VaultRowModel::Row& row : column.railList()->rowModel()->rows()) {
            if (row.id.startsWith(QLatin1String("n:"))) {
                ++noteRows;
                QVERIFY2(row.title.isNull(), qPrintable(row.id));
            }
        }
        QCOMPARE(noteRows, 10000);
        // The note ids read off the rail are the outline's, in its order.
        QCOMPARE(column.outlineNoteIDs(), vaultOutlineNoteIDs(column.outlineRows()));
        const qsizetype objects = column.findChildren<QObject*>().size();
        const std::shared_ptr<QSet<QString>> asked = recordAskedRows(column.railList());
        const int railResets = column.railList()->rowModel()->resetCount();

        host.session.setVaultNoteSortMode(VaultNoteSortMode::nameAscending);
        QCoreApplication::processEvents();
        column.repaint();
        QCOMPARE(column.railList()->rowModel()->resetCount(), railResets + 1);
        host.session.setSearchText(QStringLiteral("roses"));
        QCoreApplication::processEvents();
        column.repaint();
        host.session.setSearchText(QString());
        QCoreApplication::processEvents();
        column.repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A few timers may come and go; an object per row would be thousands.
        const qsizetype after = column.findChildren<QObject*>().size();
        QVERIFY2(after - objects < 20, qPrintable(QStringLiteral("%1 -> %2").arg(objects).arg(after)));
        // Only rows on screen (and their neighbours the view measures) were asked for their data.
        QVERIFY2(!asked->isEmpty() && asked->size() < 500, qPrintable(QString::number(asked->size())));
    }

    void aSortAfterItsKeysWereMadeAheadWorksNoKeysOutHere()
    {
        LargeVaultHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(320, 900);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // Shown in list order, the titles' and both times' keys are made on a worker.
        QTRY_COMPARE(column.noteSortKeysTakenAhead(), 3);
        const int work = column.noteSortKeyWorkCount();
        const VaultNoteSortMode modes[] = {VaultNoteSortMode::nameAscending,     VaultNoteSortMode::dateModifiedNewest,
                                           VaultNoteSortMode::nameDescending,    VaultNoteSortMode::dateCreatedOldest,
                                           VaultNoteSortMode::dateCreatedNewest, VaultNoteSortMode::dateModifiedOldest};
        const QList<ProactiveInboxItem> visible = vaultVisibleNotes(host.items);
        for (const VaultNoteSortMode mode : modes) {
            host.session.setVaultNoteSortMode(mode);
            QCoreApplication::processEvents();
            QCOMPARE(column.noteSortKeyWorkCount(), work);
            QCOMPARE(largeVaultIDs(column.displayedNotes()), largeVaultIDs(vaultSortedNotes(visible, mode)));
        }
        // A new list shown by modification time has the other two kinds made ahead.
        host.items = host.notes(1);
        column.itemsChanged();
        QTRY_COMPARE(column.noteSortKeysTakenAhead(), 2);
        const int newListWork = column.noteSortKeyWorkCount();
        host.session.setVaultNoteSortMode(VaultNoteSortMode::nameAscending);
        QCoreApplication::processEvents();
        QCOMPARE(column.noteSortKeyWorkCount(), newListWork);
    }

    void aSearchKeystrokeWorksTheDisplayedNotesOutOnce()
    {
        LargeVaultHost host;
        for (int i = 0; i < 40; ++i) {
            ProactiveInboxItem note = host.items.at(i);
            note.id = QStringLiteral("deleted-%1").arg(i);
            host.deleted.append(note);
        }
        VaultNavigatorColumn column(host.values());
        column.resize(320, 900);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));

        // All Notes: the search is the server's, the list stays as it is.
        int before = column.displayedNotesComputeCount();
        host.session.setSearchText(QStringLiteral("r"));
        QCoreApplication::processEvents();
        host.session.setSearchText(QStringLiteral("ro"));
        QCoreApplication::processEvents();
        QCOMPARE(column.displayedNotesComputeCount(), before);

        // Recently Deleted: each keystroke filters the list once.
        host.session.setSearchText(QString());
        column.selectRow(QString::fromLatin1(VaultNavigatorColumn::deletedRowID));
        QCoreApplication::processEvents();
        QCOMPARE(column.noteList()->model()->rowCount(), 40);
        before = column.displayedNotesComputeCount();
        host.session.setSearchText(QStringLiteral("roses"));
        QCoreApplication::processEvents();
        QCOMPARE(column.displayedNotesComputeCount(), before + 1);
        QCOMPARE(column.noteList()->model()->rowCount(), 14);
        host.session.setSearchText(QString());
        QCoreApplication::processEvents();
        QCOMPARE(column.displayedNotesComputeCount(), before + 2);
        QCOMPARE(column.noteList()->model()->rowCount(), 40);
    }

    // Each step over ten thousand notes leaves the rail showing the outline's notes in its order
    // (the steps' times are measured by bench/kavo_bench_vault_navigator).
    void tenThousandNotesBuildSortFilterAndSelect()
    {
        LargeVaultHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(320, 900);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        const auto railMatchesTheOutline = [&] { return column.outlineNoteIDs() == vaultOutlineNoteIDs(column.outlineRows()); };
        for (int revision = 1; revision <= 2; ++revision) {
            host.items = host.notes(revision);
            largeVaultStep(column, [&] { column.itemsChanged(); });
            QVERIFY(railMatchesTheOutline());
        }
        largeVaultStep(column, [&] { host.session.setVaultNoteSortMode(VaultNoteSortMode::nameDescending); });
        QVERIFY(railMatchesTheOutline());
        largeVaultStep(column, [&] { host.session.setSearchText(QStringLiteral("roses")); });
        QVERIFY(railMatchesTheOutline());
        largeVaultStep(column, [&] { host.session.setSearchText(QString()); });
        QVERIFY(railMatchesTheOutline());
        largeVaultStep(column, [&] { column.selectRow(QStringLiteral("f:project-41:") + largeVaultFolder(1)); });
        QVERIFY(railMatchesTheOutline());
    }
};

KAVO_TEST(TestVaultNavigatorLargeVault)
#include "TestVaultNavigatorLargeVault.moc"
