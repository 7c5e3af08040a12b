#include "support/TestRegistry.h"
#include "window/sidebar/SidebarDragItems.h"
#include "window/sidebar/SidebarDragMimeData.h"
#include "window/sidebar/SidebarDropHandling.h"
#include "window/sidebar/SidebarDropTasks.h"

#include "SidebarStateFixture.h"

#include <QMimeData>
#include <QTest>

#include <memory>


// Reordering the sidebar's top-level entries and routing drops, on a scripted main-window state.
class TestSidebarDropOrdering : public QObject
{
    Q_OBJECT

    static SidebarDisplayRow folderRow(const QString& id)
    {
        return SidebarDisplayRow::makeFolder(ConversationFolder{id, id, 0});
    }
    static SidebarDisplayRow conversationRow(const QString& threadID)
    {
        return SidebarDisplayRow::makeConversation(SidebarStateFixture::conversationsFrom({threadID}).first());
    }
    static SidebarDisplayRow childRow(const QString& threadID, const QString& folderID)
    {
        return SidebarDisplayRow::makeFolderChild(
            SidebarStateFixture::conversationsFrom({threadID + QLatin1Char('@') + folderID}).first(), folderID);
    }

    static SidebarDisplayRow rowFrom(const QString& entry)
    {
        const QString kind = entry.section(QLatin1Char(':'), 0, 0);
        const QString rest = entry.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("folder"))
            return folderRow(rest);
        if (kind == QLatin1String("child"))
            return childRow(rest.section(QLatin1Char('@'), 0, 0), rest.section(QLatin1Char('@'), 1));
        return conversationRow(rest);
    }

    static void waitForDropTasks() { QTRY_COMPARE(SidebarDropTasks::shared().runningCount(), 0); }

    // [F1, A, B, F2, C]; X is in F1 and Y in F2.
    static void seedExample(SidebarStateFixture& state)
    {
        state.sidebarOrder = {"F1", "A", "B", "F2", "C"};
        state.folders = SidebarStateFixture::foldersFrom({"F1", "F2"});
        state.conversations = SidebarStateFixture::conversationsFrom({"A", "X@F1", "B", "C", "Y@F2"});
    }

