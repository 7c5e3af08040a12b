#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "support/AccessibilityEar.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultRowTree.h"
#include "vault/VaultWorkspaceSession.h"

#include <QAction>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

ProactiveInboxItem keysNote(const QString& id)
{
    ProactiveInboxItem note;
    note.id = id;
    note.itemType = QStringLiteral("capture");
    note.content = QStringLiteral("Note ") + id;
    return note;
}

// The main window's side of the column: three unfiled notes, and the deletions it was asked for.
struct VaultKeysHost
{
    VaultWorkspaceSession session;
    QList<ProactiveInboxItem> items{keysNote("loose"), keysNote("stray"), keysNote("third")};
    QStringList deleted;
    QStringList openedByKeys;

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.projects = {};
        v.onDelete = [this](const ProactiveInboxItem& note) { deleted << note.id; };
        v.onOpenedByKeys = [this](const QString& noteID) { openedByKeys << noteID; };
        return v;
    }
};

// A window with a control before the column, where Qt sends the keys when the part holding
// them hides, and a host that restores as the main window does: the note leaves Recently Deleted,
// which closes, and the note is opened where it was filed.
struct VaultRestoreHost
{
    VaultWorkspaceSession session;
    QList<ProactiveInboxItem> items{keysNote("loose"), keysNote("stray")};
    QList<ProactiveInboxItem> deleted{keysNote("gone"), keysNote("older")};
    QStringList restored;
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Chat"), &window);
    VaultNavigatorColumn* column = nullptr;

    VaultRestoreHost()
    {
        deleted.first().body = QStringLiteral("Shopping list\n\n- eggs");
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        column = new VaultNavigatorColumn(values(), &window);
        layout->addWidget(column);
    }

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        CaptureProject project;
        project.id = QStringLiteral("p1");
        project.name = QStringLiteral("Garden");
        v.projects = {project};
        v.deletedItems = deleted;
        v.onRestore = [this](const ProactiveInboxItem& note) {
            restored << note.id;
            deleted.removeIf([&note](const ProactiveInboxItem& each) { return each.id == note.id; });
            items.prepend(note);
            column->setValues(values());
            session.setShowingRecentlyDeleted(false);
            session.setSelectedNoteID(note.id);
            column->itemsChanged();
        };
        return v;
    }

    bool show()
    {
        window.resize(320, 520);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

QStringList heardFocus(const AccessibilityEar& ear)
{
    QStringList names;
    for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
        names << focus.name;
    return names;
}

// The state of a row's element: the tree's tree item at the row's place among its shown rows.
QAccessible::State rowElementState(VaultRowTree* tree, const QString& rowID)
{
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(tree);
    const QModelIndex index = tree->rowIndex(rowID);
    const QRect shown(tree->viewport()->mapToGlobal(tree->visualRect(index).topLeft()), tree->visualRect(index).size());
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface* child = view->child(i);
        if (child && child->role() == QAccessible::TreeItem && child->tableCellInterface()
            && child->rect().center() == shown.center())
            return child->state();
    }
    return QAccessible::State();
}

QStringList keysMenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

} // namespace

// The vault's rows without the pointer: the menu key opens the keyboard row's menu at that row,
// Delete deletes as the menu's Delete does, and the focus box stands where the arrows act.
class TestVaultNavigatorKeys : public QObject
{
    Q_OBJECT

    static void showColumn(VaultNavigatorColumn& column, VaultKeysHost& host)
    {
        column.resize(320, 480);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_COMPARE(host.session.selectedNoteID(), std::optional<QString>("loose"));
        column.railList()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(column.railList()->hasFocus());
    }

    static QRect globalRowRect(VaultRowTree* tree, const QString& rowID)
    {
        const QRect row = tree->visualRect(tree->rowIndex(rowID));
        return QRect(tree->viewport()->mapToGlobal(QPoint(0, row.top())), QSize(tree->viewport()->width(), row.height()));
    }

private slots:
    void init() { VaultWorkspaceSession().setVaultNoteSortMode(VaultNoteSortMode::serverOrder); }

