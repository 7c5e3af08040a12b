#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "support/TestRegistry.h"
#include "vault/VaultOutlineRows.h"

#include <QTest>

namespace {

ProactiveInboxItem outlineNote(const QString& id, const QString& title, const QString& projectID = {},
                               const QString& section = {})
{
    ProactiveInboxItem note;
    note.id = id;
    note.itemType = QStringLiteral("capture");
    note.content = title;
    note.projectID = projectID;
    note.section = section;
    return note;
}

CaptureProject outlineProject(const QString& id, const QString& name, const QStringList& folders = {})
{
    CaptureProject project;
    project.id = id;
    project.name = name;
    project.vaultFolderPaths = folders;
    return project;
}

// The outline as "id(count)[children]" text, depth first.
QString outlineShape(const QList<VaultSidebarRow>& rows)
{
    QStringList parts;
    for (const VaultSidebarRow& row : rows) {
        QString part = row.id + QStringLiteral("=") + row.title;
        if (row.children)
            part += QStringLiteral("[") + outlineShape(*row.children) + QStringLiteral("]");
        parts << part;
    }
    return parts.join(QStringLiteral(" "));
}

} // namespace

class TestVaultOutlineRows : public QObject
{
    Q_OBJECT
private slots:
    void outlineListsFoldersThenNotesPerLevel()
    {
        ProactiveInboxItem archived = outlineNote("old", "Old", "42");
        archived.status = QStringLiteral("archived");
        ProactiveInboxItem caseVariant = outlineNote("cv", "Case", "42");
        caseVariant.itemType = QStringLiteral("Capture");
        const QList<ProactiveInboxItem> notes{
            outlineNote("u2", "Zebra", "  "), outlineNote("u1", "apple"), outlineNote("top", "Top", "42"),
            outlineNote("plan", "Plan", "42", "/Research/Plans/"), outlineNote("stray", "Stray", "42", "Nowhere"),
            outlineNote("orphan", "Orphan", "gone"), archived, caseVariant};
        const QList<CaptureProject> projects{outlineProject("42", "Work", {"b/x", "a", "Research/Plans", "B"})};
        const QList<VaultSidebarRow> rows = vaultOutlineRows(projects, notes, VaultNoteSortMode::nameAscending);
        QCOMPARE(outlineShape(rows),
                 QStringLiteral("__all__=All Notes[n:u1=apple n:u2=Zebra] p:42=Work[f:42:B=B f:42:Research=Research["
                                "f:42:Research/Plans=Plans[n:plan=Plan]] f:42:a=a f:42:b=b[f:42:b/x=x] n:top=Top]"));
        QCOMPARE(rows.at(0).noteCount(), 2);
        QCOMPARE(rows.at(1).noteCount(), 2);
        QCOMPARE(rows.at(1).children->at(0).children.has_value(), false);
        QCOMPARE(rows.at(0).children->at(1).projectID, QString());
        QCOMPARE(rows.at(1).children->at(1).children->at(0).folderPath, QStringLiteral("Research/Plans"));
        QCOMPARE(rows.at(1).children->at(1).children->at(0).children->at(0).folderPath, QStringLiteral("Research/Plans"));
        QCOMPARE(vaultOutlineExpandableIDs(rows),
                 QSet<QString>({"__all__", "p:42", "f:42:Research", "f:42:Research/Plans", "f:42:b"}));
        QCOMPARE(vaultOutlineNoteIDs(rows), QStringList({"u1", "u2", "plan", "top"}));
    }

