#include "design/InspectorResizeHandle.h"
#include "design/KavoCanvasGlyphStripOverlapsMainKey.h"
#include "design/ModernCanvasLayout.h"
#include "design/ModernPanelChrome.h"
#include "platform/AccessibleCover.h"
#include "platform/AppClock.h"
#include "support/CanvasColumns.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QTest>

#include <cmath>

namespace {

using Range = std::optional<MainWindowLayoutState::WidthRange>;

KavoTheme themeWithInset(qreal g)
{
    KavoTheme theme = KavoTheme::standard();
    theme.spacing.panelInset = g;
    return theme;
}

// The state of a data row's "collapsed", "visible" and "range" with the given preferred widths.
MainWindowLayoutState panelsStateFromRow(qreal preferredInspector, qreal preferredFirstColumn)
{
    MainWindowLayoutState state;
    QFETCH(bool, collapsed);
    QFETCH(bool, visible);
    QFETCH(Range, range);
    state.sidebarCollapsed = collapsed;
    state.rightPaneVisible = visible;
    state.inspectorWidthRange = range;
    state.preferredRightPaneWidth = preferredInspector;
    state.preferredFirstColumnWidth = preferredFirstColumn;
    return state;
}

// Resizes and delivers the resize at once, as a shown window would.
void sizeTo(QWidget& widget, int width, int height)
{
    const QSize old = widget.size();
    widget.resize(width, height);
    QResizeEvent event(widget.size(), old);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

class TestModernCanvasLayout : public QObject
{
    Q_OBJECT
private slots:
    void sidebarWidth_data()
    {
        QTest::addColumn<qreal>("preferred");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("none") << 0.0 << 260.0;
        QTest::newRow("negative") << -5.0 << 260.0;
        QTest::newRow("raised to 240") << 200.0 << 240.0;
        QTest::newRow("minus rail") << 352.0 << 300.0;
        QTest::newRow("lowered to 360") << 500.0 << 360.0;
    }
    void sidebarWidth()
    {
        QFETCH(qreal, preferred);
        QFETCH(qreal, expected);
        QCOMPARE(ModernCanvasLayout::sidebarWidth(preferred), expected);
    }

    void inspectorWidth_data()
    {
        QTest::addColumn<qreal>("preferred");
        QTest::addColumn<Range>("range");
        QTest::addColumn<qreal>("expected");
        const Range none;
        const Range wide = MainWindowLayoutState::WidthRange{400, 760};
        QTest::newRow("no range, none") << 0.0 << none << 380.0;
        QTest::newRow("no range, above") << 1000.0 << none << 520.0;
        QTest::newRow("no range, below") << 100.0 << none << 320.0;
        QTest::newRow("no range, inside") << 450.0 << none << 450.0;
        QTest::newRow("range, none") << 0.0 << wide << 560.0;
        QTest::newRow("range, below") << 300.0 << wide << 400.0;
        QTest::newRow("range, above") << 900.0 << wide << 760.0;
        QTest::newRow("inverted range gives upper") << 500.0 << Range(MainWindowLayoutState::WidthRange{700, 600}) << 600.0;
    }
    void inspectorWidth()
    {
        QFETCH(qreal, preferred);
        QFETCH(Range, range);
        QFETCH(qreal, expected);
        QCOMPARE(ModernCanvasLayout::inspectorWidth(preferred, range), expected);
    }

    // g = 12, sidebar 260, inspector 380: threshold 24 + 380 + 348 + 520 = 1272.
    void threshold_data()
    {
        QTest::addColumn<qreal>("canvasWidth");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("docked");
        QTest::addColumn<qreal>("L");
        QTest::addColumn<qreal>("R");
        QTest::addColumn<qreal>("M");
        QTest::newRow("at threshold docks") << 1272.0 << false << true << true << true << 362.0 << 404.0 << 506.0;
        // Below it the inspector gives way, and stays beside the main column.
        QTest::newRow("one below narrows the inspector") << 1271.0 << false << true << false << true << 362.0 << 403.0 << 736.0;
        QTest::newRow("wide, inspector hidden") << 1400.0 << false << false << true << false << 362.0 << 24.0 << 1014.0;
        QTest::newRow("very wide caps the column") << 2400.0 << false << true << true << true << 362.0 << 404.0 << 1056.0;
        QTest::newRow("collapsed lowers the threshold") << 1000.0 << true << true << true << true << 78.0 << 404.0 << 518.0;
        QTest::newRow("collapsed just below") << 987.0 << true << true << false << true << 78.0 << 403.0 << 736.0;
        QTest::newRow("not a number is not wide") << qreal(std::nan("")) << false << true << false << true << 362.0 << 404.0 << 736.0;
    }
    void threshold()
    {
        QFETCH(qreal, canvasWidth);
        QFETCH(bool, collapsed);
        QFETCH(bool, visible);
        MainWindowLayoutState state;
        state.sidebarCollapsed = collapsed;
        state.rightPaneVisible = visible;
        const auto m = ModernCanvasLayout::metrics(state, themeWithInset(12), canvasWidth, std::nullopt, std::nullopt);
        QTEST(m.wide, "wide");
        QTEST(m.docked, "docked");
        QTEST(m.L, "L");
        QTEST(m.R, "R");
        QTEST(m.M, "M");
        QCOMPARE(m.T, collapsed ? 2 * 12 + 380 + (52 + 12) + 520.0 : 1272.0);
    }

    // From the narrowest canvas the inspector docks on up, the main column lies between the side
    // panels and keeps at least its minimum width; below it the inspector floats over the main
    // column, inside the canvas.
    void theMainColumnStaysBetweenTheSidePanels_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<Range>("range");
        QTest::addColumn<qreal>("preferredInspector");
        QTest::addColumn<qreal>("preferredFirstColumn");
        const Range none;
        const Range workspace = MainWindowLayoutState::WidthRange{400, 760};
        QTest::newRow("chat inspector") << false << true << none << 420.0 << 0.0;
        QTest::newRow("widest workspace inspector") << false << true << workspace << 760.0 << 412.0;
        QTest::newRow("widest sidebar") << false << true << none << 520.0 << 500.0;
        QTest::newRow("inspector hidden") << false << false << none << 420.0 << 0.0;
        QTest::newRow("sidebar collapsed") << true << true << workspace << 560.0 << 0.0;
    }
    void theMainColumnStaysBetweenTheSidePanels()
    {
        QFETCH(qreal, preferredInspector);
        QFETCH(qreal, preferredFirstColumn);
        const MainWindowLayoutState state = panelsStateFromRow(preferredInspector, preferredFirstColumn);
        const bool collapsed = state.sidebarCollapsed;
        const bool visible = state.rightPaneVisible;
        const KavoTheme theme = KavoTheme::standard();
        const qreal docking = ModernCanvasLayout::narrowestDockedCanvasWidth(state, theme);
        for (qreal width = std::ceil(ModernCanvasLayout::minimumCanvasWidth(state, theme)); width < docking; width += 7) {
            const auto m = ModernCanvasLayout::metrics(state, theme, width, std::nullopt, std::nullopt);
            ModernCanvasLayout::Frames frames;
            ModernCanvasLayout::computeFrames(m, state, theme, QSizeF(width, 800), {}, false, frames);
            const QByteArray at = QByteArray::number(width);
            QVERIFY2(!m.docked, at);
            for (const auto layer : {ModernCanvasLayout::Main, ModernCanvasLayout::Sidebar, ModernCanvasLayout::Inspector})
                QVERIFY2((frames.rect[layer].right() <= width && frames.rect[layer].left() >= 0) || frames.opacity[layer] == 0, at);
            QVERIFY2(frames.rect[ModernCanvasLayout::Main].width() >= ModernCanvasLayout::mainColumnMinimumWidth, at);
        }
        for (qreal width = std::ceil(docking); width <= 2600; width += 7) {
            const auto m = ModernCanvasLayout::metrics(state, theme, width, std::nullopt, std::nullopt);
            ModernCanvasLayout::Frames frames;
            ModernCanvasLayout::computeFrames(m, state, theme, QSizeF(width, 800), {}, false, frames);
            const QRectF main = frames.rect[ModernCanvasLayout::Main];
            const QRectF leading = frames.rect[collapsed ? ModernCanvasLayout::ModeRail : ModernCanvasLayout::Sidebar];
            const QByteArray at = QByteArray::number(width);
            QVERIFY2(main.left() >= leading.right(), at);
            if (visible)
                QVERIFY2(main.right() <= frames.rect[ModernCanvasLayout::Inspector].left(), at);
            QVERIFY2(main.width() >= ModernCanvasLayout::mainColumnMinimumWidth, at);
        }
    }

    // The narrowest canvas holds the rail, the sidebar at its floor and the main column's minimum:
    // the inspector, shown or not, and a workspace that asks for more do not widen it.
    void theNarrowestCanvasHoldsThePanelsAtTheirNarrowest_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<Range>("range");
        QTest::addColumn<qreal>("expected");
        const Range workspace = MainWindowLayoutState::WidthRange{400, 760};
        // Rail and its insets 52 + 14, sidebar 28 + 200, gap 14, main 320, trailing inset 28.
        QTest::newRow("chat inspector") << false << true << Range() << 66.0 + 228 + 14 + 320 + 28;
        QTest::newRow("workspace inspector") << false << true << workspace << 66.0 + 228 + 14 + 320 + 28;
        QTest::newRow("inspector hidden") << false << false << workspace << 66.0 + 228 + 14 + 320 + 28;
        QTest::newRow("sidebar collapsed") << true << true << workspace << 66.0 + 14 + 320 + 28;
        QTest::newRow("workspace wider than the column's minimum") << false << true << workspace << 66.0 + 228 + 14 + 320 + 28;
    }
    void theNarrowestCanvasHoldsThePanelsAtTheirNarrowest()
    {
        MainWindowLayoutState state = panelsStateFromRow(700, 400);
        if (QByteArray(QTest::currentDataTag()).startsWith("workspace wider"))
            state.mainColumnMinWidth = 360;
        QTEST(ModernCanvasLayout::minimumCanvasWidth(state, KavoTheme::standard()), "expected");
        ModernCanvasLayout layout(labelledCanvasColumns(), state, {});
        layout.setTheme(KavoTheme::standard(), KavoAppearance::Light);
        QTEST(qreal(layout.minimumSizeHint().width()), "expected");
    }

