#include "app/StaticBackendEndpoint.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupWizardView.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// The welcome screen on a short window (large text on a laptop): its heading shows whole below
// the logo, however little room the scrolling text has, and a text the user scrolled stays put.
class TestSetupWelcomeTitleInSight : public QObject
{
    Q_OBJECT
private:
    static bool titleShowsWhole(SetupWizardView& wizard)
    {
        auto* title = wizard.findChild<QLabel*>(QStringLiteral("WelcomeTitle"));
        auto* scroll = title ? title->parentWidget()->parentWidget()->parentWidget() : nullptr;
        auto* area = qobject_cast<QScrollArea*>(scroll);
        if (!area)
            return false;
        const QRect shown(title->mapTo(area->viewport(), QPoint(0, 0)), title->size());
        return area->viewport()->rect().contains(shown);
    }

private slots:
    void theHeadingShowsWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("large text on a laptop") << QSize(800, 470);
        QTest::newRow("shorter still") << QSize(800, 420);
        QTest::newRow("tall") << QSize(760, 860);
    }
    void theHeadingShowsWhole()
    {
        QFETCH(QSize, size);
        QDir().mkpath(QDir::homePath() + "/.kavo");
        StaticBackendEndpoint endpoint;
        SetupWizardView wizard(&endpoint, false, [] {});
        wizard.resize(size);
        wizard.checks()->setMachineForTesting("x86_64", "linux");
        wizard.checks()->setAvailableBytesForTesting(std::optional<qint64>(1LL << 40));
        wizard.show();
        wizard.checks()->deliverNetworkUpdate(true);
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        // The window keeps to its screen's size: this one is as short as a laptop's with large text.
        wizard.setMinimumSize(0, 0);
        wizard.resize(size);
        QTRY_VERIFY(titleShowsWhole(wizard));

        // Scrolled back to the logo by the user, the text stays there through a resize.
        auto* scroll = wizard.findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll"));
        QVERIFY(scroll);
        scroll->verticalScrollBar()->setValue(0);
        wizard.resize(size + QSize(0, 4));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    }
};

KAVO_TEST(TestSetupWelcomeTitleInSight)
#include "TestSetupWelcomeTitleInSight.moc"
