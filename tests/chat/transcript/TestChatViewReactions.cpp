#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatViewReactions.h"
#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestChatViewReactions : public QObject
{
    Q_OBJECT
private slots:
    void replyStartChasesTheTailOnce()
    {
        ChatViewModel model;
        model.setSendButtonState(QStringLiteral("stop"));
        ChatViewReactions reactions(&model);
        QList<QPair<bool, bool>> chases;
        reactions.chaseLiveTail = [&chases](bool force, bool animated) { chases.append({force, animated}); };
        // Already running when shown: no reaction.
        model.setSendButtonState(QStringLiteral("send"));
        QVERIFY(chases.isEmpty());
        model.setSendButtonState(QStringLiteral("stop"));
        QCOMPARE(chases, (QList<QPair<bool, bool>>{{true, true}}));
        model.setSendButtonState(QStringLiteral("send"));
        QCOMPARE(chases.size(), 1);
    }

    void threadSwitchEndAdvancesHints()
    {
        ChatViewModel model;
        ChatViewReactions reactions(&model);
        int advances = 0;
        reactions.advanceChatHint = [&advances] { ++advances; };
        model.setIsTransitioning(true);
        QCOMPARE(advances, 0);
        model.setIsTransitioning(false);
        QCOMPARE(advances, 1);
    }

    void closingTheNudgeDismissesIt()
    {
        ChatViewModel model;
        ChatViewReactions reactions(&model);
        model.knowledgeNudge()->setAttachmentKbIngestNudge(StudyAttachmentTarget{QStringLiteral("att_1"), QStringLiteral("a.pdf"), QStringLiteral("t1")});
        reactions.closeKnowledgeNudge();
        QVERIFY(!model.knowledgeNudge()->attachmentKbIngestNudge());
        QCOMPARE(UserDefaults::standard().value(QStringLiteral("kavo_kb_nudge_dismissed_t1_att_1")).toBool(), true);
    }
};

KAVO_TEST(TestChatViewReactions)
#include "TestChatViewReactions.moc"
