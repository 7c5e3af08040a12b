#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatEventStream.h"
#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/MarkdownMessageRowContent.h"
#include "platform/OwnedTask.h"
#include "support/TestRegistry.h"
#include "text/MarkdownRenderCache.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QUuid>

#include <chrono>

namespace {

// About 2 MB of reply text in one "chunk" event: one very long paragraph, then a few more.
QString hugeChunkEvent(qsizetype& textLength)
{
    QString text;
    text.reserve(2'100'000);
    for (int i = 0; text.size() < 1'500'000; ++i)
        text += QStringLiteral("word%1 **bold** ").arg(i % 1000);
    text += QStringLiteral("\n\n");
    for (int i = 0; text.size() < 2'000'000; ++i)
        text += i % 40 == 39 ? QStringLiteral("end of a paragraph.\n\n") : QStringLiteral("more `text` here ");
    textLength = text.size();
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("chunk")}, {QStringLiteral("text"), text}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

} // namespace

// A hostile or runaway backend sends megabytes in one event: the reply catches up within
// about a second of steps, and the window keeps turning its event loop all the while.
class TestHugeChunkReveal : public QObject
{
    Q_OBJECT
private slots:
    void twoMegabyteChunkRevealsAndKeepsTheLoopTurning_data()
    {
        QTest::addColumn<bool>("bubbles");
        QTest::newRow("plain") << false;
        QTest::newRow("bubbles") << true;
    }

