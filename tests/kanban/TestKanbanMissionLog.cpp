#include "design/KavoFonts.h"
#include "design/MotionAnimation.h"
#include "design/ThemeLookup.h"
#include "kanban/KanbanRollingCount.h"
#include "kanban/KanbanSymbolChip.h"
#include "kanban/KanbanTaskDrawer.h"
#include "kanban/KanbanWorkerMissionLog.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QJsonObject>
#include <QTest>
#include <QToolButton>

namespace {

KanbanRun missionRun(const QString& outcome, const char* logJson, const QString& summary = {})
{
    KanbanRun run;
    run.id = QStringLiteral("run-1");
    run.outcome = outcome;
    run.summary = summary;
    run.assignee = QStringLiteral("researcher");
    run.startedAt = QStringLiteral("2026-01-02T03:04:05Z");
    run.metadata = QJsonDocument::fromJson(QByteArray("{\"progress_log\":") + logJson + "}").object();
    return run;
}

const char* const kMissionLogSample =
    "[{\"ts\":\"2026-01-02T03:04:06Z\",\"phase\":\"status\",\"note\":\"Started attempt 1\"},"
    "{\"ts\":\"2026-01-02T03:04:07Z\",\"call_id\":\"c1\",\"phase\":\"done\",\"tool\":\"web_fetch\",\"note\":\"Fetched the fares\","
    "\"url\":\"https://fares.example.com/list\",\"args_preview\":\"{\\\"url\\\": \\\"...\\\"}\",\"result_preview\":\"200 OK\"},"
    "{\"ts\":\"2026-01-02T03:04:09Z\",\"call_id\":\"c2\",\"phase\":\"error\",\"tool\":\"read_file\",\"note\":\"No such file\","
    "\"paths\":[\"~/notes/trips.md\",\"/tmp/b.txt\",\"/tmp/c.txt\"]},"
    "{\"ts\":\"2026-01-02T03:04:10Z\",\"call_id\":\"c3\",\"phase\":\"start\",\"tool\":\"run_web_script\","
    "\"note\":\"worker is thinking\",\"result_preview\":\"exit_code: 0\\nanswer: 42\"}]";

KanbanRun longMissionRun(int entries)
{
    QJsonArray log;
    for (int i = 0; i < entries; ++i)
        log.append(QJsonObject{{"ts", "2026-01-02T03:04:06Z"}, {"call_id", QStringLiteral("c%1").arg(i)},
                               {"phase", i % 5 == 0 ? "error" : "done"}, {"tool", "read_file"},
                               {"note", QStringLiteral("Step %1").arg(i)},
                               {"paths", QJsonArray{QStringLiteral("/tmp/f%1.txt").arg(i)}}});
    KanbanRun run = missionRun("active", "[]");
    run.metadata = QJsonObject{{"progress_log", log}};
    return run;
}

QStringList builtRowNotes(const KanbanWorkerMissionLog& log)
{
    QStringList notes;
    for (QWidget* row : log.builtRows()) {
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (label->text().startsWith(QLatin1String("Step ")))
                notes << label->text();
        }
    }
    return notes;
}

} // namespace

