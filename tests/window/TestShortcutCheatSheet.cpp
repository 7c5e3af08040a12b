#include "platform/UserDefaults.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"
#include "window/ShortcutCheatSheetView.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

class TestShortcutCheatSheet : public QObject
{
    Q_OBJECT
    static QString native(QKeyCombination combination)
    {
        return QKeySequence(combination).toString(QKeySequence::NativeText);
    }
    static QString dashboardKeys()
    {
        const QList<ShortcutCheatSheetView::Section> sections = ShortcutCheatSheetView::sections();
        for (const ShortcutCheatSheetView::Row& row : sections.first().rows) {
            if (row.label == QLatin1String("Toggle Dashboard (anywhere)"))
                return row.keys;
        }
        return {};
    }

private slots:
    void init() { UserDefaults::standard().remove(QStringLiteral("dashboard_hotkey")); }

    void tableHasItsSectionsAndRowsInOrder()
    {
        const QList<ShortcutCheatSheetView::Section> sections = ShortcutCheatSheetView::sections();
        QStringList titles;
        QList<int> counts;
        for (const auto& section : sections) {
            titles << section.title;
            counts << section.rows.size();
        }
        QCOMPARE(titles, (QStringList{"Navigation", "Conversations", "Shell approval / cookie sheet", "Help"}));
        QCOMPARE(counts, (QList<int>{9, 3, 4, 1}));
        QCOMPARE(sections[0].rows[0], (ShortcutCheatSheetView::Row{"Command palette", native(Qt::CTRL | Qt::Key_K)}));
        QCOMPARE(sections[0].rows[6].keys, native(Qt::CTRL | Qt::ALT | Qt::Key_Right) + " / " + native(Qt::CTRL | Qt::ALT | Qt::Key_Left));
        QCOMPARE(sections[0].rows[7].label, QStringLiteral("Jump to tab 1–9"));
        QCOMPARE(sections[2].rows[2].keys, native(Qt::CTRL | Qt::Key_1) + " / " + native(Qt::CTRL | Qt::Key_2) + " / "
                                               + native(Qt::CTRL | Qt::Key_3) + " / " + native(Qt::CTRL | Qt::Key_4));
        QCOMPARE(sections[3].rows[0], (ShortcutCheatSheetView::Row{"Show this cheat sheet", native(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash)}));
    }

