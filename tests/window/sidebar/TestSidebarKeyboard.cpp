#include "support/AccessibilityEar.h"
#include "support/TabStopWalk.h"
#include "platform/WallClock.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/sidebar/SidebarNewConversationButton.h"
#include "window/sidebar/SidebarRowPainter.h"
#include "window/sidebar/SidebarSelectionBindings.h"

#include "SidebarListHarness.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

// The conversation list by keyboard and for assistive technology.
class TestSidebarKeyboard : public QObject
{
    Q_OBJECT
private:
    // The harness's list between two fields in one active window, the owner applying the click
    // rule to the list's taps as the main window does.
    struct KeyboardHost
    {
        explicit KeyboardHost(KavoLayout layout)
            : content(SidebarListHarness::exampleContent())
        {
            auto* stack = new QVBoxLayout(&window);
            stack->setSizeConstraint(QLayout::SetNoConstraint);
            before = new QLineEdit(&window);
            stack->addWidget(before);
            harness.view.setParent(&window);
            stack->addWidget(&harness.view, 1);
            after = new QLineEdit(&window);
            stack->addWidget(after);
            harness.view.setContent(content);
            harness.state.setExpandedFolderIDs({"a"});
            SidebarListActions actions = harness.view.actions();
            actions.onConversationTap = [this](const Conversation& clicked, Qt::KeyboardModifiers modifiers) {
                harness.calls << QStringLiteral("tap ") + clicked.threadID;
                owner.selectedConversationIDs = harness.state.selectedConversationIDs();
                owner.selectedFolderID = harness.state.selectedFolderID();
                owner.handleConversationClick(clicked, content.conversations, content.folders, content.sidebarOrder,
                                              harness.state.expandedFolderIDs(), modifiers);
                harness.state.setSelectedConversationIDs(owner.selectedConversationIDs);
                harness.state.setSelectedFolderID(owner.selectedFolderID);
            };
            harness.view.setActions(actions);
            KavoLayoutEnvironment::setLayout(&window, layout);
            window.resize(280, 760);
        }
        ~KeyboardHost() { harness.view.setParent(nullptr); }

        bool show()
        {
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window);
        }
        SidebarConversationListCanvas* list() const { return harness.list(); }
        QString focusedKey() const
        {
            const int index = list()->focusedItem();
            return index < 0 ? QString() : list()->model().itemKey(list()->model().items.at(index));
        }
        void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
        {
            QTest::keyClick(list(), key, modifiers);
        }

        SidebarListContent content;
        SidebarSelectionBindings owner;
        SidebarListHarness harness;
        QWidget window;
        QLineEdit* before = nullptr;
        QLineEdit* after = nullptr;
    };

    static void addLayoutRows()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }

