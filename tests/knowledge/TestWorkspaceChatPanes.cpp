#include "KnowledgeStandinFixture.h"

#include "chat/bubbles/MessageBubble.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "knowledge/EmbeddedChatView.h"
#include "knowledge/WorkspaceChatPanes.h"
#include "support/LiveChat.h"
#include "support/ReadyEndpoint.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// The knowledge chat pane and the embedded chat of every workspace chat pane against the
// stand-in: the pane binds its chat to the conversation of what is selected, and the embedded
// chat sends with the pane's focus and keeps what it must.
class TestWorkspaceChatPanes : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    static bool hasAgentText(const ChatViewModel& chat, const QString& part)
    {
        const std::optional<ChatMessage> agent = LiveChat::lastAgent(chat);
        return agent && !agent->isStreaming && agent->text.contains(part);
    }
    // Twelve questions and answers, more than the pane shows at once.
    static QList<ChatMessage> tidesConversation()
    {
        QList<ChatMessage> history;
        for (int i = 0; i < 12; ++i) {
            history.append(ChatMessage(QStringLiteral("Question %1 about the tides and the moon?").arg(i), true,
                                       BubbleType::user));
            history.append(ChatMessage(QStringLiteral("Answer %1: spring tides follow the full and the new moon, "
                                                      "neap tides the quarters, twice a month.")
                                           .arg(i),
                                       false, BubbleType::agent));
        }
        return history;
    }
    static int userMessages(const ChatViewModel& chat)
    {
        return int(std::count_if(chat.messages().cbegin(), chat.messages().cend(),
                                 [](const ChatMessage& message) { return message.isUser(); }));
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void visibleMessagesFilterRecordedNotes()
    {
        QList<ChatMessage> messages;
        messages.append(ChatMessage(QStringLiteral("Hello"), false, BubbleType::agent));
        ChatMessage noted(QStringLiteral("Council could not be convened.\nThis was recorded, NOT authoritative."), true,
                          BubbleType::user);
        messages.append(noted);
        messages.append(ChatMessage(QStringLiteral("only recorded, not authoritative"), true, BubbleType::user));
        QList<ChatMessage> visible = EmbeddedChatView::visibleMessages(messages);
        QCOMPARE(visible.size(), 2);
        QCOMPARE(visible.at(1).text, QStringLiteral("Council could not be convened."));
        QCOMPARE(visible.at(1).bubbleType, BubbleType::system);
        QVERIFY(!visible.at(1).isUser());
        QCOMPARE(visible.at(1).id(), noted.id());
        // Agent and system messages alone keep the empty prompt.
        QVERIFY(!EmbeddedChatView::hasUserMessage(visible));
        messages.append(ChatMessage(QStringLiteral("asked"), true, BubbleType::user));
        QVERIFY(EmbeddedChatView::hasUserMessage(EmbeddedChatView::visibleMessages(messages)));
    }

    void knowledgePaneAsksForTheLibraryThread()
    {
        QVERIFY(m_standin.reset());
        KnowledgeLibraryViewModel library;
        library.setBackend(m_standin.endpoint());
        ChatViewModel chat;
        KnowledgeChatPane pane(&library, &chat, m_standin.endpoint());
        const QString libraryThread =
            m_standin.call(QStringLiteral("knowledge/conversation")).toObject().value(QStringLiteral("thread_id")).toString();
        QVERIFY(!libraryThread.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(chat.currentThreadID(), libraryThread, 15000);
        QCOMPARE(pane.chipLabel()->text(), QStringLiteral("Whole Library"));
        QVERIFY(!pane.chatView()->focusDictionaries().knowledge);
    }

    void embeddedChatSendsWithFocusAndClearsWhatItSent()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'tides','label':'Tide Tables'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("tides"),
                                        "[{'id':'moon','filename':'moon.md','text':'Spring tides follow the full moon.'}]"));
        ChatViewModel chat;
        QVERIFY(LiveChat::attach(chat, *m_standin.endpoint(), QStringLiteral("embedded-1")));
        EmbeddedChatView view(&chat);
        EmbeddedChatView::Focus focus;
        focus.knowledge = QJsonObject{{QStringLiteral("folder"), QStringLiteral("tides")},
                                      {QStringLiteral("source"), QStringLiteral("moon")}};
        view.setFocusDictionaries(focus);
        view.setEmptyPrompt(QStringLiteral("Ask anything about moon.md. Kavo cites what it reads."));
        QVERIFY(!view.emptyPromptLabel()->isHidden());

        // White space alone sends nothing and stays.
        view.setInputText(QStringLiteral("   "));
        view.send();
        QVERIFY(!view.sendInFlight());
        QCOMPARE(view.inputText(), QStringLiteral("   "));

        view.setInputText(QStringLiteral("  what does it say?  "));
        view.send();
        view.send(); // a second press while the first is under way sends nothing
        QVERIFY(view.sendInFlight());
        QTRY_VERIFY_WITH_TIMEOUT(hasAgentText(chat, QStringLiteral("Spring tides follow the full moon.")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(chat.sendButtonState(), QStringLiteral("send"), 20000);
        QCOMPARE(userMessages(chat), 1);
        // The send's own task ends a turn after the model's button state.
        QTRY_VERIFY_WITH_TIMEOUT(!view.sendInFlight(), 20000);
        QCOMPARE(view.inputText(), QString());
        QVERIFY(view.emptyPromptLabel()->isHidden());
        QVERIFY(!view.bubbles().isEmpty());
        QVERIFY(view.bubbles().constLast()->fields().isLastAgentMessage);
        // The pane offers no attachments it could not send.
        QVERIFY(view.inputBar()->attachButton()->isHidden());
        chat.disconnect();
    }

    // A transcript shown at its latest message stays there while its rows grow after the scroll,
    // as when the pane takes its own width once the history is in.
    void theLatestMessageStaysInViewAsRowsGrow()
    {
        ChatViewModel chat;
        EmbeddedChatView view(&chat);
        view.resize(640, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        chat.setMessages(tidesConversation());
        QScrollBar* bar = view.transcript()->verticalScrollBar();
        const QWidget* anchor = view.transcript()->widget()->findChild<QWidget*>(QString::fromLatin1(EmbeddedChatView::bottomAnchorName));
        QVERIFY(anchor);
        // The latest message is in view: the bottom anchor at the transcript's bottom edge.
        const auto latestInView = [&] {
            const int below = anchor->geometry().bottom() + 1 - bar->value() - view.transcript()->viewport()->height();
            return below <= 0 && below > -12;
        };
        QTRY_VERIFY(bar->maximum() > 0 && latestInView());
        const int before = bar->maximum();
        view.resize(300, 420);
        QTRY_VERIFY(bar->maximum() > before);
        QTRY_VERIFY(latestInView());
        // Read back up, the transcript stays where the user put it.
        const int grown = bar->maximum();
        view.resize(640, 420);
        QTRY_VERIFY(bar->maximum() < grown);
        QTRY_VERIFY(latestInView());
        bar->setValue(0);
        view.resize(300, 420);
        QTRY_VERIFY(bar->maximum() > before);
        QCOMPARE(bar->value(), 0);
    }

    // The transcript is no Tab stop of its own; Page Up from the composer reads back through it.
    void theTranscriptPagesFromTheComposer()
    {
        ChatViewModel chat;
        EmbeddedChatView view(&chat);
        view.resize(640, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        chat.setMessages(tidesConversation());
        QScrollBar* bar = view.transcript()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCOMPARE(view.transcript()->focusPolicy(), Qt::NoFocus);
        QWidget* field = view.inputBar()->textView()->textView();
        const int end = bar->value();
        QTest::keyClick(field, Qt::Key_PageUp);
        QTRY_VERIFY(bar->value() < end);
    }

    void failedSendKeepsTheText()
    {
        LiveChat::BoundModel chat;
        const OwnedEndpoint gone = readyEndpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
        chat.bind(QStringLiteral("nowhere"), gone.get());
        EmbeddedChatView view(&chat);
        view.setInputText(QStringLiteral("keep me"));
        view.send();
        QTRY_VERIFY_WITH_TIMEOUT(!view.sendInFlight(), 40000);
        QCOMPARE(view.inputText(), QStringLiteral("keep me"));
        // The view model's clear empties the composer.
        chat.setComposerClearTick(chat.composerClearTick() + 1);
        QCOMPARE(view.inputText(), QString());
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        RowAppearance appearance;
        QVERIFY(m_standin.reset());
        ChatViewModel empty;
        KnowledgeLibraryViewModel library;
        KnowledgeChatPane knowledge(&library, &empty, nullptr);
        knowledge.resize(360, 320);
        knowledge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&knowledge));
        QVERIFY(!knowledge.chatView()->emptyPromptLabel()->isHidden());
        QVERIFY(knowledge.grab().save(shotPath(QStringLiteral("workspace-chat-pane-empty-") + appearance.suffix())));
    }
};

KAVO_TEST(TestWorkspaceChatPanes)
#include "TestWorkspaceChatPanes.moc"
