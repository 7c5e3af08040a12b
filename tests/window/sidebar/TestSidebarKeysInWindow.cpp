#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/engine/ChatViewModel.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandin.h"
#include "window/ConversationSelection.h"
#include "window/ConversationSidebar.h"
#include "window/PostReadyStartup.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarConversationListView.h"
#include "window/sidebar/SidebarDisplayRow.h"
#include "window/sidebar/SidebarRenameField.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>

// The conversation list by keyboard in the main window, over the stand-in: the arrows switch the
// conversation shown, and the keyboard stays in the list through them, a rename and a move to
// the Trash.
class TestSidebarKeysInWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PythonBackend::setTestHostOverride(false);
        BackendTestSupport::installInterpreter();
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
    }

    void cleanupTestCase()
    {
        m_backend->stop();
        m_backend.reset();
        PythonBackend::setTestHostOverride(std::nullopt);
    }

    void arrowsSwitchTheConversationShown()
    {
        QStringList created;
        for (int i = 0; i < 3; ++i) {
            created.prepend(ContentViewStandin::fetch(*m_backend, "POST", "conversations/new")
                                .object().value("thread_id").toString());
        }
        ContentViewStandin::fetch(*m_backend, "POST", "set_thread", QJsonObject({{"thread_id", created.first()}}));
        AppState appState;
        BootProgressModel boot(BootProgressModel::Now{}, BootProgressModel::Sleep{}, false);
        ContentView content(m_backend.get(), &appState, nullptr, &boot);
        QSignalSpy finished(content.postReadyStartup(), &PostReadyStartup::finished);
        content.resize(1000, 650);
        content.show();
        content.activateWindow();
        QVERIFY(finished.wait(15000));
        QVERIFY(QTest::qWaitForWindowActive(&content));
        QTRY_COMPARE(content.chatViewModel()->currentThreadID(), created.first());

        SidebarConversationListCanvas* list = content.sidebar()->conversationList()->list();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->showsFocusMark());
        const auto focusedKey = [list] {
            const int index = list->focusedItem();
            return index < 0 ? QString() : list->model().itemKey(list->model().items.at(index));
        };
        QCOMPARE(focusedKey(), created.first());
        // Newest first: the next row down is the conversation made before.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(focusedKey(), created.at(1));
        QCOMPARE(content.selection()->selectedConversation()->threadID, created.at(1));
        QTRY_COMPARE(content.chatViewModel()->currentThreadID(), created.at(1));
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Down);
        QTRY_COMPARE(content.chatViewModel()->currentThreadID(), created.at(2));
        QTest::keyClick(list, Qt::Key_Home);
        QTRY_COMPARE(content.chatViewModel()->currentThreadID(), list->model().rows.first().conversation.threadID);
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(list->showsFocusMark());
    }

    // The row's menu by Shift+F10, "Rename", a title typed, Return (or Escape): the keyboard is
    // back on the row it named, with its mark.
    void renameByKeysLeavesTheKeyboardOnTheRow_data()
    {
        QTest::addColumn<int>("endKey");
        QTest::addColumn<bool>("renames");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void renameByKeysLeavesTheKeyboardOnTheRow()
    {
        QFETCH(int, endKey);
        QFETCH(bool, renames);
        const QStringList created = createConversations(3);
        std::unique_ptr<ContentView> content = showWindowOn(created.first());
        QVERIFY(content);
        SidebarConversationListCanvas* list = content->sidebar()->conversationList()->list();
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        const QString target = created.at(1);
        QCOMPARE(focusedKey(list), target);

        // The menu the keys open starts on its first entry, Rename.
        QVERIFY(chooseFromRowMenu(list, Qt::Key_unknown, QStringLiteral("Rename")));
        QTRY_VERIFY_WITH_TIMEOUT(list->renameField()->hasFocus(), 5000);
        QTest::keyClicks(list->renameField(), QStringLiteral("Named by keys"));
        QTest::keyClick(list->renameField(), Qt::Key(endKey));
        QTRY_VERIFY_WITH_TIMEOUT(!list->renameField()->isVisible(), 5000);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(focusedKey(list), target);
        QVERIFY(list->showsFocusMark());
        if (renames) {
            QTRY_COMPARE_WITH_TIMEOUT(titleOf(list, target), QStringLiteral("Named by keys"), 15000);
            QCOMPARE(QApplication::focusWidget(), list);
            QCOMPARE(focusedKey(list), target);
        }
        // The next key acts on the list.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(focusedKey(list), created.at(2));
    }

    // "Move to Trash" from the row's menu, confirmed by keys: the keyboard stays in the list, on
    // the conversation now selected, with its mark.
    void trashByKeysLeavesTheKeyboardInTheList()
    {
        const QStringList created = createConversations(3);
        std::unique_ptr<ContentView> content = showWindowOn(created.first());
        QVERIFY(content);
        SidebarConversationListCanvas* list = content->sidebar()->conversationList()->list();
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(focusedKey(list), created.first());

        QVERIFY(chooseFromRowMenu(list, Qt::Key_Up, QStringLiteral("Move to Trash")));
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = content->findChild<QMessageBox*>(QStringLiteral("trashConfirmation")))
                                     && box->isVisible(),
                                 5000);
        QAbstractButton* move = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Move to Trash"))
                move = button;
        }
        QVERIFY(move);
        move->setFocus(Qt::TabFocusReason);
        QTest::keyClick(move, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(list->indexOfItemKey(created.first()) < 0, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), list, 5000);
        QVERIFY(content->selection()->selectedConversation());
        const QString selected = content->selection()->selectedConversation()->threadID;
        QVERIFY(selected != created.first());
        QCOMPARE(focusedKey(list), selected);
        QVERIFY(list->showsFocusMark());
        // The next key acts on the list.
        const int before = list->focusedItem();
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(list->focusedItem() > before);
    }

