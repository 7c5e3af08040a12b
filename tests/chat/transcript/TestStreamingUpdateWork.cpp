#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/bubbles/VideoPreviewChipsView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTranscriptRowContent.h"
#include "chat/transcript/TranscriptScrollBar.h"
#include "support/TestRegistry.h"
#include "text/SelectableTextHost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

// A long reply of prose, code and a table, as a streaming agent writes it.
QString streamingWorkReply(qsizetype characters)
{
    QString text;
    for (int i = 0; text.size() < characters; ++i) {
        if (i % 3 == 0)
            text += QStringLiteral("Step %1: the **parser** dropped the last token, so the build stopped early. ").arg(i)
                    + QStringLiteral("We keep the fix small and run the tests again.\n\n");
        else if (i % 3 == 1)
            text += QStringLiteral("```cpp\nint parse(const Token& t) {\n    return t.kind == Kind::End ? %1 : next(t);\n}\n```\n\n").arg(i);
        else
            text += QStringLiteral("| Target | Result |\n|---|---|\n| core-%1 | ok |\n| tests-%1 | 3 failed |\n\n").arg(i);
    }
    return text.left(characters);
}

// A transcript of the application's bubbles with a long reply streaming at its tail.
struct StreamingTranscript
{
    ChatViewModel model;
    std::unique_ptr<ChatMessageList> list;
    QString reply = streamingWorkReply(9000);

    explicit StreamingTranscript(qsizetype shownLength)
    {
        QList<ChatMessage> messages;
        for (int i = 0; i < 40; ++i)
            messages << ChatMessage(QStringLiteral("Question %1 about the build?").arg(i), i % 2 == 0,
                                    i % 2 == 0 ? BubbleType::user : BubbleType::agent);
        ChatMessage tail(reply.left(shownLength), false, BubbleType::agent);
        tail.isStreaming = true;
        messages << tail;
        model.setMessages(messages);
        model.refreshMaterializedBubbleIDs();
        list = std::make_unique<ChatMessageList>(&model);
        MessageBubble::Fields base;
        base.renderCache = list->renderCache();
        list->setRowContentFactory(ChatTranscriptRowContent::factory(base, list->rowActions(), {}));
        list->resize(900, 700);
        list->show();
        settle();
    }

    // One turn of the event loop as the application has it, released rows deleted too.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One flush of the engine: the tail reply grows to `length`, the list rebuilds.
    void flush(qsizetype length)
    {
        model.modifyMessage(model.messages().size() - 1, [&](ChatMessage& message) { message.text = reply.left(length); });
        list->reloadNow();
    }

    MarkdownMessageText* tailText() const
    {
        MessageBubbleRow* row = list->messageRow(model.messages().last().id());
        auto* content = row ? qobject_cast<ChatTranscriptRowContent*>(row->content()) : nullptr;
        return content ? content->bubble()->textView() : nullptr;
    }
};

} // namespace

// What one streaming update of the transcript costs, counted rather than timed: the reply's row
// follows its text within the update, and the update does no more than that needs.
class TestStreamingUpdateWork : public QObject
{
    Q_OBJECT
private slots:
    void streamedRowFollowsItsTextWithinTheUpdate()
    {
        StreamingTranscript transcript(6000);
        QVERIFY(QTest::qWaitForWindowExposed(transcript.list.get()));
        const QUuid tail = transcript.model.messages().last().id();
        const int startHeight = transcript.list->rowRect(QStringLiteral("msg-") + tail.toString(QUuid::WithoutBraces).toUpper()).height();
        for (qsizetype length = 6000 + 41; length <= transcript.reply.size(); length += 41) {
            transcript.flush(length);
            // Before any turn of the event loop, the text view is as tall as its text.
            MarkdownMessageText* text = transcript.tailText();
            QVERIFY(text);
            const int needed = int(std::ceil(text->host()->document()->size().height()));
            QVERIFY2(text->height() >= needed,
                     qPrintable(QStringLiteral("at %1 characters the view is %2 high, its text %3")
                                    .arg(length).arg(text->height()).arg(needed)));
            StreamingTranscript::settle();
        }
        const QRect end = transcript.list->rowRect(QStringLiteral("msg-") + tail.toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(end.height() > startHeight + 400);
        // Pinned to the tail, the end of the reply is in view.
        QCOMPARE(transcript.list->scrollOffset(), transcript.list->maxScrollOffset());
    }

    void streamingUpdateMeasuresOnlyTheReplyRow()
    {
        StreamingTranscript transcript(6000);
        QVERIFY(QTest::qWaitForWindowExposed(transcript.list.get()));
        for (qsizetype length = 6000 + 41; length <= 8000; length += 41) {
            const int measured = transcript.list->measuredRowCount();
            transcript.flush(length);
            QCOMPARE(transcript.list->measuredRowCount() - measured, 1);
            StreamingTranscript::settle();
        }
    }

    // The site name of a link may arrive split over two flushes; only the new end is read again.
    void videoLinkStreamedInPiecesShowsItsChip()
    {
        ChatMessage message(streamingWorkReply(3000), false, BubbleType::agent);
        message.isStreaming = true;
        MessageBubble::Fields fields;
        fields.message = message;
        MessageBubble bubble(fields);
        QVERIFY(!bubble.videoChips());
        for (const QString& piece : {QStringLiteral(" See https://www.yo"), QStringLiteral("utube.com/watch?v=dQw4"),
                                     QStringLiteral("w9WgXcQ for the talk.")}) {
            message.text += piece;
            bubble.setMessage(message);
        }
        QVERIFY(bubble.videoChips());
        QCOMPARE(bubble.videoChips()->links().size(), 1);
        // Text that changes before its end is read whole again.
        message.text = streamingWorkReply(3000);
        bubble.setMessage(message);
        QVERIFY(!bubble.videoChips());
    }

    void scrollBarIsDrawnAgainOnlyWhenItsHandleMoves()
    {
        TranscriptScrollBar bar;
        bar.resize(bar.sizeHint().width(), 600);
        bar.setPageStep(600);
        bar.setRange(0, 1'000'000);
        bar.setValue(bar.maximum());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTRY_VERIFY(bar.paintCount() > 0);
        QTest::qWait(20);
        const int painted = bar.paintCount();
        // A long transcript's growing end: the shortest handle stays at the bottom.
        for (int grown = 40; grown <= 400; grown += 40) {
            {
                const TranscriptScrollBar::RedrawHold hold(&bar);
                bar.setRange(0, 1'000'000 + grown);
                bar.setValue(bar.maximum());
            }
            QCoreApplication::processEvents();
            QCOMPARE(bar.paintCount(), painted);
        }
        // A short one: the handle grows shorter and moves.
        {
            const TranscriptScrollBar::RedrawHold hold(&bar);
            bar.setRange(0, 900);
            bar.setValue(bar.maximum());
        }
        QTRY_VERIFY(bar.paintCount() > painted);
        const int moved = bar.paintCount();
        bar.setValue(0);
        QTRY_VERIFY(bar.paintCount() > moved);
    }
};

KAVO_TEST(TestStreamingUpdateWork)
#include "TestStreamingUpdateWork.moc"
