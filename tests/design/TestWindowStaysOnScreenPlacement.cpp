#include "design/WindowStaysOnScreen.h"
#include "support/TestRegistry.h"
#include "support/TestWindowManager.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

// A window under a real window manager on a small screen: one placed while still too wide is
// brought whole inside once it fits, and one the user moved past an edge stays where they left it.
class TestWindowStaysOnScreenPlacement : public QObject
{
    Q_OBJECT
    WindowManager m_windowManager;

    static QString frameText(const QWidget& window)
    {
        const QRect frame = window.frameGeometry();
        const QRect client = window.geometry();
        return QStringLiteral("frame %1,%2 %3x%4 around %5,%6 %7x%8")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(client.x())
            .arg(client.y())
            .arg(client.width())
            .arg(client.height());
    }

    static bool placedAndFramed(const QWidget& window, const WindowStaysOnScreen& keeper)
    {
        return window.isVisible() && keeper.hasPlaced() && window.frameGeometry() != window.geometry();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_windowManager.start(&error), qPrintable(error));
    }

    void aWindowShownTooLargeForAFrameIsPlacedOnceItFits()
    {
        QWidget window;
        auto* keeper = new WindowStaysOnScreen(&window);
        const QRect area = window.screen()->availableGeometry();
        // A minimum the screen cannot hold yet: the window manager leaves the window bare.
        window.setMinimumSize(area.width() + 100, 200);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.testAttribute(Qt::WA_Mapped) && !keeper->isWaitingForFrame(), 30000);

        // Its content settles to a smaller minimum, and the window to a size that fits.
        window.setMinimumSize(200, 200);
        window.resize(area.width() / 2, 300);
        QTRY_VERIFY2_WITH_TIMEOUT(keeper->hasPlaced() && area.contains(window.frameGeometry()), qPrintable(frameText(window)), 30000);
    }

    void aWindowTheUserMovedPastTheLeftEdgeStaysThere()
    {
        QWidget window;
        auto* keeper = new WindowStaysOnScreen(&window);
        const QRect area = window.screen()->availableGeometry();
        window.resize(area.width() / 2, 300);
        window.move(area.left() + 50, area.top() + 40);
        window.show();
        QTRY_VERIFY2_WITH_TIMEOUT(placedAndFramed(window, *keeper), qPrintable(frameText(window)), 30000);

        const QPoint left(area.left() - 60, window.frameGeometry().top());
        window.move(left);
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().topLeft(), left, 30000);
        window.resize(area.width() / 2 + 20, 300);
        QTRY_COMPARE_WITH_TIMEOUT(window.width(), area.width() / 2 + 20, 30000);
        QCOMPARE(window.frameGeometry().topLeft(), left);
    }
};

namespace {
const bool registeredPlacement = TestRegistry::addX11(
    "TestWindowStaysOnScreenPlacement", [] { return std::unique_ptr<QObject>(new TestWindowStaysOnScreenPlacement); }, QSize(800, 500));
}
#include "TestWindowStaysOnScreenPlacement.moc"