    void twoMegabyteChunkRevealsAndKeepsTheLoopTurning()
    {
        QFETCH(bool, bubbles);
        ChatViewModel model;
        ChatMessageList list(&model);
        if (bubbles) {
            MessageBubble::Fields base;
            base.renderCache = list.renderCache();
            list.setRowContentFactory(MessageBubble::factory(base));
        }
        list.resize(640, 480);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(ChatTurn::streamingRevealEnabled());

        model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"question\",\"is_user\":true}"));
        model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
        qsizetype textLength = 0;
        const QString event = hugeChunkEvent(textLength);

        // How long the window's turns take meanwhile is measured by bench/kavo_bench_hostile_replies.
        int steps = 0;
        connect(&model, &ChatViewModel::messagesChanged, &list, [&steps] { ++steps; });

        // Handed over as the stream hands it over: its JSON is decoded off this thread.
        OwnedTask handing;
        handing.start([&model, event](CancelToken token) { return model.eventStream()->receiveStreamEvent(token, event); });
        QTRY_VERIFY_WITH_TIMEOUT(model.turn()->chunkBuffer().isEmpty() && !model.turn()->isChunkFlushPending(), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(model.messages().last().text.size(), textLength, 10000);
        const QUuid replyID = model.messages().last().id();
        QTRY_VERIFY_WITH_TIMEOUT(!list.renderCache()->isCatchingUp(replyID), 120000);

        // About a second of 33 ms steps, not minutes of 160-character ones.
        QVERIFY2(steps <= 40, qPrintable(QString::number(steps)));

        // The row shows the whole reply.
        MessageBubbleRow* row = list.messageRow(replyID);
        QVERIFY(row);
        if (auto* content = qobject_cast<MarkdownMessageRowContent*>(row->content()))
            QTRY_COMPARE_WITH_TIMEOUT(content->text()->content().markdown.size(), textLength, 10000);
        else
            QVERIFY(bubbles);

        // The reply ends with its whole text: the row keeps the rendering it built and its text
        // view, so nothing lays two megabytes out again.
        const QJsonObject update{{QStringLiteral("type"), QStringLiteral("message_update")},
                                 {QStringLiteral("text"), model.messages().last().text}};
        const QString finished = QString::fromUtf8(QJsonDocument(update).toJson(QJsonDocument::Compact));
        auto* streamingBubble = qobject_cast<MessageBubble*>(row->content());
        const QPointer<MarkdownMessageText> streamedText = streamingBubble ? streamingBubble->textView() : nullptr;
        OwnedTask finishing;
        finishing.start([&model, finished](CancelToken token) { return model.eventStream()->receiveStreamEvent(token, finished); });
        QTRY_VERIFY_WITH_TIMEOUT(!model.messages().last().isStreaming, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!list.renderCache()->isCatchingUp(replyID), 20000);
        QTest::qWait(100);
        if (MessageBubble* bubble = qobject_cast<MessageBubble*>(row->content()))
            QCOMPARE(bubble->textView(), streamedText.data());
        QCOMPARE(model.messages().last().text.size(), textLength);
    }

    void revealStepCatchesUpWithABacklog_data()
    {
        QTest::addColumn<qsizetype>("pending");
        QTest::addColumn<qsizetype>("bufferLength");
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("few") << qsizetype(10) << qsizetype(10) << qsizetype(4);
        QTest::newRow("normal") << qsizetype(400) << qsizetype(400) << qsizetype(80);
        QTest::newRow("capped") << qsizetype(801) << qsizetype(3000) << qsizetype(160);
        QTest::newRow("backlog") << qsizetype(801) << qsizetype(20'000) << qsizetype(36'204);
        QTest::newRow("bounded") << qsizetype(801) << qsizetype(64'000'000) << qsizetype(65'536);
    }

    void revealStepCatchesUpWithABacklog()
    {
        QFETCH(qsizetype, pending);
        QFETCH(qsizetype, bufferLength);
        QFETCH(qsizetype, expected);
        QCOMPARE(ChatTurn::revealStepLength(pending, bufferLength), expected);
    }

    void largeStepStillCutsAfterWhiteSpace()
    {
        QString buffer = QString(10000, QLatin1Char('a')) + QStringLiteral(" ") + QString(10000, QLatin1Char('b'));
        // A white space within a normal step's length of the cut is taken.
        QString piece = ChatTurn::takeRevealPrefix(buffer, 10050);
        QCOMPARE(piece.size(), 10001);
        // Farther back it is not: the cut is where the length says.
        buffer = QString(10000, QLatin1Char('a')) + QStringLiteral(" ") + QString(10000, QLatin1Char('b'));
        piece = ChatTurn::takeRevealPrefix(buffer, 12000);
        QCOMPARE(piece.size(), 12000);
        QCOMPARE(buffer.size(), 8001);
    }

    void largeStepCutsBetweenCharacters_data()
    {
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<qsizetype>("expected");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // The cut would fall inside a family emoji: it goes to the emoji's start.
        QTest::newRow("inside an emoji") << QString(10000, QLatin1Char('a')) + family + QString(10000, QLatin1Char('b'))
                                         << qsizetype(10003) << qsizetype(10000);
        // A space that carries a combining accent is no place to cut.
        QTest::newRow("space with an accent") << QString(9990, QLatin1Char('a')) + QStringLiteral(" \u0301")
                                                     + QString(10000, QLatin1Char('b'))
                                              << qsizetype(10000) << qsizetype(10000);
        QTest::newRow("surrogate pair") << QString(9999, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QString(10000, QLatin1Char('b'))
                                        << qsizetype(10000) << qsizetype(9999);
    }

    void largeStepCutsBetweenCharacters()
    {
        QFETCH(QString, buffer);
        QFETCH(qsizetype, length);
        QFETCH(qsizetype, expected);
        const QString whole = buffer;
        const QString piece = ChatTurn::takeRevealPrefix(buffer, length);
        QCOMPARE(piece.size(), expected);
        QCOMPARE(piece + buffer, whole);
    }

    // However large the backlog, it is shown within about a second of steps, and a step reads
    // only what it takes.
    void anyBacklogDrainsInAboutASecondOfSteps()
    {
        ChatViewModel model;
        model.turn()->setChunkFlushInterval(std::chrono::hours(1));
        model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
        QString text;
        text.reserve(16'000'000);
        while (text.size() < 16'000'000)
            text += QStringLiteral("some words of a long reply ");
        const QJsonObject event{{QStringLiteral("type"), QStringLiteral("chunk")}, {QStringLiteral("text"), text}};
        model.handleStreamEvent(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
        int steps = 0;
        while (!model.turn()->chunkBuffer().isEmpty() && steps < 1000) {
            model.turn()->revealChunkStep();
            ++steps;
        }
        QVERIFY(model.turn()->chunkBuffer().isEmpty());
        QCOMPARE(model.messages().last().text, text);
        // Thirty catch-up steps, then the last words at the normal pace.
        QVERIFY2(steps <= 45, qPrintable(QString::number(steps)));
    }
};

KAVO_TEST(TestHugeChunkReveal)
#include "TestHugeChunkReveal.moc"
