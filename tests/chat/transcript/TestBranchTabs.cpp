#include "chat/transcript/BranchTabsCapsule.h"
#include "design/KavoTheme.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetrics>
#include <QTest>

namespace {

using TabItem = BranchTabsCapsule::Item;

QList<TabItem> threeTabs()
{
    return {{"main-1", "Trip planning", false, true},
            {"b-2", "Hotels", true, false},
            {"b-3", "Flights", false, false}};
}

} // namespace

class TestBranchTabs : public QObject
{
    Q_OBJECT

private slots:
    void emptyListShowsOnlyThePlusButton()
    {
        BranchTabsCapsule capsule;
        capsule.setItems({});
        QVERIFY(capsule.tabButtons().isEmpty());
        QVERIFY(capsule.plusButton());
        QCOMPARE(capsule.plusButton()->accessibleName(), QStringLiteral("New branch"));
        QVERIFY(capsule.plusButton()->toolTip().startsWith(QStringLiteral("New branch (")));
        QVERIFY(capsule.plusButton()->toolTip().contains(QStringLiteral("D)")));
        QCOMPARE(capsule.accessibleName(), QStringLiteral("Conversation tabs"));
    }

    void closeButtonsOnBranchesOnly()
    {
        BranchTabsCapsule capsule;
        capsule.setItems({{"main-1", "Main", true, true}});
        QCOMPARE(capsule.tabButtons().size(), 1);
        QVERIFY(!capsule.closeButton("main-1"));
        capsule.setItems(threeTabs());
        QVERIFY(!capsule.closeButton("main-1"));
        QVERIFY(capsule.closeButton("b-2")); // active
        QVERIFY(capsule.closeButton("b-3"));
        QCOMPARE(capsule.closeButton("b-2")->toolTip(), QStringLiteral("Close this branch"));
        QCOMPARE(capsule.closeButton("b-3")->accessibleName(), QStringLiteral("Close branch Flights"));
        QCOMPARE(capsule.closeButton("b-3")->size(), QSize(16, 16));
        QCOMPARE(capsule.plusButton()->size(), QSize(26, 26));
    }

