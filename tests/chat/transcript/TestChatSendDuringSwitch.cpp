#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatComposerController.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "chat/transcript/ChatView.h"
#include "chat/transcript/ChatViewPreferenceProbe.h"
#include "platform/OwnedTask.h"
#include "support/AccessibilityEar.h"
#include "support/ChatPaneWindow.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The chat pane in a window of its own, on the stand-in backend.
struct SwitchingChatPane : ChatPaneWindow
{
    using ChatPaneWindow::ChatPaneWindow;

    // The finished reply that answers `text`, when the transcript holds it.
    std::optional<ChatMessage> replyTo(const QString& text) const
    {
        const QList<ChatMessage>& messages = model.messages();
        for (qsizetype i = 0; i + 1 < messages.size(); ++i) {
            if (!messages[i].isUser() || messages[i].text != text)
                continue;
            for (qsizetype j = i + 1; j < messages.size(); ++j) {
                if (messages[j].bubbleType == BubbleType::agent && !messages[j].isStreaming && !messages[j].text.isEmpty())
                    return messages[j];
            }
        }
        return std::nullopt;
    }

    bool showsRow(const QUuid& id) const
    {
        const QList<ChatTranscriptRowContent*> rows = view->messageList()->findChildren<ChatTranscriptRowContent*>();
        return std::any_of(rows.begin(), rows.end(), [&id](ChatTranscriptRowContent* row) {
            return row->isVisible() && row->message().id() == id && row->bubble()->isVisible();
        });
    }
};

} // namespace

// A message sent the moment the pane moves to another conversation (a new one, just made), or
// while it opens its first, belongs to that conversation and shows there with its reply, as one
// sent later would.
class TestChatSendDuringSwitch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.01"); }

    void messageSentWhileSwitchingShowsWithItsReply_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("text") << false;
        QTest::newRow("with a file") << true;
    }

    void messageSentWhileSwitchingShowsWithItsReply()
    {
        QFETCH(bool, withFile);
        // The stand-in keeps its conversations in the test's home: each row has its own.
        const QString first = QStringLiteral("first-") + (withFile ? QStringLiteral("file") : QStringLiteral("text"));
        const QString second = QStringLiteral("second-") + (withFile ? QStringLiteral("file") : QStringLiteral("text"));
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, {{QStringLiteral("llm_setup_complete"), true}}));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        SwitchingChatPane pane(&endpoint, first);
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        pane.model.connect(&endpoint, first);
        QTRY_VERIFY_WITH_TIMEOUT(pane.model.connectionState() == ConnectionState::connected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.view->preferenceProbe()->isProbing(), 10000);
        ChatInputBar* bar = pane.view->inputBar();
        pane.view->composer()->setInputText(QStringLiteral("Plan the garden"));
        bar->inputs().onSend();
        QTRY_VERIFY_WITH_TIMEOUT(pane.replyTo(QStringLiteral("Plan the garden")) && pane.model.sendButtonState() == QStringLiteral("send"),
                                 20000);

        // To a new conversation, and the message goes out before the switch has finished.
        pane.model.switchThread(&endpoint, second);
        QVERIFY(pane.model.isTransitioning());
        QTemporaryDir folder;
        if (withFile) {
            const QString path = folder.filePath(QStringLiteral("parts.txt"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("chain, brake pads\n");
            file.close();
            pane.view->composer()->setAttachments({QUrl::fromLocalFile(path)});
        }
        pane.view->composer()->setInputText(QStringLiteral("Fix the bike"));
        bar->inputs().onSend();

        QTRY_VERIFY2_WITH_TIMEOUT(pane.replyTo(QStringLiteral("Fix the bike")) && pane.model.sendButtonState() == QStringLiteral("send"),
                                  qPrintable(QStringLiteral("%1 messages, button %2")
                                                 .arg(pane.model.messages().size())
                                                 .arg(pane.model.sendButtonState())),
                                  20000);
        QCOMPARE(pane.model.currentThreadID(), second);
        QVERIFY(!pane.replyTo(QStringLiteral("Plan the garden"))); // the other conversation's turn is gone
        const ChatMessage reply = *pane.replyTo(QStringLiteral("Fix the bike"));
        QTRY_VERIFY(pane.showsRow(reply.id()));
        QVERIFY(!pane.view->isShowingHero());
        QTRY_VERIFY(!pane.view->composer()->sendInFlight());
    }

    // The same for the pane's very first conversation, sent while it is still being opened.
    void messageSentWhileFirstConnectingShowsWithItsReply()
    {
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        SwitchingChatPane pane(&endpoint, QStringLiteral("opening"));
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));

        pane.model.connect(&endpoint, QStringLiteral("opening"));
        QVERIFY(pane.model.isConnecting());
        bool accepted = false;
        OwnedTask send;
        send.start([&pane, &accepted](CancelToken token) -> QCoro::Task<> {
            QCoro::Task<bool> sending = pane.model.sendMessage(token, QStringLiteral("Oil the chain"));
            accepted = co_await token.task(std::move(sending));
        });

        QTRY_VERIFY_WITH_TIMEOUT(accepted, 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(pane.replyTo(QStringLiteral("Oil the chain")) && pane.model.sendButtonState() == QStringLiteral("send"),
                                  qPrintable(QStringLiteral("%1 messages").arg(pane.model.messages().size())), 20000);
        QTRY_VERIFY(pane.showsRow(pane.replyTo(QStringLiteral("Oil the chain"))->id()));
    }

    // Leaving a conversation while its reply streams says nothing: the reply has not finished.
    void leavingAStreamingReplyAnnouncesNothing()
    {
        // Chunks slow enough that the reply is still coming when the pane moves on.
        const QByteArray delay = qgetenv("KAVO_TEST_CHAT_CHUNK_DELAY");
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.3");
        StandinBackend backend;
        const bool started = backend.start();
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", delay);
        QVERIFY2(started, qPrintable(backend.standardError()));
        QVERIFY(LiveChat::postPreferences(backend, {{QStringLiteral("llm_setup_complete"), true}}));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());
        SwitchingChatPane pane(&endpoint, QStringLiteral("streaming"));
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane.window));
        pane.model.connect(&endpoint, QStringLiteral("streaming"));
        QTRY_VERIFY_WITH_TIMEOUT(pane.model.connectionState() == ConnectionState::connected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.view->preferenceProbe()->isProbing(), 10000);

        AccessibilityEar ear;
        pane.view->composer()->setInputText(QStringLiteral("Plan the garden"));
        pane.view->inputBar()->inputs().onSend();
        QTRY_VERIFY_WITH_TIMEOUT(LiveChat::lastAgent(pane.model) && LiveChat::lastAgent(pane.model)->isStreaming
                                     && !LiveChat::lastAgent(pane.model)->text.isEmpty(),
                                 20000);
        QCOMPARE(pane.model.sendButtonState(), QStringLiteral("stop"));
        pane.model.switchThread(&endpoint, QStringLiteral("elsewhere"));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model.isTransitioning(), 15000);
        QCOMPARE(ear.announcements().size(), 0);
    }
};

KAVO_TEST(TestChatSendDuringSwitch)
#include "TestChatSendDuringSwitch.moc"
