#include "platform/CompositingManager.h"
#include "support/CompositingSelection.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QTest>

// The compositing manager check reads the owner of the screen's compositing selection, as it is
// at the time of asking.
class TestCompositingManagerX11 : public QObject
{
    Q_OBJECT

private slots:
    void followsTheSelectionOwner()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // A bare X server: nobody composites.
        QVERIFY(!CompositingManager::isRunning());

        // A window claims the selection, as a compositing manager does when it starts.
        OwnedCompositingSelection selection;
        QVERIFY(selection.isOwned());
        QVERIFY(CompositingManager::isRunning());

        // It stops.
        selection.release();
        QVERIFY(!CompositingManager::isRunning());
    }
};

KAVO_X11_TEST(TestCompositingManagerX11)
#include "TestCompositingManagerX11.moc"