// The worker's mission log: what each row shows, how a finished attempt closes, copying.
class TestKanbanMissionLog : public QObject
{
    Q_OBJECT
private slots:
    void elapsedText_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << "2026-01-02T03:04:05Z" << 42 << "42s";
        QTest::newRow("minutes, truncated") << "2026-01-02T03:04:05.250Z" << 725 << "12:04";
        QTest::newRow("minutes") << "2026-01-02T03:04:05Z" << 725 << "12:05";
        QTest::newRow("no hours") << "2026-01-02T03:04:05Z" << 7500 << "125:00";
        QTest::newRow("future") << "2026-01-02T03:04:05Z" << -30 << "0s";
        QTest::newRow("unreadable") << "yesterday" << 10 << "yesterday";
    }

    void elapsedText()
    {
        QFETCH(QString, start);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        const QDateTime base = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QCOMPARE(KanbanWorkerMissionLog::elapsedText(start, base.addSecs(seconds)), text);
    }

    void plainTextAndLinks()
    {
        KanbanProgressEntry entry;
        entry.timestamp = QStringLiteral("2025-01-02T03:04:05Z");
        entry.phase = QStringLiteral("done");
        entry.tool = QStringLiteral("read_file");
        entry.note = QStringLiteral("ok");
        entry.paths = QStringList{"a", "b"};
        QCOMPARE(KanbanWorkerMissionLog::plainTextLine(entry),
                 QString::fromUtf8("2025-01-02T03:04:05Z \u00b7 done \u00b7 read_file \u00b7 ok \u00b7 a, b"));
        QVERIFY(KanbanWorkerMissionLog::linkURL("https://example.com/x"));
        QVERIFY(!KanbanWorkerMissionLog::linkURL("file:///etc/passwd"));
        QVERIFY(!KanbanWorkerMissionLog::linkURL("javascript:alert(1)"));
        QVERIFY(!KanbanWorkerMissionLog::linkURL("not a url"));
        QCOMPARE(KanbanWorkerMissionLog::phaseStyle("status").label, QStringLiteral("live"));
        QCOMPARE(KanbanWorkerMissionLog::phaseStyle("queued").colorName, QStringLiteral("secondary"));
    }

    void finishedAttemptClosesItsLastRow_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("closing");
        QTest::newRow("summary") << " Found two fares \n" << "done" << "Found two fares";
        QTest::newRow("done") << "" << "done" << "Worker completed";
        QTest::newRow("gave up") << "" << "gave_up" << "Worker stopped";
        QTest::newRow("cancelled") << "" << "cancelled" << "Worker cancelled";
        QTest::newRow("other") << "" << "ready" << "Worker finished";
    }

    void finishedAttemptClosesItsLastRow()
    {
        QFETCH(QString, summary);
        QFETCH(QString, status);
        QFETCH(QString, closing);
        KanbanWorkerMissionLog log;
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.status = status;
        log.setContent(task, {missionRun("completed", kMissionLogSample, summary)}, false);
        QCOMPARE(log.entries().size(), 4);
        QCOMPARE(log.rowTexts().last(), QStringLiteral("done: ") + closing);
        QCOMPARE(log.rowTexts().first(), QStringLiteral("done: Started attempt 1"));
    }

    void liveLogFollowsAndCopies()
    {
        KanbanWorkerMissionLog log;
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.status = QStringLiteral("in_progress");
        log.setContent(task, {missionRun("active", "[]")}, true);
        QVERIFY(log.emptyText()->isVisibleTo(&log));
        QCOMPARE(log.emptyText()->text(), QString::fromUtf8("Worker is thinking\u2026"));
        QVERIFY(!log.copyButton()->isEnabled());
        log.setContent(task, {missionRun("active", kMissionLogSample)}, true);
        QCOMPARE(log.rowTexts().last(), QStringLiteral("start: worker is thinking"));
        QVERIFY(log.followsLiveTail());
        // The list that takes the keys is heard by its heading.
        auto* list = log.findChild<QWidget*>(QStringLiteral("KanbanMissionLogList"));
        QVERIFY(list && list->focusPolicy() != Qt::NoFocus);
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), QStringLiteral("Mission log"));
        log.copyLog();
        QCOMPARE(QApplication::clipboard()->text().count(u'\n'), 3);
        // A finished attempt without a log or summary says so.
        log.setContent(task, {missionRun("crashed", "[]")}, false);
        QCOMPARE(log.emptyText()->text(), QStringLiteral("No progress captured for this attempt."));
    }

    // A row's details button is heard by what it opens and whether they are open.
    void detailsToggleIsNamedWithItsState()
    {
        KanbanWorkerMissionLog log;
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.status = QStringLiteral("done");
        log.setContent(task, {missionRun("completed", kMissionLogSample)}, false);
        const auto toggles = [&log] { return log.findChildren<QToolButton*>(QStringLiteral("KanbanMissionLogToggle")); };
        // Rows are built as they come into view: at least the first with details is.
        QVERIFY(!toggles().isEmpty());
        for (QToolButton* toggle : toggles()) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
            QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Details"));
            QVERIFY(element->state().checkable);
            QVERIFY(!element->state().checked);
        }
        toggles().first()->click();
        QTRY_VERIFY(!toggles().isEmpty() && toggles().first()->isChecked());
        QVERIFY(QAccessible::queryAccessibleInterface(toggles().first())->state().checked);
    }

    void longLogBuildsOnlyTheRowsInView()
    {
        KanbanWorkerMissionLog log;
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.status = QStringLiteral("in_progress");
        log.resize(540, 420);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.setContent(task, {longMissionRun(2000)}, true);
        QCOMPARE(log.entries().size(), 2000);
        QScrollBar* bar = log.scrollArea()->verticalScrollBar();
        // Opened at its tail, with only a screenful of rows built.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(builtRowNotes(log).contains(QStringLiteral("Step 1999")), 5000);
        QVERIFY(log.builtRows().size() < 40);
        QVERIFY(!builtRowNotes(log).contains(QStringLiteral("Step 0")));

        // A new entry is followed; earlier rows keep their widgets.
        QWidget* kept = log.builtRows().at(log.builtRows().size() - 3);
        log.setContent(task, {longMissionRun(2001)}, true);
        QTRY_VERIFY_WITH_TIMEOUT(builtRowNotes(log).contains(QStringLiteral("Step 2000")) && bar->value() == bar->maximum(), 5000);
        QVERIFY(log.builtRows().contains(kept));
        QTRY_VERIFY_WITH_TIMEOUT(!log.isChasingTail(), 5000);
        QVERIFY(log.followsLiveTail());

        // Scrolling to the top builds the first rows and stops following.
        bar->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(builtRowNotes(log).contains(QStringLiteral("Step 0")), 5000);
        QVERIFY(!builtRowNotes(log).contains(QStringLiteral("Step 2000")));
        QVERIFY(!log.followsLiveTail());
        log.setContent(task, {longMissionRun(2002)}, true);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(log.rowTexts().last(), QStringLiteral("done: Step 2001"));
    }

    void changedAndNewEntriesArrive()
    {
        KanbanWorkerMissionLog log;
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.status = QStringLiteral("in_progress");
        log.resize(540, 420);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.setContent(task, {longMissionRun(5)}, true);
        QVERIFY(log.arrivingIDs().isEmpty()); // a log that opens with its entries plays no arrivals

        // An entry changed in the middle is shown at once; its new id arrives with the next entry.
        KanbanRun changed = longMissionRun(6);
        QJsonArray entries = changed.metadata.value("progress_log").toArray();
        QJsonObject middle = entries.at(2).toObject();
        middle["call_id"] = QStringLiteral("c-changed");
        middle["note"] = QStringLiteral("Step 2 again");
        entries[2] = middle;
        entries.removeLast();
        changed.metadata["progress_log"] = entries;
        log.setContent(task, {changed}, true);
        QCOMPARE(log.rowTexts().at(2), QStringLiteral("done: Step 2 again"));
        QTRY_VERIFY_WITH_TIMEOUT(builtRowNotes(log).contains(QStringLiteral("Step 2 again")), 5000);
        QVERIFY(!builtRowNotes(log).contains(QStringLiteral("Step 2")));
        entries.append(longMissionRun(6).metadata.value("progress_log").toArray().last());
        changed.metadata["progress_log"] = entries;
        log.setContent(task, {changed}, true);
        QCOMPARE(log.entries().size(), 6);
        QVERIFY(log.arrivingIDs().contains(QStringLiteral("c-changed")));
        QVERIFY(log.arrivingIDs().contains(QStringLiteral("c5")));
        QVERIFY(!log.arrivingIDs().contains(QStringLiteral("c4")));
        // What it read step by step is what a log opened on the whole run reads.
        KanbanWorkerMissionLog opened;
        opened.setContent(task, {changed}, true);
        QCOMPARE(log.entries(), opened.entries());
        QCOMPARE(log.rowTexts(), opened.rowTexts());
    }

    void tailStepLooksAsTheWholeLog()
    {
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.status = QStringLiteral("in_progress");
        KanbanRun shorter = longMissionRun(6);
        KanbanRun longer = longMissionRun(7);
        shorter.startedAt.clear(); // no elapsed time that changes between the two grabs
        longer.startedAt.clear();
        KanbanWorkerMissionLog followed;
        KanbanWorkerMissionLog opened;
        for (KanbanWorkerMissionLog* log : {&followed, &opened}) {
            log->resize(540, 420);
            log->show();
            QVERIFY(QTest::qWaitForWindowExposed(log));
        }
        followed.setContent(task, {shorter}, true);
        QTRY_COMPARE_WITH_TIMEOUT(followed.builtRows().size(), 6, 5000);
        QWidget* wasLast = followed.builtRows().last();
        followed.setContent(task, {longer}, true);
        opened.setContent(task, {longer}, true);
        // The row that was last keeps its widget and now draws its line down to the new one.
        QTRY_COMPARE_WITH_TIMEOUT(followed.builtRows().size(), 7, 5000);
        QCOMPARE(followed.builtRows().at(5), wasLast);
        QTRY_VERIFY_WITH_TIMEOUT(followed.arrivingIDs().isEmpty(), 5000);
        // The window shown last holds the focus, and its focus ring is no part of the log's look.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QTRY_COMPARE_WITH_TIMEOUT(followed.grab().toImage(), opened.grab().toImage(), 5000);
    }

    void drawerChips_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("colour");
        QTest::newRow("in progress") << "in_progress" << "circle.dotted" << "blue";
        QTest::newRow("ready") << "ready" << "circle" << "indigo";
        QTest::newRow("todo") << "todo" << "tray" << "gray";
        QTest::newRow("blocked") << "blocked" << "exclamationmark.octagon" << "red";
        QTest::newRow("done") << "done" << "checkmark.circle.fill" << "green";
        QTest::newRow("cancelled") << "cancelled" << "minus.circle" << "secondary";
        QTest::newRow("other") << "gave_up" << "circle" << "secondary";
    }

    void drawerChips()
    {
        QFETCH(QString, status);
        QFETCH(QString, symbol);
        QFETCH(QString, colour);
        const KanbanTaskDrawer::ChipStyle style = KanbanTaskDrawer::statusChipStyle(status);
        QCOMPARE(style.label, status);
        QCOMPARE(style.symbol, symbol);
        QCOMPARE(style.colorName, colour);
    }

    void kindChips()
    {
        QCOMPARE(KanbanTaskDrawer::kindChipStyle("web_act").symbol, QStringLiteral("globe"));
        QCOMPARE(KanbanTaskDrawer::kindChipStyle("video_render").label, QStringLiteral("video"));
        QCOMPARE(KanbanTaskDrawer::kindChipStyle("document").colorName, QStringLiteral("blue"));
        const KanbanTaskDrawer::ChipStyle deck = KanbanTaskDrawer::kindChipStyle("slide_deck");
        QCOMPARE(deck.label, QStringLiteral("slide deck"));
        QCOMPARE(deck.symbol, QStringLiteral("shippingbox"));
        QCOMPARE(deck.colorName, QStringLiteral("secondary"));
    }

    void statusChipSwapsItsSymbol()
    {
        KanbanSymbolChip chip(8, 3, 5);
        chip.setContent("tray", "todo", Qt::gray, 0.2, MotionSpring::snappy());
        QVERIFY(!chip.isAnimating()); // the first content is set at once
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        chip.setContent("circle.dotted", "in_progress", Qt::blue, 0.2, MotionSpring::snappy());
        QVERIFY(chip.isAnimating());
        QCOMPARE(chip.text(), QStringLiteral("in_progress"));
        QCOMPARE(chip.symbol(), QStringLiteral("circle.dotted"));
        QTRY_VERIFY_WITH_TIMEOUT(!chip.isAnimating(), 5000);
        chip.setContent("checkmark.circle.fill", "done", Qt::green, 0.2, std::nullopt);
        QVERIFY(!chip.isAnimating());
    }

    // The chip's text is painted in the font it is measured with, whatever the symbol's weight,
    // so the capsule holds the whole word.
    void statusChipHoldsItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("done") << QStringLiteral("done");
        QTest::newRow("in_progress") << QStringLiteral("in_progress");
    }
    void statusChipHoldsItsText()
    {
        QFETCH(QString, text);
        KanbanSymbolChip chip(8, 3, 5);
        const QFont base = QApplication::font();
        chip.setFonts(KavoFonts::caption(base, true), KavoFonts::caption(base));
        chip.setContent(QString(), text, Qt::red, 0, std::nullopt);
        const QSize fitted = chip.sizeHint();
        // Laid out wider than it asks, the painted word shows where it ends.
        chip.resize(fitted.width() + 80, fitted.height());
        QImage image(chip.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        chip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int inkRight = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qAlpha(image.pixel(x, y)) > 0)
                    inkRight = x;
            }
        }
        QVERIFY(inkRight >= 0);
        QVERIFY2(inkRight < fitted.width() - 8 + 1, qPrintable(QStringLiteral("%1 %2").arg(inkRight).arg(fitted.width())));
    }

    void countsRoll()
    {
        KanbanRollingCount count(6, 2);
        count.setTextFont(QApplication::font());
        count.setValue(9, std::nullopt);
        QVERIFY(!count.isRolling());
        const int oneDigit = count.sizeHint().width();
        count.setValue(10, MotionSpring::snappy());
        QVERIFY(count.isRolling());
        QCOMPARE(count.text(), QStringLiteral("10"));
        QVERIFY(count.sizeHint().width() > oneDigit);
        QTRY_VERIFY_WITH_TIMEOUT(!count.isRolling(), 5000);
        count.setValue(10, MotionSpring::snappy());
        QVERIFY(!count.isRolling());
    }

    void drawerDetails()
    {
        KanbanTask task;
        task.id = QStringLiteral("task_1");
        task.priority = 2;
        QCOMPARE(KanbanTaskDrawer::detailsText(task, 1, "General"),
                 QString::fromUtf8("task_1 \u00b7 General \u00b7 default \u00b7 P2 \u00b7 1 attempt"));
    }

    void missionLogRenders_data() { addAppearanceRows(); }
    void missionLogRenders()
    {
        const RowAppearance appearance;
        KanbanWorkerMissionLog log;
        KanbanTask task;
        task.id = QStringLiteral("t1");
        task.status = QStringLiteral("blocked");
        KanbanRun run = missionRun("blocked", kMissionLogSample);
        run.nextAction = QStringLiteral("Ask for the booking code");
        log.setContent(task, {run}, false);
        log.resize(540, 420);
        log.setAutoFillBackground(true);
        QPalette palette = log.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.raised);
        log.setPalette(palette);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        QTest::qWait(600);
        QVERIFY(log.grab().save(shotPath("kanban-mission-log-" + appearance.suffix())));
    }
};

KAVO_TEST(TestKanbanMissionLog)
#include "TestKanbanMissionLog.moc"
