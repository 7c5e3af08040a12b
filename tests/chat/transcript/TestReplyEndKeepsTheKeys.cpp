#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "support/ListBesideView.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace {

// The chat beside a list of conversations, as the main window shows them, on the stand-in.
struct ChatBesideList
{
    ChatBesideList(BackendEndpoint* endpoint, const QString& threadID)
        : view(new ChatView(endpoint, threadID, &model, &state, &beside.window))
    {
        beside.place(view);
    }

    ChatViewModel model;
    AppState state;
    ListBesideView beside{QStringLiteral("Plan the garden"), QSize(1000, 640)};
    ChatView* view;
};

} // namespace

// A reply that ends hands the composer the keys only when they were in the composer, in the
// transcript or nowhere: a control the user moved them to while it ran keeps them.
class TestReplyEndKeepsTheKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.1"); }

    void theKeysStayWhereTheUserPutThem_data()
    {
        QTest::addColumn<QString>("movedTo");
        QTest::addColumn<bool>("composerTakesThem");
        QTest::newRow("kept in the composer") << QStringLiteral("composer") << true;
        QTest::newRow("to the transcript") << QStringLiteral("transcript") << true;
        QTest::newRow("to the composer's attach button") << QStringLiteral("attach") << true;
        QTest::newRow("to the conversation list") << QStringLiteral("list") << false;
        QTest::newRow("to the list as the reply ends") << QStringLiteral("list at the end") << false;
    }
    void theKeysStayWhereTheUserPutThem()
    {
        QFETCH(QString, movedTo);
        QFETCH(bool, composerTakesThem);
        const QString threadID = QStringLiteral("keys-") + movedTo;
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, {{QStringLiteral("llm_setup_complete"), true}}));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        ChatBesideList screen(&endpoint, threadID);
        screen.beside.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.beside.window));
        screen.beside.window.activateWindow();
        QTRY_VERIFY(screen.beside.window.isActiveWindow());
        screen.model.connect(&endpoint, threadID);
        QTRY_VERIFY_WITH_TIMEOUT(screen.model.connectionState() == ConnectionState::connected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.view->preferenceProbe()->isProbing(), 10000);
        ChatInputBar* bar = screen.view->inputBar();
        bar->textView()->textView()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(bar->textView()->textView()->hasFocus());
        screen.view->composer()->setInputText(QStringLiteral("Plan the garden"));
        bar->inputs().onSend();
        QTRY_VERIFY_WITH_TIMEOUT(screen.model.sendButtonState() == QLatin1String("stop"), 15000);

        QWidget* moved = nullptr;
        QMetaObject::Connection atTheEnd;
        if (movedTo == QLatin1String("list at the end")) {
            // Moved in the very turn the reply ends, before the fresh field's claim has run.
            moved = screen.beside.list;
            atTheEnd = connect(bar, &ChatInputBar::textViewReplaced, moved, [moved, &atTheEnd] {
                QObject::disconnect(atTheEnd);
                moved->setFocus(Qt::MouseFocusReason);
            });
        } else if (movedTo == QLatin1String("list")) {
            screen.beside.clickRow();
            moved = screen.beside.list;
        } else if (movedTo == QLatin1String("transcript")) {
            screen.view->messageList()->setFocus(Qt::MouseFocusReason);
            moved = screen.view->messageList();
        } else if (movedTo == QLatin1String("attach")) {
            bar->attachButton()->setFocus(Qt::TabFocusReason);
            moved = bar->attachButton();
        }
        if (moved && !atTheEnd)
            QTRY_COMPARE(QApplication::focusWidget(), moved);
        QVERIFY2(screen.model.sendButtonState() == QLatin1String("stop"), "the reply ended before the keys moved");

        QVERIFY(LiveChat::waitTurnOver(screen.model));
        QVERIFY(freshFieldSettled([bar] { return bar->textView()->textView(); }));
        if (composerTakesThem)
            QTRY_COMPARE(QApplication::focusWidget(), bar->textView()->textView());
        else
            QCOMPARE(QApplication::focusWidget(), moved);
    }
};

KAVO_TEST(TestReplyEndKeepsTheKeys)
#include "TestReplyEndKeepsTheKeys.moc"
