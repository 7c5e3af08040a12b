#include "activity/ActivityFeedRow.h"
#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"
#include "activity/AttentionStripView.h"
#include "support/AccessibilityEar.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include <algorithm>

// The Activity Feed as a keyboard user meets it, and its look in the window it is placed in.
class TestActivityFeedKeyboard : public QObject
{
    Q_OBJECT
private:
    static void fill(ActivityViewModel& model)
    {
        model.applyEventBatch({
            QStringLiteral(R"({"source":"agent","run_id":"r1","thread_id":"t1","state":"completed","summary":"Answered the question","seq":1,"ts_ms":1750000000000})"),
            QStringLiteral(R"({"source":"scheduler","job_id":"nightly","state":"error","summary":"Nightly digest failed","seq":2,"ts_ms":1750000001000})"),
        });
    }

    // Rows are built and shown over a few turns of the event loop.
    static bool rowsShown(const ActivityFeedView& feed)
    {
        const QList<ActivityItem> items = feed.visibleItems();
        return !items.isEmpty() && !feed.hasSyncPending() && std::all_of(items.cbegin(), items.cend(), [&feed](const ActivityItem& item) {
            const ActivityFeedRow* row = feed.rowFor(item.id);
            return row && row->isVisible();
        });
    }

    static ActivityFeedRow* rowWithThread(const ActivityFeedView& feed, bool withThread)
    {
        for (ActivityFeedRow* row : feed.rows()) {
            if (row->item().threadID.isEmpty() != withThread)
                return row;
        }
        return nullptr;
    }

private slots:
    // Rows, the filter and every button draw where the focus is, in both looks, listed or empty.
    void everyStopShowsTheFocus_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("classic-rows") << int(KavoLayout::Classic) << false;
        QTest::newRow("classic-nothing-matches") << int(KavoLayout::Classic) << true;
        QTest::newRow("modern-rows") << int(KavoLayout::Modern) << false;
        QTest::newRow("modern-nothing-matches") << int(KavoLayout::Modern) << true;
    }
    void everyStopShowsTheFocus()
    {
        QFETCH(int, layout);
        QFETCH(bool, filtered);
        ActivityViewModel model;
        fill(model);
        TabWalkHost host{KavoLayout(layout), QSize(460, 600)};
        auto* feed = new ActivityFeedView(&model, QString(), [](const ActivityItem&) {}, {}, [] {}, &host);
        host.addPart(feed);
        QVERIFY(host.showActive());
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown(*feed), 10000);
        if (filtered)
            feed->selectSource(QStringLiteral("nothing-listed"));
        const QList<TabStop> stops = host.stopsInside();
        QVERIFY(!stops.isEmpty());
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
        if (!filtered) {
            // The rows are one stop, the top row until another was focused.
            QList<QWidget*> rowStops;
            for (const TabStop& stop : stops) {
                if (qobject_cast<ActivityFeedRow*>(stop.widget.data()))
                    rowStops << stop.widget.data();
            }
            QCOMPARE(rowStops, QList<QWidget*>{feed->rows().constFirst()});
        } else {
            const bool reached = std::any_of(stops.cbegin(), stops.cend(),
                                             [feed](const TabStop& s) { return s.widget == feed->clearFilterButton(); });
            QVERIFY(reached);
        }
    }

    // The arrows meet the rows in the order they stand on the screen, top to bottom, also rows
    // that arrive later, each heard taking the focus; Tab leaves the list from any of them.
    void arrowsMeetTheRowsTopToBottom()
    {
        ActivityViewModel model;
        fill(model);
        TabWalkHost host{KavoLayout::Modern, QSize(460, 700)};
        auto* feed = new ActivityFeedView(&model, QString(), [](const ActivityItem&) {}, {}, [] {}, &host);
        host.addPart(feed);
        QVERIFY(host.showActive());
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown(*feed), 10000);
        model.applyEventBatch({
            QStringLiteral(R"({"source":"agent","run_id":"r3","thread_id":"t3","state":"completed","summary":"Filed the task","seq":3,"ts_ms":1750000002000})"),
        });
        QTRY_VERIFY_WITH_TIMEOUT(feed->rows().size() == 3 && rowsShown(*feed), 10000);
        QList<TabStop> stops = host.stopsInside();
        const auto first = std::find_if(stops.cbegin(), stops.cend(),
                                        [](const TabStop& stop) { return qobject_cast<ActivityFeedRow*>(stop.widget.data()); });
        QVERIFY(first != stops.cend());
        QWidget* row = first->widget.data();
        row->setFocus(Qt::TabFocusReason);
        AccessibilityEar ear;
        QList<int> tops{row->mapTo(&host, QPoint(0, 0)).y()};
        for (int press = 0; press < 4; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            auto* now = qobject_cast<ActivityFeedRow*>(QApplication::focusWidget());
            QVERIFY(now);
            if (now == row)
                break; // the last row keeps the focus
            row = now;
            tops << row->mapTo(&host, QPoint(0, 0)).y();
        }
        QCOMPARE(tops.size(), 3);
        QVERIFY2(std::is_sorted(tops.cbegin(), tops.cend()),
                 qPrintable(QStringLiteral("rows met at %1, %2, %3").arg(tops.at(0)).arg(tops.at(1)).arg(tops.at(2))));
        QStringList heard;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            heard << focus.name;
        QCOMPARE(heard.size(), 2);
        QCOMPARE(heard.constLast(), QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(QApplication::focusWidget(), first->widget.data());
        // The row last focused is the list's stop: Tab from the control before it comes back there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), row);
        QTest::keyClick(row, Qt::Key_Tab);
        QVERIFY(!qobject_cast<ActivityFeedRow*>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), row);
    }

    void returnOpensTheThreadAndSpaceTheDetails()
    {
        ActivityViewModel model;
        fill(model);
        TabWalkHost host{KavoLayout::Modern, QSize(460, 600)};
        QStringList opened;
        auto* feed = new ActivityFeedView(
            &model, QString(), [&opened](const ActivityItem& item) { opened << item.threadID; }, {}, {}, &host);
        host.addPart(feed);
        QVERIFY(host.showActive());
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown(*feed), 10000);
        ActivityFeedRow* threaded = rowWithThread(*feed, true);
        ActivityFeedRow* plain = rowWithThread(*feed, false);
        QVERIFY(threaded && plain);

        plain->setFocus(Qt::TabFocusReason);
        QTest::keyClick(plain, Qt::Key_Return);
        QVERIFY(opened.isEmpty());
        threaded->setFocus(Qt::TabFocusReason);
        QTest::keyClick(threaded, Qt::Key_Return);
        QCOMPARE(opened, QStringList{QStringLiteral("t1")});

        QTest::keyClick(threaded, Qt::Key_Space);
        QVERIFY(feed->isExpanded(threaded->item().id));
        QTRY_VERIFY_WITH_TIMEOUT(threaded->details() && threaded->details()->isVisible(), 5000);
        QTest::keyClick(threaded, Qt::Key_Space);
        QVERIFY(!feed->isExpanded(threaded->item().id));
    }

    // Escape closes a row's details, then a filter, and only then reaches the pane around the
    // feed (here a shortcut standing in for the inspector's, which closes the pane).
    void escapeClosesWhatOpenedLast()
    {
        ActivityViewModel model;
        fill(model);
        TabWalkHost host{KavoLayout::Classic, QSize(460, 600)};
        auto* feed = new ActivityFeedView(&model, QString(), [](const ActivityItem&) {}, {}, {}, &host);
        host.addPart(feed);
        int paneEscapes = 0;
        auto* paneEscape = new QShortcut(QKeySequence(Qt::Key_Escape), &host);
        paneEscape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(paneEscape, &QShortcut::activated, this, [&paneEscapes] { ++paneEscapes; });
        QVERIFY(host.showActive());
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown(*feed), 10000);
        ActivityFeedRow* row = rowWithThread(*feed, true);
        QVERIFY(row);

        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Space);
        QVERIFY(feed->isExpanded(row->item().id));
        QTest::keyClick(row, Qt::Key_Escape);
        QVERIFY(!feed->isExpanded(row->item().id));
        QCOMPARE(paneEscapes, 0);

        QLineEdit* field = feed->filterField();
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, QStringLiteral("nightly"));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(field->text().isEmpty());
        QVERIFY(!feed->filterActive());
        QCOMPARE(paneEscapes, 0);

        feed->selectSource(QStringLiteral("agent"));
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Escape);
        QCOMPARE(feed->selectedSource(), QStringLiteral("all"));
        QCOMPARE(paneEscapes, 0);

        QTest::keyClick(row, Qt::Key_Escape);
        QCOMPARE(paneEscapes, 1);
    }

    // A host builds the feed and the attention strip before their column reaches the window (as
    // the inspector does): once shown there, both take the window's look.
    void theLookIsTheWindowsItIsShownIn_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }
    void theLookIsTheWindowsItIsShownIn()
    {
        QFETCH(int, layout);
        const bool modern = layout == int(KavoLayout::Modern);
        ActivityViewModel model;
        fill(model);
        auto* strip = new AttentionStripView(&model, nullptr, nullptr, {});
        QVERIFY2(!strip->isVisible(), "the strip opened a window of its own before it was placed");
        auto* feed = new ActivityFeedView(&model, QString(), {}, {}, {});
        auto* column = new QWidget;
        auto* stack = new QVBoxLayout(column);
        stack->addWidget(strip);
        stack->addWidget(feed);
        TabWalkHost host{KavoLayout(layout), QSize(460, 600)};
        host.addPart(column);
        QVERIFY(host.showActive());
        QCOMPARE(feed->kavoLayout(), KavoLayout(layout));
        QCOMPARE(feed->titleLabel()->text(), modern ? QStringLiteral("Activity") : QStringLiteral("Activity Feed"));
        QCOMPARE(feed->filterBar()->isVisible(), !modern);
        QCOMPARE(strip->accessibleName(), modern ? QStringLiteral("Needs attention") : QStringLiteral("Attention strip"));
        QVERIFY(strip->isVisible());
    }

    void attentionPillsShowTheFocus_data() { theLookIsTheWindowsItIsShownIn_data(); }
    void attentionPillsShowTheFocus()
    {
        QFETCH(int, layout);
        ActivityViewModel model;
        fill(model);
        TabWalkHost host{KavoLayout(layout), QSize(460, 300)};
        auto* strip = new AttentionStripView(&model, nullptr, nullptr, {}, &host);
        host.addPart(strip);
        QVERIFY(host.showActive());
        QCOMPARE(strip->pillButtons().size(), 1);
        const QList<TabStop> stops = host.stopsInside();
        QCOMPARE(stops.size(), 1);
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
    }

    // A metadata line keeps to two lines and says with an ellipsis that its value goes on.
    void aLongMetaValueEndsInAnEllipsis()
    {
        ActivityViewModel model;
        const QString value = QStringLiteral("segment ").repeated(80).trimmed();
        model.applyEventBatch({QStringLiteral(R"({"source":"agent","run_id":"r9","state":"completed","summary":"Long meta","meta":{"note":"%1"},"seq":1,"ts_ms":1750000000000})")
                                   .arg(value)});
        TabWalkHost host{KavoLayout::Classic, QSize(360, 600)};
        auto* feed = new ActivityFeedView(&model, QString(), {}, {}, {}, &host);
        host.addPart(feed);
        QVERIFY(host.showActive());
        QTRY_VERIFY_WITH_TIMEOUT(rowsShown(*feed), 10000);
        ActivityFeedRow* row = feed->rows().constFirst();
        feed->toggleExpanded(row->item().id);
        QTRY_VERIFY_WITH_TIMEOUT(row->details() && row->details()->isVisible(), 5000);
        QLabel* meta = nullptr;
        for (QLabel* label : row->details()->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("note: ")))
                meta = label;
        }
        QVERIFY(meta);
        QTRY_VERIFY_WITH_TIMEOUT(meta->text().endsWith(QChar(0x2026)), 5000);
        QVERIFY(meta->text().count(u'\n') <= 1);
        QVERIFY(meta->text().startsWith(QStringLiteral("note: segment")));
    }
};

KAVO_TEST(TestActivityFeedKeyboard)
#include "TestActivityFeedKeyboard.moc"
