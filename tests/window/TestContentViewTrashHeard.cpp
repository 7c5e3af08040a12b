#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"
#include "window/ContentViewActionHarness.h"
#include "window/WindowDialogs.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarListItems.h"
#include "window/sidebar/SidebarListState.h"
#include "window/sidebar/SidebarConversationListView.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <algorithm>

// The Trash by the keys, as a screen reader hears it: once a question the list asked (Move to
// Trash by Delete or by the row's menu, Empty Trash) is answered, or a trash row is erased or
// restored, the keys are back on the list, on the row of the conversation the window opens (else
// the row standing where the answered one was), and that row is heard once.
class TestContentViewTrashHeard : public QObject
{
    Q_OBJECT
private:
    // The row the list's keys stand on, by its key.
    static QString focusedKey(const SidebarConversationListCanvas* list)
    {
        const int index = list->focusedItem();
        return index < 0 ? QString() : list->model().itemKey(list->model().items.at(index));
    }

    // Opens the keys' row's menu with Shift+F10 and chooses the entry titled so with Return.
    static void chooseFromRowMenu(SidebarConversationListCanvas* list, const QString& title, AccessibilityEar& ear)
    {
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title)
                chosen = action;
        QVERIFY(chosen);
        menu->setActiveAction(chosen);
        ear.clear();
        QTest::keyClick(menu, Qt::Key_Return);
    }

    // The row the keys stand on is what is heard last, and heard once.
    static void verifyKeysRowHeardOnce(SidebarConversationListCanvas* list, const AccessibilityEar& ear)
    {
        QVERIFY(list->showsFocusMark());
        const QAccessible::Id row = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(list)->focusChild());
        QTRY_VERIFY(!ear.ofType(QAccessible::Focus).isEmpty() && ear.ofType(QAccessible::Focus).last().element == row);
        const QList<AccessibilityEar::Heard> heard = ear.ofType(QAccessible::Focus);
        QCOMPARE(std::count_if(heard.cbegin(), heard.cend(), [row](const AccessibilityEar::Heard& h) { return h.element == row; }), 1);
    }

    // The keys stand on the row of the conversation the window shows, selected there alone.
    bool keysOnTheOpenRow(const SidebarConversationListCanvas* list) const
    {
        const int index = list->focusedItem();
        const QString open = m_h.appState->selectedThreadID;
        if (index < 0 || open.isEmpty() || list->state()->selectedConversationIDs() != QSet<QString>{open})
            return false;
        const SidebarListItem& item = list->model().items.at(index);
        const Conversation* conversation = list->model().conversation(item);
        return conversation && item.kind != SidebarListItem::Kind::trashConversation && conversation->threadID == open;
    }

    // Shows the window with `trashed` in its Trash; `list` is its conversation list, with the keys.
    void showListWithTrashed(const QString& trashed, SidebarConversationListCanvas*& list)
    {
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        list = view.findChild<SidebarConversationListCanvas*>();
        QVERIFY(list);
        QTRY_VERIFY(list->indexOfItemKey(QStringLiteral("trash:") + trashed) >= 0);
        list->setFocus(Qt::TabFocusReason);
    }

    // Answers the question open now by pressing its button titled `answer` with Space; what is
    // heard from the press on is in `ear`.
    static void answerQuestion(const QString& answer, AccessibilityEar& ear)
    {
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
        QAbstractButton* button = nullptr;
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == answer)
                button = candidate;
        QVERIFY(button);
        button->setFocus(Qt::TabFocusReason);
        ear.clear();
        QTest::keyClick(button, Qt::Key_Space);
    }

