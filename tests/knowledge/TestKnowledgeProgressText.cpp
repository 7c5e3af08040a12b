#include "KnowledgeTestJson.h"
#include "knowledge/KnowledgeProgressText.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTimeZone>

#include <optional>


// Progress lines, fractions, relative times and skip reasons of running folder jobs.
class TestKnowledgeProgressText : public QObject
{
    Q_OBJECT
private slots:
    void phaseLabels_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("expected");
        QTest::newRow("capitalised") << "Indexing" << QStringLiteral("Indexing…");
        QTest::newRow("planning") << "planning" << QStringLiteral("Planning…");
        QTest::newRow("unknown word") << "embedding" << "embedding";
        QTest::newRow("empty") << "" << QStringLiteral("Adding…");
    }
    void phaseLabels()
    {
        QFETCH(QString, phase);
        QFETCH(QString, expected);
        QCOMPARE(knowledgeDigestPhaseLabel(phase), expected);
    }

    void progressLines_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("jobKind");
        QTest::addColumn<std::optional<qint64>>("upgraded");
        QTest::addColumn<std::optional<qint64>>("skipped");
        QTest::addColumn<QString>("expected");
        const std::optional<qint64> none;
        QTest::newRow("n of m") << "3/10" << "a.pdf" << "" << none << none << QStringLiteral("Reading a.pdf… (3 of 10)");
        QTest::newRow("zero total") << "3/0" << "a.pdf" << "" << none << none << QStringLiteral("3/0 — a.pdf");
        QTest::newRow("no file") << "indexing" << "" << "digest" << none << none << QStringLiteral("Indexing…");
        QTest::newRow("planning file") << "planning" << "Planning: x" << "" << none << none << "Planning: x";
        QTest::newRow("planning loud") << "PLANNING" << "a.pdf" << "" << none << none << "Planning: a.pdf";
        QTest::newRow("planning colon") << "planning: 2/4" << "a.pdf" << "" << none << none << "a.pdf";
        QTest::newRow("synthesizing") << "synthesizing" << "r.pdf" << "" << none << none << QStringLiteral("Synthesizing — r.pdf");
        QTest::newRow("other phase") << "ocr" << "r.pdf" << "" << none << none << QStringLiteral("ocr — r.pdf");
        QTest::newRow("upgrade counts") << QStringLiteral("12/40 — report.pdf") << "report.pdf" << "summary_upgrade"
                                        << std::optional<qint64>(3) << std::optional<qint64>(1)
                                        << QStringLiteral("Regenerating summaries — 12/40 · 3 saved · 1 skipped");
        QTest::newRow("upgrade saved only") << "2/5" << "" << "summary_upgrade" << std::optional<qint64>(2) << none
                                            << QStringLiteral("Regenerating summaries — 2/5 · 2 saved");
        QTest::newRow("upgrade file") << "" << "b.md" << "summary_upgrade" << none << none
                                      << QStringLiteral("Regenerating summaries — b.md");
        QTest::newRow("upgrade idle") << "" << "" << "summary_upgrade" << none << none
                                      << QStringLiteral("Regenerating summaries…");
    }
    void progressLines()
    {
        QFETCH(QString, phase);
        QFETCH(QString, file);
        QFETCH(QString, jobKind);
        QFETCH(std::optional<qint64>, upgraded);
        QFETCH(std::optional<qint64>, skipped);
        QFETCH(QString, expected);
        const std::optional<QString> kind = jobKind.isEmpty() ? std::nullopt : std::optional<QString>(jobKind);
        QCOMPARE(knowledgeDigestProgressText(phase, file, kind, upgraded, skipped), expected);
    }

    void fractions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digest");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("plain") << "3/10" << false << std::optional<double>(0.3);
        QTest::newRow("spaces") << "3 / 10" << false << std::optional<double>();
        QTest::newRow("zero total") << "12/0" << false << std::optional<double>();
        QTest::newRow("clamped") << "15/10" << false << std::optional<double>(1.0);
        QTest::newRow("planning n/m") << "planning:2/4" << true << std::optional<double>(0.06);
        QTest::newRow("planning spaced") << "planning: 2/4" << true << std::optional<double>(0.01);
        QTest::newRow("reading") << QStringLiteral("5/10 — a.pdf") << true << std::optional<double>(0.51);
        QTest::newRow("synthesizing") << "synthesizing" << true << std::optional<double>(0.92);
        QTest::newRow("unknown") << "writing" << true << std::optional<double>();
    }
    void fractions()
    {
        QFETCH(QString, text);
        QFETCH(bool, digest);
        QFETCH(std::optional<double>, expected);
        const std::optional<double> fraction = digest ? knowledgeDigestProgressFraction(text) : knowledgeProgressFraction(text);
        QCOMPARE(fraction.has_value(), expected.has_value());
        if (expected)
            QVERIFY(qAbs(*fraction - *expected) < 1e-9);
    }

    void relativeTimes_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("future") << qint64(-500) << "just now";
        QTest::newRow("60 s") << qint64(60) << "1m ago";
        QTest::newRow("86399 s") << qint64(86399) << "23h ago";
        QTest::newRow("2 days") << qint64(2 * 86400 + 5) << "2d ago";
    }
    void relativeTimes()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0, 0, 250), QTimeZone::utc());
        const QString stamp = now.addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
        QCOMPARE(knowledgeRelativeTimeLabel(stamp, now), expected);
        const QString withoutFraction = now.addSecs(-secondsAgo).toString(Qt::ISODate);
        QCOMPARE(knowledgeRelativeTimeLabel(withoutFraction, now), expected);
    }
    void relativeTimeOfOtherText()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(knowledgeRelativeTimeLabel(QStringLiteral("  yesterday "), now), QStringLiteral("yesterday"));
        QCOMPARE(knowledgeRelativeTimeLabel(QStringLiteral("2026-03-01 12:00"), now), QStringLiteral("2026-03-01 12:00"));
        QCOMPARE(knowledgeRelativeTimeLabel(QString(), now), QString());
    }

    void originalSkipMessages()
    {
        QVERIFY(!knowledgeOriginalSkipMessage(std::nullopt));
        QVERIFY(!knowledgeOriginalSkipMessage(QStringLiteral("  ")));
        QCOMPARE(*knowledgeOriginalSkipMessage(QStringLiteral(" too_large ")),
                 QStringLiteral("This file was too large to keep a copy of the original."));
        QCOMPARE(*knowledgeOriginalSkipMessage(QStringLiteral("disabled")), QStringLiteral("Copies of original files are turned off."));
        QCOMPARE(*knowledgeOriginalSkipMessage(QStringLiteral("TOO_LARGE")), QStringLiteral("Couldn't keep a copy of the original."));
    }

    void chatPrompts()
    {
        QCOMPARE(knowledgeAskLibrariesPrompt(QStringLiteral(" tides ")),
                 QStringLiteral("Search my knowledge libraries for “tides” and answer using only cited documents from my library."));
        QCOMPARE(knowledgeStrengthenTopicPrompt(QStringLiteral("tides")),
                 QStringLiteral("I'd like to strengthen what you know about \"tides\" from my knowledge libraries. "
                                "What can you find, and what still seems thin?"));
    }
};

KAVO_TEST(TestKnowledgeProgressText)
#include "TestKnowledgeProgressText.moc"
