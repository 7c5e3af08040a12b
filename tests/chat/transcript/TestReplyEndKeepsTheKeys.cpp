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
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTest>

namespace {

// The chat beside a list of conversations, as the main window shows them, on the stand-in.
struct ChatBesideList
{
    ChatBesideList(BackendEndpoint* endpoint, const QString& threadID)
        : list(new QListWidget(&window))
        , view(new ChatView(endpoint, threadID, &model, &state, &window))
    {
        list->addItem(QStringLiteral("Plan the garden"));
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window's size is the test's: the chat's changing minimum is not handed to it.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        layout->addWidget(list);
        layout->addWidget(view, 1);
        window.resize(1000, 640);
    }

    ChatViewModel model;
    AppState state;
    QWidget window;
    QListWidget* list;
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
        screen.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        screen.window.activateWindow();
        QTRY_VERIFY(screen.window.isActiveWindow());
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
        if (movedTo == QLatin1String("list")) {
            QTest::mouseClick(screen.list->viewport(), Qt::LeftButton, {},
                              screen.list->visualItemRect(screen.list->item(0)).center());
            moved = screen.list;
        } else if (movedTo == QLatin1String("transcript")) {
            screen.view->messageList()->setFocus(Qt::MouseFocusReason);
            moved = screen.view->messageList();
        } else if (movedTo == QLatin1String("attach")) {
            bar->attachButton()->setFocus(Qt::TabFocusReason);
            moved = bar->attachButton();
        }
        if (moved)
            QTRY_COMPARE(QApplication::focusWidget(), moved);
        QVERIFY2(screen.model.sendButtonState() == QLatin1String("stop"), "the reply ended before the keys moved");

        QVERIFY(LiveChat::waitTurnOver(screen.model));
        // The fresh field and its queued claims have had their turns.
        QTRY_VERIFY(bar->textView()->textView()->isVisible());
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QTest::qWait(50);
        if (composerTakesThem)
            QTRY_COMPARE(QApplication::focusWidget(), bar->textView()->textView());
        else
            QCOMPARE(QApplication::focusWidget(), moved);
    }
};

KAVO_TEST(TestReplyEndKeepsTheKeys)
#include "TestReplyEndKeepsTheKeys.moc"
