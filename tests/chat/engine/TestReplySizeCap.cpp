#include "chat/engine/ChatTurn.h"
#include "chat/engine/ChatViewModel.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <chrono>

namespace {

QString replyEvent(const QString& type, const QString& text)
{
    const QJsonObject event{{QStringLiteral("type"), type}, {QStringLiteral("text"), text}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// Flushes what the chunks left in the model's buffer into the reply.
void showBuffered(ChatViewModel& model)
{
    while (!model.turn()->chunkBuffer().isEmpty())
        model.turn()->revealChunkStep();
}

} // namespace

// A runaway backend cannot grow one reply without bound: past the cap the rest is dropped, and
// the reply says so.
class TestReplySizeCap : public QObject
{
    Q_OBJECT
private slots:
    void chunksPastTheCapAreDroppedWithANote()
    {
        ChatViewModel model;
        model.turn()->setChunkFlushInterval(std::chrono::hours(1));
        model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
        const QString tenMillion(10'000'000, QLatin1Char('x'));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("reply passed .* dropped")));
        for (int i = 0; i < 4; ++i)
            model.handleStreamEvent(replyEvent(QStringLiteral("chunk"), tenMillion));
        showBuffered(model);
        const QString& text = model.messages().last().text;
        QCOMPARE(text.size(), ChatTurn::kMaxReplyLength + ChatTurn::replyCapNote().size());
        QVERIFY(text.endsWith(ChatTurn::replyCapNote()));
        QVERIFY(text.startsWith(tenMillion));

        // The next reply starts afresh.
        model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
        model.handleStreamEvent(replyEvent(QStringLiteral("chunk"), QStringLiteral("short")));
        showBuffered(model);
        QCOMPARE(model.messages().last().text, QStringLiteral("short"));
    }

    void finishedTextPastTheCapIsCutTheSameWay()
    {
        ChatViewModel model;
        model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
        QString whole(ChatTurn::kMaxReplyLength + 5, QLatin1Char('y'));
        // A character split by the cap stays whole or goes whole.
        whole[ChatTurn::kMaxReplyLength - 1] = QChar(0xD83D);
        whole[ChatTurn::kMaxReplyLength] = QChar(0xDE00);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("reply passed .* dropped")));
        model.handleStreamEvent(replyEvent(QStringLiteral("message_update"), whole));
        const ChatMessage& reply = model.messages().last();
        QVERIFY(!reply.isStreaming);
        QCOMPARE(reply.text, whole.left(ChatTurn::kMaxReplyLength - 1) + ChatTurn::replyCapNote());
    }

    void replyWithinTheCapIsKeptWhole()
    {
        ChatViewModel model;
        model.turn()->setChunkFlushInterval(std::chrono::hours(1));
        model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
        const QString half(ChatTurn::kMaxReplyLength / 2, QLatin1Char('z'));
        model.handleStreamEvent(replyEvent(QStringLiteral("chunk"), half));
        model.handleStreamEvent(replyEvent(QStringLiteral("chunk"), half));
        showBuffered(model);
        QCOMPARE(model.messages().last().text.size(), ChatTurn::kMaxReplyLength);
        QVERIFY(!model.messages().last().text.endsWith(ChatTurn::replyCapNote()));
    }
};

KAVO_TEST(TestReplySizeCap)
#include "TestReplySizeCap.moc"
