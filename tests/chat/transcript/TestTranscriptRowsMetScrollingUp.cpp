#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "support/TestRegistry.h"

#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <memory>

namespace {

// A conversation of short turns ending in a long reply, in a chat view of its own.
struct RowsMetTranscript
{
    StaticBackendEndpoint endpoint;
    ChatViewModel model;
    AppState state;
    std::unique_ptr<ChatView> view;

    RowsMetTranscript(const QString& threadID, QSize size)
    {
        view = std::make_unique<ChatView>(&endpoint, threadID, &model, &state);
        QList<ChatMessage> messages;
        for (int turn = 0; turn < 8; ++turn) {
            messages << ChatMessage(QStringLiteral("Question %1?").arg(turn), true, BubbleType::user)
                     << ChatMessage(QStringLiteral("Answer %1, on a line of its own.").arg(turn), false, BubbleType::agent);
        }
        QStringList numbers;
        for (int n = 1; n <= 900; ++n)
            numbers << QString::number(n);
        messages << ChatMessage(QStringLiteral("Count slowly."), true, BubbleType::user)
                 << ChatMessage(QStringLiteral("Slowly counting: ") + numbers.join(QLatin1Char(' ')), false, BubbleType::agent);
        model.setMessages(messages);
        view->resize(size);
        view->show();
    }

    ChatMessageList* list() const { return view->messageList(); }

    // The height of the slot the list holds for the message's row.
    int slotHeight(const ChatMessage& message) const
    {
        return list()->rowRect(QStringLiteral("msg-") + message.id().toString(QUuid::WithoutBraces).toUpper()).height();
    }
};

} // namespace

// The rows a reader meets scrolling up a transcript are measured at the list's width from the
// first: the slot each takes is as high as the row shown there, so no row stands in a slot twice
// its height until something measures it again, and the rows above the one read do not shrink
// under the reader when they are.
class TestTranscriptRowsMetScrollingUp : public QObject
{
    Q_OBJECT
private slots:
    void aRowMetScrollingUpTakesItsHeightAtOnce_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("beside a side pane") << 420;
        QTest::newRow("a window's column") << 720;
        QTest::newRow("a wide window's column") << 1100;
    }
    void aRowMetScrollingUpTakesItsHeightAtOnce()
    {
        QFETCH(int, width);
        RowsMetTranscript transcript(QStringLiteral("rows-met"), QSize(width, 560));
        QVERIFY(QTest::qWaitForWindowExposed(transcript.view.get()));
        ChatMessageList* list = transcript.list();
        QTRY_VERIFY(list->maxScrollOffset() > 2 * list->viewport()->height());
        QTRY_COMPARE(list->scrollOffset(), list->maxScrollOffset());
        const QList<ChatMessage> messages = transcript.model.messages();
        QList<QUuid> madeAtTheEnd;
        for (const ChatMessage& message : messages) {
            if (list->messageRow(message.id()))
                madeAtTheEnd << message.id();
        }

        // A page up at a time, until the reader meets rows not made at the end. Each page is laid
        // out as it scrolls: what its new rows were measured at is what the list holds now.
        QStringList held;
        QStringList shown;
        while (held.isEmpty() && list->scrollOffset() > 0) {
            list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            for (const ChatMessage& message : messages) {
                MessageBubbleRow* row = list->messageRow(message.id());
                if (!row || madeAtTheEnd.contains(message.id()))
                    continue;
                const QString name = message.text.left(12);
                held << QStringLiteral("%1: %2").arg(name).arg(transcript.slotHeight(message));
                shown << QStringLiteral("%1: %2").arg(name).arg(row->heightForWidth(row->width()));
            }
        }
        QVERIFY2(!held.isEmpty(), "no row met on the way up");
        QCOMPARE(held, shown);
    }
};

KAVO_TEST(TestTranscriptRowsMetScrollingUp)
#include "TestTranscriptRowsMetScrollingUp.moc"