    void dashboardRowShowsTheStoredHotKey_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing stored: the default") << QString() << QStringLiteral("Shift+Alt+D");
        QTest::newRow("control, shift and K") << QStringLiteral("control+shift+k") << QStringLiteral("Super+Shift+K");
        QTest::newRow("spaces and capitals") << QStringLiteral(" Command + Space ") << QStringLiteral("Ctrl+Space");
    }
    void dashboardRowShowsTheStoredHotKey()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        if (!stored.isNull())
            UserDefaults::standard().setValue(QStringLiteral("dashboard_hotkey"), stored);
        QCOMPARE(dashboardKeys(), shown);
    }

    void unreadableShortcutShowsAsStored()
    {
        QCOMPARE(ShortcutCheatSheetView::displayShortcut(QStringLiteral("+")), QStringLiteral("+"));
    }

    void sheetShowsEveryRowWithItsDividerAndWrapsTheNote()
    {
        ShortcutCheatSheetView view;
        int dismissed = 0;
        view.dismiss = [&dismissed] { ++dismissed; };
        view.resize(560, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        int halfDividers = 0;
        for (QFrame* frame : view.findChildren<QFrame*>()) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(frame->graphicsEffect());
            if (frame->frameShape() == QFrame::HLine && effect && qFuzzyCompare(effect->opacity(), 0.5))
                ++halfDividers;
        }
        QCOMPARE(halfDividers, 17);

        auto* note = view.findChild<QLabel*>(QStringLiteral("noteText"));
        QVERIFY(note);
        QVERIFY(note->wordWrap());
        QVERIFY2(note->height() > 2 * note->fontMetrics().lineSpacing(), "the note wraps over several lines");
        QVERIFY(note->text().contains(native(Qt::CTRL | Qt::ALT | Qt::Key_9)));

        auto* done = view.findChild<QPushButton*>(QStringLiteral("doneButton"));
        QVERIFY(done && done->isDefault());
        done->click();
        QCOMPARE(dismissed, 1);
        if (qEnvironmentVariableIsSet("KAVO_SHOT_DIR"))
            view.grab().save(qEnvironmentVariable("KAVO_SHOT_DIR") + QStringLiteral("/cheatsheet.png"));
    }

    // The tab keys the desktop's workspace switching takes stay Kavo's, and the sheet says so.
    void sheetNotesTheDesktopsWorkspaceKeys()
    {
        ShortcutCheatSheetView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* note = view.findChild<QLabel*>(QStringLiteral("desktopCollisionNote"));
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QVERIFY(note->wordWrap());
        QCOMPARE(note->text(), ShortcutCheatSheetView::desktopCollisionText());
        QVERIFY(note->text().contains(native(Qt::CTRL | Qt::ALT | Qt::Key_Right)));
        QVERIFY(note->text().contains(native(Qt::CTRL | Qt::ALT | Qt::Key_Left)));
        QVERIFY(note->text().contains(QLatin1String("switch workspaces")));
    }

    // A keyboard and screen-reader user reads the table row by row: Tab from Done lands on the
    // first row, heard as an item of its section's list that says what the shortcut does and its
    // keys; the arrows move a row, each heard once; Tab leaves the table; the scroll area is no
    // stop of its own.
    void rowsAreReadOneByOneByKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::newRow("Tab lands on the first row") << QList<int>{} << 0 << 0;
        QTest::newRow("Down reads the next") << QList<int>{Qt::Key_Down} << 0 << 1;
        QTest::newRow("Down, Down, Up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 0 << 1;
        QTest::newRow("End reads the last") << QList<int>{Qt::Key_End} << -1 << -1;
        QTest::newRow("Up at the first stays") << QList<int>{Qt::Key_Up} << 0 << 0;
    }
    void rowsAreReadOneByOneByKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, section);
        QFETCH(int, row);
        const QList<ShortcutCheatSheetView::Section> sections = ShortcutCheatSheetView::sections();
        const ShortcutCheatSheetView::Section& expectedSection = section < 0 ? sections.last() : sections.at(section);
        const ShortcutCheatSheetView::Row& expectedRow = row < 0 ? expectedSection.rows.last() : expectedSection.rows.at(row);
        ShortcutCheatSheetView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QTRY_VERIFY(view.isActiveWindow());
        auto* scroll = view.findChild<QScrollArea*>();
        QVERIFY(scroll);
        QCOMPARE(scroll->focusPolicy(), Qt::NoFocus);
        auto* done = view.findChild<QPushButton*>(QStringLiteral("doneButton"));
        QVERIFY(done);
        done->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(done->hasFocus());
        AccessibilityEar ear;
        QTest::keyClick(done, Qt::Key_Tab);
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused != done);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
        QVERIFY(element);
        const QString name = expectedRow.label + QStringLiteral(", ") + expectedRow.keys;
        QCOMPARE(element->role(), QAccessible::ListItem);
        QCOMPARE(element->text(QAccessible::Name), name);
        QVERIFY(element->parent());
        QCOMPARE(element->parent()->role(), QAccessible::List);
        QCOMPARE(element->parent()->text(QAccessible::Name), expectedSection.title);
        const QList<AccessibilityEar::Heard> heard = ear.ofType(QAccessible::Focus);
        QVERIFY(!heard.isEmpty());
        QCOMPARE(heard.last().name, name);
        QVERIFY(heard.size() <= keys.size() + 1);
        // The row is scrolled into view.
        const QRect shown = scroll->viewport()->rect();
        QVERIFY(shown.contains(QRect(focused->mapTo(scroll->viewport(), QPoint()), focused->size())));
        // Tab leaves the table (the sheet's one other stop is Done).
        QTest::keyClick(focused, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), done);
    }

    void presentedSheetClosesWithReturn()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<QDialog> sheet = ShortcutCheatSheetView::present(&window);
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::keyClick(sheet, Qt::Key_Return);
        QTRY_VERIFY(!sheet);
    }
};

KAVO_TEST(TestShortcutCheatSheet)
#include "TestShortcutCheatSheet.moc"
