#include "design/ModernCanvasGlass.h"
#include "design/PaperWindowChrome.h"
#include "support/CompositingSelection.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

// Under a compositor that only blends (the X11 compositing selection owned, as under Wayland) the
// modern canvas stays opaque: nothing draws behind it, so the desktop would show through the text.
class TestWindowGlassX11 : public QObject
{
    Q_OBJECT

private slots:
    void aBlendingCompositorLeavesTheCanvasOpaque()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        OwnedCompositingSelection compositor;
        QVERIFY(compositor.isOwned());

        QWidget window;
        auto* content = new QWidget(&window);
        const QColor canvas(0x21, 0x22, 0x23);
        auto* chrome = new PaperWindowChrome(content, true, true, true, canvas);
        QTRY_COMPARE(chrome->applyCount(), 1);
        QVERIFY(chrome->appliedState().opaque);
        QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window.palette().color(QPalette::Window), canvas);

        ModernCanvasGlass glass;
        glass.setTheme(KavoTheme::standard(), KavoAppearance::Dark);
        QVERIFY(!glass.isGlassAllowed());
        QCOMPARE(glass.layerOpacity(), 1.0);
    }
};

KAVO_X11_TEST(TestWindowGlassX11)
#include "TestWindowGlassX11.moc"
