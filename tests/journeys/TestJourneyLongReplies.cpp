#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageBubble.h"
#include "journeys/JourneyHarness.h"
#include "text/BubbleTextView.h"
#include "text/SelectableTextHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QTest>

namespace {

QString longTable(int rows)
{
    QString text = QStringLiteral("| Row | Item | Amount |\n|---|---|---:|\n");
    for (int r = 1; r <= rows; ++r)
        text += QStringLiteral("| %1 | item number %1 | %2 |\n").arg(r).arg(r * 7);
    return text;
}

} // namespace

// Replies far longer than a screen: what the model wrote is what the transcript shows.
class TestJourneyLongReplies : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    // The last visible bubble whose message starts with `start` (any when empty).
    MessageBubble* lastBubble(const QString& start = {}) const
    {
        MessageBubble* last = nullptr;
        for (MessageBubble* bubble : JourneyHarness::visible<MessageBubble>(m_journey->mainWindow())) {
            if (bubble->message().text.startsWith(start)
                && (!last || bubble->mapToGlobal(QPoint()).y() > last->mapToGlobal(QPoint()).y()))
                last = bubble;
        }
        return last;
    }

    QString lastBubbleText() const
    {
        MessageBubble* last = lastBubble();
        return last && last->textView() ? last->textView()->host()->textView()->toPlainText() : QString();
    }

    // Why `bubble` is narrower than the width it may take, less `slack` (empty when it is not).
    static QString narrowness(MessageBubble* bubble, int slack = 80)
    {
        if (!bubble || !bubble->bubble())
            return QStringLiteral("no bubble");
        // Row padding 12 on each side, 8 between the stack and the 200 points kept free.
        const int mayTake = bubble->width() - 24 - 8 - 200;
        if (bubble->bubble()->width() >= mayTake - slack)
            return {};
        return QStringLiteral("the bubble is %1 px wide; it may take %2 px").arg(bubble->bubble()->width()).arg(mayTake);
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyLongReplies"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
        const QJsonArray turns{QJsonObject{{QStringLiteral("match"), QStringLiteral("twenty thousand rows")},
                                           {QStringLiteral("reply"), longTable(20000)}},
                               QJsonObject{{QStringLiteral("match"), QStringLiteral("one long word")},
                                           {QStringLiteral("reply"), QStringLiteral("0123456789abcdef").repeated(125000)},
                                           {QStringLiteral("piece_size"), 64}}};
        m_journey->modelServer().setScript({{QStringLiteral("turns"), turns}});
        // The window as wide as the screen gives it, as on a laptop.
        m_journey->mainWindow()->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->mainWindow()->isMaximized(), 5000);
    }

    // Sends `text`, typed into the composer, with the send button.
    static void sendWithButton(const QString& text)
    {
        QWidget* field = JourneyHarness::composer();
        QVERIFY(field);
        JOURNEY_DO(JourneyHarness::click(field));
        QTest::keyClicks(field, text);
        QAbstractButton* sendButton = nullptr;
        QTRY_VERIFY((sendButton = JourneyHarness::find<QAbstractButton>(QStringLiteral("sendButton"))) && sendButton->isEnabled());
        JOURNEY_DO(JourneyHarness::click(sendButton));
    }

    // A streamed table of twenty thousand rows shows to its last row once the reply has ended.
    void streamedTableShowsEveryRow()
    {
        JOURNEY_DO(JourneyHarness::send(QStringLiteral("A table of twenty thousand rows, please")));
        QTRY_VERIFY2_WITH_TIMEOUT(lastBubbleText().contains(QStringLiteral("item number 20000")),
                                  qPrintable(QStringLiteral("the reply shows up to: ") + lastBubbleText().right(80)), 240000);
        JOURNEY_DO(JourneyHarness::verifyRepliesShownWhole(m_journey->mainWindow()));
        // Its last row shows a moment before the turn ends; a message sent then is not sent.
        JOURNEY_DO(m_journey->awaitReplyEnd());
        JOURNEY_STEP(*m_journey, "long-table");
    }

    // A pasted line of 200 KB is wrapped at the width its bubble may take.
    void longPasteTakesItsWidth()
    {
        const QString paste = QStringLiteral("This is a long pasted line of text for the walk. ").repeated(4000);
        QApplication::clipboard()->setText(paste);
        QWidget* field = JourneyHarness::composer();
        QVERIFY(field);
        JOURNEY_DO(JourneyHarness::click(field));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(lastBubble(paste.left(40)), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(narrowness(lastBubble(paste.left(40))).isEmpty(),
                                  qPrintable(narrowness(lastBubble(paste.left(40)))), 30000);
        JOURNEY_DO(JourneyHarness::verifyRepliesShownWhole(m_journey->mainWindow()));
        JOURNEY_STEP(*m_journey, "long-paste");
    }

    // A reply of 2 MB without a space is wrapped at the width it may take, and shows to its end.
    void unbrokenReplyTakesItsWidth()
    {
        JOURNEY_DO(sendWithButton(QStringLiteral("Write one long word")));
        QTRY_VERIFY_WITH_TIMEOUT(lastBubble() && lastBubble()->message().text.size() == 2'000'000
                                     && !lastBubble()->message().isStreaming,
                                 240000);
        // A run without a space breaks into lines of whole layout pieces (64 characters): its lines
        // may stop up to a piece short of the edge.
        const auto replyNarrowness = [this] { return narrowness(lastBubble(), lastBubble() ? lastBubble()->width() / 2 : 0); };
        QTRY_VERIFY2_WITH_TIMEOUT(replyNarrowness().isEmpty(), qPrintable(replyNarrowness()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(lastBubbleText().endsWith(QStringLiteral("0123456789abcdef")), 120000);
        // Laid out again at its final width, megabytes of text take a while to settle.
        QTRY_VERIFY2_WITH_TIMEOUT(JourneyHarness::replyIncompleteness(m_journey->mainWindow()).isEmpty(),
                                  qPrintable(JourneyHarness::replyIncompleteness(m_journey->mainWindow())), 60000);
        JOURNEY_STEP(*m_journey, "unbroken-reply");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyLongReplies)
#include "TestJourneyLongReplies.moc"
