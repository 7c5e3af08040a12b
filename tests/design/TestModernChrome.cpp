#include "design/CanvasInspectorCover.h"
#include "design/KavoCanvasGlyphStripOverlapsMainKey.h"
#include "design/KavoSurfaceModifier.h"
#include "design/ModernCanvasGlass.h"
#include "design/ModernPanelChrome.h"
#include "design/TopControlsClearanceSpacer.h"
#include "design/WindowGlass.h"
#include "design/WorkspaceCanvasSurface.h"
#include "design/WorkspaceTopControlsClearance.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

class TestModernChrome : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { WindowGlass::setOverride(std::nullopt); }

    void glassAllowed_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<bool>("contrast");
        QTest::addColumn<bool>("drawnBehind");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("glass") << false << false << true << true;
        QTest::newRow("reduce transparency") << true << false << true << false;
        QTest::newRow("increased contrast") << false << true << true << false;
        QTest::newRow("nothing drawn behind") << false << false << false << false;
    }
    void glassAllowed()
    {
        QFETCH(bool, reduce);
        QFETCH(bool, contrast);
        QFETCH(bool, drawnBehind);
        QTEST(ModernCanvasGlass::glassAllowed(reduce, contrast, drawnBehind), "allowed");
    }

    void canvasLayerPerAppearance()
    {
        WindowGlass::setOverride(true);
        KavoTheme theme = KavoTheme::standard();
        theme.paper.enabled = true;
        ModernCanvasGlass glass;
        glass.setTheme(theme, KavoAppearance::Dark);
        QCOMPARE(glass.layerOpacity(), theme.glass.canvasTint);
        QVERIFY(glass.layerIsPaper());
        glass.setTheme(theme, KavoAppearance::Light);
        QCOMPARE(glass.layerOpacity(), theme.glass.canvasTintLight);
        glass.setReduceTransparency(true); // opaque paper; paper itself then draws the plain colour
        QCOMPARE(glass.layerOpacity(), 1.0);
        QVERIFY(!glass.layerIsPaper());
        glass.setReduceTransparency(false);
        glass.setIncreasedContrast(true);
        QCOMPARE(glass.layerOpacity(), 1.0);
        QVERIFY(glass.layerIsPaper());
    }

    void topClearance_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<bool>("overlaps");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("modern, overlapping") << int(KavoLayout::Modern) << 14.0 << true << 54.0;
        QTest::newRow("zero inset gives 40") << int(KavoLayout::Modern) << 0.0 << true << 40.0;
        QTest::newRow("modern, not overlapping") << int(KavoLayout::Modern) << 14.0 << false << 0.0;
        QTest::newRow("classic ignores the flag") << int(KavoLayout::Classic) << 14.0 << true << 0.0;
    }
    void topClearance()
    {
        QFETCH(int, layout);
        QFETCH(qreal, inset);
        QFETCH(bool, overlaps);
        KavoTheme theme = KavoTheme::standard();
        theme.spacing.panelInset = inset;
        QTEST(WorkspaceTopControlsClearance::topInset(KavoLayout(layout), theme, overlaps), "expected");
    }

    void clearanceFollowsTheCanvasFlag()
    {
        QWidget main;
        auto* view = new QWidget(&main);
        auto* clearance = WorkspaceTopControlsClearance::apply(view, KavoLayout::Modern, KavoTheme::standard());
        QCOMPARE(view->contentsMargins().top(), 0); // the flag defaults to false
        KavoCanvasGlyphStripOverlapsMainKey::set(&main, true);
        QCOMPARE(clearance->currentInset(), KavoTheme::standard().spacing.panelInset + 40);
        QCOMPARE(view->contentsMargins().top(), int(KavoTheme::standard().spacing.panelInset + 40));
        KavoCanvasGlyphStripOverlapsMainKey::set(&main, false);
        QCOMPARE(view->contentsMargins().top(), 0);
    }

    // A workspace's toolbar keeps below the tab row floating over the column's top, also where
    // the top control row lies beside the column.
    void clearanceKeepsBelowTheTabRow_data()
    {
        QTest::addColumn<bool>("controlsOverlap");
        QTest::addColumn<int>("tabCover");
        QTest::newRow("tab row alone") << false << 60;
        QTest::newRow("tab row lower than the controls' clearance") << true << 90;
        QTest::newRow("tab row gone") << false << 0;
    }
    void clearanceKeepsBelowTheTabRow()
    {
        QFETCH(bool, controlsOverlap);
        QFETCH(int, tabCover);
        QWidget main;
        auto* view = new QWidget(&main);
        WorkspaceTopControlsClearance::apply(view, KavoLayout::Modern, KavoTheme::standard());
        KavoCanvasGlyphStripOverlapsMainKey::set(&main, controlsOverlap);
        CanvasInspectorCover::setTop(&main, tabCover);
        const int controls = controlsOverlap ? int(KavoTheme::standard().spacing.panelInset + 40) : 0;
        QCOMPARE(view->contentsMargins().top(), std::max(controls, tabCover));
        CanvasInspectorCover::setTop(&main, 0);
        QCOMPARE(view->contentsMargins().top(), controls);
    }

    // A view made apart from the canvas (a workspace opened later) takes the flag of the column it
    // joins once it shows there.
    void clearanceJoiningAFlaggedColumnTakesItsFlag()
    {
        QWidget main;
        KavoCanvasGlyphStripOverlapsMainKey::set(&main, true);
        main.show();
        auto* view = new QWidget;
        WorkspaceTopControlsClearance::apply(view, KavoLayout::Modern, KavoTheme::standard());
        QCOMPARE(view->contentsMargins().top(), 0);
        view->setParent(&main);
        view->show();
        QCOMPARE(view->contentsMargins().top(), int(KavoTheme::standard().spacing.panelInset + 40));
    }

    // Bars above a view's content keep clear of the row while one shows; with none shown the
    // spacer takes no room.
    void spacerShowsWhileABarShows()
    {
        QWidget main;
        KavoCanvasGlyphStripOverlapsMainKey::set(&main, true);
        auto* column = new QVBoxLayout(&main);
        auto* spacer = new TopControlsClearanceSpacer(&main);
        spacer->setLayoutAndTheme(KavoLayout::Modern, KavoTheme::standard());
        auto* bar = new QLabel(QStringLiteral("This reply was interrupted."), &main);
        bar->hide();
        column->addWidget(spacer);
        column->addWidget(bar);
        spacer->watch(bar);
        main.show();
        QVERIFY(spacer->isHidden());
        bar->show();
        QVERIFY(!spacer->isHidden());
        QTRY_COMPARE(spacer->height(), int(KavoTheme::standard().spacing.panelInset + 40));
        QVERIFY(bar->geometry().top() >= spacer->height());
        bar->hide();
        QVERIFY(spacer->isHidden());
    }

    void surfacesPerLayout()
    {
        QWidget view;
        WorkspaceCanvasSurface::apply(&view, KavoLayout::Classic, KavoTheme::standard());
        QVERIFY(KavoSurfaceModifier::find(&view));
        QCOMPARE(KavoSurfaceModifier::find(&view)->role(), PaperSurfaceRole::canvas);
        WorkspaceCanvasSurface::apply(&view, KavoLayout::Modern, KavoTheme::standard());
        QVERIFY(!KavoSurfaceModifier::find(&view));
    }

    void panelFallsBackToOpaqueFill()
    {
        KavoTheme theme = KavoTheme::standard();
        theme.surface.panel = QColor(0x33, 0x66, 0x99);
        theme.elevation.floatingInnerHighlight = QColor(0, 0, 0, 0);
        auto* content = new QWidget;
        ModernPanelChrome panel(content, ModernPanelChrome::Shape::rounded(theme.radius.lg));
        panel.setTheme(theme, KavoAppearance::Light);
        panel.setReduceTransparency(true);
        panel.resize(200, 120);
        const QImage image = panel.grab().toImage();
        QCOMPARE(image.pixelColor(100, 60), theme.surface.panel);
        QVERIFY(image.pixelColor(1, 1) != theme.surface.panel); // outside the rounded outline

        // The shadow is drawn outside the panel, offset down by y.
        QImage shadowed(300, 300, QImage::Format_ARGB32_Premultiplied);
        shadowed.fill(Qt::white);
        {
            QPainter painter(&shadowed);
            ModernPanelChrome::paintShadow(painter, QRectF(50, 50, 200, 150),
                ModernPanelChrome::Shape::rounded(20), theme.elevation.floating);
        }
        QVERIFY(shadowed.pixelColor(150, 205).lightness() < 250); // below the panel
        QCOMPARE(shadowed.pixelColor(150, 20), QColor(Qt::white)); // far above: untouched
    }
};

KAVO_TEST(TestModernChrome)
#include "TestModernChrome.moc"
