#include "design/InspectorResizeHandle.h"
#include "design/KavoLayout.h"
#include "design/ModernCanvasLayout.h"
#include "design/PaperWindowChrome.h"
#include "design/WorkspaceCanvasSurface.h"
#include "design/WorkspaceColumnSurface.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

namespace {

KavoTheme paperTheme(KavoAppearance appearance)
{
    KavoTheme theme = KavoTheme::standard(appearance);
    theme.usesSurfaceTokens = true;
    const bool dark = appearance == KavoAppearance::Dark;
    theme.surface.canvas = dark ? QColor(0x1E, 0x1C, 0x1A) : QColor(0xF4, 0xEF, 0xE6);
    theme.surface.panel = dark ? QColor(0x27, 0x25, 0x22) : QColor(0xEC, 0xE6, 0xDA);
    theme.surface.raised = dark ? QColor(0x30, 0x2D, 0x29) : QColor(0xFB, 0xF8, 0xF2);
    theme.ink.primary = dark ? QColor(0xEC, 0xE6, 0xDC) : QColor(0x2A, 0x27, 0x22);
    theme.paper.enabled = true;
    theme.paper.grain = 0.5;
    theme.paper.fleck = 0.3;
    theme.paper.vignette = 0.25;
    theme.paper.warmth = dark ? 0.1 : 0.4;
    return theme;
}

QLabel* label(const QString& text, const KavoTheme& theme)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, theme.ink.primary);
    l->setPalette(p);
    return l;
}

MainWindowColumns columnsFor(const KavoTheme& theme)
{
    MainWindowColumns c;
    c.modeRail = label(QStringLiteral("◉\n\n◎\n\n◌"), theme);
    c.modeRail->setMinimumSize(52, 220);
    c.sidebar = label(QStringLiteral("Conversations"), theme);
    c.main = label(QStringLiteral("Main column"), theme);
    c.auxiliary = label(QStringLiteral("Inspector"), theme);
    c.branchTabs = label(QStringLiteral("  main  ·  draft  "), theme);
    c.branchTabs->setMinimumSize(180, 32);
    c.topControls = label(QStringLiteral("▣ ▤ ▥ ⋯"), theme);
    c.topControls->setFixedSize(4 * 28 + 3 * 10, 28);
    c.auxiliaryPeek = label(QStringLiteral("Peek"), theme);
    return c;
}

QString renderPath(const QString& name)
{
    return QDir::temp().filePath(QStringLiteral("kavo-chrome-%1.png").arg(name));
}

} // namespace

