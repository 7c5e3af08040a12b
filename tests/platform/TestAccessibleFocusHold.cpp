#include "platform/AccessibleAnnouncement.h"
#include "platform/AccessibleCurrentRow.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/AccessibleTabBar.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// A window with a field, a tree of three rows, a list of three rows the field drives, a check
// box and a tab bar, on a page that can be swapped for an empty one; the window active and shown.
struct ReportsWindow
{
    ReportsWindow()
    {
        auto* column = new QVBoxLayout(&window);
        column->setSizeConstraint(QLayout::SetNoConstraint);
        field = new QLineEdit(&window);
        column->addWidget(field);
        pages = new QStackedWidget(&window);
        column->addWidget(pages);
        auto* page = new QWidget(pages);
        auto* inPage = new QVBoxLayout(page);
        tree = new QTreeView(page);
        tree->setModel(&rows);
        inPage->addWidget(tree);
        list = new QListView(page);
        list->setModel(&rows);
        list->setFocusPolicy(Qt::NoFocus);
        inPage->addWidget(list);
        box = new QCheckBox(QStringLiteral("Standard"), page);
        inPage->addWidget(box);
        tabs = new QTabBar(page);
        for (const char* name : {"Document", "Folder", "Library"})
            tabs->addTab(QString::fromLatin1(name));
        inPage->addWidget(tabs);
        pages->addWidget(page);
        // A pane beside the page that opens from nothing, with a field to type in.
        pane = new QWidget(&window);
        pane->setFixedWidth(0);
        auto* inPane = new QVBoxLayout(pane);
        inPane->setContentsMargins(0, 0, 0, 0);
        paneField = new QLineEdit(pane);
        paneField->setAccessibleName(QStringLiteral("Ask about your notes"));
        inPane->addWidget(paneField);
        column->addWidget(pane);
        otherPage = new QWidget(pages);
        pages->addWidget(otherPage);
        for (const char* name : {"One", "Two", "Three"})
            rows.appendRow(new QStandardItem(QString::fromLatin1(name)));
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QStandardItemModel rows;
    QWidget window;
    QLineEdit* field = nullptr;
    QStackedWidget* pages = nullptr;
    QTreeView* tree = nullptr;
    QListView* list = nullptr;
    QCheckBox* box = nullptr;
    QTabBar* tabs = nullptr;
    QWidget* pane = nullptr;
    QLineEdit* paneField = nullptr;
    QWidget* otherPage = nullptr;
};

// The window shown with the keys in its tree, then, once nothing is held, the focus reports held
// and the keys moved to the field; the ear has heard nothing since the hold began.
bool keysMovedToTheFieldWhileHeld(ReportsWindow& window, AccessibilityEar& ear)
{
    if (!window.show())
        return false;
    window.tree->setFocus();
    if (!QTest::qWaitFor([] { return !AccessibleFocusHold::isHeld(); }))
        return false;
    ear.clear();
    AccessibleFocusHold::untilSettled();
    window.field->setFocus();
    return true;
}

// What is done to the window: first to set it up, then the step whose report is listened for.
using WindowStep = std::function<void(ReportsWindow&)>;

} // namespace

Q_DECLARE_METATYPE(WindowStep)

