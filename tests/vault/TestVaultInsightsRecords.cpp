#include "support/TestRegistry.h"
#include "vault/VaultInsightsRecords.h"

#include <QTest>

class TestVaultInsightsRecords : public QObject
{
    Q_OBJECT
private slots:
    void modesReadOnlyTheirExactRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title"); // "" when no mode
        QTest::newRow("gaps") << "gaps" << "Not linked yet";
        QTest::newRow("topics") << "topics" << "Most connected";
        QTest::newRow("trends") << "trends" << "Recent activity";
        QTest::newRow("concepts") << "concepts" << "Themes";
        QTest::newRow("topic mix") << "topic_mix" << "Topics";
        QTest::newRow("case name") << "topicMix" << "";
        QTest::newRow("capitalised") << "Gaps" << "";
    }
    void modesReadOnlyTheirExactRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(QString, title);
        const std::optional<VaultInsightsMode> mode = VaultInsightsModes::fromRawValue(raw);
        QCOMPARE(mode.has_value(), !title.isEmpty());
        if (!mode)
            return;
        QCOMPARE(VaultInsightsModes::rawValue(*mode), raw);
        QCOMPARE(VaultInsightsModes::title(*mode), title);
        QCOMPARE(VaultInsightsModes::allCases().size(), 5);
    }

    void sentenceFollowsTheSignOfDelta_data()
    {
        QTest::addColumn<qint64>("thisWeek");
        QTest::addColumn<qint64>("lastWeek");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("more") << qint64(5) << qint64(5) << qint64(2)
                              << QStringLiteral("5 updated this week — 2 more than last week");
        QTest::newRow("fewer") << qint64(1) << qint64(4) << qint64(-3)
                               << QStringLiteral("1 updated this week — 3 fewer than last week");
        QTest::newRow("steady") << qint64(0) << qint64(9) << qint64(0)
                                << QStringLiteral("0 updated this week — same as last week");
        QTest::newRow("lowest") << qint64(0) << qint64(0) << std::numeric_limits<qint64>::min()
                                << QStringLiteral("0 updated this week — 9223372036854775808 fewer than last week");
    }
    void sentenceFollowsTheSignOfDelta()
    {
        QFETCH(qint64, thisWeek);
        QFETCH(qint64, lastWeek);
        QFETCH(qint64, delta);
        QFETCH(QString, sentence);
        QCOMPARE((VaultActivityTotals{thisWeek, lastWeek, delta}).sentence(), sentence);
    }
};

KAVO_TEST(TestVaultInsightsRecords)
#include "TestVaultInsightsRecords.moc"
