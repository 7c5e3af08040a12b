#include "platform/UserDefaults.h"
#include "platform/UserDefaultsNotifier.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestUserDefaults : public QObject
{
    Q_OBJECT
private slots:
    void valuesKeepTheirTypeAcrossRestarts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expectedType");
        QTest::newRow("bool") << "kavo_flag_v1" << QVariant(true) << int(QMetaType::Bool);
        QTest::newRow("false bool") << "kavo_off" << QVariant(false) << int(QMetaType::Bool);
        QTest::newRow("int one") << "kavo_count" << QVariant(1) << int(QMetaType::LongLong);
        QTest::newRow("big int") << "kavo_epoch" << QVariant(qint64(1'700'000'000'123)) << int(QMetaType::LongLong);
        QTest::newRow("integral double") << "kavo_width" << QVariant(1.0) << int(QMetaType::Double);
        QTest::newRow("double") << "kavo_scale" << QVariant(0.25) << int(QMetaType::Double);
        QTest::newRow("string") << "kavo_name" << QVariant(QStringLiteral("Zoë \"quoted\"")) << int(QMetaType::QString);
        QTest::newRow("numeric string") << "kavo_numstr" << QVariant(QStringLiteral("1")) << int(QMetaType::QString);
        QTest::newRow("slash key") << "kavo_panes/left/width" << QVariant(240) << int(QMetaType::LongLong);
        QTest::newRow("bytes") << "kavo_blob" << QVariant(QByteArray("\x00\x01\xff", 3)) << int(QMetaType::QByteArray);
        QTest::newRow("strings") << "kavo_list" << QVariant(QStringList{"a", "b"}) << int(QMetaType::QStringList);
    }

    void valuesKeepTheirTypeAcrossRestarts()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, expectedType);
        QTemporaryDir dir;
        const QString path = dir.filePath("nested/defaults.json");
        {
            UserDefaults defaults(path);
            defaults.setValue(key, value);
        }
        UserDefaults reopened(path);
        const QVariant loaded = reopened.value(key);
        QCOMPARE(loaded.metaType().id(), expectedType);
        QVERIFY(loaded == value || loaded.toString() == value.toString());
    }

    void changeSignalFiresOncePerRealChange()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("d.json"));
        QSignalSpy spy(&defaults.notifier(), &UserDefaultsNotifier::valueChanged);
        int observed = 0;
        defaults.observe("kavo_a", this, [&] { ++observed; });

        defaults.setValue("kavo_a", 1);
        defaults.setValue("kavo_a", 1);        // unchanged: no signal
        defaults.setValue("kavo_b", "x");
        defaults.remove("kavo_a");
        defaults.remove("kavo_missing");       // nothing removed: no signal
        QCOMPARE(spy.count(), 3);
        QCOMPARE(observed, 2);
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("kavo_b"));
    }

    void anInvalidValueRemovesTheKeyAndTheRemovalIsSaved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.json");
        {
            UserDefaults defaults(path);
            defaults.setValue("kavo_gone", 3);
            defaults.setValue("kavo_kept", true);
            QVERIFY(defaults.sync());
            QSignalSpy spy(&defaults.notifier(), &UserDefaultsNotifier::valueChanged);
            defaults.setValue("kavo_gone", QVariant());
            defaults.setValue("kavo_absent", QVariant()); // nothing to remove: no signal
            QCOMPARE(spy.count(), 1);
            QVERIFY(!defaults.contains("kavo_gone"));
            QCOMPARE(defaults.value("kavo_gone", "fb"), QVariant("fb"));
        }
        UserDefaults reopened(path);
        QCOMPARE(reopened.keys(), QStringList{"kavo_kept"});
    }

    void typedGettersFallBack()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("d.json"));
        defaults.setValue("kavo_n", 7);
        defaults.setValue("kavo_s", "text");
        QCOMPARE(defaults.integerValue("kavo_n"), 7);
        QCOMPARE(defaults.integerValue("kavo_s", -1), -1);
        QCOMPARE(defaults.stringValue("kavo_n", "fb"), QStringLiteral("fb"));
        QCOMPARE(defaults.boolValue("kavo_absent", true), true);
        QCOMPARE(defaults.doubleValue("kavo_n"), 7.0);
    }

    void writesAreCoalescedAndSavedWithoutSync()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.json");
        UserDefaults defaults(path);
        for (int i = 0; i < 100; ++i)
            defaults.setValue("kavo_frame", i);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 10000);
        UserDefaults other(path);
        QCOMPARE(other.integerValue("kavo_frame"), 99);
    }

    void unreadableFileStartsEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{not json");
        file.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("settings file could not be read whole")));
        UserDefaults defaults(path);
        QVERIFY(defaults.keys().isEmpty());
        defaults.setValue("kavo_x", true);
        QVERIFY(defaults.sync());
        QCOMPARE(UserDefaults(path).boolValue("kavo_x"), true);
    }

    void aDamagedFileIsKeptAsideAndWhatReadsIsKept_data()
    {
        QTest::addColumn<QByteArray>("damage"); // put in front of the stored theme's value
        QTest::addColumn<bool>("countKept");
        QTest::addColumn<bool>("modeKept");
        QTest::newRow("an invalid byte") << QByteArray("\xff") << true << true;
        // Cut in the middle of the file, in the entry of kavo_mode (entries are stored by name): the
        // entry before it is whole and kept, the one cut off is left out rather than half read.
        QTest::newRow("a cut-off write") << QByteArray() << true << false;
    }
    void aDamagedFileIsKeptAsideAndWhatReadsIsKept()
    {
        QFETCH(QByteArray, damage);
        QFETCH(bool, countKept);
        QFETCH(bool, modeKept);
        QTemporaryDir dir;
        const QString path = dir.filePath("d.json");
        {
            UserDefaults defaults(path);
            defaults.setValue("kavo_theme", QStringLiteral("dark"));
            defaults.setValue("kavo_mode", QStringLiteral("vault"));
            defaults.setValue("kavo_count", 3);
            QVERIFY(defaults.sync());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        if (damage.isEmpty()) {
            bytes.chop(bytes.size() / 2);
            QVERIFY(bytes.contains("kavo_mode") && !bytes.contains("vault"));
        }
        else
            bytes.insert(bytes.indexOf("dark"), damage);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("settings file could not be read whole")));
        UserDefaults defaults(path);
        QVERIFY(!defaults.keptAsidePath().isEmpty());
        // Named by the local time as a person reads it, not by seconds since 1970.
        QVERIFY2(QRegularExpression(QStringLiteral("^d\\.json\\.unreadable-\\d{4}-\\d{2}-\\d{2}-\\d{6}$"))
                     .match(QFileInfo(defaults.keptAsidePath()).fileName())
                     .hasMatch(),
                 qPrintable(defaults.keptAsidePath()));
        QFile aside(defaults.keptAsidePath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), bytes);
        QCOMPARE(defaults.stringValue("kavo_mode"), modeKept ? QStringLiteral("vault") : QString());
        QVERIFY(!defaults.contains("kavo_mode") || modeKept);
        QCOMPARE(defaults.integerValue("kavo_count"), countKept ? 3 : 0);
        // What was read replaces the damaged file without waiting for a change.
        const auto readsWhole = [&path] {
            QFile stored(path);
            return stored.open(QIODevice::ReadOnly) && !QJsonDocument::fromJson(stored.readAll()).isNull();
        };
        QTRY_VERIFY_WITH_TIMEOUT(readsWhole(), 10000);
        QCOMPARE(UserDefaults(path).stringValue("kavo_mode"), modeKept ? QStringLiteral("vault") : QString());
        QCOMPARE(UserDefaults(path).integerValue("kavo_count"), countKept ? 3 : 0);
        // The next save writes what was read; the copy stays as it was.
        defaults.setValue("kavo_x", true);
        QVERIFY(defaults.sync());
        QVERIFY(QFile::exists(defaults.keptAsidePath()));
        QVERIFY(UserDefaults(path).keptAsidePath().isEmpty());
    }
};

KAVO_TEST(TestUserDefaults)
#include "TestUserDefaults.moc"
