#include "chat/bubbles/MessageBubble.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QWidget>

namespace {

QStringList shownReplyMarks(const QWidget& transcript)
{
    QStringList marks;
    for (const QWidget* mark : transcript.findChildren<QWidget*>(QStringLiteral("ReplyMark"))) {
        if (mark->isVisibleTo(&transcript))
            marks.append(mark->accessibleName());
    }
    return marks;
}

// The stream's own give-up, as the stream task calls it.
class ReplyMarksChatViewModel : public ChatViewModel
{
public:
    using ChatViewModel::markStreamReplyInterrupted;
};

} // namespace

// A reply that is not whole says so in the transcript, also once the notice above it is gone:
// cut off before it finished, or short of stream lines that could not be read.
class TestReplyMarks : public QObject
{
    Q_OBJECT
private slots:
    void aReplyThatIsNotWholeIsMarked_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("marks");
        const QString cut = QStringLiteral("Cut off: this reply stopped before it was finished.");
        const QString lostOne = QStringLiteral("Part of this reply may be missing: one line of it could not be read.");
        QTest::newRow("whole") << "finished" << QStringList();
        QTest::newRow("a line unread") << "unread line" << QStringList{lostOne};
        QTest::newRow("two lines unread") << "two unread lines"
                                          << QStringList{QStringLiteral(
                                                 "Part of this reply may be missing: 2 lines of it could not be read.")};
        QTest::newRow("cut off") << "cut off" << QStringList{cut};
        QTest::newRow("cut off short of a line") << "unread line, cut off" << QStringList{cut, lostOne};
        QTest::newRow("cut off, notice dismissed, loaded again") << "stored dismissed" << QStringList{cut};
    }

    void aReplyThatIsNotWholeIsMarked()
    {
        QFETCH(QString, ending);
        QFETCH(QStringList, marks);
        ReplyMarksChatViewModel model;
        ChatMessageList list(&model);
        MessageBubble::Fields base;
        base.renderCache = list.renderCache();
        list.setRowContentFactory(MessageBubble::factory(base));
        list.resize(640, 480);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        if (ending == QLatin1String("stored dismissed")) {
            ChatMessage question(QStringLiteral("Wie weit ist es?"), true, BubbleType::user);
            ChatMessage reply(QStringLiteral("Bis zur Grenze sind es"), false, BubbleType::agent);
            reply.kind = QStringLiteral("interrupted_dismissed"); // as the backend keeps it
            model.setMessages({question, reply});
        } else {
            model.handleStreamEvent(QStringLiteral("{\"type\":\"send_button\",\"state\":\"stop\"}"));
            model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"Wie weit ist es?\",\"is_user\":true}"));
            model.handleStreamEvent(QStringLiteral("{\"type\":\"message_add\",\"text\":\"\",\"is_user\":false}"));
            model.handleStreamEvent(QStringLiteral("{\"type\":\"chunk\",\"text\":\"Bis zur Grenze \"}"));
            if (ending.contains(QLatin1String("unread line")))
                model.handleStreamEvent(QStringLiteral("{\"type\":\"chunk\",\"text\":\"sind es"));
            if (ending.contains(QLatin1String("two unread")))
                model.handleStreamEvent(QStringLiteral("not a line of the stream at all"));
            model.handleStreamEvent(QStringLiteral("{\"type\":\"chunk\",\"text\":\"zwölf Kilometer.\"}"));
            if (ending.contains(QLatin1String("cut off")))
                model.markStreamReplyInterrupted(QStringLiteral("marks-thread"));
            else
                model.handleStreamEvent(QStringLiteral("{\"type\":\"send_button\",\"state\":\"send\"}"));
        }
        QTRY_COMPARE(model.sendButtonState(), QStringLiteral("send"));
        QTRY_COMPARE(shownReplyMarks(list), marks);
        // The question is never marked, nor is a line lost outside a running reply.
        model.handleStreamEvent(QStringLiteral("{broken"));
        QTest::qWait(0);
        QCOMPARE(shownReplyMarks(list), marks);
    }
};

KAVO_TEST(TestReplyMarks)
#include "TestReplyMarks.moc"
