#include "chat/transcript/ChatFindController.h"
#include "chat/bubbles/MessageBubbleRow.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

} // namespace

class TestChatFind : public QObject
{
    Q_OBJECT

private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<bool>("hasImage");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("case is ignored") << "The QUARTERLY Report" << "" << false << "quarterly" << true;
        QTest::newRow("attachment file name") << "" << "budget-2026.xlsx" << false << "budget" << true;
        QTest::newRow("part of the image marker") << "look" << "" << true << "imag" << true;
        QTest::newRow("image marker needs an image") << "look" << "" << false << "imag" << false;
        QTest::newRow("no match") << "hello there" << "notes.txt" << false << "goodbye" << false;
        QTest::newRow("text and file joined by a space") << "see" << "plan.md" << false << "see plan" << true;
        QTest::newRow("non-ASCII letters fold") << "Straße ÉTÉ" << "" << false << "été" << true;
    }

    void matching()
    {
        QFETCH(QString, text);
        QFETCH(QString, attachment);
        QFETCH(bool, hasImage);
        QFETCH(QString, query);
        QFETCH(bool, matches);
        ChatMessage m = chatMessage(text);
        if (!attachment.isEmpty())
            m.fileAttachments.append(ChatFileAttachment{attachment, QUrl::fromLocalFile(QStringLiteral("/tmp/") + attachment)});
        if (hasImage)
            m.imageURLs.append(QUrl(QStringLiteral("https://example.com/a.png")));
        QCOMPARE(ChatFindController::matches(m, query), matches);
    }

    void stepping_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("next moves on") << 1 << 5 << true << 2 << true;
        QTest::newRow("next wraps from the last to the first") << 4 << 5 << true << 0 << true;
        QTest::newRow("previous wraps from the first to the last") << 0 << 5 << false << 4 << true;
        QTest::newRow("previous moves back") << 3 << 5 << false << 2 << true;
        QTest::newRow("next without hits does nothing") << 0 << 0 << true << 0 << false;
        QTest::newRow("a stale position beyond the hits steps on") << 7 << 3 << true << 2 << true;
        QTest::newRow("previous from a stale position") << 7 << 3 << false << 6 << true;
    }

    void stepping()
    {
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(bool, next);
        QFETCH(int, expected);
        QFETCH(bool, scrolls);
        ChatFindController find;
        find.setSearchText(QStringLiteral("x"));
        for (int i = 0; i < start; ++i)
            find.findNext(1000);
        (void)find.takeScrollToFindIndex();
        QSignalSpy spy(&find, &ChatFindController::scrollToFindIndexRequested);
        if (next)
            find.findNext(count);
        else
            find.findPrevious(count);
        QCOMPARE(find.findIndex(), expected);
        QCOMPARE(spy.size(), scrolls ? 1 : 0);
        QCOMPARE(find.takeScrollToFindIndex().has_value(), scrolls);
    }

    void caption_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("caption");
        QTest::newRow("first of five") << "a" << 0 << 5 << "1 of 5";
        QTest::newRow("clamped to the hits") << "a" << 9 << 3 << "3 of 3";
        QTest::newRow("no hits") << "a" << 0 << 0 << "";
        QTest::newRow("no search") << "" << 0 << 4 << "";
    }

    void caption()
    {
        QFETCH(QString, query);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(QString, caption);
        QCOMPARE(ChatFindController::caption(query, index, count), caption);
    }

    void typingResetsWithoutScrollingAndClosingClears()
    {
        ChatFindController find;
        find.toggleFindBar();
        QVERIFY(find.isSearching());
        find.setSearchText(QStringLiteral("re"));
        find.findNext(5);
        find.findNext(5);
        (void)find.takeScrollToFindIndex();
        QSignalSpy scrolls(&find, &ChatFindController::scrollToFindIndexRequested);
        find.setSearchText(QStringLiteral("rep"));
        QCOMPARE(find.findIndex(), 0);
        QCOMPARE(scrolls.size(), 0);
        find.toggleFindBar();
        QVERIFY(!find.isSearching());
        QVERIFY(find.searchText().isEmpty());
        find.toggleFindBar();
        find.setSearchText(QStringLiteral("x"));
        find.closeFind();
        QVERIFY(!find.isSearching());
        QVERIFY(find.searchText().isEmpty());
    }

    // The transcript shows only hits; exactly one bubble is the find target and a tool hit in a
    // work panel counts without a bubble to mark or scroll to.
    void transcriptFiltersAndMarksOneBubble()
    {
        ChatViewModel viewModel;
        QList<ChatMessage> messages;
        messages << chatMessage(QStringLiteral("Report one"), true, BubbleType::user)
                 << chatMessage(QStringLiteral("Nothing here"))
                 << chatMessage(QStringLiteral("second REPORT"));
        ChatMessage tool(QStringLiteral("report tool output"), false, BubbleType::tool);
        tool.toolName = QStringLiteral("read_file");
        tool.toolSuccess = true;
        messages << tool << chatMessage(QStringLiteral("third report"));
        viewModel.setMessages(messages);

        ChatMessageList list(&viewModel);
        list.resize(600, 800);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.find()->setSearchText(QStringLiteral("report"));
        list.reloadNow();
        QCOMPARE(list.visibleMessageList().size(), 4);
        QCOMPARE(ChatFindController::caption(list.find()->searchText(), list.find()->findIndex(), int(list.visibleMessageList().size())),
                 QStringLiteral("1 of 4"));
        QVERIFY(list.rowRect(QStringLiteral("msg-") + viewModel.messages()[1].id().toString(QUuid::WithoutBraces)).isEmpty());

        auto targets = [&] {
            int count = 0;
            for (const ChatMessage& m : list.visibleMessageList()) {
                if (MessageBubbleRow* row = list.messageRow(m.id()))
                    count += row->inputs().isFindTarget ? 1 : 0;
            }
            return count;
        };
        QCOMPARE(targets(), 1);
        QVERIFY(list.messageRow(viewModel.messages()[0].id())->inputs().isFindTarget);
        QCOMPARE(list.messageRow(viewModel.messages()[2].id())->inputs().findQuery, std::optional<QString>(QStringLiteral("report")));

        list.find()->findNext(4); // second REPORT
        QVERIFY(list.messageRow(viewModel.messages()[2].id())->inputs().isFindTarget);
        QCOMPARE(targets(), 1);
        list.find()->findNext(4); // the tool hit, folded into a panel
        QCOMPARE(targets(), 0);

        list.find()->closeFind();
        list.reloadNow();
        QCOMPARE(list.visibleMessageList().size(), 5);
        QCOMPARE(targets(), 0);
        QVERIFY(!list.messageRow(viewModel.messages()[0].id())->inputs().findQuery.has_value());
    }
};

KAVO_TEST(TestChatFind)
#include "TestChatFind.moc"
