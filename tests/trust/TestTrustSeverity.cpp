#include "app/TrustSeverity.h"
#include "support/TestRegistry.h"

#include <QTest>

// The four-step severity: raw values, labels and the status-word mapping.
class TestTrustSeverity : public QObject
{
    Q_OBJECT
private slots:
    void fromStatus_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("severity");
        QTest::newRow("error") << "error" << "block";
        QTest::newRow("FAILED") << "FAILED" << "block";
        QTest::newRow("Crashed") << "Crashed" << "block";
        QTest::newRow("Completed") << "COMPLETED" << "ok";
        QTest::newRow("guard") << "Guard_Exhausted" << "warn";
        QTest::newRow("stale plan") << "stale_plan" << "warn";
        QTest::newRow("slow") << "slow" << "warn";
        QTest::newRow("warning") << "warning" << "info";
        QTest::newRow("ok") << "ok" << "info";
        QTest::newRow("success") << "success" << "info";
        QTest::newRow("done") << "done" << "info";
        QTest::newRow("cancelled") << "cancelled" << "info";
        QTest::newRow("empty") << "" << "info";
        QTest::newRow("spaced failed") << " failed" << "info";
    }
    void fromStatus()
    {
        QFETCH(QString, word);
        QFETCH(QString, severity);
        QCOMPARE(TrustSeverities::rawValue(TrustSeverities::fromStatus(word)), severity);
    }

    void rawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        QTest::newRow("block") << "block" << true;
        QTest::newRow("ok") << "ok" << true;
        QTest::newRow("capital") << "Block" << false;
        QTest::newRow("blocked") << "blocked" << false;
        QTest::newRow("OK") << "OK" << false;
        QTest::newRow("spaced") << " warn" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("warning") << "warning" << false;
    }
    void rawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        const std::optional<TrustSeverity> severity = TrustSeverities::fromRawValue(raw);
        QCOMPARE(severity.has_value(), known);
        if (known)
            QCOMPARE(TrustSeverities::rawValue(*severity), raw);
    }

    void labelsAndCases()
    {
        const QList<TrustSeverity> all = TrustSeverities::allCases();
        QCOMPARE(all.size(), 4);
        QCOMPARE(all.first(), TrustSeverity::ok);
        QCOMPARE(all.last(), TrustSeverity::block);
        QStringList labels;
        for (TrustSeverity severity : all)
            labels << TrustSeverities::label(severity);
        QCOMPARE(labels, QStringList({"OK", "Info", "Warning", "Attention"}));
        QVERIFY(TrustSeverity::ok < TrustSeverity::info && TrustSeverity::warn < TrustSeverity::block);
    }
};

KAVO_TEST(TestTrustSeverity)
#include "TestTrustSeverity.moc"
