#include "design/KavoLayout.h"
#include "design/ModernCanvasLayout.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "window/MainWindowLayoutHost.h"
#include "window/MainWindowSplitRepresentable.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

QWidget* mainSplitTestColumn(const QString& name)
{
    auto* label = new QLabel(name);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A split in a window `width` wide with the three columns and recording callbacks.
struct MainSplitFixture
{
    explicit MainSplitFixture(int width)
    {
        split = new MainWindowSplitRepresentable(mainSplitTestColumn("first"), mainSplitTestColumn("main"),
                                                 mainSplitTestColumn("right"), &window);
        split->onRightPaneWidthChanged = [this](qreal w) { rightWidths.append(w); };
        split->onFirstColumnWidthChanged = [this](qreal w) { firstWidths.append(w); };
        split->onRightPaneCollapsed = [this] { ++collapses; };
        window.resize(width, 500);
        split->setGeometry(0, 0, width, 500);
        window.show();
        QCoreApplication::processEvents();
    }

    QWidget window;
    MainWindowSplitRepresentable* split = nullptr;
    QList<qreal> rightWidths;
    QList<qreal> firstWidths;
    int collapses = 0;
};

} // namespace

// The classic split of the main window: divider arithmetic, what it reports and what it stores,
// and the layout host that switches between it and the modern canvas.
class TestMainWindowSplit : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
    }

    void placesDividers_data()
    {
        QTest::addColumn<qreal>("total");
        QTest::addColumn<qreal>("minFirst");
        QTest::addColumn<qreal>("currentFirst");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<qreal>("rightPreferred");
        QTest::addColumn<qreal>("firstPreferred");
        QTest::addColumn<qreal>("firstWidth");
        QTest::addColumn<qreal>("divider1");
        QTest::addColumn<qreal>("reported");
        QTest::newRow("wide window keeps 420") << 1100.0 << 252.0 << 252.0 << true << 420.0 << 0.0 << 252.0 << 679.0 << 420.0;
        QTest::newRow("narrow window keeps the main column")
            << 800.0 << 252.0 << 252.0 << true << 420.0 << 0.0 << 252.0 << 573.0 << 300.0;
        QTest::newRow("preferred below minimum is raised") << 1400.0 << 252.0 << 252.0 << true << 250.0 << 0.0 << 252.0
                                                            << 1099.0 << 300.0;
        QTest::newRow("preferred above maximum is lowered") << 2000.0 << 252.0 << 252.0 << true << 1500.0 << 0.0 << 252.0
                                                             << 799.0 << 1200.0;
        QTest::newRow("remembered first width in chat") << 1400.0 << 252.0 << 252.0 << true << 420.0 << 300.0 << 300.0
                                                         << 979.0 << 420.0;
        QTest::newRow("remembered first width ignored at 332") << 1400.0 << 332.0 << 340.0 << true << 420.0 << 400.0
                                                                << 340.0 << 979.0 << 420.0;
        QTest::newRow("hidden right pane") << 1100.0 << 252.0 << 252.0 << false << 420.0 << 0.0 << 252.0 << 1099.0 << -1.0;
    }

    void placesDividers()
    {
        QFETCH(qreal, total);
        QFETCH(qreal, minFirst);
        QFETCH(qreal, currentFirst);
        QFETCH(bool, visible);
        QFETCH(qreal, rightPreferred);
        QFETCH(qreal, firstPreferred);
        QFETCH(qreal, firstWidth);
        QFETCH(qreal, divider1);
        QFETCH(qreal, reported);
        const auto placement = MainWindowSplitRepresentable::placeDividers(total, 1, minFirst, currentFirst, visible,
                                                                           rightPreferred, firstPreferred);
        QCOMPARE(placement.firstWidth, firstWidth);
        QCOMPARE(placement.divider1, divider1);
        QCOMPARE(placement.reportedRightWidth, reported < 0 ? std::nullopt : std::optional<qreal>(reported));
    }

    void seedsTheWidthsAndReportsTheComputedRightWidth()
    {
        MainSplitFixture fixture(1100);
        fixture.split->setFirstColumnMinWidth(252);
        fixture.split->applyLayout(true, 420, 0);
        QCOMPARE(fixture.split->sizes(), (QList<int>{252, 426, 420}));
        QCOMPARE(fixture.rightWidths.last(), 420.0);
        QVERIFY(fixture.split->didSeedInitialLayout());
        // Its own moves report no first-column width.
        QVERIFY(fixture.firstWidths.isEmpty());

        // A narrow window: the main column keeps 320 points, the pane gets the rest.
        MainSplitFixture narrow(800);
        narrow.split->setFirstColumnMinWidth(252);
        narrow.split->applyLayout(true, 420, 0);
        QCOMPARE(narrow.split->sizes(), (QList<int>{252, 320, 226}));
        QCOMPARE(narrow.rightWidths.last(), 300.0);
    }

    void reportsWhatTheUserDoesWithTheDividers()
    {
        MainSplitFixture fixture(2000);
        fixture.split->setFirstColumnMinWidth(252);
        fixture.split->applyLayout(true, 420, 0);
        fixture.rightWidths.clear();

        // The right pane dragged to 250 reports nothing; to 1000 it reports 1000, to 1300 1200.
        fixture.split->setSizes({252, 2000 - 252 - 2 - 250, 250});
        fixture.split->handleSubviewResize();
        QVERIFY(fixture.rightWidths.isEmpty());
        fixture.split->setSizes({252, 2000 - 252 - 2 - 1000, 1000});
        fixture.split->handleSubviewResize();
        QCOMPARE(fixture.rightWidths.last(), 1000.0);
        fixture.split->setSizes({252, 2000 - 252 - 2 - 1300, 1300});
        fixture.split->handleSubviewResize();
        QCOMPARE(fixture.rightWidths.last(), 1200.0);
        // The first column moved by the user is reported once per real change.
        fixture.split->setSizes({300, 2000 - 300 - 2 - 600, 600});
        fixture.split->handleSubviewResize();
        fixture.split->handleSubviewResize();
        QCOMPARE(fixture.firstWidths.last(), 300.0);
        QCOMPARE(fixture.firstWidths.count(300.0), 1);

        // Dragged shut: the collapse is reported on a later turn.
        fixture.split->setSizes({252, 2000 - 252 - 2, 0});
        fixture.split->handleSubviewResize();
        QCOMPARE(fixture.collapses, 0);
        QTRY_VERIFY(fixture.collapses >= 1);
    }

    void reportsNoFirstColumnWhereItsMinimumIsWide()
    {
        MainSplitFixture fixture(1400);
        fixture.split->setFirstColumnMinWidth(332);
        fixture.split->applyLayout(true, 560, 400);
        QCOMPARE(fixture.split->sizes().value(0), 332);
        fixture.split->setSizes({360, 1400 - 360 - 2 - 560, 560});
        fixture.split->handleSubviewResize();
        QVERIFY(fixture.firstWidths.isEmpty());
    }

    void whileSuppressedACollapsedPaneReopens()
    {
        MainSplitFixture fixture(1400);
        fixture.split->setFirstColumnMinWidth(252);
        fixture.split->setSuppressAuxiliaryCollapseCallbacks(true);
        fixture.split->applyLayout(true, 500, 0);
        fixture.split->setSizes({252, 1400 - 252 - 2, 0});
        fixture.split->handleSubviewResize();
        QCOMPARE(fixture.split->sizes().value(2), 500);
        QTest::qWait(20);
        QCOMPARE(fixture.collapses, 0);
    }

    void storesNoDividerFramesOfItsOwn()
    {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setValue("NSSplitView Subview Frames KavoMainSplit", "0,0,252,700");
        defaults.setValue("NSSplitView Subview Frames KavoMainSplitOld", "x");
        defaults.setValue("NSSplitView Subview Frames Other", "y");
        MainSplitFixture fixture(1100);
        fixture.split->applyAutosaveName("KavoMainSplit");
        QVERIFY(!defaults.contains("NSSplitView Subview Frames KavoMainSplit"));
        QVERIFY(!defaults.contains("NSSplitView Subview Frames KavoMainSplitOld"));
        QVERIFY(defaults.contains("NSSplitView Subview Frames Other"));
        // The same name again clears nothing.
        defaults.setValue("NSSplitView Subview Frames KavoMainSplit", "again");
        fixture.split->applyAutosaveName("KavoMainSplit");
        QVERIFY(defaults.contains("NSSplitView Subview Frames KavoMainSplit"));
    }

    void theHostFollowsTheStoredLayout_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("modern");
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("classic") << "classic" << false;
        QTest::newRow("unknown") << "Modern" << false;
        QTest::newRow("modern") << "modern" << true;
    }

    void theHostFollowsTheStoredLayout()
    {
        QFETCH(QString, stored);
        QFETCH(bool, modern);
        if (!stored.isNull())
            UserDefaults::standard().setValue(KavoLayoutStorage::key, stored);
        MainWindowColumns columns;
        columns.modeRail = mainSplitTestColumn("rail");
        columns.sidebar = mainSplitTestColumn("sidebar");
        columns.main = mainSplitTestColumn("main");
        columns.auxiliary = mainSplitTestColumn("auxiliary");
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.preferredRightPaneWidth = 420;
        state.firstColumnMinWidth = 252;
        state.autosaveBaseName = "KavoMainSplit";
        QList<qreal> reported;
        MainWindowLayoutCallbacks callbacks;
        callbacks.onRightPaneWidthChanged = [&reported](qreal width) { reported.append(width); };
        MainWindowLayoutHost host(columns, state, callbacks);
        host.resize(1200, 700);
        host.show();
        QCoreApplication::processEvents();
        QCOMPARE(host.layout() == KavoLayout::Modern, modern);
        QCOMPARE(host.canvas() != nullptr, modern);
        QCOMPARE(host.splitView() != nullptr, !modern);
        if (!modern) {
            QCOMPARE(columns.sidebar->parentWidget(), host.firstColumn());
            QVERIFY(!reported.isEmpty());
        }

        // Changing the setting while open moves the same columns into the other arrangement.
        UserDefaults::standard().setValue(KavoLayoutStorage::key, modern ? "classic" : "modern");
        QCOMPARE(host.canvas() != nullptr, !modern);
        QVERIFY(columns.main);
        QVERIFY(columns.sidebar);
        QVERIFY(columns.main->isVisibleTo(&host));
        const QString name = modern ? "classic" : "modern";
        QVERIFY(host.grab().save(shotPath("main-window-host-" + name)));
    }

    // Tab goes through the panes from the left, whatever order their controls were made in.
    void tabGoesThroughThePanesFromTheLeft()
    {
        QWidget window;
        auto* first = new QWidget;
        auto* main = new QWidget;
        auto* right = new QWidget;
        const auto button = [](QWidget* pane, const char* name) {
            if (!pane->layout())
                new QVBoxLayout(pane);
            auto* made = new QPushButton(QString::fromLatin1(name));
            made->setObjectName(QString::fromLatin1(name));
            made->setFocusPolicy(Qt::StrongFocus);
            pane->layout()->addWidget(made);
        };
        auto* split = new MainWindowSplitRepresentable(first, main, right, &window);
        // The right pane's controls first, then the main column's, the first column's last.
        button(right, "status");
        button(main, "composer");
        button(first, "rail");
        button(first, "list");
        button(main, "reply");
        window.resize(1200, 500);
        split->setGeometry(0, 0, 1200, 500);
        split->applyLayout(true, 300, 260);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QStringList reading{QStringLiteral("rail"), QStringLiteral("list"), QStringLiteral("composer"),
                                  QStringLiteral("reply"), QStringLiteral("status")};
        window.findChild<QWidget*>(reading.first())->setFocus(Qt::TabFocusReason);
        QStringList forward{QApplication::focusWidget()->objectName()};
        for (qsizetype i = 0; i < reading.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(forward, reading + QStringList{reading.first()});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), reading.last());
    }
};

KAVO_TEST(TestMainWindowSplit)
#include "TestMainWindowSplit.moc"
