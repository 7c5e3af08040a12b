#include "design/CompletionShrink.h"
#include "design/FailureShake.h"
#include "design/ModernCanvasLayout.h"
#include "design/RestingOpacityEffect.h"
#include "design/StatePillTransition.h"
#include "design/StreamingReveal.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// A state pill (an effect of its own) a few widgets down inside `holder`.
QLabel* addStatePill(QWidget* holder)
{
    auto* layout = new QVBoxLayout(holder);
    auto* row = new QWidget;
    auto* rowLayout = new QVBoxLayout(row);
    auto* pill = new QLabel(QStringLiteral("Connected"));
    rowLayout->addWidget(pill);
    layout->addWidget(row);
    statePillTransition(pill, QStringLiteral("connected"));
    return pill;
}

// Shows the window and paints all of it at once, as the window system asks when it appears.
void paintWhole(QWidget& window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.repaint();
}

MainWindowColumns canvasColumnsWithPillInInspector()
{
    MainWindowColumns columns;
    columns.modeRail = new QLabel(QStringLiteral("rail"));
    columns.modeRail->setMinimumSize(52, 300);
    columns.sidebar = new QLabel(QStringLiteral("sidebar"));
    columns.main = new QLabel(QStringLiteral("main"));
    columns.auxiliary = new QWidget;
    addStatePill(columns.auxiliary);
    columns.topControls = new QLabel(QStringLiteral("top"));
    return columns;
}

using OuterEffectFactory = std::function<void(QWidget*)>;

} // namespace

Q_DECLARE_METATYPE(OuterEffectFactory)

// Widgets with an effect inside widgets with an effect paint without painter faults.
class TestNestedEffectPainting : public QObject
{
    Q_OBJECT
private slots:
    void restingOpacityIsOffOnlyWhileOpaqueAndUnmasked()
    {
        QWidget widget;
        auto* effect = new RestingOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
        QCOMPARE(effect->opacity(), 0.7); // Qt's starting opacity
        QVERIFY(effect->isEnabled());
        effect->setOpacity(1.0);
        QVERIFY(!effect->isEnabled());
        effect->setOpacity(0.4);
        QVERIFY(effect->isEnabled());
        effect->setOpacity(1.0);
        QVERIFY(!effect->isEnabled());
        QLinearGradient fade(0, 0, 0, 100);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(1, Qt::black);
        effect->setOpacityMask(fade);
        QVERIFY(effect->isEnabled());
        effect->setOpacityMask(QBrush());
        QVERIFY(!effect->isEnabled());
    }

    void innerEffectPaintsInsideAnOpacityEffect_data()
    {
        QTest::addColumn<qreal>("outerOpacity");
        QTest::addColumn<bool>("innerFade");
        QTest::newRow("opaque over a state pill") << 1.0 << false;
        QTest::newRow("opaque over a fade") << 1.0 << true;
        QTest::newRow("half faded over a state pill") << 0.5 << false;
        QTest::newRow("half faded over a fade") << 0.5 << true;
    }

    void innerEffectPaintsInsideAnOpacityEffect()
    {
        QFETCH(qreal, outerOpacity);
        QFETCH(bool, innerFade);
        QWidget window;
        window.resize(300, 200);
        auto* panel = new QWidget(&window);
        panel->setGeometry(10, 10, 280, 180);
        QLabel* pill = addStatePill(panel);
        if (innerFade) {
            auto* fade = new RestingOpacityEffect(pill);
            fade->setOpacity(0.5);
            pill->setGraphicsEffect(fade);
        }
        auto* outer = new RestingOpacityEffect(panel);
        outer->setOpacity(outerOpacity);
        panel->setGraphicsEffect(outer);

        LogCapture capture(LogCapture::warnings());
        paintWhole(window);
        QCOMPARE(capture.lines(), QStringList());
    }

    // Motion effects at rest draw their widget plainly; a state pill inside still paints.
    void restingMotionEffectOverAStatePill_data()
    {
        QTest::addColumn<OuterEffectFactory>("install");
        QTest::newRow("failure shake") << OuterEffectFactory([](QWidget* w) { failureShake(w, 0); });
        QTest::newRow("completion shrink") << OuterEffectFactory([](QWidget* w) { completionShrink(w, false); });
        QTest::newRow("streaming reveal") << OuterEffectFactory([](QWidget* w) { new StreamingReveal(w, StreamingReveal::Edge::Top); });
    }

    void restingMotionEffectOverAStatePill()
    {
        QFETCH(OuterEffectFactory, install);
        QWidget window;
        window.resize(300, 200);
        auto* row = new QWidget(&window);
        row->setGeometry(10, 10, 280, 180);
        addStatePill(row);
        install(row);
        QVERIFY(row->graphicsEffect());

        LogCapture capture(LogCapture::warnings());
        paintWhole(window);
        QCOMPARE(capture.lines(), QStringList());
    }

    // The main window's floating panels keep their fade effect at rest.
    void canvasPanelsPaintTheirContentsEffects()
    {
        MainWindowLayoutState state;
        state.rightPaneVisible = true;
        ModernCanvasLayout canvas(canvasColumnsWithPillInInspector(), state, {});
        canvas.setTheme(KavoTheme::standard(), KavoAppearance::Light);
        canvas.resize(1400, 800);

        LogCapture capture(LogCapture::warnings());
        paintWhole(canvas);
        QCOMPARE(capture.lines(), QStringList());
    }
};

KAVO_TEST(TestNestedEffectPainting)
#include "TestNestedEffectPainting.moc"
