#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/AwaitTask.h"
#include "app/Conversation.h"
#include "app/PythonBackend.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerDraftStore.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatView.h"
#include "support/ForgetComposerDrafts.h"
#include "support/TestRegistry.h"
#include "window/ContentView.h"
#include "window/ContentViewStandinWindow.h"
#include "window/KavoAppMainChat.h"
#include "window/ConversationListModel.h"
#include "window/KavoApp.h"
#include "window/sidebar/SidebarConversationListCanvas.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>

namespace {

QTextEdit* typingField(ChatView* chat)
{
    return chat->inputBar()->textView()->findChild<QTextEdit*>();
}

QString keptFor(const QString& thread)
{
    return ComposerDraftStore::shared().text(ComposerDraftStore::mainComposerKey, thread);
}

} // namespace

// Keys typed right after asking for a new conversation, or while another one opens, are kept:
// the text already there stays with its conversation, what was typed since goes with the user.
class TestNewConversationKeepsTyping : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        ContentViewStandin::prepareClass();
    }
    void cleanupTestCase()
    {
        forgetComposerDrafts();
        ContentViewStandin::finishClass();
    }
    void init()
    {
        ContentViewStandin::resetWindowState();
    }

    void typedTextGoesWithTheUser_data()
    {
        QTest::addColumn<bool>("newConversation"); // or back to the one shown before
        QTest::addColumn<bool>("typedBeforeTheSwitch"); // before the backend answers, or as it opens
        QTest::addColumn<QString>("leftText"); // in the composer before
        QTest::newRow("new, typed at once, over a draft") << true << true << QStringLiteral("Erste Zeile fuer spaeter");
        QTest::newRow("new, typed at once, empty") << true << true << QString();
        QTest::newRow("new, typed as it opens, over a draft") << true << false << QStringLiteral("Fuer den alten Faden");
        QTest::newRow("another, typed as it opens, over a draft") << false << false << QStringLiteral("Bleibt hier");
    }
    void typedTextGoesWithTheUser()
    {
        QFETCH(bool, newConversation);
        QFETCH(bool, typedBeforeTheSwitch);
        QFETCH(QString, leftText);
        KavoApp app;
        QVERIFY(KavoAppMainChat::startWithChat(app));
        ChatView* chat = KavoAppMainChat::chat(app);
        ChatViewModel* model = chat->viewModel();
        AppCommands* commands = app.appState()->commands();

        // Two conversations: the one left and the one shown before it.
        const QString shownBefore = model->currentThreadID();
        QVERIFY(awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
            co_await token.task(commands->onCreateConversation());
            co_return true;
        }, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(model->currentThreadID() != shownBefore && KavoAppMainChat::isReady(app), 20000);
        const QString left = model->currentThreadID();
        QTextEdit* field = typingField(chat);
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, leftText);
        QTRY_COMPARE(chat->composer()->inputText(), leftText);

        const QString typed = QStringLiteral("Hallo neuer Faden");
        QMetaObject::Connection typingAsItOpens;
        if (!typedBeforeTheSwitch) {
            // Typed once the conversation shown has changed, while its history is on its way.
            typingAsItOpens = connect(model, &ChatViewModel::isTransitioningChanged, this, [&] {
                if (model->isTransitioning() && model->currentThreadID() != left) {
                    disconnect(typingAsItOpens);
                    QTest::keyClicks(field, typed);
                }
            }, Qt::QueuedConnection);
        }
        std::optional<QCoro::Task<>> switching;
        if (newConversation) {
            switching.emplace(commands->onCreateConversation());
        } else {
            ContentView* content = app.mainWindow()->findChild<ContentView*>();
            std::optional<Conversation> back;
            for (const Conversation& conversation : content->listModel()->conversations())
                if (conversation.threadID == shownBefore)
                    back = conversation;
            QVERIFY(back);
            switching.emplace(commands->onOpenConversation(*back));
        }
        if (typedBeforeTheSwitch)
            QTest::keyClicks(field, typed);
        QTRY_VERIFY_WITH_TIMEOUT(switching->isReady() && model->currentThreadID() != left && KavoAppMainChat::isReady(app), 20000);
        disconnect(typingAsItOpens);
        const QString shown = model->currentThreadID();
        if (!newConversation)
            QCOMPARE(shown, shownBefore);

        QTRY_COMPARE(chat->composer()->inputText(), typed);
        QCOMPARE(field->toPlainText(), typed);
        ComposerDraftStore::shared().waitForFiles();
        QCOMPARE(keptFor(shown), typed);
        QCOMPARE(keptFor(left), leftText);
        app.backend()->stop();
    }

    // A key typed in the very turn the chat leaves its conversation (another opened by what the
    // window heard back, before the field has handed the key on) stays with the text it was typed
    // into: kept for the conversation left, and not brought into the one shown.
    void aKeyTypedAsTheConversationIsLeftStaysWithItsText()
    {
        KavoApp app;
        QVERIFY(KavoAppMainChat::startWithChat(app));
        ChatView* chat = KavoAppMainChat::chat(app);
        ChatViewModel* model = chat->viewModel();
        const QString other = model->currentThreadID();
        QVERIFY(awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
            co_await token.task(app.appState()->commands()->onCreateConversation());
            co_return true;
        }, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(model->currentThreadID() != other && KavoAppMainChat::isReady(app), 20000);
        const QString left = model->currentThreadID();
        QTextEdit* field = typingField(chat);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Bleibt hier"));
        QTRY_COMPARE(chat->composer()->inputText(), QStringLiteral("Bleibt hier"));
        ContentView* content = app.mainWindow()->findChild<ContentView*>();
        std::optional<Conversation> back;
        for (const Conversation& conversation : content->listModel()->conversations())
            if (conversation.threadID == other)
                back = conversation;
        QVERIFY(back);

        QTest::keyClick(field, '!');
        content->selection()->select(*back);
        QTRY_VERIFY_WITH_TIMEOUT(model->currentThreadID() == other && KavoAppMainChat::isReady(app), 20000);
        QCOMPARE(chat->composer()->inputText(), QString());
        QCOMPARE(field->toPlainText(), QString());
        ComposerDraftStore::shared().waitForFiles();
        QCOMPARE(keptFor(left), QStringLiteral("Bleibt hier!"));
        QCOMPARE(keptFor(other), QString());
        app.backend()->stop();
    }

    // Characters typed in the conversation list (just clicked) begin a message in the composer,
    // which takes the focus; the list keeps its own keys.
    void charactersTypedInTheListGoToTheComposer()
    {
        KavoApp app;
        QVERIFY(KavoAppMainChat::startWithChat(app));
        ChatView* chat = KavoAppMainChat::chat(app);
        auto* list = app.mainWindow()->findChild<SidebarConversationListCanvas*>();
        QVERIFY(list);
        app.mainWindow()->show();
        app.mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.mainWindow()));
        QTRY_VERIFY(list->isVisible() && chat->isVisible());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down); // the list's own: no text
        QCOMPARE(chat->composer()->inputText(), QString());
        // The first key reaches the list; the keys after it go where the focus went, as a user's do.
        QTest::keyClick(list, 'H', Qt::ShiftModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("allo Welt"));
        QTRY_COMPARE(chat->composer()->inputText(), QStringLiteral("Hallo Welt"));
        QVERIFY(typingField(chat)->hasFocus());
        app.backend()->stop();
    }
};

KAVO_TEST(TestNewConversationKeepsTyping)
#include "TestNewConversationKeepsTyping.moc"
