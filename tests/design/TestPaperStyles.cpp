#include "design/KavoSurfaceModifier.h"
#include "design/PaperBackground.h"
#include "design/PaperTextFieldStyle.h"
#include "design/PaperWindowChrome.h"
#include "design/WindowGlass.h"
#include "support/TestRegistry.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>

namespace {

KavoTheme surfaceTheme(bool paper)
{
    KavoTheme theme = KavoTheme::standard();
    theme.usesSurfaceTokens = true;
    theme.surface.canvas = QColor(0xF3, 0xEE, 0xE4);
    theme.surface.panel = QColor(0xEA, 0xE4, 0xD8);
    theme.surface.raised = QColor(0xFB, 0xF8, 0xF2);
    theme.surface.separator = QColor(0xD8, 0xCF, 0xC0);
    theme.paper.enabled = paper;
    theme.paper.grain = 0.6;
    theme.paper.fleck = 0.4;
    theme.paper.vignette = 0.3;
    theme.paper.warmth = 0.5;
    return theme;
}

} // namespace

class TestPaperStyles : public QObject
{
    Q_OBJECT
private slots:
    void chooseFill_data()
    {
        using F = KavoSurfaceModifier::FillKind;
        QTest::addColumn<bool>("surfaceTokens");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("fill");
        QTest::newRow("standard theme, canvas") << false << false << int(PaperSurfaceRole::canvas) << int(F::legacy);
        QTest::newRow("standard theme, panel") << false << true << int(PaperSurfaceRole::panel) << int(F::legacy);
        QTest::newRow("standard theme, raised") << false << false << int(PaperSurfaceRole::raised) << int(F::legacy);
        QTest::newRow("panel") << true << false << int(PaperSurfaceRole::panel) << int(F::panel);
        QTest::newRow("raised, reduced") << true << true << int(PaperSurfaceRole::raised) << int(F::raised);
        QTest::newRow("canvas, reduced") << true << true << int(PaperSurfaceRole::canvas) << int(F::canvasColor);
        QTest::newRow("canvas") << true << false << int(PaperSurfaceRole::canvas) << int(F::paper);
    }
    void chooseFill()
    {
        QFETCH(bool, surfaceTokens);
        QFETCH(bool, reduce);
        QFETCH(int, role);
        KavoTheme theme = surfaceTheme(true);
        theme.usesSurfaceTokens = surfaceTokens;
        QTEST(int(KavoSurfaceModifier::chooseFill(theme, reduce, PaperSurfaceRole(role))), "fill");
    }

    void surfacePaintsLegacyOrRoleColour()
    {
        QWidget widget;
        widget.resize(40, 30);
        auto* surface = KavoSurfaceModifier::apply(&widget, PaperSurfaceRole::panel, QColor(Qt::magenta));
        QCOMPARE(widget.grab().toImage().pixelColor(20, 15), QColor(Qt::magenta));
        surface->setTheme(surfaceTheme(false));
        QCOMPARE(widget.grab().toImage().pixelColor(20, 15), surfaceTheme(false).surface.panel);
        QCOMPARE(KavoSurfaceModifier::find(&widget), surface);
        KavoSurfaceModifier::remove(&widget);
        QVERIFY(!KavoSurfaceModifier::find(&widget));
    }

    void paperDrawsPlainCanvasWhenOffOrReduced()
    {
        PaperBackground paper;
        paper.resize(64, 64);
        paper.setTheme(surfaceTheme(false));
        const QImage plain = paper.grab().toImage();
        QCOMPARE(plain.pixelColor(10, 10), surfaceTheme(false).surface.canvas);
        QCOMPARE(plain.pixelColor(60, 3), surfaceTheme(false).surface.canvas);

        paper.setTheme(surfaceTheme(true));
        paper.setReduceTransparency(true);
        QCOMPARE(paper.grab().toImage().pixelColor(33, 20), surfaceTheme(true).surface.canvas);

        paper.setReduceTransparency(false);
        const QImage grained = paper.grab().toImage();
        int differing = 0;
        for (int x = 0; x < 64; ++x)
            differing += grained.pixelColor(x, 30) != surfaceTheme(true).surface.canvas;
        QVERIFY2(differing > 16, "the grain varies the canvas colour");
    }

