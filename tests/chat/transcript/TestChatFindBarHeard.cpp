#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatFindBar.h"
#include "chat/transcript/ChatFindController.h"
#include "chat/transcript/ChatMessageList.h"
#include "support/AccessibilityEar.h"
#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// What a screen reader hears of the find bar: each new "n of m" once, while the user finds.
class TestChatFindBarHeard : public QObject
{
    Q_OBJECT

    static QStringList heardTexts(const AccessibilityEar& ear)
    {
        QStringList texts;
        for (const AccessibilityEar::Heard& heard : ear.announcements())
            texts << heard.name;
        return texts;
    }

private slots:
    void eachNewCountIsHeardOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("nextPresses");
        QTest::addColumn<QStringList>("heard");
        // "r" and "re" also find "Nothing here"; "rep" on finds the three reports.
        QTest::newRow("typing, once per new count") << "report" << 0 << QStringList{"1 of 4", "1 of 3"};
        QTest::newRow("next") << "report" << 1 << QStringList{"1 of 4", "1 of 3", "2 of 3"};
        QTest::newRow("next round to the first") << "report" << 3
                                                 << QStringList{"1 of 4", "1 of 3", "2 of 3", "3 of 3", "1 of 3"};
        QTest::newRow("nothing found") << "zz" << 0 << QStringList{};
    }

    void eachNewCountIsHeardOnce()
    {
        QFETCH(QString, typed);
        QFETCH(int, nextPresses);
        QFETCH(QStringList, heard);
        ChatViewModel viewModel;
        viewModel.setMessages({chatMessage(QStringLiteral("Report one"), true, BubbleType::user),
                               chatMessage(QStringLiteral("Nothing here")), chatMessage(QStringLiteral("second REPORT")),
                               chatMessage(QStringLiteral("third report"))});
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The window keeps its own size as the rows measure themselves.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        auto* list = new ChatMessageList(&viewModel, &window);
        auto* bar = new ChatFindBar(list, &window);
        layout->addWidget(bar);
        layout->addWidget(list, 1);
        window.resize(600, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bar->field()->setFocus();
        QTRY_VERIFY(bar->field()->hasFocus());

        AccessibilityEar ear;
        for (const QChar letter : typed) {
            QTest::keyClick(bar->field(), letter.toLatin1());
            QTRY_VERIFY(!list->isReloadScheduled());
        }
        for (int i = 0; i < nextPresses; ++i)
            bar->nextButton()->click();
        QCOMPARE(heardTexts(ear), heard);
        QCOMPARE(bar->caption()->text(), heard.isEmpty() ? QString() : heard.last());
    }

    // A reply changing the count while the focus is in the conversation is not read out.
    void aCountChangingElsewhereIsNotHeard()
    {
        ChatViewModel viewModel;
        viewModel.setMessages({chatMessage(QStringLiteral("Report one"), true, BubbleType::user)});
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The window keeps its own size as the rows measure themselves.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        auto* list = new ChatMessageList(&viewModel, &window);
        auto* bar = new ChatFindBar(list, &window);
        auto* elsewhere = new QLineEdit(&window);
        layout->addWidget(bar);
        layout->addWidget(list, 1);
        layout->addWidget(elsewhere);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        list->find()->setSearchText(QStringLiteral("report"));
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());
        AccessibilityEar ear;
        viewModel.setMessages({chatMessage(QStringLiteral("Report one"), true, BubbleType::user),
                               chatMessage(QStringLiteral("second report"))});
        QTRY_COMPARE(bar->caption()->text(), QStringLiteral("1 of 2"));
        QCOMPARE(heardTexts(ear), QStringList{});
    }
};

KAVO_TEST(TestChatFindBarHeard)
#include "TestChatFindBarHeard.moc"