    void cleanup()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    // First in the class, so that its process makes its first rows while a screen reader
    // listens: the rows' element is the one that counts the rows shown, from the first tree on,
    // and a row the keys move to is heard by name.
    void rowsMadeWhileAReaderListensAreHeardAsShown()
    {
        AccessibilityEar ear;
        VaultKeysHost host;
        VaultNavigatorColumn column(host.values());
        column.resize(320, 520);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        VaultRowTree* tree = column.railList();
        QTRY_VERIFY(tree->isVisible() && tree->rowIndex(QStringLiteral("n:loose")).isValid());
        for (VaultRowTree* each : column.findChildren<VaultRowTree*>()) {
            QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(each)->tableInterface();
            QVERIFY(table);
            QCOMPARE(table->columnCount(), 1);
        }
        tree->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tree->hasFocus());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        ear.clear();
        QTest::keyClick(tree, Qt::Key_Down);
        QTRY_VERIFY(!heardFocus(ear).isEmpty());
        QCOMPARE(heardFocus(ear).constLast(), QAccessible::queryAccessibleInterface(tree)->focusChild()->text(QAccessible::Name));
        QVERIFY(heardFocus(ear).constLast().startsWith(QStringLiteral("Note, ")));
    }

    // A screen reader hears which list it is in: the outline and the notes are named.
    void theListsAreNamed()
    {
        VaultKeysHost host;
        VaultNavigatorColumn column(host.values());
        showColumn(column, host);
        QCOMPARE(QAccessible::queryAccessibleInterface(column.railList())->text(QAccessible::Name), QStringLiteral("Projects and folders"));
        QCOMPARE(QAccessible::queryAccessibleInterface(column.noteList())->text(QAccessible::Name), QStringLiteral("Notes"));
    }

    // Asked for by the keyboard, the event's position is the middle of the tree, which names
    // another row or none.
    void theMenuKeyOpensTheKeyboardRowsMenu()
    {
        VaultKeysHost host;
        VaultNavigatorColumn column(host.values());
        showColumn(column, host);
        VaultRowTree* tree = column.railList();
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("stray"));
        const QPoint middle = tree->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, middle, tree->mapToGlobal(middle));
        QApplication::sendEvent(tree, &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QVERIFY2(keysMenuTexts(menu).contains(QStringLiteral("Delete")), qPrintable(keysMenuTexts(menu).join(", ")));
        // At the keyboard's row: its top edge at the row's foot, inside the row's width.
        const QRect row = globalRowRect(tree, QStringLiteral("n:stray"));
        QTRY_VERIFY2(qAbs(menu->geometry().top() - row.bottom()) <= 2 && row.left() <= menu->geometry().left()
                         && menu->geometry().left() < row.right(),
                     qPrintable(QStringLiteral("menu at %1,%2; row %3,%4 to %5,%6")
                                    .arg(menu->geometry().left()).arg(menu->geometry().top())
                                    .arg(row.left()).arg(row.top()).arg(row.right()).arg(row.bottom())));
        // Its Delete deletes the keyboard's note.
        for (QAction* action : menu->actions()) {
            if (action->text() == QLatin1String("Delete"))
                action->trigger();
        }
        QCOMPARE(host.deleted, QStringList{"stray"});
    }

    // One note goes at once, as the menu's Delete sends it; a selection of several is asked
    // about first, as the menu's "Delete 2 Notes…" asks.
    void deleteKeyDeletesAsTheMenuDoes_data()
    {
        QTest::addColumn<bool>("several");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("one note") << false << QStringList{"loose"} << QStringList{};
        QTest::newRow("two selected") << true << QStringList{} << QStringList{"loose", "stray"};
    }

    void deleteKeyDeletesAsTheMenuDoes()
    {
        QFETCH(bool, several);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, asked);
        VaultKeysHost host;
        VaultNavigatorColumn column(host.values());
        showColumn(column, host);
        VaultRowTree* tree = column.railList();
        if (several) {
            const QRect row = tree->visualRect(tree->rowIndex(QStringLiteral("n:stray")));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, VaultNavigatorColumn::toggleModifier, row.center());
            QTRY_COMPARE(column.selectedNotes().size(), 2);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, VaultNavigatorColumn::toggleModifier, row.center());
            QTRY_COMPARE(column.selectedNotes().size(), 1);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, VaultNavigatorColumn::toggleModifier, row.center());
            QTRY_COMPARE(column.selectedNotes().size(), 2);
            tree->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(host.deleted, deleted);
        QStringList pending;
        for (const ProactiveInboxItem& note : column.pendingChanges().bulkDelete)
            pending << note.id;
        pending.sort();
        QCOMPARE(pending, asked);
    }

    // A note deleted by the keys goes from the outline as the main window's reload takes it out
    // (its selection cleared, as a deletion does): the keys stay in the outline, on the list the
    // note was in, and a screen reader hears that row once and nothing of the note gone.
    void aNoteDeletedByTheKeysLeavesThemOnItsList_data()
    {
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("gone");
        QTest::newRow("the first note") << 0 << "loose";
        QTest::newRow("a note between two") << 1 << "stray";
        QTest::newRow("the last note") << 2 << "third";
    }

    void aNoteDeletedByTheKeysLeavesThemOnItsList()
    {
        QFETCH(int, downs);
        QFETCH(QString, gone);
        VaultKeysHost host;
        VaultNavigatorColumn column(host.values());
        showColumn(column, host);
        VaultRowTree* tree = column.railList();
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>(gone));
        AccessibilityEar ear;
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(host.deleted, QStringList{gone});
        host.items.removeIf([&gone](const ProactiveInboxItem& note) { return note.id == gone; });
        host.session.setSelectedNoteID(std::nullopt);
        column.itemsChanged();
        QTRY_VERIFY(!tree->rowIndex(QStringLiteral("n:") + gone).isValid());
        QVERIFY(tree->hasFocus());
        QTRY_COMPARE(VaultRowTree::rowID(tree->currentIndex()), QString::fromLatin1(VaultNavigatorColumn::allNotesRowID));
        QStringList heard;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            heard << focus.name;
        QCOMPARE(heard.join(QStringLiteral(" / ")), QStringLiteral("All Notes"));
    }

    // Tabbing into the outline, either way, is heard as the row the keys land on, once.
    void theOutlineTakingTheKeysIsHeardAsTheirRow_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("downs");
        QTest::newRow("tab, on the row opened first") << int(Qt::TabFocusReason) << 0;
        QTest::newRow("shift+tab, on a row the arrows opened") << int(Qt::BacktabFocusReason) << 1;
    }

    void theOutlineTakingTheKeysIsHeardAsTheirRow()
    {
        QFETCH(int, reason);
        QFETCH(int, downs);
        VaultKeysHost host;
        VaultNavigatorColumn column(host.values());
        showColumn(column, host);
        VaultRowTree* tree = column.railList();
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(tree, Qt::Key_Down);
        const QString opened = host.session.selectedNoteID().value_or(QString());
        column.noteSearchField()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!tree->hasFocus());
        AccessibilityEar ear;
        tree->setFocus(Qt::FocusReason(reason));
        QTRY_VERIFY(tree->hasFocus());
        const QAccessibleInterface* row =
            QAccessible::queryAccessibleInterface(tree)->focusChild();
        QVERIFY(row);
        QCOMPARE(VaultRowTree::rowID(tree->currentIndex()), QStringLiteral("n:") + opened);
        const QString rowName = row->text(QAccessible::Name);
        QVERIFY2(rowName.contains(QStringLiteral("Note ") + opened), qPrintable(rowName));
        const auto heard = [&ear] {
            QStringList names;
            for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
                names << focus.name;
            return names.join(QStringLiteral(" / "));
        };
        // Told once the focus has been still a moment.
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QCOMPARE(heard(), rowName);
    }

    // The style's focus box is drawn on the view's current row: it moves with the arrows and
    // with a selection made another way, not left on the row the focus first came to.
    void theFocusBoxFollowsTheKeyboardRow()
    {
        VaultKeysHost host;
        VaultNavigatorColumn column(host.values());
        showColumn(column, host);
        VaultRowTree* tree = column.railList();
        QCOMPARE(VaultRowTree::rowID(tree->currentIndex()), QStringLiteral("n:loose"));
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(host.session.selectedNoteID(), std::optional<QString>("stray"));
        QTRY_COMPARE(VaultRowTree::rowID(tree->currentIndex()), QStringLiteral("n:stray"));
        QTest::keyClick(tree, Qt::Key_Down);
        QTRY_COMPARE(VaultRowTree::rowID(tree->currentIndex()), QStringLiteral("n:third"));
        QTest::keyClick(tree, Qt::Key_Up);
        QTRY_COMPARE(VaultRowTree::rowID(tree->currentIndex()), QStringLiteral("n:stray"));
    }

    // Return or Enter on the outline's row opens it as a click does; on a note the keys go on
    // into the note, also on the note that is open already.
    void returnOpensTheKeyboardRow_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QStringList>("openedByKeys");
        QTest::newRow("return on the open note") << QList<int>{} << int(Qt::Key_Return) << "loose" << QStringList{"loose"};
        QTest::newRow("enter on the open note") << QList<int>{} << int(Qt::Key_Enter) << "loose" << QStringList{"loose"};
        QTest::newRow("return on the next note")
            << QList<int>{Qt::Key_Down} << int(Qt::Key_Return) << "stray" << QStringList{"stray"};
        QTest::newRow("return on All Notes") << QList<int>{Qt::Key_Up} << int(Qt::Key_Return) << "" << QStringList{};
    }

    void returnOpensTheKeyboardRow()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, key);
        QFETCH(QString, open);
        QFETCH(QStringList, openedByKeys);
        VaultKeysHost host;
        VaultNavigatorColumn column(host.values());
        showColumn(column, host);
        VaultRowTree* tree = column.railList();
        for (const int each : keys)
            QTest::keyClick(tree, Qt::Key(each));
        QTest::keyClick(tree, Qt::Key(key));
        QCOMPARE(host.session.selectedNoteID().value_or(QString()), open);
        QCOMPARE(host.openedByKeys, openedByKeys);
        QVERIFY(tree->hasFocus());
    }

    // The arrows in the outline are heard once, on the row they land on: not first on the row
    // that marks where an unfiled note lies, nor on the window's next control while Recently
    // Deleted takes the outline's place.
    void theArrowsAreHeardWhereTheyLand_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("emptyBin");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("heard");
        const QString gone = QStringLiteral("Note in All Notes, Note gone: Shopping list - eggs");
        QTest::newRow("down from All Notes to its note") << "" << false << QList<int>{Qt::Key_Down} << "n:loose" << "Note, Note loose";
        QTest::newRow("down from note to note") << "loose" << false << QList<int>{Qt::Key_Down} << "n:stray" << "Note, Note stray";
        QTest::newRow("up from note to note") << "stray" << false << QList<int>{Qt::Key_Up} << "n:loose" << "Note, Note loose";
        QTest::newRow("up from a note to All Notes") << "loose" << false << QList<int>{Qt::Key_Up} << "__all__" << "All Notes";
        QTest::newRow("up from a project to the note above") << "p:p1" << false << QList<int>{Qt::Key_Up} << "n:stray" << "Note, Note stray";
        QTest::newRow("up to Recently Deleted") << "" << false << QList<int>{Qt::Key_Up} << "n:gone" << gone;
        QTest::newRow("escape back from Recently Deleted")
            << "" << false << QList<int>{Qt::Key_Up, Qt::Key_Escape} << "__all__" << gone + QStringLiteral(" / All Notes");
        QTest::newRow("escape back from an empty Recently Deleted")
            << "" << true << QList<int>{Qt::Key_Up, Qt::Key_Escape} << "__all__" << QStringLiteral("All Notes / All Notes");
    }

    void theArrowsAreHeardWhereTheyLand()
    {
        QFETCH(QString, from);
        QFETCH(bool, emptyBin);
        QFETCH(QList<int>, keys);
        QFETCH(QString, row);
        QFETCH(QString, heard);
        VaultRestoreHost host;
        if (emptyBin) {
            host.deleted.clear();
            host.column->setValues(host.values());
        }
        QVERIFY(host.show());
        VaultNavigatorColumn& column = *host.column;
        host.session.setSelectedNoteID(std::nullopt);
        column.selectRow(from.isEmpty()              ? QString::fromLatin1(VaultNavigatorColumn::allNotesRowID)
                         : from.contains(QLatin1Char(':')) ? from
                                                           : QStringLiteral("n:") + from);
        column.railList()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(column.railList()->hasFocus());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        for (const int key : keys) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        }
        VaultRowTree* tree = row == QLatin1String("n:gone") ? column.noteList() : column.railList();
        QTRY_VERIFY(tree->hasFocus());
        QCOMPARE(VaultRowTree::rowID(tree->currentIndex()), row);
        QCOMPARE(heardFocus(ear).join(QStringLiteral(" / ")), heard);
    }

    // Return on a deleted note restores it, as its description says and its Restore button does;
    // then the keys go on in the outline, on the restored note, heard once.
    void returnRestoresADeletedNoteAndTheKeysFollowIt_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("lastOne");
        QTest::newRow("return on the row") << false << false;
        QTest::newRow("space on its restore button") << true << false;
        QTest::newRow("return on the last deleted note") << false << true;
        QTest::newRow("space on the last one's restore button") << true << true;
    }

    void returnRestoresADeletedNoteAndTheKeysFollowIt()
    {
        QFETCH(bool, byButton);
        QFETCH(bool, lastOne);
        VaultRestoreHost host;
        if (lastOne) {
            host.deleted.removeLast();
            host.column->setValues(host.values());
        }
        host.session.setShowingRecentlyDeleted(true);
        QVERIFY(host.show());
        VaultNavigatorColumn& column = *host.column;
        VaultRowTree* list = column.noteList();
        QTRY_VERIFY(list->isVisible() && list->rowIndex(QStringLiteral("n:gone")).isValid());
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(VaultRowTree::rowID(list->currentIndex()), QStringLiteral("n:gone"));
        QCOMPARE(list->currentIndex().data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Restore this note."));
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        if (byButton) {
            auto* button = list->indexWidget(list->rowIndex(QStringLiteral("n:gone"), 1))->findChild<QPushButton*>();
            QVERIFY(button);
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(button->hasFocus());
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::keyClick(list, Qt::Key_Return);
        }
        QCOMPARE(host.restored, QStringList{"gone"});
        QTRY_VERIFY(column.railList()->isVisible());
        QTRY_VERIFY(column.railList()->hasFocus());
        QCOMPARE(VaultRowTree::rowID(column.railList()->currentIndex()), QStringLiteral("n:gone"));
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        const QStringList heard = heardFocus(ear);
        QVERIFY2(!heard.contains(QStringLiteral("Chat")), qPrintable(heard.join(QStringLiteral(" / "))));
        QCOMPARE(heard.value(heard.size() - 1), QStringLiteral("Note, Note gone"));
    }

    // The row the keys stand on in a list of notes carries a focus box, as an outline row does.
    void theKeyboardsNoteRowShowsTheFocusBox()
    {
        VaultRestoreHost host;
        host.session.setShowingRecentlyDeleted(true);
        QVERIFY(host.show());
        VaultRowTree* list = host.column->noteList();
        QTRY_VERIFY(list->isVisible() && list->rowIndex(QStringLiteral("n:gone")).isValid());
        const QRect row = list->visualRect(list->rowIndex(QStringLiteral("n:gone")));
        host.before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(host.before->hasFocus());
        const QImage without = list->viewport()->grab(row).toImage();
        // As after the Tab key: the style draws focus boxes once the keys have moved the focus.
        host.window.setAttribute(Qt::WA_KeyboardFocusChange);
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(VaultRowTree::rowID(list->currentIndex()), QStringLiteral("n:gone"));
        QTRY_VERIFY(list->viewport()->grab(row).toImage() != without);
    }

    // The rows marked as chosen are heard selected, as a list's selected rows are; the others not.
    void theChosenRowsAreHeardSelected_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("unselected");
        QTest::newRow("All Notes") << false << "__all__" << "__all__" << "__deleted__";
        QTest::newRow("an open note") << false << "n:stray" << "n:stray" << "n:loose";
        QTest::newRow("a deleted note") << true << "n:older" << "n:older" << "n:gone";
    }

    void theChosenRowsAreHeardSelected()
    {
        QFETCH(bool, deleted);
        QFETCH(QString, chosen);
        QFETCH(QString, selected);
        QFETCH(QString, unselected);
        VaultRestoreHost host;
        host.session.setShowingRecentlyDeleted(deleted);
        QVERIFY(host.show());
        VaultNavigatorColumn& column = *host.column;
        VaultRowTree* tree = deleted ? column.noteList() : column.railList();
        QTRY_VERIFY(tree->isVisible() && tree->rowIndex(selected).isValid());
        if (deleted)
            column.handleNoteClick(chosen.mid(2), {});
        else
            column.selectRow(chosen);
        const auto state = [tree](const QString& rowID) { return rowElementState(tree, rowID); };
        QTRY_VERIFY2(state(selected).selected, qPrintable(selected));
        QVERIFY2(!state(unselected).selected, qPrintable(unselected));
    }

    // A screen reader walking the outline meets its rows as shown, each named by its note, folder
    // or project: not the header the tree hides, nor a count of notes as a cell without a name.
    void theOutlineIsHeardAsTheRowsItShows()
    {
        UserDefaults::standard().setValue(VaultNavigatorColumn::collapsedFolderIDsKey, QString());
        VaultWorkspaceSession session;
        ProactiveInboxItem filed = keysNote("seeds");
        filed.projectID = QStringLiteral("p1");
        filed.section = QStringLiteral("Beds");
        QList<ProactiveInboxItem> items{keysNote("loose"), keysNote("stray"), filed};
        VaultNavigatorColumn::Values values;
        values.session = &session;
        values.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        CaptureProject project;
        project.id = QStringLiteral("p1");
        project.name = QStringLiteral("Garden");
        project.vaultFolderPaths = {QStringLiteral("Beds")};
        values.projects = {project};
        VaultNavigatorColumn column(values);
        column.resize(320, 520);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        VaultRowTree* tree = column.railList();
        QTRY_VERIFY(tree->isVisible() && tree->rowIndex(QStringLiteral("n:seeds")).isValid());
        // Closed rows hide their children: those are not heard either.
        tree->setRowExpanded(QStringLiteral("__all__"), false);

        QStringList shown;
        for (QModelIndex at = tree->model()->index(0, 0); at.isValid(); at = tree->indexBelow(at))
            shown << at.data(Qt::AccessibleTextRole).toString();
        QCOMPARE(shown, (QStringList{QStringLiteral("Recently Deleted"), QStringLiteral("All Notes"),
                                     QStringLiteral("Project, Garden"), QStringLiteral("Folder, Beds"),
                                     QStringLiteral("Note, Note seeds")}));
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(tree);
        QStringList heard;
        for (int i = 0; i < view->childCount(); ++i) {
            QAccessibleInterface* row = view->child(i);
            QVERIFY(row);
            QCOMPARE(row->role(), QAccessible::TreeItem);
            QCOMPARE(row->parent(), view);
            QCOMPARE(view->indexOfChild(row), i);
            heard << row->text(QAccessible::Name);
        }
        QCOMPARE(heard, shown);
        // The shown counts stay on screen only.
        QVERIFY(tree->model()->index(1, 1).data().toString() == QStringLiteral("2"));
        QAccessibleTableInterface* table = view->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 1);
        QCOMPARE(table->rowCount(), int(shown.size()));
        QCOMPARE(table->cellAt(3, 0)->text(QAccessible::Name), QStringLiteral("Folder, Beds"));
        QCOMPARE(table->cellAt(3, 0)->tableCellInterface()->columnHeaderCells(), QList<QAccessibleInterface*>());
        // Opened again, its notes are heard in their place.
        tree->setRowExpanded(QStringLiteral("__all__"), true);
        QCOMPARE(view->childCount(), int(shown.size()) + 2);
        QCOMPARE(view->child(2)->text(QAccessible::Name), QStringLiteral("Note, Note loose"));
        // A row folded away is gone for a reader that held it.
        const QAccessible::Id seeds = QAccessible::uniqueId(view->child(view->childCount() - 1));
        QCOMPARE(QAccessible::accessibleInterface(seeds)->text(QAccessible::Name), QStringLiteral("Note, Note seeds"));
        tree->setRowExpanded(QStringLiteral("p:p1"), false);
        QCOMPARE(view->childCount(), int(shown.size()));
        QTRY_VERIFY(!QAccessible::accessibleInterface(seeds));
    }

    // The outline's rows are tree items: one with rows inside is heard expandable, and expanded
    // while open; the others neither.
    void theOutlineRowsAreHeardOpenOrClosed_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("expandable");
        QTest::addColumn<bool>("expanded");
        QTest::newRow("All Notes, open") << "__all__" << false << true << true;
        QTest::newRow("All Notes, closed") << "__all__" << true << true << false;
        QTest::newRow("a note") << "n:loose" << false << false << false;
        QTest::newRow("an empty project") << "p:p1" << false << false << false;
        QTest::newRow("Recently Deleted") << "__deleted__" << false << false << false;
    }
    void theOutlineRowsAreHeardOpenOrClosed()
    {
        QFETCH(QString, row);
        QFETCH(bool, collapsed);
        QFETCH(bool, expandable);
        QFETCH(bool, expanded);
        // Every row starts open, whatever an earlier run closed.
        UserDefaults::standard().setValue(VaultNavigatorColumn::collapsedFolderIDsKey, QString());
        VaultRestoreHost host;
        QVERIFY(host.show());
        VaultRowTree* tree = host.column->railList();
        QTRY_VERIFY(tree->isVisible() && tree->rowIndex(row).isValid());
        if (collapsed)
            host.column->setOutlineRowExpansion(row, false);
        QTRY_COMPARE(tree->isRowExpanded(row), !collapsed && expandable);
        const QAccessible::State state = rowElementState(tree, row);
        QVERIFY(state.focusable);
        QCOMPARE(bool(state.expandable), expandable);
        QCOMPARE(bool(state.expanded), expanded);
        host.column->setOutlineRowExpansion(row, true);
    }
};

KAVO_TEST(TestVaultNavigatorKeys)
#include "TestVaultNavigatorKeys.moc"