private slots:
    void moveSidebarItem_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("conversations");
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expectedOrder");
        QTest::addColumn<QStringList>("expectedFolders");
        QTest::addColumn<QStringList>("expectedConversations");
        QTest::addColumn<bool>("stored");

        const QStringList order{"F1", "A", "B", "F2", "C"};
        const QStringList folders{"F1", "F2"};
        const QStringList conversations{"A", "X@F1", "B", "C", "Y@F2"};
        QTest::newRow("conversation above conversation")
            << order << folders << conversations << "C" << "A" << QStringList{"F1", "C", "A", "B", "F2"}
            << folders << QStringList{"C", "X@F1", "A", "B", "Y@F2"} << true;
        QTest::newRow("downwards") << order << folders << conversations << "A" << "C"
                                   << QStringList{"F1", "B", "F2", "A", "C"} << folders
                                   << QStringList{"B", "X@F1", "A", "C", "Y@F2"} << true;
        QTest::newRow("folder above conversation") << order << folders << conversations << "F2" << "A"
                                                   << QStringList{"F1", "F2", "A", "B", "C"} << folders
                                                   << conversations << true;
        QTest::newRow("folder above folder") << order << folders << conversations << "F2" << "F1"
                                             << QStringList{"F2", "F1", "A", "B", "C"} << QStringList{"F2", "F1"}
                                             << conversations << true;
        QTest::newRow("onto itself") << order << folders << conversations << "A" << "A" << order << folders
                                     << conversations << false;
        QTest::newRow("folder onto itself") << order << folders << conversations << "F1" << "F1" << order << folders
                                            << conversations << false;
        QTest::newRow("dragged not in order") << order << folders << conversations << "X" << "A" << order << folders
                                              << conversations << false;
        QTest::newRow("target not in order") << order << folders << conversations << "A" << "Y" << order << folders
                                             << conversations << false;
        QTest::newRow("repeated dragged id collapses")
            << QStringList{"A", "B", "A", "C"} << QStringList{} << QStringList{"A", "B", "C"} << "A" << "C"
            << QStringList{"B", "A", "C"} << QStringList{} << QStringList{"B", "A", "C"} << true;
        QTest::newRow("folder missing from order leaves the list")
            << order << QStringList{"F1", "F2", "F3"} << conversations << "C" << "A"
            << QStringList{"F1", "C", "A", "B", "F2"} << folders << QStringList{"C", "X@F1", "A", "B", "Y@F2"} << true;
        QTest::newRow("order id without conversation is skipped")
            << QStringList{"A", "Z", "B", "C"} << QStringList{} << QStringList{"A", "B", "C"} << "C" << "A"
            << QStringList{"C", "A", "Z", "B"} << QStringList{} << QStringList{"C", "A", "B"} << true;
        QTest::newRow("conversation missing from order keeps its slot")
            << QStringList{"A", "B"} << QStringList{} << QStringList{"A", "N", "B"} << "B" << "A"
            << QStringList{"B", "A"} << QStringList{} << QStringList{"B", "N", "A"} << true;
        QTest::newRow("repeated conversation id does not stop anything")
            << QStringList{"A", "B"} << QStringList{} << QStringList{"A", "A", "B"} << "B" << "A"
            << QStringList{"B", "A"} << QStringList{} << QStringList{"B", "A", "B"} << true;
    }

    void moveSidebarItem()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, conversations);
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(QStringList, expectedOrder);
        QFETCH(QStringList, expectedFolders);
        QFETCH(QStringList, expectedConversations);
        QFETCH(bool, stored);

        SidebarStateFixture state;
        state.sidebarOrder = order;
        state.folders = SidebarStateFixture::foldersFrom(folders);
        state.conversations = SidebarStateFixture::conversationsFrom(conversations);
        ::moveSidebarItem(dragged, target, state.environment());
        waitForDropTasks();

        QCOMPARE(state.sidebarOrder, expectedOrder);
        QCOMPARE(state.folderIDs(), expectedFolders);
        QCOMPARE(SidebarStateFixture::entriesOf(state.conversations), expectedConversations);
        QCOMPARE(state.folderOrderStores, stored ? 1 : 0);
        QCOMPARE(state.conversationOrderStores, stored ? 1 : 0);
        if (stored) {
            QCOMPARE(state.folderDisplayOrder, std::optional<QStringList>(expectedFolders));
            QCOMPARE(state.sanitizeReasons, QStringList{"moveSidebarItem"});
        } else {
            QVERIFY(!state.folderDisplayOrder);
            QVERIFY(state.sanitizeReasons.isEmpty());
        }
    }

    // Where each payload dropped on each kind of row goes (without a backend: no base URL).
    // Rows: "folder:F", "conversation:T" or "child:T@F".
    void rowDropRouting_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("expectedOrder");
        QTest::addColumn<QStringList>("expectedOrganized");

        const QStringList unchanged{"F1", "A", "B", "F2", "C"};
        QTest::newRow("thread on folder") << "kavo-thread:A" << "folder:F2" << unchanged << QStringList{"A>F2"};
        QTest::newRow("thread on folder child") << "kavo-thread:C" << "child:X@F1" << unchanged << QStringList{"C>F1"};
        QTest::newRow("top-level thread on top-level")
            << "kavo-thread:C" << "conversation:A" << QStringList{"F1", "C", "A", "B", "F2"} << QStringList{};
        // Filed: taken out of its folder on the backend first; without a backend nothing happens.
        QTest::newRow("filed thread on top-level, backend not ready")
            << "kavo-thread:X" << "conversation:A" << unchanged << QStringList{};
        QTest::newRow("folder on folder") << "kavo-folder:F2" << "folder:F1" << QStringList{"F2", "F1", "A", "B", "C"}
                                          << QStringList{};
        QTest::newRow("folder on conversation")
            << "kavo-folder:F2" << "conversation:B" << QStringList{"F1", "A", "F2", "B", "C"} << QStringList{};
        QTest::newRow("folder on child of another folder")
            << "kavo-folder:F2" << "child:X@F1" << QStringList{"F2", "F1", "A", "B", "C"} << QStringList{};
        QTest::newRow("folder on its own child") << "kavo-folder:F2" << "child:Y@F2" << unchanged << QStringList{};
        QTest::newRow("blank before prefix") << " kavo-thread:C" << "conversation:A" << unchanged << QStringList{};
        QTest::newRow("id trimmed") << "kavo-thread: C\n" << "conversation:A"
                                    << QStringList{"F1", "C", "A", "B", "F2"} << QStringList{};
        QTest::newRow("bare prefix") << "kavo-folder:" << "folder:F1" << unchanged << QStringList{};
        QTest::newRow("other text") << "hello" << "folder:F1" << unchanged << QStringList{};
    }

    void rowDropRouting()
    {
        QFETCH(QString, payload);
        QFETCH(QString, row);
        QFETCH(QStringList, expectedOrder);
        QFETCH(QStringList, expectedOrganized);

        SidebarStateFixture state;
        seedExample(state);
        const QStringList before = state.sidebarOrder;
        SidebarDragMimeData data(payload);
        QVERIFY(handleSidebarRowDrop(&data, rowFrom(row), state.environment()));
        QCOMPARE(state.dropTargetClears, 1);
        // Answered at once, applied on a later turn.
        QCOMPARE(state.sidebarOrder, before);
        waitForDropTasks();
        QCOMPARE(state.sidebarOrder, expectedOrder);
        QCOMPARE(state.organized, expectedOrganized);
        QVERIFY(state.actionErrors.isEmpty());
    }

    // Data that is not one of our own drags is refused, even with a well-formed payload text.
    void foreignDataIsRefused()
    {
        SidebarStateFixture state;
        seedExample(state);
        QMimeData foreign;
        foreign.setText(QStringLiteral("kavo-thread:C"));
        QVERIFY(!handleSidebarRowDrop(&foreign, conversationRow("A"), state.environment()));
        QVERIFY(!handleSidebarContainerDrop(&foreign, state.environment()));
        QVERIFY(!handleSidebarContainerDrop(nullptr, state.environment()));
        QCOMPARE(state.dropTargetClears, 3);
        waitForDropTasks();
        QCOMPARE(state.sidebarOrder, (QStringList{"F1", "A", "B", "F2", "C"}));
    }

    // A drop inside the sidebar reads only the payload: no export, no owner check.
    void dropNeverAsksForTheFile()
    {
        SidebarStateFixture state;
        seedExample(state);
        const std::unique_ptr<QMimeData> drag(
            SidebarDragItems::conversationDragItem(state.conversations.at(3), nullptr));
        QVERIFY(handleSidebarRowDrop(drag.get(), conversationRow("A"), state.environment()));
        waitForDropTasks();
        QCOMPARE(state.sidebarOrder, (QStringList{"F1", "C", "A", "B", "F2"}));
        QVERIFY(!qobject_cast<SidebarDragMimeData*>(drag.get())->fileResult());
    }

    void containerDropWithoutBackendDoesNothing_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::newRow("filed thread") << "kavo-thread:X";
        QTest::newRow("top-level thread") << "kavo-thread:A";
        QTest::newRow("folder") << "kavo-folder:F1";
    }

    void containerDropWithoutBackendDoesNothing()
    {
        QFETCH(QString, payload);
        SidebarStateFixture state;
        seedExample(state);
        SidebarDragMimeData data(payload);
        QVERIFY(handleSidebarContainerDrop(&data, state.environment()));
        waitForDropTasks();
        QCOMPARE(state.sidebarOrder, (QStringList{"F1", "A", "B", "F2", "C"}));
        QCOMPARE(SidebarStateFixture::entriesOf(state.conversations), (QStringList{"A", "X@F1", "B", "C", "Y@F2"}));
        QVERIFY(state.actionErrors.isEmpty());
    }
};

KAVO_TEST(TestSidebarDropOrdering)
#include "TestSidebarDropOrdering.moc"
