#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "support/TestRegistry.h"

#include <QScrollBar>
#include <QStringList>
#include <QTest>

// The transcript's viewport changes height under it (the window, the composer below it): a list
// at its end stays at its end, one the user scrolled away from keeps its place.
class TestTranscriptViewportHeight : public QObject
{
    Q_OBJECT
private:
    static QString countingReply(int count)
    {
        QStringList numbers;
        for (int n = 1; n <= count; ++n)
            numbers << QString::number(n);
        return QStringLiteral("Slowly counting: ") + numbers.join(QLatin1Char(' '));
    }

private slots:
    void heightChangeKeepsTheEndInView_data()
    {
        QTest::addColumn<bool>("atTheEnd");
        QTest::addColumn<int>("toHeight");
        QTest::newRow("at the end, lower") << true << 380;
        QTest::newRow("at the end, taller") << true << 700;
        QTest::newRow("scrolled away, lower") << false << 380;
    }
    void heightChangeKeepsTheEndInView()
    {
        QFETCH(bool, atTheEnd);
        QFETCH(int, toHeight);
        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        ChatView view(&endpoint, QStringLiteral("viewport-height-1"), &model, &state);
        QList<ChatMessage> messages;
        for (int turn = 0; turn < 8; ++turn) {
            messages << ChatMessage(QStringLiteral("Question %1?").arg(turn), true, BubbleType::user)
                     << ChatMessage(QStringLiteral("Answer %1, on a line of its own.").arg(turn), false, BubbleType::agent);
        }
        messages << ChatMessage(QStringLiteral("Count slowly."), true, BubbleType::user)
                 << ChatMessage(countingReply(400), false, BubbleType::agent);
        model.setMessages(messages);
        view.resize(720, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ChatMessageList* list = view.messageList();
        QTRY_VERIFY(list->maxScrollOffset() > 2 * list->viewport()->height());
        QTRY_COMPARE(list->scrollOffset(), list->maxScrollOffset());
        if (!atTheEnd) {
            list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            QTRY_VERIFY(list->maxScrollOffset() - list->scrollOffset() > list->viewport()->height() / 2);
        }
        const int offset = list->scrollOffset();

        const int before = list->viewport()->height();
        view.resize(720, toHeight);
        QTRY_VERIFY(list->viewport()->height() != before);
        if (atTheEnd) {
            QTRY_COMPARE(list->scrollOffset(), list->maxScrollOffset());
        } else {
            // Rows met in the taller or lower view are measured then, so the offset may move a
            // little; it is not taken to the end.
            QTest::qWait(100);
            QVERIFY(list->maxScrollOffset() - list->scrollOffset() > list->viewport()->height() / 2);
            QVERIFY(qAbs(list->scrollOffset() - offset) < list->viewport()->height() / 2);
        }
    }
};

KAVO_TEST(TestTranscriptViewportHeight)
#include "TestTranscriptViewportHeight.moc"
