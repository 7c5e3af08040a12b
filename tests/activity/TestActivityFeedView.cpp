#include "activity/ActivityFeedRow.h"
#include "activity/ActivityFeedView.h"
#include "activity/ActivityTestSupport.h"
#include "activity/ActivitySources.h"
#include "activity/ActivityViewModel.h"
#include "activity/SubagentIndicator.h"
#include "activity/SubagentTestSupport.h"
#include "activity/SubagentTracker.h"
#include "design/KavoLayout.h"
#include "design/MotionPreference.h"
#include "design/ThemeLookup.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/AccessibleControls.h"
#include "support/TestFixtures.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Rows are built and shown over several turns of the event loop (each turn does what its time
// allows, so a busy machine leaves rows built but not yet shown): every shown item has its row,
// and no slice is left.
bool feedTestRowsBuilt(const ActivityFeedView& feed)
{
    const QList<ActivityItem> items = feed.visibleItems();
    if (items.isEmpty() || feed.hasSyncPending())
        return false;
    for (const ActivityItem& item : items) {
        if (!feed.rowFor(item.id))
            return false;
    }
    return true;
}

constexpr qint64 kFeedNowMs = 1'750'000'000'000;

// One stream payload written with single quotes.
QString feedEvent(const QString& json)
{
    QString text = json;
    return text.replace(u'\'', u'"');
}

// A model with a few events of different sources, oldest first.
void fillFeedModel(ActivityViewModel& model)
{
    model.setClock([] { return kFeedNowMs; });
    model.applyEventBatch({
        feedEvent("{'source':'agent','run_id':'run-1','thread_id':'t1','state':'progress','summary':'Searching the web','seq':1,'ts_ms':1750000000000}"),
        feedEvent("{'source':'kanban_coordinator','thread_id':'t2','state':'completed','summary':'Board tidied','seq':2,'ts_ms':1750000001000,"
                  "'meta':{'origin_thread_id':' t9 '}}"),
        feedEvent("{'source':'coordinator','job_id':'c1','state':'info','summary':'Coordinator note','seq':3,'ts_ms':1750000002000}"),
        feedEvent("{'source':'scheduler','job_id':'nightly','run_id':'sched-7','state':'Fail','summary':'Import failed: password=hunter2; retry later',"
                  "'seq':4,'ts_ms':1750000003000,'tags':['Import','Nightly'],'meta':{'Auth_Token':'abc','rows':'12'}}"),
        feedEvent("{'source':'Shell_Tool','job_id':'sh','state':'error','summary':'exit 2','seq':5,'ts_ms':1750000004000,"
                  "'meta':{'started_by_grant':'true','ability_id':'anticipatory_work'}}"),
    });
}

QStringList feedSummaries(const QList<ActivityItem>& items)
{
    QStringList summaries;
    for (const ActivityItem& item : items)
        summaries << item.summary;
    return summaries;
}

QStringList menuTitles(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            titles << action->text() + (action->isEnabled() ? QString() : QStringLiteral("(off)"));
    }
    return titles;
}

ActivityItem feedItemWith(const QString& source, const QString& state, const QString& threadID, const QString& jobID = {})
{
    ActivityItem item;
    item.id = source + state;
    item.source = source;
    item.state = state;
    item.threadID = threadID;
    item.jobID = jobID;
    return item;
}

// The host's panel surface behind a rendered view.
void paintFeedPanel(QWidget& view)
{
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.panel);
    view.setPalette(palette);
}

} // namespace