class TestMainWindowChrome : public QObject
{
    Q_OBJECT
private slots:
    void modernLayoutRender_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }
    // Geometry of a rendered modern window: the panels float inside the canvas at their insets and
    // nothing the layout places overlaps the docked inspector.
    void modernLayoutRender()
    {
        QFETCH(int, appearance);
        const auto look = KavoAppearance(appearance);
        const KavoTheme theme = paperTheme(look);
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.inspectorResizable = true;
        state.showsBranchTabs = true;
        state.peekAvailable = true;
        QMainWindow window;
        auto* canvas = new ModernCanvasLayout(columnsFor(theme), state, {});
        canvas->setMotion(true, QStringLiteral("standard"));
        canvas->setTheme(theme, look);
        window.setCentralWidget(canvas);
        new PaperWindowChrome(canvas, theme.usesSurfaceTokens, true, true, theme.surface.canvas);
        window.resize(1440, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!canvas->isAnimating());

        const QImage image = window.grab().toImage();
        const QString name = look == KavoAppearance::Dark ? QStringLiteral("modern-dark") : QStringLiteral("modern-light");
        QVERIFY(image.save(renderPath(name)));

        const qreal g = theme.spacing.panelInset;
        const QRect area = canvas->rect();
        auto geometryOf = [&](ModernCanvasLayout::Layer layer) { return canvas->layerWidget(layer)->geometry(); };
        QVERIFY(canvas->currentMetrics().docked);
        const QRect rail = geometryOf(ModernCanvasLayout::ModeRail);
        const QRect sidebar = geometryOf(ModernCanvasLayout::Sidebar);
        const QRect main = geometryOf(ModernCanvasLayout::Main);
        const QRect inspector = geometryOf(ModernCanvasLayout::Inspector);
        const QRect top = geometryOf(ModernCanvasLayout::TopControls);
        const QRect tabs = geometryOf(ModernCanvasLayout::BranchTabs);
        QCOMPARE(rail.topLeft(), QPoint(int(g), int(g)));
        QCOMPARE(rail.width(), 52);
        QCOMPARE(sidebar.left(), rail.right() + 1 + int(g));
        QVERIFY(sidebar.bottom() == area.bottom() - int(g));
        QVERIFY(main.left() > sidebar.right());
        QVERIFY(main.right() < inspector.left());
        QCOMPARE(inspector.right(), area.right() - int(g));
        QCOMPARE(inspector.top(), int(g) + 40);
        QVERIFY(top.bottom() < inspector.top());
        QCOMPARE(top.right(), area.right() - int(g));
        QCOMPARE(tabs.center().x(), area.center().x());
        for (auto layer : {ModernCanvasLayout::ModeRail, ModernCanvasLayout::Sidebar, ModernCanvasLayout::Inspector,
                 ModernCanvasLayout::BranchTabs, ModernCanvasLayout::TopControls})
            QVERIFY(area.contains(geometryOf(layer)));
        QVERIFY(!canvas->layerWidget(ModernCanvasLayout::Peek)->isVisibleTo(canvas));
        // The handle lies over the inspector's leading 8 points.
        QCOMPARE(canvas->resizeHandle()->geometry(), QRect(inspector.topLeft(), QSize(8, inspector.height())));

        // In a narrow window the side panels give way and the main column stays between them.
        window.resize(1100, 860);
        QTRY_VERIFY(!canvas->currentMetrics().wide);
        const QRect narrowMain = geometryOf(ModernCanvasLayout::Main);
        QVERIFY(narrowMain.left() > geometryOf(ModernCanvasLayout::Sidebar).right());
        QVERIFY(narrowMain.right() < geometryOf(ModernCanvasLayout::Inspector).left());
    }

    void classicLayoutRender_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(KavoAppearance::Light);
        QTest::newRow("dark") << int(KavoAppearance::Dark);
    }
    void classicLayoutRender()
    {
        QFETCH(int, appearance);
        const auto look = KavoAppearance(appearance);
        const KavoTheme theme = paperTheme(look);
        QMainWindow window;
        auto* split = new QSplitter;
        auto* sidebar = label(QStringLiteral("Conversations"), theme);
        auto* main = label(QStringLiteral("Main column"), theme);
        auto* inspector = label(QStringLiteral("Inspector"), theme);
        split->addWidget(sidebar);
        split->addWidget(main);
        split->addWidget(inspector);
        split->setSizes({260, 780, 380});
        WorkspaceColumnSurface::apply(sidebar, KavoLayout::Classic, PaperSurfaceRole::panel,
            QApplication::palette().color(QPalette::Window), theme);
        WorkspaceCanvasSurface::apply(main, KavoLayout::Classic, theme);
        WorkspaceColumnSurface::apply(inspector, KavoLayout::Classic, PaperSurfaceRole::raised,
            QApplication::palette().color(QPalette::Window), theme);
        window.setCentralWidget(split);
        auto* chrome = new PaperWindowChrome(split, theme.usesSurfaceTokens, false, false, theme.surface.canvas);
        window.resize(1440, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(chrome->applyCount(), 1);
        QVERIFY(chrome->appliedState().opaque);
        const QImage image = window.grab().toImage();
        QVERIFY(image.save(renderPath(look == KavoAppearance::Dark ? QStringLiteral("classic-dark")
                                                                   : QStringLiteral("classic-light"))));
        QCOMPARE(image.pixelColor(sidebar->geometry().center() + QPoint(0, 40)), theme.surface.panel);
        QCOMPARE(image.pixelColor(inspector->geometry().center() + QPoint(split->x() + inspector->x() - inspector->x(), 40)),
            theme.surface.raised);
    }
};

KAVO_TEST(TestMainWindowChrome)
#include "TestMainWindowChrome.moc"
