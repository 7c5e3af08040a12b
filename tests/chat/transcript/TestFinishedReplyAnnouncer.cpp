#include "chat/engine/ChatViewState.h"
#include "chat/transcript/FinishedReplyAnnouncer.h"
#include "platform/AccessibleAnnouncement.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

ChatMessage finishedReplyMessage(const QString& text, bool isUser, BubbleType type)
{
    return ChatMessage(text, isUser, type);
}

} // namespace

// A finished turn is said once, from the transcript: the replies after the user's last message.
class TestFinishedReplyAnnouncer : public QObject
{
    Q_OBJECT

private slots:
    void aTurnSaysItsReplies_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<QString>("said");
        QTest::newRow("a reply, its Markdown read as text")
            << QList<ChatMessage>{finishedReplyMessage(QStringLiteral("Rivers?"), true, BubbleType::user),
                                  finishedReplyMessage(QStringLiteral("The **Nile** and the *Rhine*."), false, BubbleType::agent)}
            << QStringLiteral("The Nile and the Rhine.");
        QTest::newRow("only what came after the last question")
            << QList<ChatMessage>{finishedReplyMessage(QStringLiteral("One"), true, BubbleType::user),
                                  finishedReplyMessage(QStringLiteral("Old answer"), false, BubbleType::agent),
                                  finishedReplyMessage(QStringLiteral("Two"), true, BubbleType::user),
                                  finishedReplyMessage(QStringLiteral("First part"), false, BubbleType::agent),
                                  finishedReplyMessage(QStringLiteral("searching"), false, BubbleType::tool),
                                  finishedReplyMessage(QStringLiteral("Second part"), false, BubbleType::agent)}
            << QStringLiteral("First part\nSecond part");
        QTest::newRow("an error is said too")
            << QList<ChatMessage>{finishedReplyMessage(QStringLiteral("Hi"), true, BubbleType::user),
                                  finishedReplyMessage(QStringLiteral("The model is not reachable."), false, BubbleType::error)}
            << QStringLiteral("The model is not reachable.");
        QTest::newRow("nothing after the question")
            << QList<ChatMessage>{finishedReplyMessage(QStringLiteral("Hi"), true, BubbleType::user)} << QString();
    }
    void aTurnSaysItsReplies()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(QString, said);
        QCOMPARE(FinishedReplyAnnouncer::announcementFor(messages), said);
    }

    // A reply of thousands of table rows is read from its start, cut at a row's end.
    void aLongReplyIsReadFromItsStart()
    {
        QString table = QStringLiteral("| item | note |\n|---|---|\n");
        for (int row = 1; row <= 20000; ++row)
            table += QStringLiteral("| item number %1 | fine |\n").arg(row);
        const QString said = FinishedReplyAnnouncer::announcementFor(
            {finishedReplyMessage(QStringLiteral("A table"), true, BubbleType::user),
             finishedReplyMessage(table, false, BubbleType::agent)});
        QVERIFY(said.contains(QStringLiteral("item number 1")));
        QVERIFY(!said.contains(QStringLiteral("item number 20000")));
        QVERIFY(said.endsWith(QStringLiteral("\u2026")));
        QVERIFY(said.size() <= FinishedReplyAnnouncer::kLongestAnnouncement + 1);
    }

    // One announcement when Stop gives way to Send, none for other changes; the focus stays.
    void aFinishedTurnIsAnnouncedOnce()
    {
        QWidget transcript;
        ChatViewState conversation;
        auto* announcer = new FinishedReplyAnnouncer(&conversation, &transcript);
        transcript.show();
        AccessibilityEar ear;
        conversation.setMessages({finishedReplyMessage(QStringLiteral("Rivers?"), true, BubbleType::user)});
        conversation.setSendButtonState(QStringLiteral("stop"));
        conversation.setMessages({finishedReplyMessage(QStringLiteral("Rivers?"), true, BubbleType::user),
                                  finishedReplyMessage(QStringLiteral("The Nile."), false, BubbleType::agent)});
        QCOMPARE(ear.announcements().size(), 0);
        conversation.setSendButtonState(QStringLiteral("send"));
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("The Nile."));
        QWidget* said = announcer->announcement()->notification();
        QVERIFY(said);
        QCOMPARE(ear.announcements().first().object.data(), said);
        QCOMPARE(ear.ofType(QAccessible::Focus).size(), 0);
        // The element holds no place and takes no focus.
        QCOMPARE(said->focusPolicy(), Qt::NoFocus);
        QCOMPARE(said->size(), QSize(0, 0));

        // A switch to another conversation, its reply running there, announces nothing.
        ear.clear();
        conversation.setSendButtonState(QStringLiteral("stop"));
        conversation.setIsTransitioning(true);
        conversation.setSendButtonState(QStringLiteral("send"));
        QCOMPARE(ear.announcements().size(), 0);
    }

    // The system's word arriving live is heard as it comes, with no turn around it.
    void aSystemEventIsHeardAsItComes()
    {
        QWidget transcript;
        ChatViewState conversation;
        new FinishedReplyAnnouncer(&conversation, &transcript);
        transcript.show();
        AccessibilityEar ear;
        emit conversation.systemEventArrived(QStringLiteral("[backend] Backend recovered after crash (attempt 1)"));
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("[backend] Backend recovered after crash (attempt 1)"));
        QCOMPARE(ear.ofType(QAccessible::Focus).size(), 0);
    }

    // Each reply is heard by its own text, once: not again when its page comes back on screen,
    // and never by the name an earlier element was read with.
    void eachReplyIsHeardOnceByItsOwnText()
    {
        QWidget window;
        auto* transcript = new QWidget(&window);
        ChatViewState conversation;
        auto* announcer = new FinishedReplyAnnouncer(&conversation, transcript);
        window.show();
        AccessibilityEar ear;
        const auto finishTurn = [&](const QString& question, const QString& reply) {
            QList<ChatMessage> messages = conversation.messages();
            messages << finishedReplyMessage(question, true, BubbleType::user);
            conversation.setMessages(messages);
            conversation.setSendButtonState(QStringLiteral("stop"));
            messages << finishedReplyMessage(reply, false, BubbleType::agent);
            conversation.setMessages(messages);
            conversation.setSendButtonState(QStringLiteral("send"));
        };
        finishTurn(QStringLiteral("Rivers?"), QStringLiteral("The Nile."));
        QPointer<QWidget> first = announcer->announcement()->notification();
        finishTurn(QStringLiteral("Seas?"), QStringLiteral("The Baltic."));
        QCOMPARE(ear.announcements().size(), 2);
        QCOMPARE(ear.announcements().at(0).name, QStringLiteral("The Nile."));
        QCOMPARE(ear.announcements().at(1).name, QStringLiteral("The Baltic."));
        QVERIFY(ear.announcements().at(1).object != ear.announcements().at(0).object);
        QVERIFY(!first);

        // Another page shown in its place, then the transcript again: nothing is heard.
        ear.clear();
        transcript->hide();
        transcript->show();
        QVERIFY(transcript->isVisible());
        QCOMPARE(ear.announcements().size(), 0);

        // A reply that ends while its page is off screen is heard once, not again as it returns.
        transcript->hide();
        finishTurn(QStringLiteral("Lakes?"), QStringLiteral("Baikal."));
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("Baikal."));
        transcript->show();
        QCOMPARE(ear.announcements().size(), 1);
    }

    // A reply cut off by a failure is heard with what it had said and the failure, which shows
    // beside the transcript; a failure of an earlier turn is not heard again.
    void aFailedTurnIsHeardWithItsFailure()
    {
        QWidget transcript;
        ChatViewState conversation;
        new FinishedReplyAnnouncer(&conversation, &transcript);
        transcript.show();
        AccessibilityEar ear;
        const QList<ChatMessage> asked{finishedReplyMessage(QStringLiteral("Rivers?"), true, BubbleType::user)};
        conversation.setMessages(asked);
        conversation.setSendButtonState(QStringLiteral("stop"));
        conversation.setMessages(asked + QList<ChatMessage>{finishedReplyMessage(QStringLiteral("The Nile and"), false, BubbleType::agent)});
        conversation.setSendError(QStringLiteral("The model's reply was cut off."));
        conversation.setSendButtonState(QStringLiteral("send"));
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("The Nile and\nThe model's reply was cut off."));

        ear.clear();
        const QList<ChatMessage> again = conversation.messages()
            + QList<ChatMessage>{finishedReplyMessage(QStringLiteral("Seas?"), true, BubbleType::user)};
        conversation.setMessages(again);
        conversation.setSendButtonState(QStringLiteral("stop"));
        conversation.setMessages(again + QList<ChatMessage>{finishedReplyMessage(QStringLiteral("The Baltic."), false, BubbleType::agent)});
        conversation.setSendButtonState(QStringLiteral("send"));
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("The Baltic."));
    }
};

KAVO_TEST(TestFinishedReplyAnnouncer)
#include "TestFinishedReplyAnnouncer.moc"
