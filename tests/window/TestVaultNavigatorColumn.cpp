#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "design/KavoLayout.h"
#include "design/ThemeLookup.h"
#include "support/TestFixtures.h"
#include "support/TabWalkHost.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "vault/VaultNavigatorColumn.h"
#include "vault/VaultWorkspaceSession.h"
#include "window/SidebarVaultNavigatorColumn.h"

#include "vault/VaultRowTree.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What the main window keeps for the vault column, and a record of the actions it was asked for.
struct VaultWindowState
{
    VaultWorkspaceSession session;
    QList<ProactiveInboxItem> items;
    QList<CaptureProject> projects;
    QStringList actions;

    VaultNavigatorColumn::Values values()
    {
        VaultNavigatorColumn::Values v;
        v.session = &session;
        v.items = ValueBinding<QList<ProactiveInboxItem>>::to(items);
        v.projects = projects;
        v.onLoadMore = [this] { actions << "loadMore"; };
        v.onLoad = [this](const QString& id) { actions << "load:" + id; };
        v.onDiscuss = [this](const ProactiveInboxItem& note) { actions << "discuss:" + note.id; };
        v.onMove = [this](const ProactiveInboxItem& note, const CaptureProject& project, const QString& folder) {
            actions << "move:" + note.id + ">" + project.id + "/" + folder;
        };
        v.onDelete = [this](const ProactiveInboxItem& note) { actions << "delete:" + note.id; };
        v.onCreateVaultFolder = [this](const QString& project, const QString& parent, const QString& name) -> QCoro::Task<> {
            actions << "folder:" + project + ":" + parent + ":" + name;
            co_return;
        };
        v.onLoadDeleted = [this] { actions << "loadDeleted"; };
        return v;
    }
};

} // namespace

