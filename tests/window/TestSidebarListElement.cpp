#include "support/TestRegistry.h"
#include "window/sidebar/SidebarConversationListAccessible.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarListActions.h"
#include "window/sidebar/SidebarListState.h"

#include <QAccessible>
#include <QTest>

// The conversation list's element lists its lines only: the viewport they are drawn in (which
// holds a rename's field) has the list for its parent too, and is told it is none of its lines.
class TestSidebarListElement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installSidebarConversationListAccessibility(); }

    void theViewportIsNoLineOfTheList()
    {
        SidebarListState state;
        SidebarListActions actions;
        SidebarConversationListCanvas list(&state, &actions);
        list.resize(240, 320);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(element);
        QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(list.viewport());
        QVERIFY(viewport);
        QCOMPARE(viewport->parent(), element);
        QCOMPARE(element->indexOfChild(viewport), -1);
        for (int index = 0; index < element->childCount(); ++index)
            QCOMPARE(element->indexOfChild(element->child(index)), index);
    }
};

KAVO_TEST(TestSidebarListElement)
#include "TestSidebarListElement.moc"