private slots:
    void initTestCase() { ContentViewActionHarness::startTestCase(); }
    void cleanupTestCase() { ContentViewActionHarness::endTestCase(); }
    void init() { m_h.start(); }
    void cleanup() { m_h.stop(); }

    void theAnsweredQuestionHandsTheKeysBackHeard_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Delete") << QStringLiteral("delete") << QStringLiteral("Move to Trash");
        QTest::newRow("row menu") << QStringLiteral("menu") << QStringLiteral("Move to Trash");
        QTest::newRow("Delete, cancelled") << QStringLiteral("delete") << QStringLiteral("Cancel");
        QTest::newRow("Empty Trash") << QStringLiteral("empty") << QStringLiteral("Erase Everything in Trash");
    }
    void theAnsweredQuestionHandsTheKeysBackHeard()
    {
        QFETCH(QString, way);
        QFETCH(QString, answer);
        m_h.newConversation(QStringLiteral("Alpha"));
        m_h.newConversation(QStringLiteral("Beta"));
        const QString trashed = m_h.newConversation(QStringLiteral("Gamma"));
        m_h.fetch("POST", "conversations/" + trashed + "/trash");
        SidebarConversationListCanvas* list = nullptr;
        showListWithTrashed(trashed, list);
        if (QTest::currentTestFailed())
            return;
        if (way == QLatin1String("empty")) {
            list->setFocusedItem(list->indexOfItemKey(QStringLiteral("header:trash")));
        } else {
            QTest::keyClick(list, Qt::Key_Home);
            QTest::keyClick(list, Qt::Key_Down);
        }
        const QString asked = focusedKey(list);
        QVERIFY(!asked.isEmpty());
        AccessibilityEar ear;
        if (way == QLatin1String("menu")) {
            chooseFromRowMenu(list, QStringLiteral("Move to Trash"), ear);
            if (QTest::currentTestFailed())
                return;
        } else {
            QTest::keyClick(list, way == QLatin1String("empty") ? Qt::Key_Return : Qt::Key_Delete);
        }
        answerQuestion(answer, ear);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(QApplication::focusWidget(), list);
        const bool cancelled = answer == QLatin1String("Cancel");
        if (cancelled)
            QCOMPARE(focusedKey(list), asked);
        else
            QTRY_VERIFY(focusedKey(list) != asked && !focusedKey(list).isEmpty());
        verifyKeysRowHeardOnce(list, ear);
        // A conversation moved is told as moved, once; nothing else is.
        QStringList told;
        for (const AccessibilityEar::Heard& heard : ear.announcements())
            if (heard.name.endsWith(QStringLiteral("moved to Trash")))
                told << heard.name;
        QCOMPARE(told.size(), answer == QLatin1String("Move to Trash") ? 1 : 0);
    }

    // What the window opens once a row the keys stood on goes is its own choice (Move to Trash
    // opens the first listed conversation, which a pin put first while the rows kept their
    // order; an erased open conversation gives way to the first one listed): the keys follow it,
    // so the row they stand on is the open one, and that row is heard.
    void theKeysStandOnWhatIsOpenOnceTheirRowGoes_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Delete, a pinned one opens") << QStringLiteral("delete");
        QTest::newRow("row menu, a pinned one opens") << QStringLiteral("menu");
        QTest::newRow("Erase Permanently") << QStringLiteral("Erase Permanently");
        QTest::newRow("Restore") << QStringLiteral("Restore");
    }
    void theKeysStandOnWhatIsOpenOnceTheirRowGoes()
    {
        QFETCH(QString, way);
        const bool fromTrash = way == QLatin1String("Erase Permanently") || way == QLatin1String("Restore");
        const QString pinned = m_h.newConversation(QStringLiteral("Pinned later"));
        m_h.newConversation(QStringLiteral("Middle"));
        const QString top = m_h.newConversation(QStringLiteral("Top"));
        const QString trashed = m_h.newConversation(QStringLiteral("Trashed"));
        m_h.fetch("POST", "conversations/" + trashed + "/trash");
        SidebarConversationListCanvas* list = nullptr;
        showListWithTrashed(trashed, list);
        if (QTest::currentTestFailed())
            return;
        const auto listedFirst = [list] {
            const QList<Conversation>& listed = list->content().conversations;
            return listed.isEmpty() ? QString() : listed.first().threadID;
        };
        if (way != QLatin1String("Restore")) {
            // Pinned now, it is listed first while its row stays where it was, below the top one.
            m_h.fetch("PATCH", "conversations/" + pinned + "/organize", {{"pinned", true}});
            QTRY_COMPARE(listedFirst(), pinned);
            QVERIFY(list->indexOfItemKey(top) < list->indexOfItemKey(pinned));
        }
        // The keys go onto the row to take out, which opens it.
        list->setFocusedItem(list->indexOfItemKey(fromTrash ? QStringLiteral("trash:") + trashed : top));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(m_h.appState->selectedThreadID, fromTrash ? trashed : top);
        AccessibilityEar ear;
        if (way == QLatin1String("delete")) {
            QTest::keyClick(list, Qt::Key_Delete);
            answerQuestion(QStringLiteral("Move to Trash"), ear);
        } else {
            chooseFromRowMenu(list, way == QLatin1String("menu") ? QStringLiteral("Move to Trash") : way, ear);
            if (way == QLatin1String("menu") && !QTest::currentTestFailed())
                answerQuestion(QStringLiteral("Move to Trash"), ear);
        }
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QTRY_VERIFY(keysOnTheOpenRow(list));
        // Still so once the window has reloaded its list.
        QVERIFY(!QTest::qWaitFor([&] { return !keysOnTheOpenRow(list); }, 1500));
        QCOMPARE(focusedKey(list), way == QLatin1String("Restore") ? trashed : pinned);
        verifyKeysRowHeardOnce(list, ear);
        m_h.fetch("PATCH", "conversations/" + pinned + "/organize", {{"pinned", false}});
    }

    // Erase Permanently and Restore ask nothing: the trash row goes at once, and the keys stay on
    // the list, on the row of the conversation the window shows, heard once; never on a row the
    // window did not open.
    void erasingOrRestoringATrashRowLeavesTheKeysOnTheOpenRow_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("trashedCount");
        QTest::addColumn<int>("erased");
        const QString erase = QStringLiteral("Erase Permanently");
        QTest::newRow("first of three") << erase << 3 << 0;
        QTest::newRow("middle of three") << erase << 3 << 1;
        QTest::newRow("last of three") << erase << 3 << 2;
        QTest::newRow("the only one") << erase << 1 << 0;
        QTest::newRow("restored, middle of three") << QStringLiteral("Restore") << 3 << 1;
    }
    void erasingOrRestoringATrashRowLeavesTheKeysOnTheOpenRow()
    {
        QFETCH(QString, entry);
        QFETCH(int, trashedCount);
        QFETCH(int, erased);
        m_h.newConversation(QStringLiteral("Shown"));
        QStringList trashed;
        for (int i = 0; i < trashedCount; ++i) {
            trashed << m_h.newConversation(QStringLiteral("Old %1").arg(i));
            m_h.fetch("POST", "conversations/" + trashed.last() + "/trash");
        }
        m_h.showContent();
        ContentView& view = *m_h.content;
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* list = view.findChild<SidebarConversationListCanvas*>();
        QVERIFY(list);
        const auto trashRows = [list] {
            QStringList keys;
            for (const SidebarListItem& item : list->model().items)
                if (item.kind == SidebarListItem::Kind::trashConversation)
                    keys << list->model().itemKey(item);
            return keys;
        };
        QTRY_COMPARE(trashRows().size(), trashedCount);
        const QStringList before = trashRows();
        list->setFocus(Qt::TabFocusReason);
        list->setFocusedItem(list->indexOfItemKey(before.at(erased)));
        AccessibilityEar ear;
        chooseFromRowMenu(list, entry, ear);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(trashRows().size(), trashedCount - 1);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(keysOnTheOpenRow(list));
        verifyKeysRowHeardOnce(list, ear);
        // A restore is told once, as what it did; an erase leaves its row gone, nothing more.
        const QList<AccessibilityEar::Heard> told = ear.announcements();
        QCOMPARE(told.size(), entry == QLatin1String("Restore") ? 1 : 0);
        if (!told.isEmpty())
            QCOMPARE(told.first().name, SidebarConversationListView::restoredText(QStringLiteral("Old %1").arg(erased)));
    }

    // With nothing left in the list once the Trash is emptied, the keys go to the control that
    // makes the next conversation: named, heard once, showing its mark.
    void emptyingTheTrashOfEverythingHandsTheKeysToANamedControl_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("control");
        QTest::newRow("modern") << QStringLiteral("modern") << QStringLiteral("New conversation");
        QTest::newRow("classic") << QStringLiteral("classic") << QStringLiteral("Create");
    }
    void emptyingTheTrashOfEverythingHandsTheKeysToANamedControl()
    {
        QFETCH(QString, layout);
        QFETCH(QString, control);
        UserDefaults::standard().setValue("kavo_layout_v1", layout);
        const QString trashed = m_h.newConversation(QStringLiteral("Gone"));
        // Everything else the store kept from earlier tests goes to the Trash too.
        for (const QJsonValue& conversation : m_h.fetch("GET", "conversations").array())
            m_h.fetch("POST", "conversations/" + conversation[QStringLiteral("thread_id")].toString() + "/trash");
        SidebarConversationListCanvas* list = nullptr;
        showListWithTrashed(trashed, list);
        if (QTest::currentTestFailed())
            return;
        list->setFocusedItem(list->indexOfItemKey(QStringLiteral("header:trash")));
        QTest::keyClick(list, Qt::Key_Return);
        AccessibilityEar ear;
        answerQuestion(QStringLiteral("Erase Everything in Trash"), ear);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(list->indexOfItemKey(QStringLiteral("trash:") + trashed) < 0);
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != list);
        QWidget* keys = QApplication::focusWidget();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(keys);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), control);
        QVERIFY(keys->window() == m_h.content->window());
        const QAccessible::Id id = QAccessible::uniqueId(element);
        QTRY_VERIFY(!ear.ofType(QAccessible::Focus).isEmpty() && ear.ofType(QAccessible::Focus).last().element == id);
        const QList<AccessibilityEar::Heard> heard = ear.ofType(QAccessible::Focus);
        QCOMPARE(std::count_if(heard.cbegin(), heard.cend(), [id](const AccessibilityEar::Heard& h) { return h.element == id; }), 1);
        // Its mark: it draws otherwise once the keys move on.
        QWidget* around = keys->parentWidget();
        const QImage marked = around->grab().toImage();
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(around->grab().toImage() != marked);
        UserDefaults::standard().remove("kavo_layout_v1");
    }

private:
    ContentViewActionHarness m_h;
};

KAVO_TEST(TestContentViewTrashHeard)
#include "TestContentViewTrashHeard.moc"