private:
    QStringList createConversations(int count)
    {
        QStringList created;
        for (int i = 0; i < count; ++i) {
            created.prepend(ContentViewStandin::fetch(*m_backend, "POST", "conversations/new")
                                .object().value("thread_id").toString());
        }
        return created;
    }

    // The main window over the stand-in, shown and active, on this conversation; null on failure.
    std::unique_ptr<ContentView> showWindowOn(const QString& threadID)
    {
        ContentViewStandin::fetch(*m_backend, "POST", "set_thread", QJsonObject({{"thread_id", threadID}}));
        m_appState = std::make_unique<AppState>();
        m_boot = std::make_unique<BootProgressModel>(BootProgressModel::Now{}, BootProgressModel::Sleep{}, false);
        auto content = std::make_unique<ContentView>(m_backend.get(), m_appState.get(), nullptr, m_boot.get());
        QSignalSpy finished(content->postReadyStartup(), &PostReadyStartup::finished);
        content->resize(1000, 650);
        content->show();
        content->activateWindow();
        if (!finished.wait(15000) || !QTest::qWaitForWindowActive(content.get()))
            return nullptr;
        if (!QTest::qWaitFor([&] { return content->chatViewModel()->currentThreadID() == threadID; }, 10000))
            return nullptr;
        return content;
    }

    static QString focusedKey(SidebarConversationListCanvas* list)
    {
        const int index = list->focusedItem();
        return index < 0 ? QString() : list->model().itemKey(list->model().items.at(index));
    }

    static QString titleOf(SidebarConversationListCanvas* list, const QString& threadID)
    {
        for (const SidebarDisplayRow& row : list->model().rows) {
            if (row.kind != SidebarDisplayRow::Kind::folder && row.conversation.threadID == threadID)
                return row.conversation.title;
        }
        return QString();
    }

    // Opens the keyboard's row's menu with Shift+F10 and picks the item `key` first lands on
    // (Qt::Key_unknown: the one it opens on).
    static bool chooseFromRowMenu(SidebarConversationListCanvas* list, Qt::Key key, const QString& text)
    {
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000))
            return false;
        if (key != Qt::Key_unknown)
            QTest::keyClick(menu, key);
        if (!menu->activeAction() || menu->activeAction()->text() != text)
            return false;
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    }

    // Outlive the window a test shows, made again for the next.
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<BootProgressModel> m_boot;
    std::unique_ptr<PythonBackend> m_backend;
};

KAVO_X11_TEST(TestSidebarKeysInWindow)
#include "TestSidebarKeysInWindow.moc"
