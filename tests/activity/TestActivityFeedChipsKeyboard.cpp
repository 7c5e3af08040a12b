#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QScrollArea>

#include <algorithm>

// The feed's source chips as a keyboard user meets them.
class TestActivityFeedChipsKeyboard : public QObject
{
    Q_OBJECT
private:
    static void fill(ActivityViewModel& model)
    {
        model.applyEventBatch({
            QStringLiteral(R"({"source":"agent","run_id":"r1","thread_id":"t1","state":"completed","summary":"Answered","seq":1,"ts_ms":1750000000000})"),
            QStringLiteral(R"({"source":"scheduler","job_id":"nightly","state":"info","summary":"Ran","seq":2,"ts_ms":1750000001000})"),
        });
    }

private slots:
    // The chips are one row of single choices: one marked Tab stop, on the chosen chip, the
    // arrows walking the others and choosing as they go; the strip that scrolls them is none.
    void theChipsAreOneMarkedStopAndTheStripIsNone_data() { addAppearanceAndLayoutRows(); }
    void theChipsAreOneMarkedStopAndTheStripIsNone()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        ActivityViewModel model;
        fill(model);
        TabWalkHost host{KavoLayout(layout), QSize(420, 560)};
        auto* feed = new ActivityFeedView(&model, QString(), {}, {}, {}, &host);
        host.addPart(feed);
        QVERIFY(host.showActive());
        const QList<QAbstractButton*> chips = feed->sourceChips();
        QCOMPARE(chips.size(), 3);
        const QList<TabStop> stops = host.stopsInside();
        QVERIFY(!stops.isEmpty());
        auto* strip = feed->findChild<QScrollArea*>(QStringLiteral("ActivityFeedChips"));
        QVERIFY(strip);
        QList<QAbstractButton*> chipStops;
        for (const TabStop& stop : stops) {
            QVERIFY2(stop.widget != strip, "the chips' strip takes the focus");
            if (auto* chip = qobject_cast<QAbstractButton*>(stop.widget.data()); chip && chips.contains(chip)) {
                chipStops << chip;
                QVERIFY2(stop.marked, qPrintable(chip->text()));
            }
        }
        QCOMPARE(chipStops, QList<QAbstractButton*>{chips.first()});
        chips.first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chips.first(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), chips.at(1));
        QTRY_COMPARE(feed->selectedSource(), QStringLiteral("agent"));
        QVERIFY(chips.at(1)->isChecked() && !chips.first()->isChecked());
        QVERIFY(host.grab().save(shotPath(QStringLiteral("feed-chips-focus-%1-%2")
                                              .arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic"))));
    }

    // The rows are stops of their own; the list that scrolls them is none.
    void everyStopIsMarkedAndTheListIsNone_data() { addAppearanceRows(); }
    void everyStopIsMarkedAndTheListIsNone()
    {
        const RowAppearance appearance;
        ActivityViewModel model;
        fill(model);
        TabWalkHost host{KavoLayout::Modern, QSize(420, 560)};
        auto* feed = new ActivityFeedView(&model, QString(), {}, {}, {}, &host);
        host.addPart(feed);
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsInside();
        QVERIFY(!stops.isEmpty());
        QVERIFY2(unmarkedTabStops(stops).isEmpty(), qPrintable(unmarkedTabStops(stops).join(QStringLiteral(", "))));
        auto* list = feed->findChild<QScrollArea*>(QStringLiteral("ActivityFeedList"));
        QVERIFY(list);
        for (const TabStop& stop : stops)
            QVERIFY2(stop.widget != list, "the feed's list takes the focus");
    }

    void returnAndSpacePickAChip_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void returnAndSpacePickAChip()
    {
        QFETCH(int, key);
        ActivityViewModel model;
        fill(model);
        TabWalkHost host{KavoLayout::Modern, QSize(420, 560)};
        auto* feed = new ActivityFeedView(&model, QString(), {}, {}, {}, &host);
        host.addPart(feed);
        QVERIFY(host.showActive());
        QAbstractButton* scheduler = feed->sourceChips().at(2);
        scheduler->setFocus(Qt::TabFocusReason);
        QTest::keyClick(scheduler, Qt::Key(key));
        QTRY_COMPARE(feed->selectedSource(), QStringLiteral("scheduler"));
    }
};

KAVO_TEST(TestActivityFeedChipsKeyboard)
#include "TestActivityFeedChipsKeyboard.moc"