// The Activity Feed: derived lists, filter, chips, rows, menu actions, copies and its looks.
class TestActivityFeedView : public QObject
{
    Q_OBJECT
private slots:
    // A summary longer than its two lines ends the second with "…"; one that fits is whole.
    void summaryLinesEndCutTextWithAnEllipsis()
    {
        const QFont font;
        const QFontMetrics metrics(font);
        const QString summary = QStringLiteral("Reply failed: The model server closed the connection before it answered anything");
        const int width = metrics.horizontalAdvance(QStringLiteral("Reply failed: The model"));
        const QStringList cut = ActivityFeedRow::summaryLines(summary, font, width, 2);
        QCOMPARE(cut.size(), 2);
        QVERIFY2(summary.startsWith(cut.first()), qPrintable(cut.first()));
        QVERIFY2(cut.last().endsWith(QChar(0x2026)), qPrintable(cut.last()));
        for (const QString& line : cut)
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        QCOMPARE(ActivityFeedRow::summaryLines(QStringLiteral("Reply finished"), font, width, 2), QStringList{"Reply finished"});
    }

    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        ReduceMotion::shared().setOverride(false);
    }
    void cleanup() { ReduceMotion::shared().setOverride(std::nullopt); }

    void selectedConversationHidesItsOwnProgress()
    {
        ActivityViewModel model;
        fillFeedModel(model);
        model.applyEventBatch({feedEvent("{'source':'AGENT','run_id':'run-2','thread_id':'t1','state':'Started','summary':'Own start','seq':6}"),
                               feedEvent("{'source':'agent','run_id':'run-3','thread_id':'T1','state':'progress','summary':'Other case','seq':7}"),
                               feedEvent("{'source':'agent','run_id':'run-4','thread_id':'t1','state':'error','summary':'Own error','seq':8}")});
        ActivityFeedView open(&model, QString(), {}, {}, {});
        QVERIFY(feedSummaries(open.feedItems()).contains(QStringLiteral("Own start")));
        ActivityFeedView scoped(&model, QStringLiteral("t1"), {}, {}, {});
        const QStringList summaries = feedSummaries(scoped.feedItems());
        QVERIFY(!summaries.contains(QStringLiteral("Searching the web")));
        QVERIFY(!summaries.contains(QStringLiteral("Own start")));
        QVERIFY(summaries.contains(QStringLiteral("Other case")));
        QVERIFY(summaries.contains(QStringLiteral("Own error")));
    }

    void filterMatchesSummaryRunTagsAndMetaValues_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("run id, upper case, spaces") << "  SCHED-7 " << QStringList{"Import failed: password=hunter2; retry later"};
        QTest::newRow("tag in mixed case") << "nightly" << QStringList{"Import failed: password=hunter2; retry later"};
        QTest::newRow("meta value") << "12" << QStringList{"Import failed: password=hunter2; retry later"};
        QTest::newRow("job id alone is not searched") << "c1" << QStringList{};
        QTest::newRow("meta key is not searched") << "rows" << QStringList{};
    }
    void filterMatchesSummaryRunTagsAndMetaValues()
    {
        QFETCH(QString, query);
        ActivityViewModel model;
        fillFeedModel(model);
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        feed.setFilterText(query);
        QCOMPARE(feed.debouncedFilterText(), QString());
        QTRY_COMPARE(feed.debouncedFilterText(), query);
        QTEST(feedSummaries(feed.visibleItems()), "listed");
        QCOMPARE(feed.isListShown(), !feed.visibleItems().isEmpty());
    }

    void filterIsCappedAndSourcesShareLabels()
    {
        ActivityViewModel model;
        fillFeedModel(model);
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        feed.setFilterText(QString(300, u'x'));
        QCOMPARE(feed.filterText().size(), 256);
        feed.clearFilter();
        QCOMPARE(feed.availableSources(), (QStringList{"Shell_Tool", "agent", "coordinator", "scheduler"}));
        QStringList chipTexts;
        for (QAbstractButton* chip : feed.sourceChips())
            chipTexts << chip->text();
        QCOMPARE(chipTexts, (QStringList{"All", "Shell_tool", "Agent", "Coordinator", "Scheduler"}));
        feed.selectSource(QStringLiteral("coordinator"));
        QCOMPARE(feedSummaries(feed.visibleItems()), (QStringList{"Board tidied", "Coordinator note"}));
        // A screen reader hears the chips as single choices, the shown source's checked.
        QStringList checked;
        for (QAbstractButton* chip : feed.sourceChips()) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(chip);
            QCOMPARE(element->role(), QAccessible::RadioButton);
            QVERIFY(element->state().checkable);
            if (element->state().checked)
                checked << element->text(QAccessible::Name);
        }
        QCOMPARE(checked, QStringList{"Coordinator"});
        feed.selectSource(QStringLiteral("Shell_Tool"));
        QCOMPARE(feed.visibleItems().size(), 1);
        QVERIFY(feed.filterActive());
        feed.selectSource(QStringLiteral("gone"));
        QVERIFY(!feed.isListShown());
        QCOMPARE(feed.emptyTitle()->text(), QStringLiteral("No activity matches your filter"));
        QVERIFY(feed.clearFilterButton()->isVisibleTo(&feed));
        feed.clearFilterButton()->click();
        QCOMPARE(feed.selectedSource(), QStringLiteral("all"));
        QVERIFY(feed.isListShown());
        QCOMPARE(ActivityFeedView::capitalizedWords(QStringLiteral("task plan")), QStringLiteral("Task Plan"));
    }

    void emptyFeedOffersTheSupportSnippetOnlyWithAHost()
    {
        ActivityViewModel model;
        int copied = 0;
        ActivityFeedView withHost(&model, QString(), {}, {}, [&copied] { ++copied; });
        QCOMPARE(withHost.emptyTitle()->text(), QStringLiteral("No recent activity"));
        QVERIFY(withHost.supportSnippetButton()->isVisibleTo(&withHost));
        withHost.supportSnippetButton()->click();
        QCOMPARE(copied, 1);
        ActivityFeedView overlay(&model, QString(), {}, {}, {});
        QVERIFY(!overlay.supportSnippetButton()->isVisibleTo(&overlay));
        QCOMPARE(overlay.countLabel()->text(), QStringLiteral("0"));
    }

    void rowMenuOffersWhatTheEventAllows_data()
    {
        QTest::addColumn<ActivityItem>("item");
        QTest::addColumn<bool>("seen");
        QTest::addColumn<QStringList>("titles");
        ActivityItem noThread = feedItemWith("agent", "info", "");
        QTest::newRow("no thread") << noThread << false
                                   << QStringList{"Open Thread(off)", "Copy Summary", "Copy Row as JSON", "Mark Seen"};
        ActivityItem blank = feedItemWith("agent", "info", "   ");
        QTest::newRow("blank thread") << blank << true
                                      << QStringList{"Open Thread(off)", "Jump to Message", "Copy Thread ID", "Copy Summary",
                                                     "Copy Row as JSON", "Mark Unseen"};
        ActivityItem kanban = feedItemWith("Kanban", "info", "t1");
        kanban.meta.insert(QStringLiteral("origin_thread_id"), QStringLiteral("  "));
        kanban.runID = QStringLiteral("r");
        kanban.parentRunID = QStringLiteral("p");
        QTest::newRow("kanban falls back to its thread")
            << kanban << false
            << QStringList{"Open Thread", "Open Kanban board", "Jump to Message", "Copy Run ID", "Copy Parent Run ID",
                           "Copy Thread ID", "Copy Summary", "Copy Row as JSON", "Mark Seen"};
        QTest::newRow("failed scheduler job") << feedItemWith("scheduler", "FAIL", "", "j1") << false
                                              << QStringList{"Open Thread(off)", "Copy Summary", "Copy Row as JSON", "Mark Seen",
                                                             "Retry"};
        QTest::newRow("no job id, no retry") << feedItemWith("scheduled_job", "error", "") << false
                                             << QStringList{"Open Thread(off)", "Copy Summary", "Copy Row as JSON", "Mark Seen"};
    }
    void rowMenuOffersWhatTheEventAllows()
    {
        QFETCH(ActivityItem, item);
        QFETCH(bool, seen);
        ActivityViewModel model;
        if (seen)
            model.markItemsSeen({item.id});
        ActivityFeedView feed(&model, QString(), [](const ActivityItem&) {}, [](const QString&) {}, {});
        QMenu* menu = feed.makeRowMenu(item, &feed);
        QTEST(menuTitles(menu), "titles");
    }

    void rowActionsCopyMarkAndRetry()
    {
        ActivityStandin standin;
        QVERIFY(standin.start());
        standin.send("POST", QStringLiteral("test/scheduled_jobs"), QStringLiteral("{'id':'nightly','title':'Nightly'}"));
        ActivityViewModel model;
        fillFeedModel(model);
        QStringList openedKanban;
        ActivityFeedView feed(&model, QString(), [](const ActivityItem&) {},
                              [&openedKanban](const QString& thread) { openedKanban << thread; }, {});
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        feed.setBackend(standin.endpoint());
        const QList<ActivityItem> items = feed.visibleItems();
        const ActivityItem failed = items.at(3);
        QMenu* menu = feed.makeRowMenu(failed, &feed);
        const auto trigger = [](QMenu* in, const QString& title) {
            for (QAction* action : in->actions()) {
                if (action->text() == title)
                    action->trigger();
            }
        };
        trigger(menu, QStringLiteral("Copy Summary"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Import failed: password: [redacted]; retry later"));
        trigger(menu, QStringLiteral("Copy Row as JSON"));
        const QJsonObject record =
            QJsonDocument::fromJson(QApplication::clipboard()->text().toUtf8()).object().value("items").toArray().first().toObject();
        QCOMPARE(record.value("meta").toObject().value("Auth_Token").toString(), QStringLiteral("[redacted]"));
        trigger(menu, QStringLiteral("Mark Seen"));
        QVERIFY(model.seenItemIDs().contains(failed.id));
        QCOMPARE(feed.rowFor(failed.id)->rowOpacity(), 0.55);
        QVERIFY(ActivityViewModel::loadSeenIDs().contains(failed.id));
        trigger(feed.makeRowMenu(failed, &feed), QStringLiteral("Mark Unseen"));
        QVERIFY(!model.seenItemIDs().contains(failed.id));
        trigger(feed.makeRowMenu(failed, &feed), QStringLiteral("Retry"));
        QTRY_COMPARE(feed.retryStatus(), std::optional<QString>(QStringLiteral("Retry scheduled.")));
        QVERIFY(feed.retryBanner()->isVisibleTo(&feed));
        trigger(feed.makeRowMenu(items.at(1), &feed), QStringLiteral("Open Kanban board"));
        QCOMPARE(openedKanban, QStringList{"t9"});
        feed.dismissRetryStatus();
        QVERIFY(!feed.retryBanner()->isVisibleTo(&feed));
        // The JSON and Digest buttons copy only the listed events.
        feed.selectSource(QStringLiteral("scheduler"));
        feed.jsonButton()->click();
        QCOMPARE(QJsonDocument::fromJson(QApplication::clipboard()->text().toUtf8()).object().value("items").toArray().size(), 1);
        feed.digestButton()->click();
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("Activity digest (session only)\n\nRun sched-7 (1 events)")));
    }

    // What draws nothing shows by its code, and a declined command of several lines reads as
    // all of them on one line, never as its first line alone.
    void summariesShowWhatTheyHold_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("shown");
        QTest::newRow("controls") << "shell" << QStringLiteral("Declined: echo harmlos\x07\x08\u200B;touch /tmp/x")
                                  << QStringLiteral("Declined: echo harmlos\u27E8U+0007\u27E9\u27E8U+0008\u27E9\u27E8U+200B\u27E9;touch /tmp/x");
        QTest::newRow("two lines") << "shell" << QStringLiteral("Declined: # nur die Ordnerliste\nls -d */")
                                   << QStringLiteral("Declined: # nur die Ordnerliste \u21B5 ls -d */");
        QTest::newRow("another source keeps its lines") << "agent" << QStringLiteral("Plan\nStep \u202Etwo")
                                                        << QStringLiteral("Plan\nStep \u27E8U+202E\u27E9two");
    }

    void summariesShowWhatTheyHold()
    {
        QFETCH(QString, source);
        QFETCH(QString, summary);
        QFETCH(QString, shown);
        ActivityItem item;
        item.id = QStringLiteral("e1");
        item.source = source;
        item.summary = summary;
        ActivityFeedRowLine line(nullptr, nullptr);
        line.setItem(item);
        QCOMPARE(line.summaryText(), shown);
        QVERIFY(!ActivityFeedRow::detailLines(item).constFirst().contains(QChar(0x07)));
    }

    void rowsShowRedactedDetailsAndTheGrantBadge()
    {
        ActivityViewModel model;
        fillFeedModel(model);
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        const ActivityItem failed = feed.visibleItems().at(3);
        ActivityFeedRow* row = feed.rowFor(failed.id);
        QVERIFY(row);
        QCOMPARE(row->line()->summaryText(), QStringLiteral("Import failed: password: [redacted]; retry later"));
        QVERIFY(!row->line()->showsOpenButton());
        QCOMPARE(row->accessibilityHint(), QString());
        QCOMPARE(ActivityFeedRow::detailLines(failed),
                 (QStringList{"Import failed: password: [redacted]; retry later", "run_id: sched-7", "tags: Import, Nightly",
                              "Auth_Token: [redacted]", "rows: 12"}));
        feed.toggleExpanded(failed.id);
        QVERIFY(row->details());
        QCOMPARE(row->line()->detailToggleText(), QStringLiteral("Less"));
        const ActivityItem granted = feed.visibleItems().at(4);
        QCOMPARE(feed.rowFor(granted.id)->grantBadgeHelp(),
                 std::optional<QString>(QStringLiteral("Started automatically by the proactive-work permission")));
        // The painted "More" toggles the details; a double click on a row with a thread opens it.
        ActivityFeedRow* grantedRow = feed.rowFor(granted.id);
        grantedRow->resize(420, grantedRow->sizeHint().height());
        grantedRow->line()->resize(400, grantedRow->line()->heightForWidth(400));
        QTest::mouseClick(grantedRow->line(), Qt::LeftButton, {}, grantedRow->line()->detailToggleRect().center());
        QVERIFY(feed.isExpanded(granted.id));
        ActivityItem capital = granted;
        capital.meta.insert(QStringLiteral("started_by_grant"), QStringLiteral("True"));
        QVERIFY(!ActivityFeedRow::isStartedByGrant(capital));
        QCOMPARE(ActivityFeedRow::standingPermissionHelp(QString()), QStringLiteral("Started automatically by a standing permission"));
    }

    void classicLineTextsNeverOverlapInTheInspector_data()
    {
        QTest::addColumn<int>("lineWidth");
        QTest::newRow("inspector with scroll bar") << 270;
        QTest::newRow("narrowest inspector") << 280;
        QTest::newRow("wide inspector") << 360;
        QTest::newRow("feed window") << 600;
    }
    void classicLineTextsNeverOverlapInTheInspector()
    {
        QFETCH(int, lineWidth);
        ActivityViewModel model;
        model.setClock([] { return kFeedNowMs; });
        model.applyEventBatch({feedEvent("{'source':'agent','run_id':'run-9','thread_id':'t1','state':'completed',"
                                         "'summary':'Reply finished','seq':1,'ts_ms':1750000000000}")});
        ActivityFeedView feed(&model, QString(), [](const ActivityItem&) {}, {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        ActivityFeedRowLine* line = feed.rowFor(feed.visibleItems().at(0).id)->line();
        line->resize(lineWidth, line->heightForWidth(lineWidth));
        QVERIFY(line->showsOpenButton());
        QVERIFY(line->showsDetailToggle());
        const QList<QRect> parts{line->sourceChipRect(), line->stateChipRect(), line->summaryRect(), line->openButtonRect(),
                                 line->detailToggleRect()};
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QVERIFY2(line->rect().contains(parts.at(i)), qPrintable(QString::number(i)));
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                QVERIFY2(!parts.at(i).intersects(parts.at(j)), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
        // The summary keeps room for its words.
        QVERIFY(line->summaryRect().width() >= 100);
    }

    void aModernLineKeepsTheOpenButtonsPlaceOnlyWhenItHasOne()
    {
        ActivityViewModel model;
        model.setClock([] { return kFeedNowMs; });
        model.applyEventBatch({
            feedEvent("{'source':'shell','job_id':'s1','thread_id':'t1','state':'error','summary':'Shell command failed badly',"
                      "'seq':1,'ts_ms':1750000000000}"),
            feedEvent("{'source':'cron','job_id':'c1','state':'error','summary':'Shell command failed badly',"
                      "'seq':2,'ts_ms':1750000000000}"),
        });
        ActivityFeedView feed(&model, QString(), [](const ActivityItem&) {}, {}, {});
        KavoLayoutEnvironment::setLayout(&feed, KavoLayout::Modern);
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        ActivityFeedRowLine* withThread = feed.rowFor(feed.visibleItems().at(0).id)->line();
        ActivityFeedRowLine* without = feed.rowFor(feed.visibleItems().at(1).id)->line();
        for (ActivityFeedRowLine* line : {withThread, without})
            line->resize(260, line->heightForWidth(260));
        // Hidden until hovered, the button keeps its place; a row with no thread has no button at all.
        QVERIFY(!withThread->openButtonRect().isEmpty());
        QVERIFY(without->openButtonRect().isEmpty());
        QCOMPARE(without->summaryRect().width(),
                 withThread->summaryRect().width() + withThread->openButtonRect().width() + (withThread->detailToggleRect().left() - withThread->openButtonRect().right() - 1));
    }

    void eachPaintedControlOfALineHasItsOwnHelpText()
    {
        ActivityViewModel model;
        fillFeedModel(model);
        ActivityFeedView feed(&model, QString(), [](const ActivityItem&) {}, {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        const ActivityItem granted = feed.visibleItems().at(4);
        ActivityFeedRowLine* line = feed.rowFor(granted.id)->line();
        line->resize(400, line->heightForWidth(400));
        QCOMPARE(line->helpTextAt(line->detailToggleRect().center()), QStringLiteral("Show more detail"));
        feed.toggleExpanded(granted.id);
        QCOMPARE(line->helpTextAt(line->detailToggleRect().center()), QStringLiteral("Show less detail"));
        QCOMPARE(line->helpTextAt(line->grantBadgeRect().center()),
                 QStringLiteral("Started automatically by the proactive-work permission"));
        QCOMPARE(line->helpTextAt(QPoint(line->openButtonRect().left() - 12, 4)), line->summaryText());

        const ActivityItem withThread = feed.visibleItems().at(0);
        QVERIFY(!withThread.threadID.isEmpty());
        ActivityFeedRowLine* openLine = feed.rowFor(withThread.id)->line();
        openLine->resize(400, openLine->heightForWidth(400));
        QVERIFY(openLine->showsOpenButton());
        QCOMPARE(openLine->helpTextAt(openLine->openButtonRect().center()), QStringLiteral("Open this thread in the chat"));
        QVERIFY(openLine->grantBadgeRect().isEmpty());
    }

    void subagentRowsTakeTheirBadgeOnlyByARealMatch()
    {
        ActivityViewModel model;
        SubagentTracker tracker;
        tracker.rebuild({makeSubagentActivity(QStringLiteral("sub-1"), QStringLiteral("researcher"), QString(), kFeedNowMs)});
        QCOMPARE(tracker.active().size(), 1);
        QVERIFY(tracker.active().first().threadID.isEmpty());
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        feed.setSubagentTracker(&tracker);
        ActivityItem same = makeSubagentActivity(QStringLiteral("sub-1"), QStringLiteral("researcher"), QString(), kFeedNowMs);
        QVERIFY(feed.matchingSubagent(same));
        // Neither the same id nor a thread: an empty thread id must not match the entry's empty one.
        ActivityItem other = same;
        other.id = QStringLiteral("sub-2");
        other.source = QStringLiteral("subagent_scout");
        QVERIFY(!feed.matchingSubagent(other));
        ActivityItem notSubagent = same;
        notSubagent.source = QStringLiteral("agent");
        QVERIFY(!feed.matchingSubagent(notSubagent));
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_subagent_indicators"), false);
        QVERIFY(!feed.matchingSubagent(same));
    }

    // The classic source chip carries its source's symbol; it bounces when the line shows another
    // event and breathes while the event is working, unless motion is reduced.
    void sourceChipSymbolBouncesAndPulses_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("standard") << false;
        QTest::newRow("reduced") << true;
    }
    void sourceChipSymbolBouncesAndPulses()
    {
        QFETCH(bool, reduce);
        ReduceMotion::shared().setOverride(reduce);
        ActivityViewModel model;
        fillFeedModel(model);
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        KavoLayoutEnvironment::setLayout(&feed, KavoLayout::Classic);
        feed.resize(460, 560);
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        const ActivityItem working = feed.visibleItems().at(0);
        QCOMPARE(working.state, QStringLiteral("progress"));
        ActivityFeedRowLine* line = feed.rowFor(working.id)->line();
        QCOMPARE(line->sourceSymbolName(), sourceSymbol(working.source));
        QVERIFY(!line->sourceSymbolRect().isEmpty());
        QVERIFY(line->sourceChipRect().contains(line->sourceSymbolRect()));
        QCOMPARE(line->isPulsing(), !reduce);
        QVERIFY(!line->isBouncing());
        // A finished event does not breathe.
        ActivityFeedRowLine* done = feed.rowFor(feed.visibleItems().at(1).id)->line();
        QVERIFY(!done->isPulsing());
        QCOMPARE(done->symbolOpacity(), 1.0);
        // Another event in the same line: one bounce.
        ActivityItem next = working;
        next.id = QStringLiteral("another-event");
        next.state = QStringLiteral("completed");
        line->setItem(next);
        QCOMPARE(line->isBouncing(), !reduce);
        QVERIFY(!line->isPulsing());
        QTRY_VERIFY_WITH_TIMEOUT(!line->isBouncing(), 5000);
        QCOMPARE(line->symbolScale(), 1.0);
        // The same event again (an update) does not bounce.
        next.summary = QStringLiteral("Updated");
        line->setItem(next);
        QVERIFY(!line->isBouncing());

        // A subagent badge taking the chip's place fades in (and grows, unless reduced).
        auto* badge = new SubagentIndicator(
            SubagentIndicator::Variant::inlineDot(makeSubagentEntry(QStringLiteral("sub-9"), SubagentTracker::Tier::general)),
            10, false, line);
        badge->show();
        line->setIndicator(badge);
        QVERIFY(line->isIndicatorArriving());
        QVERIFY(line->indicatorAppearance() < 1.0);
        QVERIFY(line->sourceSymbolRect().isEmpty());
        // The badge inside the capsule grows with it.
        QCOMPARE(badge->drawScale(), line->indicatorCapsuleScale());
        QCOMPARE(badge->drawScale() < 1.0, !reduce);
        QTRY_VERIFY_WITH_TIMEOUT(!line->isIndicatorArriving(), 5000);
        QCOMPARE(line->indicatorAppearance(), 1.0);
        QCOMPARE(badge->drawScale(), 1.0);
        QVERIFY(!badge->graphicsEffect());

        // It leaves the same way before the chip comes back.
        QPointer<SubagentIndicator> leaving(badge);
        line->removeIndicator();
        QVERIFY(line->isIndicatorLeaving());
        QVERIFY(line->sourceSymbolRect().isEmpty());
        if (!reduce)
            QTRY_VERIFY_WITH_TIMEOUT(!leaving || leaving->drawScale() < 1.0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!leaving, 5000);
        QVERIFY(!line->isIndicatorLeaving());
        QVERIFY(!line->sourceSymbolRect().isEmpty());

        // A badge arriving while another leaves cuts that exit short.
        auto* first = new SubagentIndicator(
            SubagentIndicator::Variant::inlineDot(makeSubagentEntry(QStringLiteral("sub-10"), SubagentTracker::Tier::general)),
            10, false, line);
        line->setIndicator(first);
        QTRY_VERIFY_WITH_TIMEOUT(!line->isIndicatorArriving(), 5000);
        QPointer<SubagentIndicator> cut(first);
        line->removeIndicator();
        auto* second = new SubagentIndicator(
            SubagentIndicator::Variant::inlineDot(makeSubagentEntry(QStringLiteral("sub-11"), SubagentTracker::Tier::general)),
            10, false, line);
        line->setIndicator(second);
        QVERIFY(!cut);
        QVERIFY(!line->isIndicatorLeaving());
        QTRY_VERIFY_WITH_TIMEOUT(!line->isIndicatorArriving(), 5000);
        QVERIFY(line->sourceSymbolRect().isEmpty());
    }

    // Assistive technology reads each painted line as one element and reaches its "Open" and
    // "More"/"Less" controls, also in the modern line where they show only under the pointer.
    void paintedControlsReachAssistiveTechnology_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }
    void paintedControlsReachAssistiveTechnology()
    {
        QFETCH(int, layout);
        ActivityViewModel model;
        fillFeedModel(model);
        QStringList opened;
        ActivityFeedView feed(&model, QString(), [&opened](const ActivityItem& item) { opened << item.id; }, {}, {});
        KavoLayoutEnvironment::setLayout(&feed, KavoLayout(layout));
        feed.resize(460, 560);
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);

        const ActivityItem withThread = feed.visibleItems().at(0);
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(feed.rowFor(withThread.id));
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QVERIFY(row->text(QAccessible::Name).contains(QStringLiteral("Searching the web")));
        QVERIFY(row->text(QAccessible::Name).contains(sourceLabel(withThread.source)));
        QCOMPARE(row->text(QAccessible::Description), QStringLiteral("Double-click to open thread"));
        QCOMPARE(row->childCount(), 2);
        QAccessibleInterface* open = row->child(0);
        QAccessibleInterface* toggle = row->child(1);
        QCOMPARE(open->role(), QAccessible::Button);
        QCOMPARE(open->text(QAccessible::Name), QStringLiteral("Open thread for this activity row"));
        QCOMPARE(open->text(QAccessible::Help), QStringLiteral("Open this thread in the chat"));
        QCOMPARE(open->parent(), row);
        QCOMPARE(row->indexOfChild(toggle), 1);
        QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("Show more detail"));
        QCOMPARE(row->childAt(toggle->rect().center().x(), toggle->rect().center().y()), toggle);

        toggle->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(feed.isExpanded(withThread.id));
        QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("Show less detail"));
        open->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened, QStringList{withThread.id});
        QVERIFY(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        // Without a thread there is nothing to open: only the detail toggle and no hint.
        const ActivityItem noThread = feed.visibleItems().at(3);
        QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(feed.rowFor(noThread.id));
        QCOMPARE(plain->childCount(), 1);
        QCOMPARE(plain->child(0)->text(QAccessible::Name), QStringLiteral("Show more detail"));
        QCOMPARE(plain->text(QAccessible::Description), QString());
        QVERIFY(plain->text(QAccessible::Name).contains(QStringLiteral("password: [redacted]")));
        QVERIFY(!plain->text(QAccessible::Name).contains(QStringLiteral("hunter2")));
    }

    // Walking the feed, a screen reader meets each row once: one list item, named by its line,
    // holding the keys when the row does, with no item inside it.
    void eachRowIsOneItemOfTheList_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }
    void eachRowIsOneItemOfTheList()
    {
        QFETCH(int, layout);
        ActivityViewModel model;
        fillFeedModel(model);
        ActivityFeedView feed(&model, QString(), [](const ActivityItem&) {}, {}, {});
        KavoLayoutEnvironment::setLayout(&feed, KavoLayout(layout));
        feed.resize(460, 560);
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        const ActivityItem expanded = feed.visibleItems().at(1);
        feed.toggleExpanded(expanded.id);
        QVERIFY(feed.rowFor(expanded.id)->details());
        QTRY_VERIFY(feed.rowFor(expanded.id)->details()->isVisible());

        struct Met
        {
            QAccessibleInterface* element;
            bool insideItem;
        };
        QList<Met> items;
        std::function<void(QAccessibleInterface*, bool)> walk = [&](QAccessibleInterface* element, bool insideItem) {
            for (int i = 0; i < element->childCount(); ++i) {
                QAccessibleInterface* child = element->child(i);
                QVERIFY(child);
                QCOMPARE(child->parent(), element);
                QCOMPARE(element->indexOfChild(child), i);
                const bool item = child->role() == QAccessible::ListItem;
                if (item)
                    items.append({child, insideItem});
                walk(child, insideItem || item);
            }
        };
        walk(QAccessible::queryAccessibleInterface(&feed), false);
        const QList<ActivityItem> visible = feed.visibleItems();
        QCOMPARE(items.size(), visible.size());
        for (const ActivityItem& item : visible) {
            ActivityFeedRow* row = feed.rowFor(item.id);
            const auto met = std::find_if(items.cbegin(), items.cend(), [row](const Met& one) {
                return one.element == QAccessible::queryAccessibleInterface(row);
            });
            QVERIFY2(met != items.cend(), qPrintable(item.summary));
            QVERIFY(!met->insideItem);
            QCOMPARE(met->element->text(QAccessible::Name), row->line()->accessibleSummary());
        }
        // The row that is the list's Tab stop is heard holding the keys.
        const QList<ActivityFeedRow*> rows = feed.rows();
        const auto stop = std::find_if(rows.cbegin(), rows.cend(), [](const ActivityFeedRow* row) {
            return row->isVisible() && row->focusPolicy() != Qt::NoFocus;
        });
        QVERIFY(stop != rows.cend());
        (*stop)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY((*stop)->hasFocus());
        QVERIFY(QAccessible::queryAccessibleInterface(*stop)->state().focusable);
        QVERIFY(QAccessible::queryAccessibleInterface(*stop)->state().focused);
        // The open details are read inside their row.
        QAccessibleInterface* withDetails = QAccessible::queryAccessibleInterface(feed.rowFor(expanded.id));
        QCOMPARE(withDetails->child(withDetails->childCount() - 1)->object(), feed.rowFor(expanded.id)->details());
    }

    // Each row's Tab stop is heard as the item its line reads, never as an unnamed container.
    void rowStopsAreNamedItems()
    {
        ActivityViewModel model;
        fillFeedModel(model);
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        feed.resize(460, 560);
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(feed), 10000);
        const QStringList containers = AccessibleControls::focusableContainers(&feed);
        QVERIFY2(containers.isEmpty(), qPrintable(containers.join(QStringLiteral(", "))));
        for (const ActivityItem& item : feed.visibleItems()) {
            ActivityFeedRow* row = feed.rowFor(item.id);
            QAccessibleInterface* stop = QAccessible::queryAccessibleInterface(row);
            QCOMPARE(stop->role(), QAccessible::ListItem);
            QCOMPARE(stop->text(QAccessible::Name), row->line()->accessibleSummary());
            QVERIFY(!stop->text(QAccessible::Name).isEmpty());
        }
    }

    void arrivalsSeedOnceAndFollowTheTail()
    {
        ActivityViewModel model;
        model.setClock([] { return kFeedNowMs; });
        model.applyEventBatch({feedEvent("{'source':'cron','job_id':'a','state':'info','summary':'one','seq':1}")});
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        // One listed event at the first appearance is an arrival.
        QCOMPARE(feed.arrivingIDs().size(), 1);
        UserDefaults::standard().setValue(MotionPreferenceStorage::key, QStringLiteral("calm"));
        model.applyEventBatch({feedEvent("{'source':'cron','job_id':'b','state':'info','summary':'two','seq':2}")});
        feed.syncNow();
        QCOMPARE(feed.rows().size(), 2);
        QCOMPARE(feed.arrivingIDs().size(), 1);
        QVERIFY(feed.followLiveTail());
    }

    void aListSqueezedFromAboveKeepsItsNewestEndInView()
    {
        ActivityViewModel model;
        model.setClock([] { return kFeedNowMs; });
        // As in the inspector: strips above the feed grow (a banner, a card opening) and take its height.
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        auto* strip = new QWidget(&column);
        strip->setFixedHeight(0);
        layout->addWidget(strip);
        auto* feed = new ActivityFeedView(&model, QString(), {}, {}, {}, &column);
        KavoLayoutEnvironment::setLayout(feed, KavoLayout::Modern);
        layout->addWidget(feed, 1);
        column.resize(300, 420);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QScrollArea* list = nullptr;
        for (QScrollArea* area : feed->findChildren<QScrollArea*>()) {
            if (area->widget() && area->widget()->findChild<QWidget*>(QStringLiteral("activity_feed_bottom")))
                list = area;
        }
        QVERIFY(list);
        const QScrollBar* bar = list->verticalScrollBar();
        for (int i = 1; i <= 24; ++i) {
            model.applyEventBatch({feedEvent(QStringLiteral("{'source':'cron','job_id':'job-%1','state':'completed',"
                                                            "'summary':'Reply %1 finished','seq':%1}")
                                                 .arg(i))});
            QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(*feed) && feed->rows().size() == i, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() == 0 || bar->value() == bar->maximum(), 10000);
        }
        QVERIFY(bar->maximum() > 0);
        for (int height = 15; height <= 150; height += 15) {
            const int viewport = bar->pageStep();
            strip->setFixedHeight(height);
            QTRY_VERIFY_WITH_TIMEOUT(bar->pageStep() < viewport, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(bar->value() == bar->maximum(), 10000);
        }
        QVERIFY(feed->followLiveTail());
        // The user's own scrolling still detaches the list, once its last move to the end (two
        // turns of the event loop, no time for a hand) is over.
        QCoreApplication::sendPostedEvents();
        QTRY_VERIFY(!feed->isChasingTail());
        list->verticalScrollBar()->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(!feed->followLiveTail(), 10000);
    }

    // Opened with events already listed, the list stands at its newest row: below it only the
    // spacing and the end marker, also where summaries that wrap at another width fit on one line.
    void theListOpensAtItsNewestRow_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("width");
        QTest::newRow("classic, one-line summaries") << int(KavoLayout::Classic) << 470;
        QTest::newRow("classic, wrapped summaries") << int(KavoLayout::Classic) << 360;
        QTest::newRow("modern") << int(KavoLayout::Modern) << 360;
    }
    void theListOpensAtItsNewestRow()
    {
        QFETCH(int, layout);
        QFETCH(int, width);
        ActivityViewModel model;
        model.setClock([] { return kFeedNowMs; });
        QStringList batch;
        for (int i = 1; i <= 20; ++i) {
            const QString summary = i % 3 == 0 ? QStringLiteral("Reply interrupted: the backend stopped") : QStringLiteral("Reply finished");
            batch << feedEvent(QStringLiteral("{'source':'agent','run_id':'run-%1','thread_id':'t','state':'completed',"
                                              "'summary':'%2','seq':%1,'ts_ms':%3}")
                                   .arg(i)
                                   .arg(summary)
                                   .arg(kFeedNowMs - 100000 + i * 1000));
        }
        model.applyEventBatch(batch);
        // As in the window: the feed opens beside a field that keeps the keyboard.
        QWidget column;
        auto* layoutBox = new QVBoxLayout(&column);
        auto* composer = new QLineEdit(&column);
        layoutBox->addWidget(composer);
        auto* feed = new ActivityFeedView(&model, QString(), [](const ActivityItem&) {}, {}, [] {}, &column);
        KavoLayoutEnvironment::setLayout(feed, KavoLayout(layout));
        layoutBox->addWidget(feed, 1);
        column.resize(width, 360);
        column.show();
        composer->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTRY_VERIFY_WITH_TIMEOUT(feedTestRowsBuilt(*feed) && feed->rows().size() == 20, 10000);
        QScrollArea* list = nullptr;
        for (QScrollArea* area : feed->findChildren<QScrollArea*>()) {
            if (area->widget() && area->widget()->findChild<QWidget*>(QStringLiteral("activity_feed_bottom")))
                list = area;
        }
        QVERIFY(list);
        const QScrollBar* bar = list->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum() && !feed->isChasingTail(), 10000);
        const QWidget* body = list->widget();
        const QWidget* marker = body->findChild<QWidget*>(QStringLiteral("activity_feed_bottom"));
        const ActivityFeedRow* newest = feed->rowFor(feed->visibleItems().last().id);
        QVERIFY(newest);
        QCOMPARE(marker->geometry().top(), newest->geometry().bottom() + 1 + body->layout()->spacing());
        QCOMPARE(body->height(), marker->geometry().bottom() + 1);
        const QRect shown(newest->mapTo(list->viewport(), QPoint(0, 0)), newest->size());
        QVERIFY2(list->viewport()->rect().contains(shown), qPrintable(QStringLiteral("%1 %2").arg(shown.bottom()).arg(list->viewport()->height())));
    }

    void thePreferredHeightDoesNotGrowWithTheRows()
    {
        const auto preferredHeight = [](int events) {
            ActivityViewModel model;
            model.setClock([] { return kFeedNowMs; });
            QStringList batch;
            for (int i = 1; i <= events; ++i)
                batch << feedEvent(QStringLiteral("{'source':'cron','job_id':'job-%1','state':'completed','summary':'Digest %1 sent','seq':%1}").arg(i));
            model.applyEventBatch(batch);
            ActivityFeedView feed(&model, QString(), {}, {}, {});
            KavoLayoutEnvironment::setLayout(&feed, KavoLayout::Modern);
            feed.resize(300, 400);
            feed.show();
            if (!QTest::qWaitForWindowExposed(&feed))
                return -1;
            if (!QTest::qWaitFor([&] { return feedTestRowsBuilt(feed) && feed.rows().size() == events; }, 10000))
                return -2;
            return feed.sizeHint().height();
        };
        // A column around the feed gives it the height left by the strips above, never more.
        const int oneRow = preferredHeight(1);
        QVERIFY(oneRow > 0);
        QCOMPARE(preferredHeight(40), oneRow);
    }

    void aBurstThatReplacesTheListCatchesUpOverLaterTurns()
    {
        ActivityViewModel model;
        model.setClock([] { return kFeedNowMs; });
        ActivityFeedView feed(&model, QString(), {}, {}, {});
        feed.resize(460, 800);
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        const auto burst = [&model](int first) {
            QStringList events;
            for (int i = first; i < first + 300; ++i)
                events << feedEvent(QStringLiteral("{'source':'cron','job_id':'job-%1','state':'progress','summary':'Step %1 of the import',"
                                                   "'seq':%1}")
                                        .arg(i));
            model.applyEventBatch(events);
        };
        // Each burst replaces every listed event; the feed shows the last one whole, in order.
        for (int first : {1, 301, 601}) {
            burst(first);
            QTRY_VERIFY_WITH_TIMEOUT(!feed.hasSyncPending(), 20000);
        }
        const QList<ActivityItem> listed = feed.visibleItems();
        QCOMPARE(listed.size(), 300);
        const QList<ActivityFeedRow*> rows = feed.rows();
        QCOMPARE(rows.size(), listed.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i)->item().id, listed.at(i).id);
            QVERIFY(rows.at(i)->isVisible());
        }
        QCOMPARE(rows.last()->item().summary, QStringLiteral("Step 900 of the import"));
        QCOMPARE(feed.findChildren<ActivityFeedRow*>().size(), 300); // no rows left over
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        ActivityViewModel model;
        fillFeedModel(model);
        ActivityFeedView feed(&model, QString(), [](const ActivityItem&) {}, {}, [] {});
        paintFeedPanel(feed);
        KavoLayoutEnvironment::setLayout(&feed, KavoLayout(layout));
        feed.resize(460, 560);
        feed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&feed));
        feed.toggleExpanded(feed.visibleItems().at(3).id);
        feed.showRetryStatus(QStringLiteral("Retry scheduled."));
        QTest::qWait(400);
        const QString name = QStringLiteral("activity-feed-%1-%2").arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic");
        QVERIFY(feed.grab().save(shotPath(name)));
        ActivityViewModel empty;
        ActivityFeedView emptyFeed(&empty, QString(), {}, {}, [] {});
        paintFeedPanel(emptyFeed);
        KavoLayoutEnvironment::setLayout(&emptyFeed, KavoLayout(layout));
        emptyFeed.resize(460, 360);
        emptyFeed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&emptyFeed));
        QVERIFY(emptyFeed.grab().save(shotPath(name + QStringLiteral("-empty"))));
    }
};

KAVO_TEST(TestActivityFeedView)
#include "TestActivityFeedView.moc"
