#include "app/Conversation.h"
#include "support/TestRegistry.h"
#include "support/ConversationIDs.h"
#include "window/ConversationListModel.h"

#include <QList>
#include <QStringList>
#include <QTest>

namespace {

Conversation placementTestConversation(const QString& threadID)
{
    Conversation conversation;
    conversation.threadID = threadID;
    conversation.title = threadID;
    return conversation;
}

QList<Conversation> placementTestList(const QStringList& threadIDs)
{
    QList<Conversation> conversations;
    for (const QString& threadID : threadIDs)
        conversations << placementTestConversation(threadID);
    return conversations;
}

} // namespace

// A list reply read before a conversation was made here must not drop it: the conversations
// placed at the top since the reply was asked for stay above it until a reply lists them.
class TestConversationListPlacements : public QObject
{
    Q_OBJECT
private slots:
    void aReplyOlderThanAPlacementKeepsIt()
    {
        ConversationListModel list(nullptr);
        list.setConversations(placementTestList({"a", "b"}));
        const quint64 mark = list.placementCount();
        list.placeAtTop(placementTestConversation("new-1"));
        list.placeAtTop(placementTestConversation("new-2"));
        // The reply was read before either was made.
        QCOMPARE(threadIDsOf(list.withPlacementsSince(mark, placementTestList({"a", "b"}))),
                 (QStringList{"new-2", "new-1", "a", "b"}));
        // A reply that lists one keeps only the other above it, and lists each once.
        QCOMPARE(threadIDsOf(list.withPlacementsSince(mark, placementTestList({"new-1", "a", "b"}))),
                 (QStringList{"new-2", "new-1", "a", "b"}));
        // A reply asked for after both were made is taken as it is: what it lacks is gone.
        const quint64 later = list.placementCount();
        QCOMPARE(threadIDsOf(list.withPlacementsSince(later, placementTestList({"a", "b"}))), (QStringList{"a", "b"}));
        QCOMPARE(threadIDsOf(list.withPlacementsSince(mark, placementTestList({"a", "b"}))), (QStringList{"a", "b"}));
    }
};

KAVO_TEST(TestConversationListPlacements)
#include "TestConversationListPlacements.moc"
