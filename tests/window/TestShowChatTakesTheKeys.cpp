#include "app/AppCommands.h"
#include "app/AppState.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandinWindow.h"
#include "window/ConversationListLoader.h"
#include "window/MainWorkspaces.h"
#include "window/ReadyBootstrap.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace {

// A control of the window the user can Tab to, outside the main chat.
QWidget* controlBesideTheChat(QWidget* window, ChatView* chat)
{
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus) && control != chat
            && !chat->isAncestorOf(control))
            return control;
    }
    return nullptr;
}

} // namespace

// Show Chat, wherever the keys were (in another workspace, or on a control beside the chat),
// puts them in the chat's message field, so what is typed next is the message.
class TestShowChatTakesTheKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ContentViewStandin::prepareClass();
        ContentViewStandin::resetWindowState();
        ContentViewStandin::startReadyBackend(m_backend);
    }

    void cleanupTestCase()
    {
        m_backend->stop();
        m_backend.reset();
        UserDefaults::standard().remove(QString::fromLatin1(MainWorkspaces::workspaceModeKey));
        ContentViewStandin::finishClass();
    }

    void keysGoToTheMessageField_data()
    {
        QTest::addColumn<int>("from");
        QTest::newRow("from the vault") << int(MainWorkspaceMode::Vault);
        QTest::newRow("from Results") << int(MainWorkspaceMode::Results);
        QTest::newRow("from a control beside the chat") << int(MainWorkspaceMode::Chat);
    }
    void keysGoToTheMessageField()
    {
        QFETCH(int, from);
        UserDefaults::standard().remove(QString::fromLatin1(MainWorkspaces::workspaceModeKey));
        ContentViewStandin::MainWindow window(m_backend.get(), {1280, 820});
        ContentView* content = window.content();
        QVERIFY(content);
        QVERIFY(QTest::qWaitFor([content] { return content->readyBootstrap()->didRun() && content->listLoader()->loadedOnce(); },
                                15000));
        QVERIFY(QTest::qWaitForWindowActive(content->window()));
        ChatView* chat = content->chatView();
        DropTextView* field = chat->inputBar()->textView()->textView();
        AppCommands* commands = window.appState.commands();
        QTRY_VERIFY_WITH_TIMEOUT(field->isVisible(), 10000);

        AppCommands::invoke(commands->onSelectWorkspaceMode, MainWorkspaceMode(from));
        QCOMPARE(int(content->workspaces()->mode()), from);
        QWidget* elsewhere = controlBesideTheChat(content->window(), chat);
        QVERIFY(elsewhere);
        elsewhere->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), elsewhere);

        AppCommands::invoke(commands->onSelectWorkspaceMode, MainWorkspaceMode::Chat);
        QCOMPARE(content->workspaces()->mode(), MainWorkspaceMode::Chat);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

private:
    std::unique_ptr<PythonBackend> m_backend;
};

KAVO_TEST(TestShowChatTakesTheKeys)
#include "TestShowChatTakesTheKeys.moc"
