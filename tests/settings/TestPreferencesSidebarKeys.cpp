#include "platform/AccessibleFocusHold.h"
#include "settings/PreferencesView.h"
#include "support/AccessibilityEar.h"
#include "support/TabStopWalk.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

// The settings sidebar by keyboard: pane rows only, the keyboard's row drawn.
class TestPreferencesSidebarKeys : public QObject
{
    Q_OBJECT
private:
    static std::unique_ptr<PreferencesView> makeActiveView()
    {
        auto view = std::make_unique<PreferencesView>(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        view->resize(920, 720);
        view->show();
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get()))
            return nullptr;
        return view;
    }

    static QString currentText(const PreferencesView& view)
    {
        const QListWidgetItem* item = view.sidebarList()->currentItem();
        return item ? item->text() : QString();
    }

private slots:
    void arrowsStepOverHeadings()
    {
        auto view = makeActiveView();
        QVERIFY(view);
        QListWidget* list = view->sidebarList();
        list->setFocus(Qt::TabFocusReason);
        const QStringList headings = view->sidebarHeadings();
        QStringList panes;
        for (const PreferencesPane& pane : view->sidebarPanes())
            panes << pane.title();
        QCOMPARE(currentText(*view), view->selectedPane().title());
        // Above the first pane is only the first heading.
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(currentText(*view), panes.first());
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(currentText(*view), panes.first());
        QStringList reached{currentText(*view)};
        for (int step = 1; step < panes.size(); ++step) {
            QTest::keyClick(list, Qt::Key_Down);
            reached << currentText(*view);
            // Each step chooses the pane it lands on.
            QCOMPARE(view->selectedPane().title(), reached.last());
        }
        QCOMPARE(reached, panes);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(currentText(*view), panes.last());
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(currentText(*view), panes.first());
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(currentText(*view), panes.last());
        for (int step = 1; step < panes.size(); ++step)
            QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(currentText(*view), panes.first());
        QVERIFY(!headings.contains(currentText(*view)));
    }

    void focusedRowIsMarked_data() { addAppearanceRows(); }
    void focusedRowIsMarked()
    {
        const RowAppearance appearance;
        auto view = makeActiveView();
        QVERIFY(view);
        // Reached with Tab from the search field, as a keyboard user does.
        view->searchField()->setFocus(Qt::TabFocusReason);
        QList<TabStop> stops = walkTabStops(view->currentPaneView(), 2);
        QCOMPARE(stops.size(), 2);
        QCOMPARE(stops.at(1).widget.data(), view->sidebarList());
        QVERIFY2(stops.at(1).marked, "the sidebar list draws no focus");
        // The mark sits on the keyboard's row, the chosen one.
        QListWidget* list = view->sidebarList();
        list->setFocus(Qt::TabFocusReason);
        const QRect row = list->visualItemRect(list->currentItem());
        const QImage focused = list->viewport()->grab(row).toImage();
        view->searchField()->setFocus(Qt::TabFocusReason);
        QVERIFY(list->viewport()->grab(row).toImage() != focused);
    }
    // A row of the pane list is heard as focused only while the list has the keys: with them in the
    // search field, no row says it has them, and Tab to the list lands on the chosen row, heard once.
    void onlyTheListWithTheKeysHasAFocusedRow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("as the window opens") << QString();
        QTest::newRow("after a search") << QStringLiteral("mail");
        QTest::newRow("back from the list by Shift+Tab") << QStringLiteral("back");
    }
    void onlyTheListWithTheKeysHasAFocusedRow()
    {
        QFETCH(QString, before);
        auto view = makeActiveView();
        QVERIFY(view);
        QListWidget* list = view->sidebarList();
        QLineEdit* search = view->searchField();
        search->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));
        if (before == QLatin1String("back")) {
            list->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));
        } else if (!before.isEmpty()) {
            QTest::keyClicks(search, before);
        }
        const QString chosen = view->selectedPane().title();
        QStringList focusedRows;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(list);
        QVERIFY(element);
        for (int i = 0; i < element->childCount(); ++i)
            if (QAccessibleInterface* row = element->child(i); row && row->state().focused)
                focusedRows << row->text(QAccessible::Name);
        QVERIFY2(focusedRows.isEmpty(), qPrintable(focusedRows.join(QStringLiteral(", "))));

        AccessibilityEar ear;
        QTest::keyClick(search, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(currentText(*view), chosen);
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QStringList heard;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            heard << focus.name;
        QCOMPARE(heard, QStringList{chosen});
    }

    // Tab from the pane list goes to the pane's first control, which shows that it has the keys:
    // not to the page's scroll area, which draws no focus.
    void tabFromTheListReachesAMarkedControl()
    {
        auto view = makeActiveView();
        QVERIFY(view);
        QStringList unmarked;
        for (const PreferencesPane& pane : view->sidebarPanes()) {
            view->setSelectedPane(pane);
            view->sidebarList()->setFocus(Qt::TabFocusReason);
            const QList<TabStop> stops = walkTabStops(nullptr, 2);
            QCOMPARE(stops.size(), 2);
            const TabStop& first = stops.at(1);
            QVERIFY(first.widget);
            // A pane with no control yet (its backend is not there) hands Tab on to the search field.
            if (first.widget == view->searchField())
                continue;
            if (qobject_cast<QAbstractScrollArea*>(first.widget.data()) || !first.marked)
                unmarked << pane.title() + QStringLiteral(": ") + unmarkedTabStops({TabStop{first.widget, false}}).join(QString());
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral("; "))));
    }
};

KAVO_TEST(TestPreferencesSidebarKeys)
#include "TestPreferencesSidebarKeys.moc"