class TestVaultNavigatorColumn : public QObject
{
    Q_OBJECT
private slots:
    void columnKeepsItsWidthAndName()
    {
        VaultWindowState state;
        SidebarVaultNavigatorColumn column(state.values());
        QCOMPARE(column.minimumWidth(), 280);
        column.resize(120, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QVERIFY(column.width() >= 280);
        QCOMPARE(column.accessibleName(), QStringLiteral("Vault navigator"));
        // Focus given to the column as a whole lands on the rail.
        column.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&column));
        column.setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(column.navigator()->railList()->hasFocus());
    }

    void valuesAndActionsPassThroughUnchanged()
    {
        VaultWindowState state;
        state.items = {{"n1", "Groceries"}, {"n2", ""}};
        for (ProactiveInboxItem& item : state.items)
            item.itemType = QStringLiteral("capture");
        state.projects = {{"p1", "Garden"}};
        VaultNavigatorColumn::Values values = state.values();
        values.isLoading = true;
        values.capturesHasMore = true;
        values.capturesLoadMoreError = QStringLiteral("Could not load more notes.");
        values.deletedItems = {{"d1", "Old"}};
        SidebarVaultNavigatorColumn column(std::move(values));
        const VaultNavigatorColumn::Values& seen = column.navigator()->values();

        QCOMPARE(seen.session.data(), &state.session);
        QCOMPARE(seen.projects, state.projects);
        QVERIFY(seen.isLoading);
        QCOMPARE(seen.capturesLoadMoreError, std::optional<QString>(QStringLiteral("Could not load more notes.")));
        QCOMPARE(seen.deletedItems.size(), 1);
        QVERIFY2(!seen.onReorderProjects, "the optional reorder action stays absent when not given");

        seen.onLoad(QStringLiteral("p1"));
        seen.onDiscuss(state.items.first());
        seen.onMove(state.items.first(), state.projects.first(), QStringLiteral("beds/roses"));
        seen.onDelete(state.items.last());
        seen.onLoadDeleted();
        QCoro::waitFor(seen.onCreateVaultFolder(QStringLiteral("p1"), QString(), QStringLiteral("beds")));
        QTest::mouseClick(column.navigator()->loadMoreButton(), Qt::LeftButton);
        QCOMPARE(state.actions, QStringList({"load:p1", "discuss:n1", "move:n1>p1/beds/roses", "delete:n2", "loadDeleted",
                                             "folder:p1::beds", "loadMore"}));

        // The note list is the main window's own: a change through the binding shows there at once.
        QCOMPARE(column.navigator()->noteList()->model()->rowCount(), 2);
        QCOMPARE(column.navigator()->noteList()->model()->index(1, 0).data().toString(), QStringLiteral("Untitled"));
        seen.items.setValue({state.items.first()});
        QCOMPARE(state.items.size(), 1);
        QCOMPARE(seen.items.value(), state.items);
    }

    void emptyListsAreHandedOnAsTheyAre()
    {
        VaultWindowState state;
        SidebarVaultNavigatorColumn column(state.values());
        QVERIFY(column.navigator()->values().projects.isEmpty());
        QVERIFY(column.navigator()->values().items.value().isEmpty());
        QCOMPARE(column.navigator()->railList()->model()->rowCount(), 2); // Recently Deleted and All Notes
        QCOMPARE(column.navigator()->noteList()->model()->rowCount(), 0);
        QVERIFY(column.navigator()->loadMoreButton()->isHidden());
    }

    // Tab from the control before the column meets the header's tools in reading order, the new
    // note button last of them, before the search field; each shows its ring while it has the keys.
    void tabReachesTheHeaderToolsInReadingOrder_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }
    void tabReachesTheHeaderToolsInReadingOrder()
    {
        QFETCH(int, layout);
        VaultWindowState state;
        state.items = {{"n1", "Groceries for the weekend"}};
        TabWalkHost host(KavoLayout(layout), QSize(320, 520));
        auto* column = new SidebarVaultNavigatorColumn(state.values(), &host);
        host.addPart(column);
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsInside();
        QStringList names;
        for (const TabStop& stop : stops)
            names << (stop.widget ? QString::fromLatin1(stop.widget->metaObject()->className()) + u' ' + stop.widget->accessibleName() : QString());
        VaultNavigatorColumn* navigator = column->navigator();
        const QList<QWidget*> expected = {navigator->projectSortButton(), navigator->newProjectButton(),
                                          navigator->noteSortButton(), navigator->newNoteButton(),
                                          navigator->noteSearchField()};
        QList<QWidget*> seen;
        for (const TabStop& stop : stops) {
            if (expected.contains(stop.widget.data()))
                seen << stop.widget.data();
        }
        QVERIFY2(seen == expected, qPrintable(names.join(QStringLiteral(", "))));
        for (QWidget* tool : expected.first(4)) {
            tool->setFocus(Qt::TabFocusReason);
            auto* ring = tool->findChild<QWidget*>(QStringLiteral("KeyboardFocusRing"), Qt::FindDirectChildrenOnly);
            QTRY_VERIFY2(ring && ring->isVisible(), qPrintable(tool->accessibleName()));
        }
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        const KavoTheme theme = ThemeLookup::currentTheme();
        VaultWindowState state;
        state.items = {{"n1", "Groceries for the weekend"}, {"n2", "Ideas for the garden"}, {"n3", ""}};
        state.projects = {{"p1", "Garden"}, {"p2", "Reading list"}};
        VaultNavigatorColumn::Values values = state.values();
        values.capturesHasMore = true;

        QWidget window;
        KavoLayoutEnvironment::setLayout(&window, KavoLayout(layout));
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, KavoLayout(layout) == KavoLayout::Modern ? theme.surface.canvas : theme.surface.panel);
        palette.setColor(QPalette::Base, theme.surface.panel);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new SidebarVaultNavigatorColumn(std::move(values), &window));
        window.resize(300, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString name = QStringLiteral("vault-column-%1-%2")
                                 .arg(appearance.suffix(),
                                      KavoLayout(layout) == KavoLayout::Modern ? QStringLiteral("modern") : QStringLiteral("classic"));
        QVERIFY(window.grab().save(shotPath(name)));
    }
};

KAVO_TEST(TestVaultNavigatorColumn)
#include "TestVaultNavigatorColumn.moc"