    // Below the width at which the main column keeps 506, the side panels give way down to their
    // narrowest, then down to what their contents need, before the main column gets less than its
    // minimum; where even that leaves it too little, the inspector floats over it.
    void theSidePanelsGiveWayBeforeTheMainColumn_data()
    {
        QTest::addColumn<qreal>("canvasWidth");
        QTest::addColumn<bool>("docked");
        QTest::addColumn<qreal>("S");
        QTest::addColumn<qreal>("W");
        // g = 12: lead 88 + S, main column between L = lead + 14 and the inspector's 24 + W.
        QTest::newRow("narrowest panels leave 506") << 1130.0 << true << 240.0 << 320.0;
        QTest::newRow("inspector gives way to its content") << 960.0 << true << 240.0 << 274.0;
        QTest::newRow("sidebar gives way to its content") << 890.0 << true << 224.0 << 220.0;
        QTest::newRow("panels at their floors") << 866.0 << true << 200.0 << 220.0;
        QTest::newRow("floats below that") << 865.0 << false << 240.0 << 320.0;
    }
    void theSidePanelsGiveWayBeforeTheMainColumn()
    {
        QFETCH(qreal, canvasWidth);
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.firstColumnMinWidth = 252;
        state.sidebarMinWidth = 200;
        state.auxiliaryMinWidth = 220;
        const auto m = ModernCanvasLayout::metrics(state, themeWithInset(12), canvasWidth, std::nullopt, std::nullopt);
        QTEST(m.docked, "docked");
        QTEST(m.S, "S");
        QTEST(m.W, "W");
        if (m.docked)
            QVERIFY(canvasWidth - m.L - m.R >= ModernCanvasLayout::mainColumnMinimumWidth);
        else
            QCOMPARE(m.R, 24.0);
    }