    void projectsInAnotherOrderReuseTheirParts()
    {
        const QList<ProactiveInboxItem> notes{outlineNote("a", "A", "1", "x"), outlineNote("b", "B", "2"),
                                              outlineNote("c", "C", "2", "y/z"), outlineNote("u", "U")};
        QList<CaptureProject> projects{outlineProject("1", "One", {"x"}), outlineProject("2", "Two", {"y/z"}),
                                       outlineProject("3", "Three")};
        const VaultOutlineNoteIndex index = vaultOutlineNoteIndex(notes);
        VaultOutlineProjectParts parts;
        const auto shape = [&](const VaultOutlineEntries& outline) {
            return outlineShape(vaultOutlineTree(outline, notes));
        };
        QCOMPARE(shape(parts.entries(projects, index)), shape(vaultOutlineEntries(projects, index)));
        QCOMPARE(parts.madeCount(), 3);
        // Reordered: the same outline as one made afresh, from the parts made before.
        const QList<CaptureProject> reordered{projects.at(2), projects.at(0), projects.at(1)};
        QCOMPARE(shape(parts.entries(reordered, index)), shape(vaultOutlineEntries(reordered, index)));
        QCOMPARE(parts.madeCount(), 3);
        // A renamed project, or one with other folders, gets a new part; the others keep theirs.
        projects[0].name = QStringLiteral("First");
        projects[1].vaultFolderPaths = {QStringLiteral("y")};
        QCOMPARE(shape(parts.entries(projects, index)), shape(vaultOutlineEntries(projects, index)));
        QCOMPARE(parts.madeCount(), 5);
        // Notes placed elsewhere fill the same parts' places.
        QList<ProactiveInboxItem> moved = notes;
        moved[2].section = QStringLiteral("y");
        const VaultOutlineNoteIndex movedIndex = vaultOutlineNoteIndex(moved);
        QCOMPARE(outlineShape(vaultOutlineTree(parts.entries(projects, movedIndex), moved)),
                 outlineShape(vaultOutlineTree(vaultOutlineEntries(projects, movedIndex), moved)));
        QCOMPARE(parts.madeCount(), 5);
        parts.clear();
        QCOMPARE(shape(parts.entries(projects, index)), shape(vaultOutlineEntries(projects, index)));
        QCOMPARE(parts.madeCount(), 8);
    }

    void projectsInAnotherOrderMoveTheirEntries()
    {
        const QList<ProactiveInboxItem> notes{outlineNote("a", "A", "1", "x"), outlineNote("b", "B", "2"),
                                              outlineNote("c", "C", "2", "y/z"), outlineNote("u", "U")};
        const QList<CaptureProject> projects{outlineProject("1", "One", {"x"}), outlineProject("2", "Two", {"y/z"}),
                                             outlineProject("3", "Three")};
        const VaultOutlineNoteIndex index = vaultOutlineNoteIndex(notes);
        const VaultOutlineEntries before = vaultOutlineEntries(projects, index);
        const VaultOutlineEntries after =
            vaultOutlineEntries({projects.at(2), projects.at(1), projects.at(0)}, index);
        const QList<int> moved = vaultOutlineMovedEntries(before, after);
        QCOMPARE(moved.size(), before.entries.size());
        // Each entry lands on the same row, under the same parent.
        const auto rowID = [&](const VaultOutlineEntries& outline, int at) {
            const VaultOutlineEntries::Entry& entry = outline.entries.at(at);
            return entry.note >= 0 ? QStringLiteral("n:") + notes.at(entry.note).id
                                   : outline.headers.at(entry.header).id;
        };
        for (int i = 0; i < before.entries.size(); ++i) {
            QCOMPARE(rowID(after, moved.at(i)), rowID(before, i));
            const int parent = before.entries.at(i).parent;
            QCOMPARE(after.entries.at(moved.at(i)).parent, parent < 0 ? -1 : moved.at(parent));
        }
        // Nothing moved, or parts that are not the same: no moves to follow.
        QVERIFY(vaultOutlineMovedEntries(before, vaultOutlineEntries(projects, index)).isEmpty());
        // A renamed folder with its note in it: the same shape, another row.
        QList<CaptureProject> refoldered{projects.at(2), projects.at(1), projects.at(0)};
        refoldered[2].vaultFolderPaths = {QStringLiteral("w")};
        QList<ProactiveInboxItem> renamed = notes;
        renamed[0].section = QStringLiteral("w");
        const VaultOutlineEntries refolderedOutline = vaultOutlineEntries(refoldered, vaultOutlineNoteIndex(renamed));
        QCOMPARE(refolderedOutline.entries.size(), before.entries.size());
        QVERIFY(vaultOutlineMovedEntries(before, refolderedOutline).isEmpty());
        QList<ProactiveInboxItem> refiled = notes;
        refiled[1].projectID = QStringLiteral("3");
        QVERIFY(vaultOutlineMovedEntries(
                    before, vaultOutlineEntries({projects.at(2), projects.at(1), projects.at(0)},
                                                vaultOutlineNoteIndex(refiled)))
                    .isEmpty());
    }

