#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTailPinning.h"
#include "chat/transcript/MarkdownMessageRowContent.h"
#include "support/LiveChat.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QHash>
#include <QPointer>
#include <QTest>

// The transcript over a view model fed by the real stand-in backend.
class TestChatMessageListLive : public QObject
{
    Q_OBJECT
private slots:
    void streamedReplyAppearsInItsOwnRow()
    {
        qputenv("KAVO_TEST_CHAT_CHUNK_DELAY", "0.01");
        StandinBackend backend;
        QVERIFY2(backend.start(), qPrintable(backend.standardError()));
        StaticBackendEndpoint endpoint;
        endpoint.setReady(backend.baseUrl(), backend.token());

        LiveChat::BoundModel model;
        model.bind("list-1", &endpoint);
        ChatMessageList list(&model);
        list.resize(640, 480);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.showsEmptyState());

        OwnedTask stream;
        QVERIFY(LiveChat::openStream(stream, model, backend.baseUrl(), QStringLiteral("list-1"), backend.token()));

        // The row widgets that showed the streaming reply, and the texts they showed.
        QHash<QUuid, QList<QPointer<MessageBubbleRow>>> streamingRows;
        QStringList shownTexts;
        QObject context;
        connect(&list, &ChatMessageList::transcriptChanged, &context, [&] {
            const QList<ChatMessage>& messages = model.messages();
            if (messages.isEmpty() || messages.last().isUser() || !messages.last().isStreaming)
                return;
            MessageBubbleRow* row = list.messageRow(messages.last().id());
            if (!row)
                return;
            QList<QPointer<MessageBubbleRow>>& rows = streamingRows[messages.last().id()];
            if (rows.isEmpty() || rows.last() != row)
                rows << row;
            auto* content = qobject_cast<MarkdownMessageRowContent*>(row->content());
            if (content && !content->text()->content().markdown.isEmpty()
                && (shownTexts.isEmpty() || shownTexts.last() != content->text()->content().markdown))
                shownTexts << content->text()->content().markdown;
        });

        QVERIFY(LiveChat::sendAndWaitTurn(model, QStringLiteral("hello")));
        QTest::qWait(50);

        const QList<ChatMessage>& messages = model.messages();
        QCOMPARE(messages.size(), 2);
        QVERIFY(!list.showsEmptyState());
        QCOMPARE(list.transcriptItems().size(), 2);
        QCOMPARE(list.transcriptItems().first().id(),
                 QStringLiteral("msg-") + messages.first().id().toString(QUuid::WithoutBraces).toUpper());

        // The reply's row shows the final text, and one row widget showed it from start to end.
        MessageBubbleRow* row = list.messageRow(messages.last().id());
        QVERIFY(row);
        auto* content = qobject_cast<MarkdownMessageRowContent*>(row->content());
        QVERIFY(content);
        QCOMPARE(content->text()->content().markdown, messages.last().text);
        QVERIFY(messages.last().text.startsWith(QStringLiteral("No language model is configured")));
        // While it streamed, the reply was updated in place: one row widget per message.
        QVERIFY(!streamingRows.isEmpty());
        for (const QList<QPointer<MessageBubbleRow>>& rows : std::as_const(streamingRows))
            QCOMPARE(rows.size(), 1);
        QVERIFY2(shownTexts.size() >= 2, "the reply grew on screen before it was final");
        for (const QString& partial : shownTexts)
            QVERIFY(messages.last().text.startsWith(partial));

        // The list followed the reply to its end.
        QVERIFY(list.tailPinning()->followLiveTail());
        QCOMPARE(list.scrollOffset(), list.maxScrollOffset());
        QVERIFY(list.grab().save(QStringLiteral("/tmp/chatlist-live.png")));
        qunsetenv("KAVO_TEST_CHAT_CHUNK_DELAY");
    }
};

KAVO_TEST(TestChatMessageListLive)
#include "TestChatMessageListLive.moc"