    // A floating inspector is as wide as its pane's content needs where that is more than its
    // narrowest, so no control of the pane lies past the panel's edge; never wider than the room
    // the main column leaves it.
    void aFloatingInspectorHoldsItsContent_data()
    {
        QTest::addColumn<qreal>("contentNeed");
        QTest::addColumn<qreal>("canvasWidth");
        QTest::addColumn<qreal>("W");
        // g = 12: at 960 the main column starts at 362 (beside a sidebar of 260) and keeps 160 in
        // view, so a floating inspector gets up to 960 - 24 - 362 - 160.
        QTest::newRow("content narrower than the panel") << 220.0 << 860.0 << 320.0;
        QTest::newRow("content wider than the panel") << 410.0 << 960.0 << 410.0;
        QTest::newRow("content wider than the room beside the main column") << 900.0 << 960.0 << 414.0;
    }
    void aFloatingInspectorHoldsItsContent()
    {
        QFETCH(qreal, contentNeed);
        QFETCH(qreal, canvasWidth);
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.firstColumnMinWidth = 252;
        state.auxiliaryMinWidth = contentNeed;
        const auto m = ModernCanvasLayout::metrics(state, themeWithInset(12), canvasWidth, std::nullopt, std::nullopt);
        QVERIFY(!m.docked);
        QTEST(m.W, "W");
    }

