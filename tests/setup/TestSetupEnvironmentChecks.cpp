#include "app/PreferencesPane.h"
#include "setup/SetupEnvironmentChecks.h"
#include "setup/SetupWelcomeScreen.h"
#include "support/TestNetworkPath.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestSetupEnvironmentChecks : public QObject
{
    Q_OBJECT
private slots:
    void flagsAndWelcomeLines_data()
    {
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<qint64>("freeBytes"); // -1: not reported
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("canProceed");
        const qint64 enough = SetupEnvironmentChecks::kLowStorageBytes;
        const QString low = QStringLiteral("Limited storage available. Recommended models can be up to ~30 GB. Consider freeing "
                                           "space before continuing.");
        const QString machine = QStringLiteral("Kavo requires a 64-bit x86 or ARM processor. This computer is not supported.");
        const QString system = QStringLiteral("Kavo requires Linux.");
        const QString home = QStringLiteral("Kavo can't write to your home folder. Check permissions or run from an account "
                                            "with write access to ~/.");
        QTest::newRow("x86_64 Linux, exactly enough space") << "x86_64" << "linux" << enough << true << QStringList() << true;
        QTest::newRow("aarch64 Linux") << "arm64" << "linux" << enough * 2 << true << QStringList() << true;
        QTest::newRow("one byte short only warns") << "x86_64" << "linux" << enough - 1 << true << QStringList{low} << true;
        QTest::newRow("space not reported warns") << "arm64" << "linux" << qint64(-1) << true << QStringList{low} << true;
        QTest::newRow("32-bit machine") << "i386" << "linux" << enough << true << QStringList{machine} << false;
        QTest::newRow("another system") << "x86_64" << "freebsd" << enough << true << QStringList{system} << false;
        QTest::newRow("all at once, in order") << "riscv64" << "darwin" << qint64(10) << false
                                               << QStringList{low, machine, system, home} << false;
    }

    void flagsAndWelcomeLines()
    {
        QFETCH(QString, cpu);
        QFETCH(QString, kernel);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, writable);
        QFETCH(QStringList, lines);
        QFETCH(bool, canProceed);
        QTemporaryDir home;
        SetupEnvironmentChecks checks;
        checks.setMachineForTesting(cpu, kernel);
        checks.setAvailableBytesForTesting(freeBytes < 0 ? std::optional<qint64>() : std::optional<qint64>(freeBytes));
        // A home folder that cannot take the test file (a missing one: tests may run as root).
        checks.setHomeForTesting(writable ? home.path() : home.path() + QStringLiteral("/missing"));
        SetupWelcomeScreen welcome(&checks);
        checks.runEnvironmentChecks();
        checks.deliverNetworkUpdate(true);
        QCOMPARE(welcome.visibleWarnings(), lines);
        QCOMPARE(checks.canProceed(), canProceed);
        QCOMPARE(welcome.recommendedButton()->isEnabled(), canProceed);
        QCOMPARE(welcome.advancedButton()->isEnabled(), canProceed);
        QVERIFY2(QDir(home.path()).entryList(QDir::Hidden | QDir::Files).isEmpty(), "the write test leaves nothing behind");
    }

    void goingOfflineDisablesThePathsUntilReconnected()
    {
        const auto online = qScopeGuard([] { TestNetworkPath::install(true); });
        TestNetworkPath::install(false);
        QTemporaryDir home;
        SetupEnvironmentChecks checks;
        checks.setMachineForTesting("x86_64", "linux");
        checks.setAvailableBytesForTesting(std::optional<qint64>(SetupEnvironmentChecks::kLowStorageBytes));
        checks.setHomeForTesting(home.path());
        SetupWelcomeScreen welcome(&checks);
        checks.runEnvironmentChecks();
        QCOMPARE(welcome.visibleWarnings(),
                 QStringList{QStringLiteral("This one-time setup requires an internet connection. Please connect and try again.")});
        QVERIFY(!welcome.recommendedButton()->isEnabled());
        QVERIFY(!welcome.advancedButton()->isEnabled());
        TestNetworkPath::setOnline(true);
        QVERIFY(welcome.visibleWarnings().isEmpty());
        QVERIFY(welcome.recommendedButton()->isEnabled());
        QVERIFY(welcome.advancedButton()->isEnabled());
        // Once the wizard has gone, the path no longer reaches it.
        checks.stopNetworkMonitor();
        TestNetworkPath::setOnline(false);
        QVERIFY(checks.canProceed());
        QVERIFY(SetupEnvironmentChecks::writeTestFileName().startsWith(QLatin1String(".__kavo_write_test_")));
    }

    // The remembering switch lives in the This Computer pane; the welcome text must send the user there.
    void rememberingNoticeNamesThePaneOfItsSwitch()
    {
        SetupEnvironmentChecks checks;
        SetupWelcomeScreen welcome(&checks);
        auto* notice = welcome.findChild<QLabel*>(QStringLiteral("thisMacWizardDisclosure"));
        QVERIFY(notice);
        const QString pane = PreferencesPane(PreferencesPane::ThisMac).title();
        QCOMPARE(notice->text(), QStringLiteral("Kavo remembers what changes on this computer \u2014 software that arrives or "
                                                "leaves, and similar records already kept on disk. Turn it off any time in "
                                                "Settings \u2192 %1.").arg(pane));
        QCOMPARE(notice->accessibleName(),
                 QStringLiteral("Kavo remembers what changes on this computer. Turn it off any time in Settings, %1.").arg(pane));
    }
};

KAVO_TEST(TestSetupEnvironmentChecks)
#include "TestSetupEnvironmentChecks.moc"
