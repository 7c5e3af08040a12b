#include "quickpanel/QuickPanelWindow.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

// On a desktop without a compositing manager nothing shows through the quick panel's rounded
// corners and margins: they would come out black, so the panel paints them solid.
class TestQuickPanelOpaqueX11 : public QObject
{
    Q_OBJECT

private slots:
    void cornersAndMarginsAreSolid()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QuickPanelWindow panel;
        panel.setGeometry(100, 100, 480, 160);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QPoint origin = panel.mapToGlobal(QPoint(0, 0));
        const QList<QPoint> edges{{1, 1}, {panel.width() - 2, 1}, {1, panel.height() - 2},
                                  {panel.width() - 2, panel.height() - 2}, {6, panel.height() / 2}};
        QImage screen;
        const auto anyBlack = [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            for (const QPoint& at : edges) {
                if (QColor(screen.pixel(origin + at)) == Qt::black)
                    return true;
            }
            return false;
        };
        // The light material, solid, from the corner to the view's edge.
        QTRY_VERIFY(!anyBlack());
        const QColor corner = screen.pixel(origin + QPoint(1, 1));
        QCOMPARE(corner, QColor(screen.pixel(origin + QPoint(6, panel.height() / 2))));
    }
};

KAVO_X11_TEST(TestQuickPanelOpaqueX11)
#include "TestQuickPanelOpaqueX11.moc"
