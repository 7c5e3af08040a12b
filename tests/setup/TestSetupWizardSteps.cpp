#include "design/FirstRunProgress.h"
#include "setup/SetupNeededCheck.h"
#include "setup/SetupWizardSteps.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestSetupWizardSteps : public QObject
{
    Q_OBJECT
private slots:
    void indicatorAndAnnouncement_data()
    {
        QTest::addColumn<bool>("recommended");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("announcement");
        QTest::newRow("recommended welcome") << true << 0 << QStringLiteral("Step 1 of 4: Welcome");
        QTest::newRow("recommended installing") << true << 1 << QStringLiteral("Step 2 of 4: Installing");
        QTest::newRow("recommended setup") << true << 6 << QStringLiteral("Step 3 of 4: Recommended setup");
        QTest::newRow("recommended done") << true << 5 << QStringLiteral("Step 4 of 4: All set");
        QTest::newRow("engine choice on the recommended path") << true << 4 << QStringLiteral("Step 4 of 4: LLM choice");
        QTest::newRow("advanced tools") << false << 2 << QStringLiteral("Step 3 of 6: Optional tools");
        QTest::newRow("advanced import") << false << 3 << QStringLiteral("Step 4 of 6: Import agent");
        QTest::newRow("advanced engine") << false << 4 << QStringLiteral("Step 5 of 6: LLM choice");
        QTest::newRow("advanced done") << false << 5 << QStringLiteral("Step 6 of 6: All set");
        QTest::newRow("recommended screen on the advanced path") << false << 6 << QStringLiteral("Step 6 of 6: Recommended setup");
        QTest::newRow("unknown step") << false << 9 << QStringLiteral("Step 6 of 6: Step 9");
        QTest::newRow("negative step") << true << -3 << QStringLiteral("Step 1 of 4: Step -3");
    }

    void indicatorAndAnnouncement()
    {
        QFETCH(bool, recommended);
        QFETCH(int, step);
        QFETCH(QString, announcement);
        QCOMPARE(stepAnnouncement(recommended, step), announcement);
    }

    void progressFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("step"); // -1: nothing read
        QTest::addColumn<QString>("path");
        QTest::newRow("advanced step 4") << QByteArray("{\"step\":4,\"path\":\"advanced\"}") << 4 << QStringLiteral("advanced");
        QTest::newRow("path not a string") << QByteArray("{\"step\":6,\"path\":3}") << 6 << QStringLiteral("recommended");
        QTest::newRow("capital path kept as written") << QByteArray("{\"step\":2,\"path\":\"Advanced\"}") << 2 << QStringLiteral("Advanced");
        QTest::newRow("step not an integer") << QByteArray("{\"step\":2.5,\"path\":\"advanced\"}") << -1 << QString();
        QTest::newRow("step as text") << QByteArray("{\"step\":\"4\"}") << -1 << QString();
        QTest::newRow("an array") << QByteArray("[4]") << -1 << QString();
        QTest::newRow("not JSON") << QByteArray("step=4") << -1 << QString();
    }

    void progressFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, step);
        QFETCH(QString, path);
        QDir().mkpath(QDir::homePath() + "/.kavo");
        QVERIFY(!writeTestFile(SetupNeededCheck::progressFileURL(), contents).isEmpty());
        const std::optional<SetupProgressFile::Saved> saved = SetupProgressFile::load();
        QCOMPARE(saved ? saved->step : -1, step);
        if (saved)
            QCOMPARE(saved->path, path);
    }

    void progressFileIsWrittenCompactlyAndNeverMakesTheFolder()
    {
        QDir(QDir::homePath() + "/.kavo").removeRecursively();
        SetupProgressFile::save(5, SetupPath::advanced);
        QVERIFY(!QFile::exists(SetupNeededCheck::progressFileURL()));
        QDir().mkpath(QDir::homePath() + "/.kavo");
        SetupProgressFile::save(5, SetupPath::advanced);
        QFile file(SetupNeededCheck::progressFileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = jsonObject(file.readAll());
        QCOMPARE(saved, (QJsonObject{{"step", 5}, {"path", "advanced"}}));
        file.close();
        SetupProgressFile::clear();
        QVERIFY(!QFile::exists(SetupNeededCheck::progressFileURL()));
        SetupProgressFile::clear(); // a missing file is fine
    }

    void progressDots_data()
    {
        QTest::addColumn<int>("ordinal");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("dots"); // per dot: L/S (large/small) and a/f (accent/faint)
        QTest::newRow("3 of 5") << 3 << 5 << QStringLiteral("Sa Sa La Sf Sf");
        QTest::newRow("total 0 shows one dot") << 1 << 0 << QStringLiteral("La");
        QTest::newRow("negative total") << 0 << -2 << QStringLiteral("Sf");
        QTest::newRow("ordinal 0: all small and faint") << 0 << 3 << QStringLiteral("Sf Sf Sf");
        QTest::newRow("ordinal past the end") << 5 << 3 << QStringLiteral("Sa Sa Sa");
    }

    void progressDots()
    {
        QFETCH(int, ordinal);
        QFETCH(int, total);
        QFETCH(QString, dots);
        FirstRunProgress progress;
        progress.setPosition(ordinal, total);
        QStringList seen;
        for (int number = 1; number <= progress.dotCount(); ++number)
            seen << QString(progress.dotDiameter(number) == 7 ? "L" : "S") + (progress.dotIsAccent(number) ? "a" : "f");
        QCOMPARE(seen.join(u' '), dots);
    }
};

KAVO_TEST(TestSetupWizardSteps)
#include "TestSetupWizardSteps.moc"
