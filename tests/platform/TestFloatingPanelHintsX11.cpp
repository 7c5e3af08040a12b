#include "platform/FloatingPanelHints.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

class TestFloatingPanelHintsX11 : public QObject
{
    Q_OBJECT

private slots:
    void marksThePanelAboveOnEveryDesktop()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.resize(200, 100);
        FloatingPanelHints::apply(&panel);
        const QList<xcb_atom_t> states = windowStates(panel);
        QVERIFY(states.contains(windowManagerAtom("_NET_WM_STATE_ABOVE")));
        QVERIFY(states.contains(windowManagerAtom("_NET_WM_STATE_STICKY")));
        QVERIFY(states.contains(windowManagerAtom("_NET_WM_STATE_SKIP_TASKBAR")));
    }
};

KAVO_X11_TEST(TestFloatingPanelHintsX11)
#include "TestFloatingPanelHintsX11.moc"