// A screen reader is told of the focus only where the keys are, and of nothing hidden.
class TestAccessibleFocusHold : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AccessibleFocusHold::install();
        // Tab bars heard as in the application.
        AccessibleTabBar::install();
    }

    // A control of a pane scrolled sideways, reaching past the window's edge with its part out
    // of the pane's view, is in its place: Tab onto it is heard.
    void aControlOfAPaneScrolledSidewaysIsHeard()
    {
        QWidget window;
        window.resize(300, 200);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        before->setGeometry(10, 10, 80, 30);
        auto* pane = new QScrollArea(&window);
        pane->setGeometry(150, 50, 140, 140);
        auto* content = new QWidget;
        content->setFixedSize(400, 120);
        auto* wide = new QPushButton(QStringLiteral("Recent failures"), content);
        wide->setGeometry(0, 10, 390, 40);
        pane->setWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        wide->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(wide->hasFocus());
        QStringList heard;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            heard << focus.name;
        QCOMPARE(heard, QStringList{QStringLiteral("Recent failures")});
    }

    void onlyTheControlWithTheKeysIsHeard_data()
    {
        QTest::addColumn<WindowStep>("setup");
        QTest::addColumn<WindowStep>("act");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("heard");
        const WindowStep keysInField = [](ReportsWindow& window) { window.field->setFocus(); };
        const WindowStep keysInTree = [](ReportsWindow& window) { window.tree->setFocus(); };
        const WindowStep treeHidden = [](ReportsWindow& window) {
            window.tree->setFocus();
            window.pages->setCurrentWidget(window.otherPage);
        };
        const WindowStep nextTreeRow = [](ReportsWindow& window) {
            const int row = window.tree->currentIndex().isValid() ? window.tree->currentIndex().row() + 1 : 1;
            window.tree->setCurrentIndex(window.rows.index(row, 0));
        };
        const WindowStep check = [](ReportsWindow& window) { window.box->toggle(); };
        const WindowStep nextTab = [](ReportsWindow& window) { window.tabs->setCurrentIndex(window.tabs->currentIndex() + 1); };
        const WindowStep otherPageShown = [](ReportsWindow& window) { window.pages->setCurrentWidget(window.otherPage); };
        const int focus = int(QAccessible::Focus);
        const int state = int(QAccessible::StateChanged);
        const int selection = int(QAccessible::Selection);
        // A refresh or a new row moves the tree's current row while the keys are elsewhere.
        QTest::newRow("tree's row changed while a field has the keys") << keysInField << nextTreeRow << focus << false;
        QTest::newRow("tree's row changed while it has the keys") << keysInTree << nextTreeRow << focus << true;
        QTest::newRow("tree's row changed while another page shows") << treeHidden << nextTreeRow << focus << false;
        QTest::newRow("check box set while another page shows") << otherPageShown << check << state << false;
        QTest::newRow("tab chosen while another page shows") << otherPageShown << nextTab << selection << false;
        QTest::newRow("tab chosen while shown") << keysInField << nextTab << selection << true;
        QTest::newRow("check box set while shown") << keysInField << check << state << true;
        // The list's selected row driven from the field: told as selected, never as the focus.
        const WindowStep driveListRow = [](ReportsWindow& window) { announceCurrentRow(window.list, 2); };
        QTest::newRow("list row driven by the field with the keys") << keysInField << driveListRow << selection << true;
        QTest::newRow("list row driven, as no focus") << keysInField << driveListRow << focus << false;
        QTest::newRow("list row driven while another page shows") << treeHidden << driveListRow << selection << false;
    }
    void onlyTheControlWithTheKeysIsHeard()
    {
        QFETCH(WindowStep, setup);
        QFETCH(WindowStep, act);
        QFETCH(int, type);
        QFETCH(bool, heard);
        ReportsWindow window;
        QVERIFY(window.show());
        AccessibilityEar ear;
        setup(window);
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        ear.clear();
        act(window);
        const QList<AccessibilityEar::Heard> reports = ear.ofType(QAccessible::Event(type));
        QCOMPARE(!reports.isEmpty(), heard);
        // What passes is heard once, as it was made (a tab chosen and the tab left, each once).
        QSet<QAccessible::Id> told;
        for (const AccessibilityEar::Heard& report : reports)
            QVERIFY(!std::exchange(told, told + QSet<QAccessible::Id>{report.element}).contains(report.element));
    }


    // A tree or a tab bar taking the keys is heard by its row or tab that has them, not by its own
    // name alone (or, a tab bar without one, by nothing).
    void aListTakingTheKeysIsHeardByItsRow_data()
    {
        QTest::addColumn<bool>("tabBar");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("tree") << false << "Two" << int(QAccessible::TreeItem);
        QTest::newRow("tab bar") << true << "Folder" << int(QAccessible::PageTab);
    }
    void aListTakingTheKeysIsHeardByItsRow()
    {
        QFETCH(bool, tabBar);
        QFETCH(QString, name);
        QFETCH(int, role);
        ReportsWindow window;
        QVERIFY(window.show());
        window.tree->setCurrentIndex(window.rows.index(1, 0));
        window.tabs->setCurrentIndex(1);
        window.field->setFocus();
        AccessibilityEar ear;
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        ear.clear();
        QWidget* list = tabBar ? static_cast<QWidget*>(window.tabs) : window.tree;
        list->setFocus(Qt::TabFocusReason);
        const QList<AccessibilityEar::Heard> heard = ear.ofType(QAccessible::Focus);
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.first().name, name);
        QCOMPARE(int(heard.first().role), role);
    }

    // A row the field's keys drive, told while the focus moves are held (the palette typed into as
    // it opens), ends the hold: the field is heard as the focus, then the row as selected, at once.
    void aDrivenRowEndsAHold()
    {
        ReportsWindow window;
        window.list->selectionModel()->select(window.rows.index(1, 0), QItemSelectionModel::ClearAndSelect);
        AccessibilityEar ear;
        QVERIFY(keysMovedToTheFieldWhileHeld(window, ear));
        QVERIFY(ear.ofType(QAccessible::Focus).isEmpty());
        window.rows.item(1)->setText(QStringLiteral("Twenty")); // typing filled the row anew
        announceCurrentRow(window.list, 1);
        QVERIFY(!AccessibleFocusHold::isHeld());
        const QList<AccessibilityEar::Heard> focus = ear.ofType(QAccessible::Focus);
        QCOMPARE(focus.size(), 1);
        QCOMPARE(focus.constFirst().object.data(), window.field);
        QCOMPARE(ear.selectedRows().size(), 1);
        QCOMPARE(ear.selectedRows().constFirst().name, QStringLiteral("Twenty"));
        qsizetype focusAt = -1;
        qsizetype rowAt = -1;
        for (qsizetype at = 0; at < ear.heard().size(); ++at) {
            if (ear.heard().at(at).type == QAccessible::Focus)
                focusAt = at;
            else if (ear.heard().at(at).type == QAccessible::Selection)
                rowAt = at;
        }
        QVERIFY(focusAt >= 0 && focusAt < rowAt);
    }

    // An announcement made while the focus moves are held (a reply said as the composer's fresh
    // field takes the keys) is told after the focus, which would break it off, and once.
    void anAnnouncementWaitsForTheFocus()
    {
        ReportsWindow window;
        AccessibilityEar ear;
        QVERIFY(keysMovedToTheFieldWhileHeld(window, ear));
        AccessibleAnnouncement announcement(&window.window);
        announcement.announce(QStringLiteral("The Nile."));
        QVERIFY(ear.announcements().isEmpty());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        const QList<AccessibilityEar::Heard> heard = ear.heard();
        const auto focus = std::find_if(heard.begin(), heard.end(),
                                        [](const AccessibilityEar::Heard& h) { return h.type == QAccessible::Focus; });
        QVERIFY(focus != heard.end());
        QCOMPARE(focus->object.data(), window.field);
        QCOMPARE(ear.announcements().size(), 1);
        QCOMPARE(ear.announcements().first().name, QStringLiteral("The Nile."));
        const auto said = std::find_if(heard.begin(), heard.end(), [](const AccessibilityEar::Heard& h) {
            return h.type == QAccessible::ObjectShow && h.role == QAccessible::Notification;
        });
        QVERIFY(said > focus);

        // Not held, it is heard at once.
        ear.clear();
        announcement.announce(QStringLiteral("The Rhine."));
        QCOMPARE(ear.announcements().size(), 1);
    }

    // What changed while hidden is told once it shows again, so that a reader that read it
    // before does not keep the old state; once for each part, however often it changed.
    // The keys landing in a field with no room on screen (a pane opening from nothing) or laid
    // out past the window's edge (a column not settled yet) are not heard there; once the field
    // is in place, it is heard once, unless the keys went on.
    void aFieldNotInPlaceIsHeardOnceItIs_data()
    {
        QTest::addColumn<bool>("pastTheEdge");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<bool>("keysGoOn");
        QTest::addColumn<QStringList>("heard");
        const QString field = QStringLiteral("Ask about your notes");
        QTest::newRow("no room, the pane opening") << false << false << true << false << QStringList{field};
        QTest::newRow("no room in a held move, the pane opening") << false << true << true << false << QStringList{field};
        QTest::newRow("no room, the pane staying closed") << false << false << false << false << QStringList{};
        // The window's own field, which has no name.
        QTest::newRow("no room, the keys going on to a shown field") << false << false << false << true << QStringList{QString()};
        QTest::newRow("past the edge, then laid out inside") << true << false << true << false << QStringList{field};
        QTest::newRow("past the edge in a held move, then laid out inside") << true << true << true << false << QStringList{field};
    }
    void aFieldNotInPlaceIsHeardOnceItIs()
    {
        QFETCH(bool, pastTheEdge);
        QFETCH(bool, held);
        QFETCH(bool, placed);
        QFETCH(bool, keysGoOn);
        QFETCH(QStringList, heard);
        ReportsWindow window;
        QVERIFY(window.show());
        window.tree->setFocus();
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        if (pastTheEdge) {
            // Out of the layout, half beyond the window's right edge.
            window.pane->setFixedWidth(240);
            window.paneField->setParent(&window.window);
            window.paneField->setGeometry(window.window.width() - 40, 0, 200, 24);
            window.paneField->show();
        }
        AccessibilityEar ear;
        if (held)
            AccessibleFocusHold::untilSettled();
        window.paneField->setFocus(Qt::OtherFocusReason);
        QVERIFY(window.paneField->hasFocus());
        QTest::qWait(300);
        QVERIFY(ear.ofType(QAccessible::Focus).isEmpty());
        if (placed && pastTheEdge)
            window.paneField->move(0, 0);
        else if (placed)
            window.pane->setFixedWidth(240);
        if (keysGoOn)
            window.field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(!AccessibleFocusHold::isHeld(), 3000);
        QStringList names;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            names << focus.name;
        QCOMPARE(names, heard);
    }

    void aHiddenChangeIsToldOnceShown_data()
    {
        QTest::addColumn<WindowStep>("change");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("told");
        QTest::newRow("check box") << WindowStep([](ReportsWindow& window) {
            window.box->toggle();
            window.box->toggle();
            window.box->toggle();
        }) << int(QAccessible::StateChanged) << 1;
        // The second and third tabs were chosen, the first left.
        QTest::newRow("tab") << WindowStep([](ReportsWindow& window) {
            window.tabs->setCurrentIndex(1);
            window.tabs->setCurrentIndex(2);
            window.tabs->setCurrentIndex(1);
        }) << int(QAccessible::Selection) << 3;
        // A control's name and description changed while it lay on a page not shown, each
        // told once, as it reads when shown.
        QTest::newRow("name") << WindowStep([](ReportsWindow& window) {
            window.box->setText(QStringLiteral("Strict"));
            window.box->setText(QStringLiteral("Loose"));
        }) << int(QAccessible::NameChanged) << 1;
        QTest::newRow("description") << WindowStep([](ReportsWindow& window) {
            window.box->setAccessibleDescription(QStringLiteral("Checks every line."));
        }) << int(QAccessible::DescriptionChanged) << 1;
    }
    void aHiddenChangeIsToldOnceShown()
    {
        QFETCH(WindowStep, change);
        QFETCH(int, type);
        QFETCH(int, told);
        ReportsWindow window;
        QVERIFY(window.show());
        AccessibilityEar ear;
        QWidget* page = window.pages->currentWidget();
        window.pages->setCurrentWidget(window.otherPage);
        change(window);
        QVERIFY(ear.ofType(QAccessible::Event(type)).isEmpty());
        window.pages->setCurrentWidget(page);
        QCOMPARE(ear.ofType(QAccessible::Event(type)).size(), told);
        if (type == int(QAccessible::StateChanged))
            QVERIFY(window.box->isChecked());
        if (type == int(QAccessible::NameChanged))
            QCOMPARE(ear.ofType(QAccessible::NameChanged).first().name, QStringLiteral("Loose"));
    }

    // A list or tree coming back into sight is told of, the parts its element does not list (the
    // viewport it draws its rows in, its scroll bar's holder) not: a reader told of one finds an
    // element its view disowns.
    void thePartsOfRowsAreNotToldOf()
    {
        ReportsWindow window;
        for (int row = 0; row < 60; ++row)
            window.rows.appendRow(new QStandardItem(QStringLiteral("Row %1").arg(row)));
        window.window.resize(320, 360);
        QVERIFY(window.show());
        QTRY_VERIFY(window.tree->verticalScrollBar()->isVisible());
        window.pages->setCurrentWidget(window.otherPage);
        AccessibilityEar ear;
        window.pages->setCurrentIndex(0);
        QTRY_VERIFY(window.tree->isVisible() && window.list->isVisible());
        QCoreApplication::processEvents();
        const QList<AccessibilityEar::Heard>& heard = ear.heard();
        const auto aboutPartsOf = [&heard](const QWidget* view) {
            return std::count_if(heard.cbegin(), heard.cend(), [view](const AccessibilityEar::Heard& h) {
                const auto* part = qobject_cast<const QWidget*>(h.object.data());
                return part && part->parentWidget() == view;
            });
        };
        QVERIFY(std::any_of(heard.cbegin(), heard.cend(), [&window](const AccessibilityEar::Heard& h) { return h.object == window.tree; }));
        QCOMPARE(aboutPartsOf(window.tree), 0);
        QCOMPARE(aboutPartsOf(window.list), 0);
    }
};

KAVO_TEST(TestAccessibleFocusHold)
#include "TestAccessibleFocusHold.moc"
