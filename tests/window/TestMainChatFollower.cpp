#include "chat/engine/ChatViewModel.h"
#include "support/TestRegistry.h"
#include "window/MainChatFollower.h"

#include <QTest>

// What the window hears of the main chat's transitions and turns and of the selected tab.
class TestMainChatFollower : public QObject
{
    Q_OBJECT
private slots:
    void reportsEachChangeOnce()
    {
        ChatViewModel chat;
        QString tab = QStringLiteral("t-1");
        QStringList heard;
        MainChatFollower::Context context;
        context.chat = &chat;
        context.currentTabThreadID = [&tab] { return tab; };
        context.transitionEnded = [&heard] { heard << QStringLiteral("transition ended"); };
        context.thinkingChanged = [&heard](bool was, bool now) {
            heard << QStringLiteral("thinking %1 to %2").arg(int(was)).arg(int(now));
        };
        context.tabChanged = [&heard](const QString& before, const QString& now) {
            heard << QStringLiteral("tab %1 to %2").arg(before, now);
        };
        MainChatFollower follower(std::move(context));

        chat.setIsTransitioning(true); // starting one reports nothing
        chat.setIsTransitioning(false);
        chat.setIsThinking(true);
        chat.setIsThinking(false);
        follower.followTab(); // the same tab: nothing
        tab = QStringLiteral("t-2");
        follower.followTab();
        follower.followTab();
        tab.clear();
        follower.followTab();
        QCOMPARE(heard, (QStringList{"transition ended", "thinking 0 to 1", "thinking 1 to 0", "tab t-1 to t-2",
                                     "tab t-2 to "}));
    }
};

KAVO_TEST(TestMainChatFollower)
#include "TestMainChatFollower.moc"