    void notePlacesIndexTheNotesInAnyOrder()
    {
        const QList<ProactiveInboxItem> notes{outlineNote("a", "A", "1", "/x/"), outlineNote("b", "B", "2"),
                                              outlineNote("c", "C", "2", "y/z"), outlineNote("u", "U"),
                                              outlineNote("d", "D", "1", "x"), outlineNote("e", "E", "2")};
        const VaultOutlineNotePlaces places(notes);
        for (const QList<int>& order : {QList<int>{0, 1, 2, 3, 4, 5}, QList<int>{5, 4, 3, 2, 1, 0},
                                        QList<int>{2, 0, 5, 3, 1, 4}}) {
            QList<ProactiveInboxItem> ordered;
            for (const int at : order)
                ordered.append(notes.at(at));
            QCOMPARE(places.index(order), vaultOutlineNoteIndex(ordered));
        }
    }

    void notePlacesKeepTheIndexesOfOrdersUsedBefore()
    {
        const QList<ProactiveInboxItem> notes{outlineNote("a", "A", "1", "/x/"), outlineNote("b", "B", "2"),
                                              outlineNote("c", "C", "2", "y/z"), outlineNote("u", "U")};
        const VaultOutlineNotePlaces places(notes);
        const QList<int> forward{0, 1, 2, 3};
        const QList<int> backward{3, 2, 1, 0};
        const VaultOutlineNoteIndex first = places.index(forward);
        const VaultOutlineNoteIndex second = places.index(backward);
        QCOMPARE(places.indexedCount(), 2);
        // The same positions again are found; equal positions of their own are another order.
        QCOMPARE(places.index(forward), first);
        QCOMPARE(places.index(backward), second);
        QCOMPARE(places.indexedCount(), 2);
        const QList<int> copied(forward.cbegin(), forward.cend());
        QCOMPARE(places.index(copied), first);
        QCOMPARE(places.indexedCount(), 3);
        // Only the last few orders are kept.
        QList<QList<int>> others;
        for (int i = 0; i < 7; ++i) {
            others.append(QList<int>{i % 4, (i + 1) % 4, (i + 2) % 4, (i + 3) % 4});
            places.index(others.last());
        }
        QCOMPARE(places.indexedCount(), 10);
        QCOMPARE(places.index(forward), first);
        QCOMPARE(places.indexedCount(), 11);
    }

    void emptyOutlineIsAllNotesAlone()
    {
        const QList<VaultSidebarRow> rows = vaultOutlineRows({}, {}, VaultNoteSortMode::serverOrder);
        QCOMPARE(rows.size(), 1);
        QVERIFY(!rows.first().children);
        QCOMPARE(rows.first().noteCount(), 0);
        QCOMPARE(rows.first().systemImage, QStringLiteral("tray"));
        VaultSidebarRow twin = rows.first();
        twin.title = QStringLiteral("Other");
        QCOMPARE(twin, rows.first());
    }

