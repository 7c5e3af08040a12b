#include "platform/UserDefaults.h"
#include "support/TestRegistry.h"
#include "window/sidebar/ExpandedFolderStorage.h"

#include <QTemporaryDir>
#include <QTest>

using ExpandedIDSet = QSet<QString>;

class TestExpandedFolderStorage : public QObject
{
    Q_OBJECT
private slots:
    void storesSortedJSONData_data()
    {
        QTest::addColumn<ExpandedIDSet>("ids");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("two ids, sorted") << ExpandedIDSet{"b", "a"} << QByteArray(R"(["a","b"])");
        QTest::newRow("one id") << ExpandedIDSet{"f-1"} << QByteArray(R"(["f-1"])");
        QTest::newRow("plain string order") << ExpandedIDSet{"b", "B", "a10", "a9"} << QByteArray(R"(["B","a10","a9","b"])");
    }
    void storesSortedJSONData()
    {
        QFETCH(ExpandedIDSet, ids);
        QFETCH(QByteArray, stored);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        persistExpandedFolderIDs(ids, defaults);
        const QVariant value = defaults.value(expandedFolderIDsKey);
        QCOMPARE(value.typeId(), int(QMetaType::QByteArray));
        QCOMPARE(value.toByteArray(), stored);
        QCOMPARE(loadExpandedFolderIDs(defaults), ids);
        // The typed store keeps the value as data across a restart.
        QVERIFY(defaults.sync());
        UserDefaults reopened(dir.filePath("defaults.json"));
        QCOMPARE(loadExpandedFolderIDs(reopened), ids);
    }

    void storingTheEmptySetRemovesTheKey()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        persistExpandedFolderIDs({"a"}, defaults);
        QVERIFY(defaults.contains(expandedFolderIDsKey));
        persistExpandedFolderIDs({}, defaults);
        QVERIFY(!defaults.contains(expandedFolderIDsKey));
        QCOMPARE(loadExpandedFolderIDs(defaults), ExpandedIDSet{});
    }

    void loadsWhatDecodes_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<ExpandedIDSet>("loaded");
        QTest::newRow("repeated id") << QVariant(QByteArray(R"(["x","x"])")) << ExpandedIDSet{"x"};
        QTest::newRow("empty array") << QVariant(QByteArray("[]")) << ExpandedIDSet{};
        QTest::newRow("not JSON") << QVariant(QByteArray("not json")) << ExpandedIDSet{};
        QTest::newRow("an object") << QVariant(QByteArray(R"({"a":1})")) << ExpandedIDSet{};
        QTest::newRow("a number among the ids") << QVariant(QByteArray(R"(["a",1])")) << ExpandedIDSet{};
        QTest::newRow("a string, not data") << QVariant(QStringLiteral(R"(["a"])")) << ExpandedIDSet{};
        QTest::newRow("nothing stored") << QVariant() << ExpandedIDSet{};
    }
    void loadsWhatDecodes()
    {
        QFETCH(QVariant, stored);
        QFETCH(ExpandedIDSet, loaded);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        if (stored.isValid())
            defaults.setValue(expandedFolderIDsKey, stored);
        QCOMPARE(loadExpandedFolderIDs(defaults), loaded);
        // Loading never rewrites what is stored.
        QCOMPARE(defaults.value(expandedFolderIDsKey), stored);
    }

    void standardDefaultsAreTheDefault()
    {
        persistExpandedFolderIDs({"z"});
        QCOMPARE(UserDefaults::standard().value(expandedFolderIDsKey).toByteArray(), QByteArray(R"(["z"])"));
        QCOMPARE(loadExpandedFolderIDs(), ExpandedIDSet{"z"});
    }
};

KAVO_TEST(TestExpandedFolderStorage)
#include "TestExpandedFolderStorage.moc"
