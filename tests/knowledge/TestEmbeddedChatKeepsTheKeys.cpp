#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "knowledge/EmbeddedChatView.h"
#include "support/ListBesideView.h"
#include "support/LiveChat.h"
#include "support/ReadyEndpoint.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

// A reply that ends in a workspace's chat hands its composer the keys only when they were in
// the chat: the list the user moved them to while it ran keeps them.
class TestEmbeddedChatKeepsTheKeys : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    OwnedEndpoint m_endpoint;

private slots:
    void initTestCase()
    {
        // Replies long enough to move the keys while they run.
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.1");
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = readyEndpoint(m_backend);
    }

    void theKeysStayWhereTheUserPutThem_data()
    {
        QTest::addColumn<QString>("movedTo");
        QTest::addColumn<bool>("composerTakesThem");
        QTest::newRow("kept in the composer") << QStringLiteral("composer") << true;
        QTest::newRow("to the composer's stop button") << QStringLiteral("stop") << true;
        QTest::newRow("to the neighbouring list") << QStringLiteral("list") << false;
    }
    void theKeysStayWhereTheUserPutThem()
    {
        QFETCH(QString, movedTo);
        QFETCH(bool, composerTakesThem);
        ChatViewModel model;
        QVERIFY(LiveChat::attach(model, *m_endpoint, QStringLiteral("embedded-keys-") + movedTo));
        // The workspace's chat beside the list it works on, as the Library and the Vault show them.
        ListBesideView screen(QStringLiteral("moon.md"), QSize(900, 600));
        auto* view = new EmbeddedChatView(&model, &screen.window);
        screen.place(view);
        screen.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        screen.window.activateWindow();
        QTRY_VERIFY(screen.window.isActiveWindow());
        ChatInputBar* bar = view->inputBar();
        bar->textView()->textView()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(bar->textView()->textView()->hasFocus());
        view->setInputText(QStringLiteral("What do the tides follow?"));
        view->send();
        QTRY_VERIFY_WITH_TIMEOUT(model.sendButtonState() == QLatin1String("stop"), 15000);

        QWidget* moved = nullptr;
        if (movedTo == QLatin1String("list")) {
            screen.clickRow();
            moved = screen.list;
        } else if (movedTo == QLatin1String("stop")) {
            QTRY_VERIFY(bar->stopButton()->isVisible());
            bar->stopButton()->setFocus(Qt::TabFocusReason);
            moved = bar->stopButton();
        }
        if (moved)
            QTRY_COMPARE(QApplication::focusWidget(), moved);
        QVERIFY2(model.sendButtonState() == QLatin1String("stop"), "the reply ended before the keys moved");

        QVERIFY(LiveChat::waitTurnOver(model));
        QVERIFY(freshFieldSettled([bar] { return bar->textView()->textView(); }));
        if (composerTakesThem)
            QTRY_COMPARE(QApplication::focusWidget(), bar->textView()->textView());
        else
            QCOMPARE(QApplication::focusWidget(), moved);
        model.disconnect();
    }
};

KAVO_TEST(TestEmbeddedChatKeepsTheKeys)
#include "TestEmbeddedChatKeepsTheKeys.moc"