    void voiceOverLabels_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("folderPath");
        QTest::addColumn<QString>("expected");
        QTest::newRow("note") << "n:1" << "a" << "Note, T";
        QTest::newRow("all") << "__all__" << "" << "All Notes";
        QTest::newRow("deleted") << "__deleted__" << "" << "Recently Deleted";
        QTest::newRow("folder") << "f:1:a" << "a" << "Folder, T";
        QTest::newRow("project") << "p:1" << "" << "Project, T";
    }
    void voiceOverLabels()
    {
        QFETCH(QString, id);
        QFETCH(QString, folderPath);
        QFETCH(QString, expected);
        VaultSidebarRow row;
        row.id = id;
        row.title = QStringLiteral("T");
        row.folderPath = folderPath;
        QCOMPARE(row.voiceOverLabel(), expected);
    }

    void noteRowLabelNamesPlaceAndSnippet()
    {
        ProactiveInboxItem note = outlineNote("n", " Roses ", "p", "/Plans/");
        note.projectName = QStringLiteral("Work");
        QCOMPARE(vaultNoteRowVoiceOverLabel(note), QStringLiteral("Note in Work, Plans: Roses"));
        note.projectName.clear();
        note.section.clear();
        note.body = QString(130, QLatin1Char('x'));
        QCOMPARE(vaultNoteRowVoiceOverLabel(note), QStringLiteral("Note in All Notes, Roses: ") + QString(120, QLatin1Char('x')));
    }

    // A screen reader reads a name as one line: the note's line breaks and runs of blanks are heard
    // as single spaces, from the same 120 characters of its text.
    void noteRowLabelIsOneLine_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("heard");
        QTest::newRow("paragraphs") << "Shopping list\n\nAnd bread." << "Note in All Notes, Roses: Shopping list And bread.";
        QTest::newRow("a list") << "- eggs\n- milk\r\n- tea" << "Note in All Notes, Roses: - eggs - milk - tea";
        QTest::newRow("tabs and blanks") << "a\t\tb   c" << "Note in All Notes, Roses: a b c";
        QTest::newRow("only breaks") << "\n\n\n" << "Note in All Notes: Roses";
        QTest::newRow("a break past the cut")
            << QString(119, QLatin1Char('x')) + QStringLiteral("\nmore") << "Note in All Notes, Roses: " + QString(119, QLatin1Char('x'));
    }

    void noteRowLabelIsOneLine()
    {
        QFETCH(QString, body);
        QFETCH(QString, heard);
        ProactiveInboxItem note = outlineNote("n", "Roses");
        note.body = body;
        QCOMPARE(vaultNoteRowVoiceOverLabel(note), heard);
    }

    void dragPayloads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("two") << "kavo-vault-note:a,,b" << QStringList{"a", "b"};
        QTest::newRow("bare prefix") << "kavo-vault-note:" << QStringList{};
        QTest::newRow("project") << "kavo-vault-project:a" << QStringList{};
        QTest::newRow("repeats kept") << "kavo-vault-note:b,a,b" << QStringList{"b", "a", "b"};
    }
    void dragPayloads()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QCOMPARE(vaultNoteIDsFromDragPayload(text), ids);
        QCOMPARE(vaultNoteDragPayload({"a", "", "b"}), QStringLiteral("kavo-vault-note:a,b"));
    }

    void bodyHashIsFnv1a()
    {
        QCOMPARE(vaultNoteBodyHash(QString()), QStringLiteral("cbf29ce484222325"));
        QCOMPARE(vaultNoteBodyHash(QStringLiteral("abc")), QStringLiteral("e71fa2190541574b"));
    }

    void wikilinkTargets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target"); // "-" for none
        QTest::newRow("alias") << "[[Alpha|the first]]" << "Alpha";
        QTest::newRow("blanks") << "  [[ Alpha | x ]] " << "Alpha";
        QTest::newRow("empty") << "[[]]" << "-";
        QTest::newRow("only blanks") << "[[   ]]" << "-";
        QTest::newRow("empty title") << "[[|x]]" << "";
        QTest::newRow("single") << "[Alpha]" << "-";
        QTest::newRow("unclosed") << "[[Alpha" << "-";
    }
    void wikilinkTargets()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        const std::optional<QString> found = vaultWikilinkTarget(text);
        QCOMPARE(found.value_or(QStringLiteral("-")), target);
    }
};

KAVO_TEST(TestVaultOutlineRows)
#include "TestVaultOutlineRows.moc"
