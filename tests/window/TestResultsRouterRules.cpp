#include "support/TestRegistry.h"
#include "window/ResultsRouterRules.h"

#include <QTest>

Q_DECLARE_METATYPE(ResultsAutoSwitchMode)
Q_DECLARE_METATYPE(MainWorkspaceMode)

// The Results routing's rules for a display item, as tables.
class TestResultsRouterRules : public QObject
{
    Q_OBJECT
private slots:
    void workspaceSwitch_data()
    {
        QTest::addColumn<bool>("userInitiated");
        QTest::addColumn<ResultsAutoSwitchMode>("setting");
        QTest::addColumn<MainWorkspaceMode>("inFront");
        QTest::addColumn<bool>("switches");
        using Setting = ResultsAutoSwitchMode;
        using Mode = MainWorkspaceMode;
        QTest::newRow("always") << false << Setting::always << Mode::Vault << true;
        QTest::newRow("chat only, chat in front") << false << Setting::chatOnly << Mode::Chat << true;
        QTest::newRow("chat only, knowledge in front") << false << Setting::chatOnly << Mode::Knowledge << false;
        QTest::newRow("never") << false << Setting::never << Mode::Chat << false;
        QTest::newRow("never, asked for") << true << Setting::never << Mode::Vault << true;
    }

    void workspaceSwitch()
    {
        QFETCH(bool, userInitiated);
        QFETCH(ResultsAutoSwitchMode, setting);
        QFETCH(MainWorkspaceMode, inFront);
        QFETCH(bool, switches);
        QCOMPARE(resultsRoutingSwitchesWorkspace(userInitiated, setting, inFront), switches);
    }

    void backgroundBanner_data()
    {
        QTest::addColumn<QString>("change"); // the one input that differs from a banner-raising item
        QTest::addColumn<bool>("raises");
        QTest::newRow("a new unseen commit") << "" << true;
        QTest::newRow("toast off") << "toast off" << false;
        QTest::newRow("attention blocked") << "blocked" << false;
        QTest::newRow("asked for") << "user" << false;
        QTest::newRow("not committed") << "draft" << false;
        QTest::newRow("thread refused") << "refused" << false;
        QTest::newRow("duplicate") << "duplicate" << false;
        QTest::newRow("no new revision") << "old revision" << false;
        QTest::newRow("already unseen") << "seen" << false;
    }

    void backgroundBanner()
    {
        QFETCH(QString, change);
        QFETCH(bool, raises);
        BackgroundResultsBannerInputs inputs;
        inputs.committedArtifact = true;
        inputs.outcome.newCommittedRevision = true;
        inputs.outcome.newlyMarkedUnseen = true;
        if (change == QLatin1String("toast off"))
            inputs.toastEnabled = false;
        else if (change == QLatin1String("blocked"))
            inputs.attentionBlocked = true;
        else if (change == QLatin1String("user"))
            inputs.userInitiated = true;
        else if (change == QLatin1String("draft"))
            inputs.committedArtifact = false;
        else if (change == QLatin1String("refused"))
            inputs.outcome.refusedThread = true;
        else if (change == QLatin1String("duplicate"))
            inputs.outcome.duplicate = true;
        else if (change == QLatin1String("old revision"))
            inputs.outcome.newCommittedRevision = false;
        else if (change == QLatin1String("seen"))
            inputs.outcome.newlyMarkedUnseen = false;
        QCOMPARE(raisesBackgroundResultsBanner(inputs), raises);
    }

    void coalescing_data()
    {
        QTest::addColumn<QList<int>>("secondsOfCommits");
        QTest::addColumn<int>("count");
        QTest::newRow("one") << QList<int>{0} << 1;
        QTest::newRow("a burst") << QList<int>{0, 1, 2, 3} << 4;
        QTest::newRow("each within the last one's window") << QList<int>{0, 2, 4} << 3;
        QTest::newRow("a pause starts again") << QList<int>{0, 1, 4} << 1;
    }

    void coalescing()
    {
        QFETCH(QList<int>, secondsOfCommits);
        QFETCH(int, count);
        const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        BackgroundResultsCoalescing coalescing;
        for (int second : secondsOfCommits)
            coalescing.add(start.addSecs(second), std::chrono::milliseconds(2000));
        QCOMPARE(coalescing.count, count);
        QCOMPARE(coalescing.deadline, std::optional<QDateTime>(start.addSecs(secondsOfCommits.last() + 2)));
        coalescing.reset();
        QCOMPARE(coalescing.count, 0);
        coalescing.add(start, std::chrono::milliseconds(2000));
        QCOMPARE(coalescing.count, 1);
    }
};

KAVO_TEST(TestResultsRouterRules)
#include "TestResultsRouterRules.moc"
