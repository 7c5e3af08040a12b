#include "support/TestRegistry.h"
#include "support/ConversationIDs.h"
#include "window/TrashListSteps.h"

#include <QTest>

namespace {

QList<Conversation> trashStepsList(const QStringList& ids)
{
    QList<Conversation> list;
    for (const QString& id : ids)
        list.append(Conversation{id, id.toUpper(), QStringLiteral("2026-01-01T00:00:00Z")});
    return list;
}

} // namespace

// The local list changes of the Trash actions and their rollbacks.
class TestTrashListSteps : public QObject
{
    Q_OBJECT
private slots:
    void moveOutAndPutBack_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QStringList>("listAfterMove");
        QTest::addColumn<QStringList>("trashAfterMove");
        QTest::addColumn<QStringList>("listAfterRollback");
        QTest::addColumn<QStringList>("trashAfterRollback");
        // List a b c d, order f1 a b c, trash x (and b is already there).
        QTest::newRow("all moved") << QStringList{"a", "c"} << QStringList{} << QStringList{"b", "d"}
                                   << QStringList{"x", "b", "a", "c"} << QStringList{"b", "d"}
                                   << QStringList{"x", "b", "a", "c"};
        QTest::newRow("already in trash not doubled") << QStringList{"b"} << QStringList{} << QStringList{"a", "c", "d"}
                                                      << QStringList{"x", "b"} << QStringList{"a", "c", "d"}
                                                      << QStringList{"x", "b"};
        QTest::newRow("refused come back at the end")
            << QStringList{"a", "c", "d"} << QStringList{"a", "d"} << QStringList{"b"}
            << QStringList{"x", "b", "a", "c", "d"} << QStringList{"b", "a", "d"} << QStringList{"x", "b", "c"};
        QTest::newRow("unknown id changes nothing") << QStringList{"zz"} << QStringList{"zz"}
                                                    << QStringList{"a", "b", "c", "d"} << QStringList{"x", "b"}
                                                    << QStringList{"a", "b", "c", "d"} << QStringList{"x", "b"};
    }

    void moveOutAndPutBack()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, refused);
        QList<Conversation> conversations = trashStepsList({"a", "b", "c", "d"});
        QList<Conversation> trashed = trashStepsList({"x", "b"});
        QStringList order{"f1", "a", "b", "c"};
        const TrashListSteps::Lists lists{conversations, trashed, order};
        const QList<Conversation> removed = TrashListSteps::moveOut(lists, QSet<QString>(ids.begin(), ids.end()));
        QTEST(threadIDsOf(conversations), "listAfterMove");
        QTEST(threadIDsOf(trashed), "trashAfterMove");
        for (const QString& id : ids)
            QVERIFY(!order.contains(id));
        QVERIFY(order.contains("f1"));
        TrashListSteps::putBackRefused(lists, removed, QSet<QString>(refused.begin(), refused.end()));
        QTEST(threadIDsOf(conversations), "listAfterRollback");
        QTEST(threadIDsOf(trashed), "trashAfterRollback");
    }

    void restoreAndRollBack_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("listAfterRestore");
        QTest::addColumn<QStringList>("orderAfterRestore");
        QTest::addColumn<QStringList>("listAfterRollback");
        QTest::addColumn<QStringList>("orderAfterRollback");
        QTest::newRow("fresh") << QStringList{"a"} << QStringList{"a"} << QStringList{"t", "a"} << QStringList{"t", "a"}
                               << QStringList{"a"} << QStringList{"a"};
        // Already listed (a reload got there first): nothing added, so the rollback keeps it.
        QTest::newRow("already listed") << QStringList{"a", "t"} << QStringList{"a", "t"} << QStringList{"a", "t"}
                                        << QStringList{"a", "t"} << QStringList{"a", "t"} << QStringList{"a", "t"};
        QTest::newRow("listed, not in order") << QStringList{"t"} << QStringList{} << QStringList{"t"}
                                              << QStringList{"t"} << QStringList{"t"} << QStringList{};
    }

    void restoreAndRollBack()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, order);
        QList<Conversation> conversations = trashStepsList(listed);
        QList<Conversation> trashed = trashStepsList({"t", "u", "t"});
        const TrashListSteps::Lists lists{conversations, trashed, order};
        const TrashListSteps::Restored restored = TrashListSteps::restore(lists, "t");
        QVERIFY(restored.entry);
        QTEST(threadIDsOf(conversations), "listAfterRestore");
        QTEST(order, "orderAfterRestore");
        QCOMPARE(threadIDsOf(trashed), QStringList{"u"}); // every entry of the id leaves
        TrashListSteps::rollBackRestore(lists, restored);
        QTEST(threadIDsOf(conversations), "listAfterRollback");
        QTEST(order, "orderAfterRollback");
        QCOMPARE(threadIDsOf(trashed), (QStringList{"u", "t"})); // at the end, not its old place
    }

    void restoreOfAnUnknownIDChangesNothing()
    {
        QList<Conversation> conversations = trashStepsList({"a"});
        QList<Conversation> trashed = trashStepsList({"u"});
        QStringList order{"a"};
        const TrashListSteps::Restored restored = TrashListSteps::restore({conversations, trashed, order}, "zz");
        QVERIFY(!restored.entry);
        QCOMPARE(threadIDsOf(conversations), QStringList{"a"});
        QCOMPARE(threadIDsOf(trashed), QStringList{"u"});
    }

    void eraseKeepsTheEntryForItsRollback()
    {
        QList<Conversation> trashed = trashStepsList({"t", "u"});
        const std::optional<Conversation> kept = TrashListSteps::erase(trashed, "t");
        QVERIFY(kept);
        QCOMPARE(threadIDsOf(trashed), QStringList{"u"});
        TrashListSteps::appendToTrash(trashed, *kept);
        TrashListSteps::appendToTrash(trashed, *kept);
        QCOMPARE(threadIDsOf(trashed), (QStringList{"u", "t"}));
        QVERIFY(!TrashListSteps::erase(trashed, "zz"));
    }
};

KAVO_TEST(TestTrashListSteps)
#include "TestTrashListSteps.moc"