    void seedsAreIndependentAndKept()
    {
        PaperBackground a;
        PaperBackground b;
        QVERIFY(a.seed() >= 0 && a.seed() < 2048);
        QVERIFY(b.seed() >= 0 && b.seed() < 2048);
        QVERIFY(a.seed() != b.seed());
        const float seed = a.seed();
        a.setTheme(surfaceTheme(true));
        QCOMPARE(a.seed(), seed);
        // The grain is a function of its inputs: the same seed gives the same tile.
        const QImage one = PaperBackground::paperGrain(Qt::white, 0.5f, 0.5f, 0, 0.2f, {100, 100}, 12.5f);
        const QImage two = PaperBackground::paperGrain(Qt::white, 0.5f, 0.5f, 0, 0.2f, {100, 100}, 12.5f);
        const QImage other = PaperBackground::paperGrain(Qt::white, 0.5f, 0.5f, 0, 0.2f, {100, 100}, 13.5f);
        QCOMPARE(one, two);
        QVERIFY(one != other);
        // All strengths zero still runs the effect, which then leaves the base colour.
        const QImage zero = PaperBackground::paperGrain(QColor(0x80, 0x90, 0xA0), 0, 0, 0, 0, {10, 10}, 1);
        QCOMPARE(zero.pixelColor(5, 5), QColor(0x80, 0x90, 0xA0));
    }

    void windowChromeState_data()
    {
        using B = PaperWindowChrome::Background;
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hidesTitle");
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<bool>("titlebarTransparent");
        QTest::addColumn<int>("background");
        QTest::addColumn<bool>("titleHidden");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("modern, any theme") << true << true << true << true << int(B::clear) << true << false;
        QTest::newRow("modern, standard theme") << false << true << true << true << int(B::clear) << true << false;
        QTest::newRow("classic, surface theme") << true << false << false << true << int(B::canvas) << false << true;
        QTest::newRow("classic, standard theme") << false << false << false << false << int(B::system) << false << true;
        QTest::newRow("title hidden only") << false << true << false << true << int(B::canvas) << true << true;
    }
    void windowChromeState()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, hidesTitle);
        QFETCH(bool, translucent);
        const auto state = PaperWindowChrome::chromeState(enabled, hidesTitle, translucent);
        QTEST(state.titlebarTransparent, "titlebarTransparent");
        QTEST(int(state.background), "background");
        QTEST(state.titleHidden, "titleHidden");
        QTEST(state.opaque, "opaque");
    }

    void windowChromeAppliesOnNextTurn()
    {
        WindowGlass::setOverride(false);
        QWidget window;
        auto* content = new QWidget(&window);
        auto* chrome = new PaperWindowChrome(content, true, false, false, QColor(0x11, 0x22, 0x33));
        QCOMPARE(chrome->applyCount(), 0);
        QTRY_COMPARE(chrome->applyCount(), 1);
        QCOMPARE(window.palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
        QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));

        // Translucent with nothing drawn behind: an opaque canvas fill instead of a clear window.
        chrome->update(false, true, true, QColor(0x11, 0x22, 0x33));
        QTRY_COMPARE(chrome->applyCount(), 2);
        QVERIFY(chrome->appliedState().opaque);
        QCOMPARE(chrome->appliedState().background, PaperWindowChrome::Background::canvas);
        QCOMPARE(window.property(PaperWindowChrome::titleHiddenProperty).toBool(), true);

        WindowGlass::setOverride(true);
        QWidget fresh;
        auto* freshContent = new QWidget(&fresh);
        auto* glass = new PaperWindowChrome(freshContent, false, true, true, Qt::white);
        QTRY_COMPARE(glass->applyCount(), 1);
        QVERIFY(!glass->appliedState().opaque);
        QVERIFY(fresh.testAttribute(Qt::WA_TranslucentBackground));
        WindowGlass::setOverride(std::nullopt);

        // A view not in a window is left alone.
        auto* lonely = new QWidget;
        auto* none = new PaperWindowChrome(lonely, true, true, false, Qt::white);
        QTest::qWait(10);
        QCOMPARE(none->applyCount(), 0);
        delete lonely;
    }

    void textFieldStyle()
    {
        QLineEdit field;
        field.resize(200, 30);
        KavoTheme standard = KavoTheme::standard();
        auto* style = PaperTextFieldStyle::apply(&field, standard);
        QVERIFY(field.hasFrame());
        QVERIFY(!style->drawsSurface());
        style->setTheme(surfaceTheme(false));
        QVERIFY(!field.hasFrame());
        QCOMPARE(field.textMargins(), QMargins(8, 5, 8, 5));
        const QImage image = field.grab().toImage();
        QCOMPARE(image.pixelColor(100, 15), surfaceTheme(false).surface.raised);
        QCOMPARE(image.pixelColor(100, 0), surfaceTheme(false).surface.separator);
        QCOMPARE(PaperTextFieldStyle::apply(&field, standard), style); // one style per field
        QVERIFY(field.hasFrame());
    }
};

KAVO_TEST(TestPaperStyles)
#include "TestPaperStyles.moc"
