#include "platform/AccessibleFocusHold.h"
#include "settings/PreferencesView.h"
#include "support/AccessibilityEar.h"
#include "support/TabStopWalk.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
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

    // A screen reader hears the pane rows as items to choose, the section headings as headings
    // and the line saying nothing matched as text; only the pane rows can be chosen or pressed.
    void linesAreHeardByWhatTheyAre_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("every pane") << QString();
        QTest::newRow("some panes") << QStringLiteral("mail");
        QTest::newRow("nothing matches") << QStringLiteral("zzz");
    }
    void linesAreHeardByWhatTheyAre()
    {
        QFETCH(QString, filter);
        auto view = makeActiveView();
        QVERIFY(view);
        view->setSidebarFilter(filter);
        QListWidget* list = view->sidebarList();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(list);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::List);
        QCOMPARE(element->childCount(), list->count());
        const QStringList headings = view->sidebarHeadings();
        QStringList panes;
        for (const PreferencesPane& pane : view->sidebarPanes())
            panes << pane.title();
        QStringList heardHeadings;
        QStringList heardPanes;
        QStringList heardTexts;
        for (int row = 0; row < element->childCount(); ++row) {
            QAccessibleInterface* line = element->child(row);
            QVERIFY(line);
            QCOMPARE(line->parent(), element);
            QCOMPARE(element->indexOfChild(line), row);
            QCOMPARE(element->child(row), line);
            QCOMPARE(line->text(QAccessible::Name), list->item(row)->text());
            QVERIFY(line->text(QAccessible::Description).isEmpty());
            const QAccessible::State state = line->state();
            const QPoint centre = line->rect().center();
            const QRect viewport(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
            QCOMPARE(element->childAt(centre.x(), centre.y()), viewport.contains(centre) ? line : nullptr);
            switch (line->role()) {
            case QAccessible::ListItem:
                heardPanes << line->text(QAccessible::Name);
                QVERIFY(state.selectable && state.focusable);
                QCOMPARE(line->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
                break;
            case QAccessible::Heading:
            case QAccessible::StaticText:
                (line->role() == QAccessible::Heading ? heardHeadings : heardTexts) << line->text(QAccessible::Name);
                QVERIFY(!state.selectable && !state.focusable && !state.selected);
                QVERIFY(line->actionInterface()->actionNames().isEmpty());
                break;
            default:
                QFAIL(qPrintable(QStringLiteral("line %1 heard as role %2").arg(row).arg(int(line->role()))));
            }
        }
        QCOMPARE(heardHeadings, headings);
        QCOMPARE(heardPanes, panes);
        QCOMPARE(heardTexts, panes.isEmpty() ? QStringList{QStringLiteral("No matching settings")} : QStringList{});
        if (panes.isEmpty())
            return;
        // The chosen pane's row is the one with the keys; a press on another row chooses that pane.
        list->setFocus(Qt::TabFocusReason);
        QAccessibleInterface* focused = element->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), view->selectedPane().title());
        QVERIFY(focused->state().focused && focused->state().selected);
        const int last = list->count() - 1;
        element->child(last)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(view->selectedPane().title(), panes.last());
        QVERIFY(element->child(last)->state().selected);
    }
};

KAVO_TEST(TestPreferencesSidebarKeys)
#include "TestPreferencesSidebarKeys.moc"
