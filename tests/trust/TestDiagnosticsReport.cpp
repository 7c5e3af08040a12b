#include "activity/ActivityItem.h"
#include "support/TestRegistry.h"
#include "trust/DiagnosticsReport.h"

#include <QDir>
#include <QTest>

namespace {

const QDateTime kReportTestDate = QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0), Qt::UTC);

ActivityItem reportTestItem(int index, const QString& summary, const QString& runID = {})
{
    ActivityItem item;
    item.source = QStringLiteral("agent");
    item.state = QStringLiteral("completed");
    item.summary = summary;
    item.runID = runID;
    item.timestamp = kReportTestDate.addSecs(index);
    return item;
}

} // namespace

// The support reports: format, caps and every kind of secret they must not carry.
class TestDiagnosticsReport : public QObject
{
    Q_OBJECT
private slots:
    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("token keeps comma") << "Token = abc123, next" << "token: [redacted], next";
        QTest::newRow("password cut at semicolon") << "password:hunter2;rest" << "password: [redacted];rest";
        QTest::newRow("bearer header") << "Authorization: Bearer abcdef" << "authorization: [redacted]";
        QTest::newRow("bare bearer") << "sent Bearer eyJhbGciOi to host" << "sent bearer [redacted] to host";
        QTest::newRow("ticket header") << "X-About-You-Ticket: t-123456789" << "ticket: [redacted]";
        QTest::newRow("ticket json") << "{\"ticket\": \"t-123456789\"}" << "{\"ticket: [redacted]}";
        QTest::newRow("key inside word") << "monkey=banana" << "mon" "key: [redacted]";
        QTest::newRow("plain text") << "nothing secret here" << "nothing secret here";
    }
    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(redactForDiagnostics(text), expected);
    }

    void namedSecretsAndHomeAreRemoved()
    {
        const QString token = QString(64, QLatin1Char('a'));
        const QString text = QStringLiteral("launch with ") + token + QStringLiteral(" in ") + QDir::homePath()
                             + QStringLiteral("/.kavo and ") + QDir::homePath() + QStringLiteral("/x");
        const QString redacted = redactForDiagnostics(text, {token});
        QVERIFY2(!redacted.contains(token), qPrintable(redacted));
        QCOMPARE(redacted, QStringLiteral("launch with [redacted] in ~/.kavo and ~/x"));
    }

    void failureReportRedactsMessageAndOutput()
    {
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString report = backendFailureDiagnosticsReport(
            std::nullopt, std::nullopt, QStringLiteral("  \n exited: ") + token + QStringLiteral(" \n"),
            QStringLiteral("header X-Auth-Token=") + token + QStringLiteral("\n"), kReportTestDate, {token});
        QVERIFY(!report.contains(token));
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.at(1), QStringLiteral("App: unknown (unknown)"));
        QCOMPARE(lines.at(3), QStringLiteral("Generated: 2026-03-02T12:00:00Z"));
        QCOMPARE(lines.at(6), QStringLiteral("exited: [redacted]"));
        QCOMPARE(lines.at(9), QString(61, QLatin1Char('-')));
        QCOMPARE(lines.at(10), QStringLiteral("header X-Auth-token: [redacted]"));
        QVERIFY(report.endsWith(QLatin1Char('\n')));

        const QString blank = backendFailureDiagnosticsReport(std::nullopt, std::nullopt, QStringLiteral(" \n "),
                                                              QStringLiteral(" "), kReportTestDate);
        QCOMPARE(blank.split(QLatin1Char('\n')).at(6), QString());
        QVERIFY(blank.endsWith(QStringLiteral("\n \n")));
    }

    void outputCap()
    {
        QCOMPARE(redactedDiagnosticsErrorOutput(QString(12000, QLatin1Char('e'))).size(), 12000);
        const QString capped = redactedDiagnosticsErrorOutput(QString(12001, QLatin1Char('e')));
        QCOMPARE(capped, QString(12000, QLatin1Char('e')) + QStringLiteral("\u2026"));
    }

    void summariesAreCutBeforeRedaction()
    {
        QList<ActivityItem> items;
        for (int i = 1; i <= 75; ++i)
            items << reportTestItem(i, QStringLiteral("event %1").arg(i));
        // "password=" sits on both sides of the 240th character: the cut comes first.
        items[74].summary = QString(236, QLatin1Char('x')) + QStringLiteral("password=verysecret");
        items[73].runID = QStringLiteral("r-1");
        const QString report = diagnosticsReport(QStringLiteral("0.9.3"), QStringLiteral("7"), QStringLiteral("ready"),
                                                 QString(), items, kReportTestDate);
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines.at(4), QString());
        QCOMPARE(lines.at(5), QStringLiteral("Recent activity (last 60 redacted events)"));
        QCOMPARE(lines.at(7), QStringLiteral("[2026-03-02T12:00:16Z] agent/completed: event 16"));
        QCOMPARE(lines.at(65), QStringLiteral("[2026-03-02T12:01:14Z] agent/completed run=r-1: event 74"));
        QCOMPARE(lines.at(66), QStringLiteral("[2026-03-02T12:01:15Z] agent/completed: ") + QString(236, QLatin1Char('x'))
                                   + QStringLiteral("pass\u2026"));
    }
};

KAVO_TEST(TestDiagnosticsReport)
#include "TestDiagnosticsReport.moc"
