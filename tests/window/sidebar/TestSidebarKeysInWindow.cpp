#include "app/AppState.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "app/TestPythonBackendSupport.h"
#include "chat/engine/ChatViewModel.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandin.h"
#include "window/ConversationSidebar.h"
#include "window/PostReadyStartup.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarConversationListView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// The conversation list by keyboard in the main window, over the stand-in: the arrows switch the
// conversation shown and the keyboard stays in the list.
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

private:
    std::unique_ptr<PythonBackend> m_backend;
};

KAVO_TEST(TestSidebarKeysInWindow)
#include "TestSidebarKeysInWindow.moc"