    // A pane floating over the main column leaves half of what the column needs in view at every
    // window width down to the narrowest: the note or the conversation under it is never hidden whole.
    void aFloatingPaneLeavesTheMainColumnInView_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<Range>("range");
        QTest::addColumn<qreal>("preferredInspector");
        QTest::addColumn<qreal>("firstColumnMinWidth");
        QTest::addColumn<qreal>("contentNeed");
        QTest::addColumn<qreal>("mainNeed");
        const Range workspace = MainWindowLayoutState::WidthRange{400, 760};
        QTest::newRow("vault chat pane") << false << true << workspace << 0.0 << 332.0 << 0.0 << 0.0;
        QTest::newRow("widest workspace pane") << false << true << workspace << 760.0 << 332.0 << 0.0 << 0.0;
        QTest::newRow("pane content wider than the window") << false << true << Range() << 420.0 << 252.0 << 900.0 << 0.0;
        QTest::newRow("sidebar collapsed") << true << true << workspace << 560.0 << 332.0 << 0.0 << 0.0;
        QTest::newRow("main column needing more") << false << true << workspace << 0.0 << 332.0 << 0.0 << 420.0;
        QTest::newRow("peek beside a hidden pane") << false << false << Range() << 520.0 << 252.0 << 0.0 << 0.0;
    }
    void aFloatingPaneLeavesTheMainColumnInView()
    {
        QFETCH(qreal, preferredInspector);
        QFETCH(qreal, firstColumnMinWidth);
        QFETCH(qreal, contentNeed);
        QFETCH(qreal, mainNeed);
        MainWindowLayoutState state = panelsStateFromRow(preferredInspector, 0);
        state.firstColumnMinWidth = firstColumnMinWidth;
        state.auxiliaryMinWidth = contentNeed;
        state.mainColumnMinWidth = mainNeed;
        state.peekAvailable = !state.rightPaneVisible;
        const auto pane = state.rightPaneVisible ? ModernCanvasLayout::Inspector : ModernCanvasLayout::Peek;
        const qreal keptInView = ModernCanvasLayout::mainColumnNeed(state) / 2;
        const KavoTheme theme = KavoTheme::standard();
        for (qreal width = std::ceil(ModernCanvasLayout::minimumCanvasWidth(state, theme)); width <= 2600; width += 3) {
            const auto m = ModernCanvasLayout::metrics(state, theme, width, std::nullopt, std::nullopt);
            ModernCanvasLayout::Frames frames;
            ModernCanvasLayout::computeFrames(m, state, theme, QSizeF(width, 500), {}, true, frames);
            const QRectF main = frames.rect[ModernCanvasLayout::Main];
            const QByteArray at = QByteArray::number(width);
            QVERIFY2(frames.opacity[pane] == 1, at);
            const qreal inView = std::min(main.right(), frames.rect[pane].left() - m.g) - main.left();
            QVERIFY2(inView >= std::min(main.width(), keptInView) - 0.01, at + " in view " + QByteArray::number(inView));
        }
    }

    // At 800 points (a 1600 pixel screen at twice the scale) the note's body filling the column
    // under the vault's chat pane still shows in part, so Tab and a screen reader reach it.
    void aNoteUnderAFloatingPaneStaysInReach()
    {
        auto* editor = new QWidget;
        auto* body = new QTextEdit(editor);
        auto* column = new QVBoxLayout(editor);
        column->setContentsMargins(0, 80, 0, 40); // below the toolbar, above the footer, as the pane's height
        column->addWidget(body);
        WorkspacePaneCanvas canvas = workspacePaneCanvas(editor);
        canvas.state.firstColumnMinWidth = 332;
        ModernCanvasLayout layout(canvas.columns, canvas.state, {});
        layout.setMotion(true, QStringLiteral("standard"));
        layout.show();
        sizeTo(layout, 800, 500);
        column->activate();
        QVERIFY(!layout.currentMetrics().docked);
        QVERIFY(layout.layerWidget(ModernCanvasLayout::Inspector)->isVisible());
        QVERIFY(!AccessibleCover::isCovered(body));
    }

    // The vault's navigator needs 280 beside the 52 of the rail: a narrow window narrows the
    // sidebar no further, and the narrowest canvas makes room for it.
    void aSidebarColumnKeepsItsMinimumInANarrowWindow()
    {
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.inspectorWidthRange = MainWindowLayoutState::WidthRange{400, 760};
        state.firstColumnMinWidth = 332;
        const KavoTheme theme = KavoTheme::standard();
        for (qreal width : {1100.0, 1300.0, 2000.0})
            QVERIFY2(ModernCanvasLayout::metrics(state, theme, width, std::nullopt, std::nullopt).S >= 280, QByteArray::number(width));
        QCOMPARE(ModernCanvasLayout::minimumCanvasWidth(state, theme), 66.0 + 308 + 14 + 320 + 28);
        state.firstColumnMinWidth = 252; // the chat's list narrows to the usual 240
        QCOMPARE(ModernCanvasLayout::metrics(state, theme, 1100, std::nullopt, std::nullopt).S, 240.0);
    }

    void dockingUsesStartWidthWhileDragging()
    {
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        // Live 600 would float at 1300, but the drag started at 380, so it stays docked.
        const auto m = ModernCanvasLayout::metrics(state, themeWithInset(12), 1300, 600.0, 380.0);
        QCOMPARE(m.W, 600.0);
        QCOMPARE(m.Wd, 380.0);
        QVERIFY(m.docked);
        const auto committing = ModernCanvasLayout::metrics(state, themeWithInset(12), 1300, 600.0, std::nullopt);
        QCOMPARE(committing.Wd, 380.0); // no start width: the state's width
    }

    void dragWidth_data()
    {
        QTest::addColumn<qreal>("start");
        QTest::addColumn<qreal>("d");
        QTest::addColumn<qreal>("canvasWidth");
        QTest::addColumn<qreal>("expected");
        // g = 12, lead 348: U = min(max(400, w - 362 - 24 - 576), 760).
        QTest::newRow("left widens") << 500.0 << -100.0 << 2000.0 << 600.0;
        QTest::newRow("right narrows to 400") << 500.0 << 300.0 << 2000.0 << 400.0;
        QTest::newRow("capped at 760") << 500.0 << -600.0 << 3000.0 << 760.0;
        QTest::newRow("capped by the canvas") << 500.0 << -100.0 << 1500.0 << 538.0;
        QTest::newRow("narrow canvas cannot grow") << 400.0 << -200.0 << 1000.0 << 400.0;
        QTest::newRow("back to start") << 500.0 << 0.0 << 2000.0 << 500.0;
    }
    void dragWidth()
    {
        QFETCH(qreal, start);
        QFETCH(qreal, d);
        QFETCH(qreal, canvasWidth);
        MainWindowLayoutState state;
        const auto m = ModernCanvasLayout::metrics(state, themeWithInset(12), canvasWidth, std::nullopt, std::nullopt);
        QTEST(ModernCanvasLayout::draggedInspectorWidth(start, d, canvasWidth, m), "expected");
    }

    void motionTable_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("pref");
        QTest::addColumn<int>("animKind");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("damping");
        using K = ModernCanvasLayout::AnimationKind;
        using A = MotionAnimation::Kind;
        QTest::newRow("fade standard") << int(K::fade) << false << "standard" << int(A::EaseOut) << 0.12 << 1.0;
        QTest::newRow("layout standard") << int(K::layoutSpring) << false << "standard" << int(A::Spring) << 0.34 << 1.0;
        QTest::newRow("layout vivid") << int(K::layoutSpring) << false << "vivid" << int(A::Spring) << 0.425 << 0.95;
        QTest::newRow("sidebar standard") << int(K::sidebarSpring) << false << "standard" << int(A::Spring) << 0.22 << 0.8;
        QTest::newRow("sidebar vivid") << int(K::sidebarSpring) << false << "vivid" << int(A::Spring) << 0.275 << 0.75;
        QTest::newRow("calm") << int(K::layoutSpring) << false << "calm" << int(A::Linear) << 0.08 << 1.0;
        QTest::newRow("reduce motion") << int(K::sidebarSpring) << true << "vivid" << int(A::Linear) << 0.08 << 1.0;
        QTest::newRow("unknown is standard") << int(K::layoutSpring) << false << "fast" << int(A::Spring) << 0.34 << 1.0;
    }
    void motionTable()
    {
        QFETCH(int, kind);
        QFETCH(bool, reduce);
        QFETCH(QString, pref);
        const MotionAnimation a = ModernCanvasLayout::animationFor(ModernCanvasLayout::AnimationKind(kind), reduce, pref);
        QTEST(int(a.kind), "animKind");
        QTEST(a.duration, "duration");
        QTEST(a.dampingFraction, "damping");
        QCOMPARE(a.blendDuration, 0.0);
    }

    void framesFollowTheState()
    {
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.inspectorResizable = true;
        ModernCanvasLayout layout(labelledCanvasColumns(), state, {});
        layout.setMotion(true, QStringLiteral("standard"));
        layout.setTheme(themeWithInset(12), KavoAppearance::Light);
        sizeTo(layout, 1400, 800);
        const auto& f = layout.currentFrames();
        QVERIFY(layout.currentMetrics().docked);
        QCOMPARE(f.rect[ModernCanvasLayout::Inspector], QRectF(1400 - 12 - 380, 52, 380, 800 - 24 - 40));
        QCOMPARE(f.rect[ModernCanvasLayout::Handle].x(), f.rect[ModernCanvasLayout::Inspector].x());
        QCOMPARE(f.rect[ModernCanvasLayout::Handle].width(), 8.0);
        QCOMPARE(f.rect[ModernCanvasLayout::Sidebar], QRectF(52 + 24, 12, 260, 776));
        QCOMPARE(f.rect[ModernCanvasLayout::TopControls], QRectF(1400 - 12 - 120, 14, 120, 28));
        QCOMPARE(f.rect[ModernCanvasLayout::Main].x(), 362.0);
        QCOMPARE(f.opacity[ModernCanvasLayout::BranchTabs], 0.0);
        QCOMPARE(f.rect[ModernCanvasLayout::BranchTabs].y(), 12.0 - 76);
        QVERIFY(!KavoCanvasGlyphStripOverlapsMainKey::value(layout.layerWidget(ModernCanvasLayout::Main)));
        QCOMPARE(layout.resizeHandle()->toolTip(), QStringLiteral("Drag to make this pane wider or narrower"));
        QCOMPARE(layout.resizeHandle()->accessibleName(), QStringLiteral("Resize pane"));

        // Narrower than the threshold, the inspector and then the sidebar give way to their narrowest,
        // and the main column takes the space between them.
        sizeTo(layout, 1040, 800);
        QVERIFY(layout.currentMetrics().docked);
        QCOMPARE(f.rect[ModernCanvasLayout::Inspector], QRectF(1040 - 12 - 320, 52, 320, 800 - 24 - 40));
        QCOMPARE(f.rect[ModernCanvasLayout::Sidebar], QRectF(52 + 24, 12, 240, 776));
        QCOMPARE(f.rect[ModernCanvasLayout::Main], QRectF(52 + 36 + 240 + 14, 0, 1040 - 342 - 24 - 320, 800));
        QVERIFY(!KavoCanvasGlyphStripOverlapsMainKey::value(layout.layerWidget(ModernCanvasLayout::Main)));

        // With the inspector hidden the main column, centred between the panels, runs under the top controls.
        MainWindowLayoutState hidden = state;
        hidden.rightPaneVisible = false;
        layout.setState(hidden);
        QCOMPARE(f.rect[ModernCanvasLayout::Main], QRectF(362, 0, 1040 - 362 - 24, 800));
        QVERIFY(KavoCanvasGlyphStripOverlapsMainKey::value(layout.layerWidget(ModernCanvasLayout::Main)));
        layout.setState(state);

        // Collapsing moves the sidebar out by 3g + S and hides it.
        MainWindowLayoutState collapsed = state;
        collapsed.sidebarCollapsed = true;
        layout.setState(collapsed);
        QCOMPARE(layout.currentFrames().rect[ModernCanvasLayout::Sidebar].x(), 76.0 - (36 + 260));
        QCOMPARE(layout.currentFrames().opacity[ModernCanvasLayout::Sidebar], 0.0);
        QVERIFY(!layout.layerWidget(ModernCanvasLayout::Sidebar)->isVisibleTo(&layout));

        // Without peek the hover strip is absent; a consent dims the canvas and centres the card.
        QVERIFY(!layout.layerWidget(ModernCanvasLayout::HoverStrip)->isVisibleTo(&layout));
        MainWindowLayoutState consent = collapsed;
        consent.consentPending = true;
        layout.setState(consent);
        QCOMPARE(layout.currentFrames().dim, 0.22);
        QCOMPARE(layout.currentFrames().rect[ModernCanvasLayout::Consent].center(), QPointF(520, 400));
    }

    // Nothing blurs what lies under a panel here, so one floating over the main column is opaque.
    void aFloatingInspectorIsOpaque()
    {
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        ModernCanvasLayout layout(labelledCanvasColumns(), state, {});
        layout.setMotion(true, QStringLiteral("standard"));
        layout.setTheme(themeWithInset(12), KavoAppearance::Light);
        const auto inspectorOpaque = [&layout] {
            return qobject_cast<ModernPanelChrome*>(layout.layerWidget(ModernCanvasLayout::Inspector))->reducesTransparency();
        };
        sizeTo(layout, 1400, 800);
        QVERIFY(layout.currentMetrics().docked);
        QVERIFY(!inspectorOpaque());
        sizeTo(layout, 700, 800);
        QVERIFY(!layout.currentMetrics().docked);
        QVERIFY(inspectorOpaque());
        QVERIFY(qobject_cast<ModernPanelChrome*>(layout.layerWidget(ModernCanvasLayout::Peek))->reducesTransparency());
        sizeTo(layout, 1400, 800);
        QVERIFY(!inspectorOpaque());
        layout.setReduceTransparency(true);
        QVERIFY(inspectorOpaque());
    }

    // A control at the main column's right edge lies under the inspector where it floats, and is
    // passed over then; docked beside the column, it hides nothing.
    void aFloatingInspectorHidesTheControlsUnderIt_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("docked") << 1400 << false;
        QTest::newRow("floating") << 700 << true;
    }
    void aFloatingInspectorHidesTheControlsUnderIt()
    {
        QFETCH(int, width);
        QFETCH(bool, hidden);
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        MainWindowColumns columns = labelledCanvasColumns();
        auto* atTheEdge = new QPushButton(QStringLiteral("Edit"), columns.main);
        auto* atTheStart = new QPushButton(QStringLiteral("Back"), columns.main);
        ModernCanvasLayout layout(columns, state, {});
        layout.setMotion(true, QStringLiteral("standard"));
        layout.setTheme(themeWithInset(12), KavoAppearance::Light);
        layout.show();
        sizeTo(layout, width, 800);
        QWidget* main = layout.layerWidget(ModernCanvasLayout::Main);
        atTheEdge->setGeometry(main->width() - 50, 100, 40, 30);
        atTheStart->setGeometry(10, 100, 40, 30);
        QCOMPARE(AccessibleCover::isCovered(atTheEdge), hidden);
        QVERIFY(!AccessibleCover::isCovered(atTheStart));
        // The keys stay the main column's beside the pane.
        QVERIFY(!AccessibleCover::isCoveredWhole(atTheEdge));
    }

    // The conversation tab row lies over the main column's top at every width: it hides what
    // scrolls under it instead of letting it show through.
    void theTabRowIsOpaque_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("docked") << 1400;
        QTest::newRow("floating") << 700;
    }
    void theTabRowIsOpaque()
    {
        QFETCH(int, width);
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.showsBranchTabs = true;
        ModernCanvasLayout layout(labelledCanvasColumns(), state, {});
        layout.setMotion(true, QStringLiteral("standard"));
        layout.setTheme(themeWithInset(12), KavoAppearance::Light);
        sizeTo(layout, width, 800);
        auto* tabs = qobject_cast<ModernPanelChrome*>(layout.layerWidget(ModernCanvasLayout::BranchTabs));
        QVERIFY(tabs);
        QVERIFY(tabs->reducesTransparency());
        QVERIFY(layout.currentFrames().rect[ModernCanvasLayout::BranchTabs].intersects(
            layout.currentFrames().rect[ModernCanvasLayout::Main]));
    }

    // The consent card fills when its request arrives: it grows in from just under its new size,
    // not from the size it had while it was empty.
    void consentCardGrowsFromItsNewSize()
    {
        MainWindowColumns columns = labelledCanvasColumns();
        auto* consent = qobject_cast<QLabel*>(columns.consent.data());
        consent->setText(QString());
        ModernCanvasLayout layout(columns, MainWindowLayoutState{}, {});
        layout.setMotion(false, QStringLiteral("standard"));
        layout.setTheme(themeWithInset(12), KavoAppearance::Light);
        layout.show();
        sizeTo(layout, 1400, 800);
        // As in the window: the state says a request waits, the card shows and is filled, then the
        // state is given again while the card still grows.
        MainWindowLayoutState pending;
        pending.consentPending = true;
        layout.setState(pending);
        QVERIFY(layout.isAnimating());
        QTRY_VERIFY(layout.layerWidget(ModernCanvasLayout::Consent)->isVisible());
        consent->setText(QStringLiteral("Allow this command?\n\nls -la Documents\n\nDeny    Allow Once"));
        consent->setMinimumSize(380, 200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the card's layout takes it in
        const QSizeF full = layout.layerWidget(ModernCanvasLayout::Consent)->sizeHint();
        QVERIFY(full.width() > 380);
        layout.setState(pending);
        const QRectF before = layout.currentFrames().rect[ModernCanvasLayout::Consent];
        QTRY_VERIFY(layout.currentFrames().rect[ModernCanvasLayout::Consent] != before); // the next frame
        const QRectF start = layout.currentFrames().rect[ModernCanvasLayout::Consent];
        QVERIFY2(start.width() >= 0.95 * full.width() && start.height() >= 0.95 * full.height(),
                 qPrintable(QStringLiteral("grows from %1x%2 to %3x%4").arg(start.width()).arg(start.height())
                                .arg(full.width()).arg(full.height())));
        QTRY_VERIFY(!layout.isAnimating());
        QCOMPARE(layout.currentFrames().rect[ModernCanvasLayout::Consent].size(), full);
    }

    void resizeDragReportsOnceAndCommits()
    {
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.inspectorResizable = true;
        state.inspectorWidthRange = MainWindowLayoutState::WidthRange{400, 760};
        state.preferredRightPaneWidth = 500;
        QList<qreal> reported;
        MainWindowLayoutCallbacks callbacks;
        ModernCanvasLayout* layoutPtr = nullptr;
        callbacks.onRightPaneWidthChanged = [&](qreal width) {
            reported << width;
            MainWindowLayoutState next = layoutPtr->state();
            next.preferredRightPaneWidth = width; // the owner stores it and hands it back
            layoutPtr->setState(next);
        };
        ModernCanvasLayout layout(labelledCanvasColumns(), state, callbacks);
        layoutPtr = &layout;
        layout.setTheme(themeWithInset(12), KavoAppearance::Light);
        sizeTo(layout, 2000, 900);

        layout.inspectorDragBegan();
        QCOMPARE(layout.inspectorDragStartWidth(), std::optional<qreal>(500));
        layout.inspectorDragged(-50);
        layout.inspectorDragged(-100); // measured from the press, not the last move
        QCOMPARE(layout.liveInspectorWidth(), std::optional<qreal>(600));
        QCOMPARE(layout.currentFrames().rect[ModernCanvasLayout::Inspector].width(), 600.0);
        QVERIFY(reported.isEmpty());
        layout.inspectorDragEnded();
        QCOMPARE(reported, QList<qreal>{600});
        QVERIFY(!layout.liveInspectorWidth()); // the owner's width arrived
        QCOMPARE(layout.currentMetrics().W, 600.0);

        // An owner that stores nothing leaves the dragged width on screen.
        layout.setCallbacks({});
        layout.inspectorDragBegan();
        layout.inspectorDragged(100);
        layout.inspectorDragEnded();
        QCOMPARE(layout.liveInspectorWidth(), std::optional<qreal>(500));
        QCOMPARE(layout.currentMetrics().W, 500.0);
    }

    void handleReportsDistanceFromPress()
    {
        QList<qreal> moves;
        int began = 0;
        int ended = 0;
        QWidget host;
        host.resize(300, 200);
        auto* handle = new InspectorResizeHandle([&] { ++began; }, [&](qreal d) { moves << d; }, [&] { ++ended; }, &host);
        handle->setGeometry(100, 0, 8, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(4, 50)); // release without press
        QCOMPARE(ended, 1);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 50));
        QCOMPARE(began, 1);
        QMouseEvent move(QEvent::MouseMove, QPointF(-60, 80), QPointF(44, 80), QPointF(44, 80), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        // Replaced callbacks take over the drag in progress.
        QList<qreal> replaced;
        handle->setCallbacks(nullptr, [&](qreal d) { replaced << d; }, nullptr);
        QMouseEvent back(QEvent::MouseMove, QPointF(4, 80), QPointF(108, 80), QPointF(108, 80), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &back);
        QCOMPARE(moves, QList<qreal>{-64});
        QCOMPARE(replaced, QList<qreal>{0.0});
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(4, 50));
        QVERIFY(!handle->dragStartX());
    }

    void peekRetractsAfterDelay()
    {
        MainWindowLayoutState state;
        state.peekAvailable = true;
        ManualClock clock;
        ModernCanvasLayout layout(labelledCanvasColumns(), state, {});
        layout.setClock(clock);
        sizeTo(layout, 1400, 800);
        QVERIFY(layout.layerWidget(ModernCanvasLayout::HoverStrip)->isVisibleTo(&layout));

        layout.pointerEnteredEdge();
        QVERIFY(layout.isPeeking());
        layout.pointerLeftEdge();
        clock.advance(100);
        layout.pointerEnteredPeekPanel(); // re-entering before the retract keeps it out
        clock.advance(200);
        QVERIFY(layout.isPeeking());
        layout.pointerLeftPeekPanel();
        clock.advance(179);
        QVERIFY(layout.isPeeking());
        clock.advance(1);
        QVERIFY(!layout.isPeeking());

        // Showing the inspector hides the peek at once.
        layout.pointerEnteredEdge();
        QVERIFY(layout.isPeeking());
        MainWindowLayoutState visible = state;
        visible.rightPaneVisible = true;
        layout.setState(visible);
        QVERIFY(!layout.isPeeking());
        clock.advance(1000);
        QVERIFY(!layout.isPeeking());
    }

    // A resize step's time is measured by bench/kavo_bench_canvas_layout; here many steps back
    // and forth leave each column where one step puts it.
    void resizeStepsLeaveTheSameLayout()
    {
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        state.peekAvailable = true;
        const MainWindowColumns columns = labelledCanvasColumns();
        ModernCanvasLayout layout(columns, state, {});
        sizeTo(layout, 1400, 800);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        const auto placed = [&] {
            QList<QRect> frames;
            for (const QWidget* column : {columns.sidebar, columns.main, columns.auxiliary})
                frames << QRect(column->mapTo(&layout, QPoint()), column->size());
            return frames;
        };
        layout.resize(1000, 800);
        const QList<QRect> narrow = placed();
        layout.resize(1600, 800);
        const QList<QRect> wide = placed();
        QVERIFY(narrow != wide);
        for (int i = 0; i < 200; ++i)
            layout.resize(1000 + (i % 2) * 600, 800);
        QCOMPARE(placed(), wide);
        layout.resize(1000, 800);
        QCOMPARE(placed(), narrow);
    }

    // Tab goes through the panels as they are read (rail, sidebar, top controls, the main column
    // line by line, the inspector), whatever order their controls were made in; Shift+Tab back.
    void tabFollowsTheReadingOrder()
    {
        MainWindowColumns columns = labelledCanvasColumns();
        const auto column = [](QPointer<QWidget>& slot) {
            delete slot;
            slot = new QWidget;
            return new QVBoxLayout(slot);
        };
        QVBoxLayout* inspector = column(columns.auxiliary);
        QVBoxLayout* main = column(columns.main);
        QVBoxLayout* sidebar = column(columns.sidebar);
        QVBoxLayout* rail = column(columns.modeRail);
        columns.modeRail->setMinimumSize(52, 300);
        QHBoxLayout* top = new QHBoxLayout(columns.topControls);
        top->setContentsMargins(0, 0, 0, 0);
        const auto button = [](QBoxLayout* box, const char* name) {
            auto* made = new QPushButton(QString::fromLatin1(name));
            made->setObjectName(QString::fromLatin1(name));
            made->setFocusPolicy(Qt::StrongFocus);
            box->addWidget(made);
            return made;
        };
        // Made in an order unlike the reading one: the composer's row first, then the inspector,
        // the sidebar, the rail, the top controls, and the transcript's row last.
        QWidget* transcriptRow = new QWidget;
        auto* rowLine = new QHBoxLayout(transcriptRow);
        main->addWidget(transcriptRow);
        main->addStretch();
        auto* composer = new QWidget;
        auto* composerLine = new QHBoxLayout(composer);
        main->addWidget(composer);
        button(composerLine, "attach");
        button(composerLine, "field");
        button(composerLine, "send");
        button(inspector, "status");
        button(inspector, "feed");
        button(sidebar, "list");
        button(sidebar, "new");
        button(rail, "chat");
        button(rail, "vault");
        button(top, "menu");
        button(rowLine, "like");
        button(rowLine, "regenerate");
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        ModernCanvasLayout layout(columns, state, {});
        layout.resize(1000, 700);
        layout.show();
        layout.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&layout));
        const QStringList reading{QStringLiteral("chat"),  QStringLiteral("vault"),      QStringLiteral("list"),
                                  QStringLiteral("new"),   QStringLiteral("menu"),       QStringLiteral("like"),
                                  QStringLiteral("regenerate"), QStringLiteral("attach"), QStringLiteral("field"),
                                  QStringLiteral("send"),  QStringLiteral("status"),     QStringLiteral("feed")};
        layout.findChild<QWidget*>(reading.first())->setFocus(Qt::TabFocusReason);
        QStringList forward{QApplication::focusWidget()->objectName()};
        for (qsizetype i = 0; i < reading.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(forward, reading + QStringList{reading.first()});
        QStringList backward;
        for (qsizetype i = 0; i < reading.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            backward.prepend(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(backward, reading);
    }
};

KAVO_TEST(TestModernCanvasLayout)
#include "TestModernCanvasLayout.moc"
