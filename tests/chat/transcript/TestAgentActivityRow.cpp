#include "chat/transcript/AgentActivityRow.h"
#include "chat/bubbles/SymbolPulseView.h"
#include "chat/bubbles/VerbSheenText.h"
#include "chat/bubbles/WorkingEffectTicker.h"
#include "chat/transcript/BackgroundWorkRow.h"
#include "design/MotionContextProvider.h"
#include "platform/ReduceMotion.h"
#include "support/TestRegistry.h"

#include <QHBoxLayout>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

class TestAgentActivityRow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        MotionContextProvider::shared();
        ReduceMotion::shared().setOverride(false);
        QCoreApplication::processEvents();
    }

    void statusLine_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("extra");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("line");
        QTest::newRow("two notes") << "first\nsecond" << 0 << 12.7 << QString::fromUtf8("first\nsecond \u00B7 12s");
        QTest::newRow("90 s is seconds") << "Indexing" << 0 << 90.0 << QString::fromUtf8("Indexing \u00B7 90s");
        QTest::newRow("90.5 s is a minute") << "Indexing" << 0 << 90.5
                                             << QString::fromUtf8("Still working \u2014 1 min since the last update");
        QTest::newRow("119 s") << "x" << 0 << 119.0 << QString::fromUtf8("Still working \u2014 1 min since the last update");
        QTest::newRow("120 s") << "x" << 0 << 120.0 << QString::fromUtf8("Still working \u2014 2 min since the last update");
        QTest::newRow("future update") << "x" << 0 << -3.0 << QString::fromUtf8("x \u00B7 0s");
        QTest::newRow("blank detail") << "  \n " << 0 << 5.0 << QString::fromUtf8("Working\u2026 \u00B7 5s");
        QTest::newRow("negative extra") << "x" << -1 << 1.0 << QString::fromUtf8("x \u00B7 1s");
        QTest::newRow("one more") << "x" << 1 << 1.0 << QString::fromUtf8("x \u00B7 1s  +1 more");
        QTest::newRow("minutes and more") << "x" << 2 << 600.0
                                          << QString::fromUtf8("Still working \u2014 10 min since the last update  +2 more");
    }
    void statusLine()
    {
        QFETCH(QString, detail);
        QFETCH(int, extra);
        QFETCH(double, elapsed);
        QFETCH(QString, line);
        QCOMPARE(backgroundWorkStatusLine(detail, extra, elapsed), line);
    }

    void detailOfAnItem()
    {
        ChatViewModel::BackgroundWorkItem item;
        item.note = QStringLiteral("note");
        QCOMPARE(BackgroundWorkRow::detailText(item), QStringLiteral("note"));
        item.notes = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QCOMPARE(BackgroundWorkRow::detailText(item), QStringLiteral("b\nc"));
    }

    void rowForms_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("shown");
        QTest::newRow("verb and detail") << "Reading: report.txt" << true << "Reading";
        QTest::newRow("no separator") << "Thinking about it" << false << "Thinking about it";
        QTest::newRow("detail in parentheses") << "Working: (2 of 5)" << false << "Working: (2 of 5)";
        QTest::newRow("tool phrase") << "tool: search_web" << false << QString::fromUtf8("Search web\u2026");
    }
    void rowForms()
    {
        QFETCH(QString, status);
        QFETCH(bool, split);
        QFETCH(QString, shown);
        AgentActivityRow row(status, true);
        QCOMPARE(verbDetailParts(status).has_value(), split);
        QCOMPARE(bool(row.verbText()), split);
        QCOMPARE(bool(row.sheenText()), !split);
        if (split) {
            QCOMPARE(row.verbText()->text(), shown);
            QVERIFY(row.detailText()->maximumWidth() <= AgentActivityRow::kDetailMaxWidth);
            QVERIFY(!row.verbText()->isActive());
        } else {
            QCOMPARE(row.sheenText()->text(), shown);
            QVERIFY(row.sheenText()->isActive());
        }
        QCOMPARE(row.accessibleDescription(), QStringLiteral("Agent is working"));
        // Switching forms keeps the indicator first and one status.
        row.setText(split ? QStringLiteral("Thinking") : QStringLiteral("Reading: a.txt"));
        QCOMPARE(bool(row.verbText()), !split);
        QCOMPARE(bool(row.sheenText()), split);
        row.setActive(false);
        if (row.sheenText())
            QVERIFY(!row.sheenText()->shouldAnimate());
    }

    // As the transcript's activity line holds it: the row, then the free rest of the line.
    void shortStatusKeepsItsWordsWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("thinking, wide") << QStringLiteral("Thinking\u2026") << 400;
        QTest::newRow("thinking, narrow") << QStringLiteral("Thinking\u2026") << 160;
        QTest::newRow("checking") << QStringLiteral("Checking\u2026") << 200;
    }
    void shortStatusKeepsItsWordsWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QWidget line;
        auto* layout = new QHBoxLayout(&line);
        layout->setContentsMargins(12, 0, 12, 0);
        auto* row = new AgentActivityRow(text, true, nullptr, &line);
        layout->addWidget(row);
        layout->addStretch(1);
        line.resize(width, 60);
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
        VerbSheenText* status = row->findChild<VerbSheenText*>();
        QVERIFY(status);
        // One line, whole: never "Think" over "ing…".
        QTRY_COMPARE(status->displayLines(status->width()), QStringList{text});
    }

    void rendersVerbAndDetail()
    {
        QWidget host;
        host.resize(700, 120);
        host.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&host);
        auto* split = new AgentActivityRow(QStringLiteral("Reading: ") + QString(120, QLatin1Char('x')) + QStringLiteral(".txt"), true);
        auto* single = new AgentActivityRow(QStringLiteral("Thinking about the plan"), true);
        column->addWidget(split);
        column->addWidget(single);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(host.grab().save(QStringLiteral("/tmp/toolviews-activity-rows.png")));
        // Padding 12 / 6; the detail follows the verb, cut in the middle at 420 points.
        QCOMPARE(split->verbText()->geometry().left(), 12);
        QCOMPARE(split->verbText()->geometry().top(), 6);
        QVERIFY(split->detailText()->geometry().left() >= split->verbText()->geometry().right() + 8);
        QVERIFY(split->detailText()->width() <= AgentActivityRow::kDetailMaxWidth);
        const QString shown = split->detailText()->displayLines(split->detailText()->width()).value(0);
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.endsWith(QStringLiteral(".txt")));
        QCOMPARE(single->sheenText()->geometry().left(), 12);
    }

    void backgroundRowTicksOncePerSecond()
    {
        ChatViewModel::BackgroundWorkItem item;
        item.notes = {QStringLiteral("Scanning inbox")};
        item.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0), QTimeZone::utc());
        QDateTime now = item.updatedAt.addSecs(5);
        BackgroundWorkRow row(item, 1);
        row.setClock([&now] { return now; });
        QCOMPARE(row.activityRow()->text(), QString::fromUtf8("Scanning inbox \u00B7 5s  +1 more"));
        WorkingEffectTicker& seconds = WorkingEffectTicker::everySecond();
        QVERIFY(!seconds.isSubscribed(&row));
        row.show();
        QVERIFY(seconds.isSubscribed(&row));
        now = item.updatedAt.addSecs(200);
        seconds.tick();
        QCOMPARE(row.activityRow()->text(), QString::fromUtf8("Still working \u2014 3 min since the last update  +1 more"));
        QCOMPARE(row.accessibleDescription(), QStringLiteral("Open the board for this conversation"));
        QVERIFY(row.dot()->isAnimating());
        ReduceMotion::shared().setOverride(true);
        QCoreApplication::processEvents();
        QVERIFY(!row.dot()->isAnimating());
        row.hide();
        QVERIFY(!seconds.isSubscribed(&row));
        QVERIFY(!seconds.isRunning());
    }
};

KAVO_TEST(TestAgentActivityRow)
#include "TestAgentActivityRow.moc"