    // A screen reader hears each tab as a page tab of the capsule's tab list, the active one
    // selected, never as a check box.
    void accessibility_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("selected");
        QTest::newRow("main") << 0 << "Conversation Trip planning" << "Switch to this tab" << false;
        QTest::newRow("active branch") << 1 << "Branch Hotels" << "Currently selected" << true;
        QTest::newRow("other branch") << 2 << "Branch Flights" << "Switch to this tab" << false;
    }
    void accessibility()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QFETCH(bool, selected);
        AccessibilityEar ear;
        BranchTabsCapsule capsule;
        capsule.setItems(threeTabs());
        QAbstractButton* tab = capsule.tabButtons().at(index);
        QCOMPARE(tab->isChecked(), selected);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&capsule);
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Conversation tabs"));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tab);
        QVERIFY(list->indexOfChild(element->parent()) >= 0);
        QCOMPARE(element->role(), QAccessible::PageTab);
        QCOMPARE(element->text(QAccessible::Name), name);
        QCOMPARE(element->text(QAccessible::Description), hint);
        QCOMPARE(bool(element->state().selected), selected);
        QVERIFY(element->state().selectable);
        QVERIFY(!element->state().checkable && !element->state().checked);
        QVERIFY(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    void actionsReportThreadIDs()
    {
        BranchTabsCapsule capsule;
        QStringList selected;
        QStringList closed;
        int newBranches = 0;
        capsule.onSelect = [&](const QString& id) { selected << id; };
        capsule.onClose = [&](const QString& id) { closed << id; };
        capsule.onNewBranch = [&] { ++newBranches; };
        capsule.setItems(threeTabs());
        capsule.show();
        QTest::mouseClick(capsule.tabButtons()[2], Qt::LeftButton);
        QTest::mouseClick(capsule.closeButton("b-2"), Qt::LeftButton);
        QTest::mouseClick(capsule.plusButton(), Qt::LeftButton);
        // The hit area is a circle: a corner of the frame does nothing.
        QTest::mouseClick(capsule.plusButton(), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(selected, QStringList{"b-3"});
        QCOMPARE(closed, QStringList{"b-2"});
        QCOMPARE(newBranches, 1);
        // Selecting does not change which tab is shown as active; the items do.
        QVERIFY(!capsule.tabButtons()[2]->isChecked());
    }

    void longTitlesAreCut()
    {
        const QString title = QStringLiteral("A remarkably long branch title that cannot possibly fit into the tab");
        const QString shown = BranchTabsCapsule::displayedTitle(title);
        QVERIFY(shown.endsWith(QStringLiteral("\u2026")));
        QFont font;
        font.setPixelSize(12);
        QVERIFY(QFontMetrics(font).horizontalAdvance(shown) <= BranchTabsCapsule::kMaxTitleWidth);
        QCOMPARE(BranchTabsCapsule::displayedTitle(QStringLiteral("Short")), QStringLiteral("Short"));
    }

    void animationKey()
    {
        QCOMPARE(BranchTabsCapsule::animationKey(threeTabs()), std::optional<QString>("b-2"));
        QList<TabItem> none = threeTabs();
        none[1].isActive = false;
        QCOMPARE(BranchTabsCapsule::animationKey(none), std::nullopt);
        QList<TabItem> two = threeTabs();
        two[0].isActive = true;
        QCOMPARE(BranchTabsCapsule::animationKey(two), std::optional<QString>("main-1"));
    }

    void changeAnimation_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("linear");
        QTest::newRow("reduce motion") << true << "vivid" << true;
        QTest::newRow("calm") << false << "calm" << true;
        QTest::newRow("standard") << false << "standard" << false;
        QTest::newRow("vivid") << false << "vivid" << false;
        QTest::newRow("unreadable") << false << "Calm " << false;
    }
    void changeAnimation()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, preference);
        QFETCH(bool, linear);
        const MotionAnimation animation = BranchTabsCapsule::changeAnimation(reduceMotion, preference);
        if (linear)
            QCOMPARE(animation, MotionAnimation::linear(0.08));
        else
            QCOMPARE(animation, MotionAnimation::spring(0.22, 0.8));
    }

    void itemsEquality()
    {
        const TabItem a{"t", "Title", true, false};
        TabItem b = a;
        QCOMPARE(a, b);
        QCOMPARE(a.id(), QStringLiteral("t"));
        b.isMain = true;
        QVERIFY(!(a == b));
    }

    void render()
    {
        for (const KavoAppearance appearance : {KavoAppearance::Light, KavoAppearance::Dark}) {
            const KavoTheme& theme = KavoTheme::standard(appearance);
            BranchTabsCapsule capsule;
            QPalette pal = capsule.palette();
            pal.setColor(QPalette::Window, theme.surface.canvas);
            capsule.setPalette(pal);
            capsule.setAutoFillBackground(true);
            QList<TabItem> items = threeTabs();
            items[2].title = QStringLiteral("A remarkably long branch title that cannot possibly fit");
            capsule.setItems(items);
            capsule.applyTheme(theme);
            capsule.resize(capsule.sizeHint());
            capsule.show();
            QTest::qWait(400);
            const QList<QAbstractButton*> tabs = capsule.tabButtons();
            // Row margins 8 and 6, tabs 4 apart, the plus button last.
            const QRect first = tabs[0]->parentWidget()->geometry();
            QCOMPARE(first.left(), 8);
            QVERIFY(tabs[2]->width() <= 10 + BranchTabsCapsule::kMaxTitleWidth + 4);
            QCOMPARE(tabs[1]->parentWidget()->geometry().left() - first.right() - 1, 4);
            QVERIFY(capsule.plusButton()->geometry().left() > tabs[2]->parentWidget()->geometry().right());
            QVERIFY(capsule.plusButton()->geometry().top() >= 6);
            const QString name = appearance == KavoAppearance::Dark ? "dark" : "light";
            QVERIFY(capsule.grab().save("/tmp/bubbleparts-branch-tabs-" + name + ".png"));
        }
    }
};

KAVO_TEST(TestBranchTabs)
#include "TestBranchTabs.moc"
