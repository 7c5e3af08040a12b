#include "design/MotionPreference.h"
#include "design/MotionPreferenceObserver.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsNotifier.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

class TestMotionPreference : public QObject
{
    Q_OBJECT
private slots:
    void levels()
    {
        const QList<MotionPreference> all = allMotionPreferences();
        QCOMPARE(all, (QList<MotionPreference>{MotionPreference::Calm, MotionPreference::Standard,
                                                MotionPreference::Vivid}));
        QStringList raw, titles;
        for (MotionPreference p : all) {
            raw << MotionPreferenceStorage::rawValue(p);
            titles << title(p);
            QCOMPARE(MotionPreferenceStorage::fromRawValue(raw.last()), std::optional(p));
        }
        QCOMPARE(raw, (QStringList{"calm", "standard", "vivid"}));
        QCOMPARE(titles, (QStringList{"Calm", "Standard", "Vivid"}));
        QCOMPARE(summary(MotionPreference::Calm),
                 QStringLiteral("Suppresses animations the same way system Reduce Motion does. State changes still "
                                "cross-fade so they're easy to follow."));
        QCOMPARE(summary(MotionPreference::Standard),
                 QStringLiteral("The default HIG-first motion. Subtle springs sized to the change being shown."));
        QCOMPARE(summary(MotionPreference::Vivid),
                 QStringLiteral("Adds a little extra bounce and slightly longer settles. Good for big displays."));
        QCOMPARE(durationScale(MotionPreference::Calm), 0.0);
        QCOMPARE(durationScale(MotionPreference::Standard), 1.0);
        QCOMPARE(durationScale(MotionPreference::Vivid), 1.25);
        QCOMPARE(extraBounce(MotionPreference::Standard), 0.0);
        QCOMPARE(extraBounce(MotionPreference::Vivid), 0.05);
        QCOMPARE(MotionPreferenceStorage::key, QStringLiteral("kavo_motion_preference"));
        QCOMPARE(MotionPreferenceStorage::defaultValue, MotionPreference::Standard);
    }

    // Stored value → level; only the exact raw strings count.
    void storedLevel_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("exact");
        QTest::newRow("missing") << QVariant() << int(MotionPreference::Standard) << true;
        QTest::newRow("calm") << QVariant("calm") << int(MotionPreference::Calm) << true;
        QTest::newRow("vivid") << QVariant("vivid") << int(MotionPreference::Vivid) << true;
        QTest::newRow("capital V") << QVariant("Vivid") << int(MotionPreference::Standard) << false;
        QTest::newRow("empty") << QVariant("") << int(MotionPreference::Standard) << false;
        QTest::newRow("fast") << QVariant("fast") << int(MotionPreference::Standard) << false;
        QTest::newRow("padded") << QVariant(" calm") << int(MotionPreference::Standard) << false;
        QTest::newRow("not a string") << QVariant(1) << int(MotionPreference::Standard) << false;
    }

    void storedLevel()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        QFETCH(bool, exact);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        if (stored.isValid())
            defaults.setValue(MotionPreferenceStorage::key, stored);
        QCOMPARE(int(currentMotionPreference(defaults)), expected);
        QCOMPARE(MotionPreferenceStorage::fromRawValue(MotionPreferenceStorage::storedRawValue(defaults)).has_value(),
                 exact);
    }

    void observerFollowsWritesOnce()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        defaults.setValue(MotionPreferenceStorage::key, "calm");
        MotionPreferenceObserver observer(defaults);
        QCOMPARE(observer.preference(), MotionPreference::Calm);
        QSignalSpy spy(&observer, &MotionPreferenceObserver::preferenceChanged);
        defaults.setValue(MotionPreferenceStorage::key, "vivid");
        defaults.setValue("kavo_layout_v1", "classic");
        defaults.setValue(MotionPreferenceStorage::key, "vivid");
        defaults.remove(MotionPreferenceStorage::key);
        defaults.setValue(MotionPreferenceStorage::key, "nonsense"); // still standard: dropped
        QCOMPARE(spy.count(), 2);
        QCOMPARE(observer.preference(), MotionPreference::Standard);
    }

    // A change announced on another thread is assigned on the GUI thread, later, never there.
    void observerAssignsOnGuiThread()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        MotionPreferenceObserver observer(defaults);
        QThread* assignedOn = nullptr;
        connect(&observer, &MotionPreferenceObserver::preferenceChanged, this,
                [&] { assignedOn = QThread::currentThread(); }, Qt::DirectConnection);
        defaults.setValue(MotionPreferenceStorage::key, "calm");
        QCOMPARE(observer.preference(), MotionPreference::Calm);
        // Simulate a writer on a worker thread: the store is already updated, the signal comes from there.
        assignedOn = nullptr;
        {
            const QSignalBlocker blocker(&defaults.notifier());
            defaults.setValue(MotionPreferenceStorage::key, "vivid");
        }
        std::thread worker([&] { emit defaults.notifier().valueChanged(MotionPreferenceStorage::key); });
        worker.join();
        QCOMPARE(observer.preference(), MotionPreference::Calm); // not yet: queued
        QTRY_COMPARE(observer.preference(), MotionPreference::Vivid);
        QCOMPARE(assignedOn, QThread::currentThread());
    }

    void releasedObserverIsNotWritten()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        auto* observer = new MotionPreferenceObserver(defaults);
        delete observer;
        defaults.setValue(MotionPreferenceStorage::key, "calm"); // must not touch the gone observer
        QCOMPARE(currentMotionPreference(defaults), MotionPreference::Calm);
    }
};

KAVO_TEST(TestMotionPreference)
#include "TestMotionPreference.moc"