private slots:
    void arrowsMoveTheRowAndSelect_data() { addLayoutRows(); }
    void arrowsMoveTheRowAndSelect()
    {
        QFETCH(int, layout);
        KeyboardHost host{KavoLayout(layout)};
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        host.list()->setFocus(Qt::TabFocusReason);
        // Lines: t1, folder b, folder a, t2 (in a), t7, the Archived block (t3, t5), the Trash
        // block (old1, old2).
        QCOMPARE(host.focusedKey(), QStringLiteral("t1"));
        host.press(Qt::Key_Down);
        QCOMPARE(host.focusedKey(), QStringLiteral("f:b"));
        host.press(Qt::Key_Down);
        QCOMPARE(host.focusedKey(), QStringLiteral("f:a"));
        // A folder is reached, not clicked.
        QCOMPARE(host.harness.calls, QStringList{});
        host.press(Qt::Key_Down);
        QCOMPARE(host.focusedKey(), QStringLiteral("t2"));
        QCOMPARE(host.harness.state.selectedConversationIDs(), QSet<QString>{"t2"});
        host.press(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(host.focusedKey(), QStringLiteral("t7"));
        QCOMPARE(host.harness.state.selectedConversationIDs(), (QSet<QString>{"t2", "t7"}));
        host.press(Qt::Key_Down);
        QCOMPARE(host.focusedKey(), QStringLiteral("archived:t3"));
        QCOMPARE(host.harness.state.selectedConversationIDs(), QSet<QString>{"t3"});
        host.press(Qt::Key_End);
        QCOMPARE(host.focusedKey(), QStringLiteral("trash:old2"));
        QCOMPARE(host.harness.calls.last(), QStringLiteral("trash tap old2"));
        host.press(Qt::Key_Down);
        QCOMPARE(host.focusedKey(), QStringLiteral("trash:old2"));
        host.press(Qt::Key_Home);
        QCOMPARE(host.focusedKey(), QStringLiteral("t1"));
        QCOMPARE(host.harness.state.selectedConversationIDs(), QSet<QString>{"t1"});
        const int calls = int(host.harness.calls.size());
        host.press(Qt::Key_Up);
        QCOMPARE(host.focusedKey(), QStringLiteral("t1"));
        QCOMPARE(host.harness.calls.size(), calls);
        // The keyboard never leaves the list by the arrows.
        QCOMPARE(QApplication::focusWidget(), host.list());
    }

    // A conversation opened from elsewhere while the list lacked the keys (a search hit, a
    // palette's command) moves the keyboard's row onto it: the keys coming back to the list (the
    // sheet closing hands them back) land on the conversation shown, also on one whose row comes
    // with the next content.
    void aSelectionMadeElsewhereMovesTheKeyboardRow_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("rowComesLater");
        QTest::addColumn<int>("reason");
        QTest::newRow("back from a closed sheet") << QStringLiteral("t7") << false << int(Qt::ActiveWindowFocusReason);
        QTest::newRow("back by a click elsewhere") << QStringLiteral("t7") << false << int(Qt::OtherFocusReason);
        QTest::newRow("inside an open folder") << QStringLiteral("t2") << false << int(Qt::ActiveWindowFocusReason);
        QTest::newRow("a row that comes with the next content")
            << QStringLiteral("fresh") << true << int(Qt::ActiveWindowFocusReason);
    }
    void aSelectionMadeElsewhereMovesTheKeyboardRow()
    {
        QFETCH(QString, opened);
        QFETCH(bool, rowComesLater);
        QFETCH(int, reason);
        KeyboardHost host{KavoLayout::Classic};
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        host.list()->setFocus(Qt::TabFocusReason);
        QCOMPARE(host.focusedKey(), QStringLiteral("t1"));
        host.after->setFocus(Qt::TabFocusReason);

        host.harness.state.setSelectedConversationIDs({opened});
        if (rowComesLater) {
            host.content.conversations.prepend(sidebarConversation(opened));
            host.content.sidebarOrder.prepend(opened);
            host.harness.view.setContent(host.content);
        }
        host.list()->setFocus(Qt::FocusReason(reason));
        QCOMPARE(QApplication::focusWidget(), host.list());
        QCOMPARE(host.focusedKey(), opened);
    }

    void returnOpensTheFocusedRow()
    {
        KeyboardHost host{KavoLayout::Modern};
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        host.list()->setFocus(Qt::TabFocusReason);
        host.press(Qt::Key_Down);
        host.press(Qt::Key_Down);
        QCOMPARE(host.focusedKey(), QStringLiteral("f:a"));
        host.press(Qt::Key_Return);
        // The folder's tap: selected, closed.
        QCOMPARE(host.harness.state.selectedFolderID(), std::optional<QString>("a"));
        QVERIFY(host.harness.state.selectedConversationIDs().isEmpty());
        QVERIFY(!host.harness.state.expandedFolderIDs().contains("a"));
        QTRY_COMPARE(host.harness.item("t2"), -1);
        host.press(Qt::Key_Enter);
        QVERIFY(host.harness.state.expandedFolderIDs().contains("a"));
        QTRY_VERIFY(!host.list()->isAnimatingFolder());
        host.press(Qt::Key_Down);
        host.harness.calls.clear();
        host.press(Qt::Key_Return);
        QCOMPARE(host.harness.calls, QStringList{"tap t2"});
        QCOMPARE(host.harness.state.selectedConversationIDs(), QSet<QString>{"t2"});
    }

    // The menu key reaches the list as Qt's keyboard context-menu event, asked at the list's
    // middle; Shift+F10 as a key press.
    void menuKeysOpenTheKeyboardRowsMenu_data()
    {
        QTest::addColumn<bool>("shiftF10");
        QTest::newRow("menu key") << false;
        QTest::newRow("shift+f10") << true;
    }
    void menuKeysOpenTheKeyboardRowsMenu()
    {
        QFETCH(bool, shiftF10);
        AccessibilityEar ear;
        KeyboardHost host{KavoLayout::Modern};
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        host.list()->setFocus(Qt::TabFocusReason);
        const auto openMenu = [&] {
            if (shiftF10) {
                host.press(Qt::Key_F10, Qt::ShiftModifier);
                return;
            }
            const QPoint middle = host.list()->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Keyboard, middle, host.list()->mapToGlobal(middle));
            QCoreApplication::sendEvent(host.list(), &event);
        };
        const auto openedMenu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
        QSignalSpy asked(host.list(), &SidebarConversationListCanvas::contextMenuRequested);
        host.press(Qt::Key_Down);
        host.press(Qt::Key_Down);
        host.press(Qt::Key_Down);
        host.press(Qt::Key_Down);
        QCOMPARE(host.focusedKey(), QStringLiteral("t7"));
        openMenu();
        QTRY_VERIFY(openedMenu());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().at(0).toInt(), host.harness.item("t7"));
        // Opened at the row, not where the pointer happens to be.
        const QRect row = host.list()->itemRect(host.harness.item("t7"));
        const QRect rowOnScreen(host.list()->viewport()->mapToGlobal(row.topLeft()), row.size());
        QVERIFY(rowOnScreen.contains(asked.first().at(1).toPoint()));
        QMenu* menu = openedMenu();
        QCOMPARE(sidebarMenuTexts(menu).value(1), QStringLiteral("Pin"));
        // Heard by the row it acts on.
        const auto menuName = [](QMenu* opened) { return QAccessible::queryAccessibleInterface(opened)->text(QAccessible::Name); };
        QVERIFY2(menuName(menu).startsWith(QStringLiteral("Conversation t7")), qPrintable(menuName(menu)));
        QVERIFY(sidebarMenuAction(menu, QStringLiteral("Move to Trash")));
        // Opened by the keys, it stands on its first entry; chosen by the keys, as the pointer
        // chooses it.
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->text(), sidebarMenuTexts(menu).value(0));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!openedMenu());
        QCOMPARE(host.harness.calls.last(), QStringLiteral("pin toggle t7"));

        // A folder's row offers the folder's menu; a trash row the trash menu.
        host.press(Qt::Key_Up);
        host.press(Qt::Key_Up);
        QCOMPARE(host.focusedKey(), QStringLiteral("f:a"));
        openMenu();
        QTRY_VERIFY(openedMenu());
        QCOMPARE(sidebarMenuTexts(openedMenu()), (QStringList{"Rename Folder", "Delete Folder"}));
        QCOMPARE(menuName(openedMenu()), QStringLiteral("Folder a"));
        openedMenu()->close();
        QTRY_VERIFY(!openedMenu());
        host.press(Qt::Key_End);
        openMenu();
        QTRY_VERIFY(openedMenu());
        QCOMPARE(sidebarMenuTexts(openedMenu()), (QStringList{"Restore", "Erase Permanently"}));
        openedMenu()->close();
        QTRY_VERIFY(!openedMenu());
        QCOMPARE(QApplication::focusWidget(), host.list());
    }

    // Delete does what the row menu's Move to Trash does; rows without that item ignore it.
    void deleteKeyMovesTheKeyboardRowToTrash_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("conversation") << QStringList{"down", "down", "down", "down"} << QStringList{"trash t7"};
        QTest::newRow("selection of two") << QStringList{"down", "down", "down", "down", "shift+up"}
                                          << QStringList{"trash t2,t7"};
        QTest::newRow("folder") << QStringList{"down", "down"} << QStringList{};
        QTest::newRow("trashed conversation") << QStringList{"end"} << QStringList{};
    }
    void deleteKeyMovesTheKeyboardRowToTrash()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, calls);
        KeyboardHost host{KavoLayout::Modern};
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        host.list()->setFocus(Qt::TabFocusReason);
        for (const QString& key : std::as_const(keys)) {
            if (key == QLatin1String("down"))
                host.press(Qt::Key_Down);
            else if (key == QLatin1String("shift+up"))
                host.press(Qt::Key_Up, Qt::ShiftModifier);
            else if (key == QLatin1String("end"))
                host.press(Qt::Key_End);
        }
        host.harness.calls.clear();
        host.press(Qt::Key_Delete);
        QCOMPARE(host.harness.calls, calls);
        QCOMPARE(QApplication::focusWidget(), host.list());
    }

    // "Empty Trash" is a stop of the arrows between the Archived block and the trashed rows while
    // there is something to empty; Return or Space there asks, as its click does.
    void emptyTrashIsReachedByTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void emptyTrashIsReachedByTheKeyboard()
    {
        QFETCH(int, key);
        AccessibilityEar ear;
        KeyboardHost host{KavoLayout::Modern};
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        host.list()->setFocus(Qt::TabFocusReason);
        host.press(Qt::Key_End);
        QCOMPARE(host.focusedKey(), QStringLiteral("trash:old2"));
        ear.clear();
        host.press(Qt::Key_Up);
        host.press(Qt::Key_Up);
        QCOMPARE(host.focusedKey(), QStringLiteral("header:trash"));
        // The focus is told on the button, not on the heading that holds it.
        const auto heardLast = [&ear] {
            const QList<AccessibilityEar::Heard> focus = ear.ofType(QAccessible::Focus);
            return focus.isEmpty() ? QString() : QStringLiteral("%1 %2").arg(int(focus.last().role)).arg(focus.last().name);
        };
        QTRY_COMPARE(heardLast(), QStringLiteral("%1 Empty Trash").arg(int(QAccessible::PushButton)));
        QVERIFY(host.list()->showsFocusMark());
        // A screen reader lands on the button the keys press, named as it is drawn.
        QAccessibleInterface* stop = QAccessible::queryAccessibleInterface(host.list())->focusChild();
        QVERIFY(stop);
        QCOMPARE(stop->role(), QAccessible::PushButton);
        QCOMPARE(stop->text(QAccessible::Name), QStringLiteral("Empty Trash"));
        QVERIFY(stop->state().focusable && stop->state().focused);
        QCOMPARE(stop->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        // The button is its own element inside the Trash heading, which reads as a heading.
        QAccessibleInterface* trashHeading = stop->parent();
        QVERIFY(trashHeading);
        QCOMPARE(trashHeading, QAccessible::queryAccessibleInterface(host.list())->child(host.list()->focusedItem()));
        QCOMPARE(trashHeading->role(), QAccessible::Heading);
        QCOMPARE(trashHeading->text(QAccessible::Name), QStringLiteral("Trash"));
        QVERIFY(!trashHeading->state().focusable);
        QVERIFY(!trashHeading->actionInterface() || trashHeading->actionInterface()->actionNames().isEmpty());
        QCOMPARE(trashHeading->childCount(), 1);
        QCOMPARE(trashHeading->child(0), stop);
        QCOMPARE(trashHeading->indexOfChild(stop), 0);
        const QPoint onButton = stop->rect().center();
        QCOMPARE(trashHeading->childAt(onButton.x(), onButton.y()), stop);
        host.press(Qt::Key_Delete);
        QCOMPARE(host.harness.calls.filter(QStringLiteral("trash old")), QStringList{});
        QVERIFY(!host.harness.state.confirmEmptyTrash());
        host.press(Qt::Key(key));
        QVERIFY(host.harness.state.confirmEmptyTrash());
        QMessageBox* box = host.harness.view.emptyTrashConfirmation();
        QVERIFY(box);
        box->reject();
        QTRY_VERIFY(!host.harness.view.emptyTrashConfirmation());
        QVERIFY(!host.harness.state.confirmEmptyTrash());
        QVERIFY(!host.harness.calls.contains(QStringLiteral("empty trash")));
        host.press(Qt::Key_Up);
        QCOMPARE(host.focusedKey(), QStringLiteral("archived:t5"));

        // Nothing to empty: the arrows pass the header by.
        host.content.trashedConversations.clear();
        host.harness.view.setContent(host.content);
        host.press(Qt::Key_End);
        QCOMPARE(host.focusedKey(), QStringLiteral("archived:t5"));
        // And a screen reader hears it as the block's heading, no stop.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(host.list());
        QAccessibleInterface* heading = nullptr;
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Name) == QLatin1String("Trash"))
                heading = list->child(i);
        QVERIFY(heading);
        QCOMPARE(heading->role(), QAccessible::Heading);
        QVERIFY(!heading->state().focusable);
        // Its Empty Trash button, drawn faint, is found there, disabled and no stop.
        QCOMPARE(heading->childCount(), 1);
        QAccessibleInterface* button = heading->child(0);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::PushButton);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Empty Trash"));
        QVERIFY(button->state().disabled && !button->state().focusable);
        QVERIFY(button->actionInterface()->actionNames().isEmpty());
        QCOMPARE(button->parent(), heading);
        QCOMPARE(heading->indexOfChild(button), 0);
        QVERIFY(heading->rect().contains(button->rect()));
    }

    void clickMovesTheKeyboardRow()
    {
        KeyboardHost host{KavoLayout::Classic};
        QVERIFY(host.show());
        host.harness.click("t7");
        QCOMPARE(QApplication::focusWidget(), host.list());
        QCOMPARE(host.focusedKey(), QStringLiteral("t7"));
        // A pointer click shows no ring; the first key press does.
        QVERIFY(!host.list()->showsFocusMark());
        host.press(Qt::Key_Up);
        QCOMPARE(host.focusedKey(), QStringLiteral("t2"));
        QVERIFY(host.list()->showsFocusMark());
        // A row's menu, the menu bar's menus (a naming sheet opened from one) and another
        // window, and back: the ring stays.
        for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::MenuBarFocusReason, Qt::ActiveWindowFocusReason}) {
            QFocusEvent out(QEvent::FocusOut, reason);
            QCoreApplication::sendEvent(host.list(), &out);
            QFocusEvent in(QEvent::FocusIn, reason);
            QCoreApplication::sendEvent(host.list(), &in);
            QVERIFY2(host.list()->showsFocusMark(), qPrintable(QString::number(int(reason))));
        }
    }

    void focusedRowIsDrawn_data() { addAppearanceAndLayoutRows(); }
    void focusedRowIsDrawn()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        KeyboardHost host{KavoLayout(layout)};
        host.harness.state.setSelectedConversationIDs({"t7"});
        QVERIFY(host.show());
        host.list()->setFocus(Qt::TabFocusReason);
        QVERIFY(host.list()->showsFocusMark());
        const QRect row = host.list()->itemRect(host.harness.item("t7"));
        const QImage focused = host.list()->viewport()->grab(row).toImage();
        host.after->setFocus(Qt::TabFocusReason);
        const QImage plain = host.list()->viewport()->grab(row).toImage();
        QVERIFY(focused != plain);
        // The mark is on the row the keyboard stands on, not on its neighbours.
        const QRect neighbour = host.list()->itemRect(host.harness.item("t2"));
        host.list()->setFocus(Qt::TabFocusReason);
        const QImage neighbourFocused = host.list()->viewport()->grab(neighbour).toImage();
        host.after->setFocus(Qt::TabFocusReason);
        QCOMPARE(host.list()->viewport()->grab(neighbour).toImage(), neighbourFocused);
    }

    void everyTabStopIsMarked_data() { addLayoutRows(); }
    void everyTabStopIsMarked()
    {
        QFETCH(int, layout);
        KeyboardHost host{KavoLayout(layout)};
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        host.before->setFocus();
        QList<TabStop> stops = walkTabStops(host.after);
        QCOMPARE(QApplication::focusWidget(), host.after);
        stops.removeFirst(); // the field before
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(", ")));
        const auto onList = std::count_if(stops.cbegin(), stops.cend(), [&host](const TabStop& stop) {
            return stop.widget == host.list() || host.list()->isAncestorOf(stop.widget);
        });
        // The rows, then the Trash's Empty Trash and its rows.
        QCOMPARE(onList, 3);
    }

    // Empty Trash is a Tab stop after the rows while there is something to empty, as a button of
    // its own would be, and the trash rows, which the user acts in, one after it, both ways round;
    // with nothing to empty Tab passes the list once.
    void emptyTrashAndTheTrashAreTabStopsAfterTheRows_data()
    {
        QTest::addColumn<bool>("trashHoldsSome");
        QTest::newRow("something to empty") << true;
        QTest::newRow("nothing to empty") << false;
    }
    void emptyTrashAndTheTrashAreTabStopsAfterTheRows()
    {
        QFETCH(bool, trashHoldsSome);
        KeyboardHost host{KavoLayout::Modern};
        if (!trashHoldsSome) {
            host.content.trashedConversations.clear();
            host.harness.view.setContent(host.content);
        }
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        const auto focusName = [&host] {
            QAccessibleInterface* row = QAccessible::queryAccessibleInterface(host.list())->focusChild();
            return row ? row->text(QAccessible::Name) : QString();
        };
        const QString firstTrashRow = trashHoldsSome
            ? QStringLiteral("trash:") + host.content.trashedConversations.first().threadID : QString();
        host.before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host.before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), host.list());
        const QString row = host.focusedKey();
        QCOMPARE(row, host.list()->model().itemKey(host.list()->model().items.at(host.list()->focusedItem())));
        host.press(Qt::Key_Tab);
        if (trashHoldsSome) {
            QCOMPARE(QApplication::focusWidget(), host.list());
            QCOMPARE(host.focusedKey(), QStringLiteral("header:trash"));
            QCOMPARE(focusName(), QStringLiteral("Empty Trash"));
            QVERIFY(host.list()->showsFocusMark());
            host.press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), host.list());
            QCOMPARE(host.focusedKey(), firstTrashRow);
            QCOMPARE(focusName(), host.content.trashedConversations.first().title);
            QVERIFY(host.list()->showsFocusMark());
            host.press(Qt::Key_Tab);
        }
        QWidget* leftTo = QApplication::focusWidget();
        QVERIFY(leftTo && leftTo != host.list());

        // And back: the trash row, Empty Trash, then the row the keys left.
        QTest::keyClick(leftTo, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), host.list());
        if (trashHoldsSome) {
            QCOMPARE(host.focusedKey(), firstTrashRow);
            host.press(Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(host.focusedKey(), QStringLiteral("header:trash"));
            host.press(Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), host.list());
        }
        QCOMPARE(host.focusedKey(), row);
        host.press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), host.before);
    }

    void newConversationButtonTakesReturnAndSpace_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void newConversationButtonTakesReturnAndSpace()
    {
        QFETCH(int, key);
        KeyboardHost host{KavoLayout::Modern};
        QVERIFY(host.show());
        auto* button = host.harness.view.findChild<SidebarNewConversationButton*>();
        QVERIFY(button);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key(key));
        QTRY_COMPARE(host.harness.calls, QStringList{"new conversation"});
    }

    // A row that shows the pin mark says so in its name, in the mark's own word, in both layouts;
    // the Trash's rows show no pin.
    void aPinnedRowsNameSaysSo_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        const int modern = int(KavoLayout::Modern);
        const int classic = int(KavoLayout::Classic);
        QTest::newRow("modern, pinned") << modern << "t1" << "Conversation t1, Pinned";
        QTest::newRow("classic, pinned") << classic << "t1" << "Conversation t1, Pinned";
        QTest::newRow("modern, not pinned") << modern << "t7" << "Conversation t7";
        QTest::newRow("archived, pinned") << modern << "archived:t5" << "Conversation t5, Pinned";
        QTest::newRow("in the Trash, pinned") << modern << "trash:old1" << "Conversation old1";
    }
    void aPinnedRowsNameSaysSo()
    {
        QFETCH(int, layout);
        QFETCH(QString, key);
        QFETCH(QString, name);
        KeyboardHost host{KavoLayout(layout)};
        for (Conversation& conversation : host.content.conversations) {
            if (conversation.threadID == QLatin1String("t5"))
                conversation.pinned = true;
        }
        host.content.trashedConversations[0].pinned = true;
        host.harness.view.setContent(host.content);
        QVERIFY(host.show());
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(host.list());
        QVERIFY(list);
        QAccessibleInterface* row = list->child(host.harness.item(key));
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), name);
    }

    void rowsAreAccessible()
    {
        KeyboardHost host{KavoLayout::Modern};
        host.harness.state.setSelectedConversationIDs({"t1"});
        QVERIFY(host.show());
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(host.list());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QVERIFY(list->state().multiSelectable);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Conversations"));
        QCOMPARE(list->childCount(), int(host.list()->model().items.size()));
        const auto line = [&](const QString& key) { return list->child(host.harness.item(key)); };
        QAccessibleInterface* t1 = line("t1");
        QVERIFY(t1);
        QCOMPARE(t1->role(), QAccessible::ListItem);
        // The date a row draws under its title, as drawn.
        const auto drawnDate = [&](const QString& key) {
            const SidebarListModel& model = host.list()->model();
            const Conversation* conversation = model.conversation(model.items.at(host.harness.item(key)));
            return conversation ? SidebarRowPainter::dateLine(*conversation, WallClock::shared().now()) : QString();
        };
        QVERIFY(!drawnDate("t1").isEmpty());
        // t1 is pinned and has unread activity in the example: its name says the pin it shows,
        // its description the date under its title and the dot.
        QCOMPARE(t1->text(QAccessible::Name), QStringLiteral("Conversation t1, Pinned"));
        QCOMPARE(t1->text(QAccessible::Description), drawnDate("t1") + QStringLiteral(", Unread activity"));
        QVERIFY(t1->state().selected);
        QVERIFY(t1->state().selectable);
        QCOMPARE(t1->parent(), list);
        QCOMPARE(list->indexOfChild(t1), host.harness.item("t1"));
        QCOMPARE(t1->rect().center(), host.list()->viewport()->mapToGlobal(host.harness.centre("t1")));
        QCOMPARE(list->childAt(t1->rect().center().x(), t1->rect().center().y()), t1);

        QAccessibleInterface* t7 = line("t7");
        QCOMPARE(t7->text(QAccessible::Name), QStringLiteral("Conversation t7"));
        QCOMPARE(t7->text(QAccessible::Description), drawnDate("t7"));
        // A trash row says where it lies, before its date.
        QAccessibleInterface* trashed = line("trash:old2");
        QVERIFY(trashed);
        QCOMPARE(trashed->text(QAccessible::Description).section(QStringLiteral(", "), 0, 0), QStringLiteral("In Trash"));
        QVERIFY(!t7->state().selected);
        QAccessibleInterface* folder = line("f:a");
        QCOMPARE(folder->text(QAccessible::Name), QStringLiteral("Folder a"));
        QVERIFY(folder->state().expandable);
        QVERIFY(folder->state().expanded);
        QCOMPARE(line("header:archived")->role(), QAccessible::Heading);
        QCOMPARE(line("header:archived")->text(QAccessible::Name), QStringLiteral("Archived"));
        QCOMPARE(line("trash:old1")->role(), QAccessible::ListItem);

        // The keyboard's row is the focused child; the press action clicks it.
        host.list()->setFocus(Qt::TabFocusReason);
        QCOMPARE(list->focusChild(), t1);
        QVERIFY(t1->state().focused);
        t7->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(host.harness.state.selectedConversationIDs(), QSet<QString>{"t7"});
        QVERIFY(t7->state().selected);
        QVERIFY(!t1->state().selected);
        // A line keeps its interface across a reload.
        host.harness.view.setContent(host.content);
        QCOMPARE(line("t7"), t7);
    }
};

KAVO_TEST(TestSidebarKeyboard)
#include "TestSidebarKeyboard.moc"
