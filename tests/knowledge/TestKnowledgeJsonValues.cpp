#include "KnowledgeTestJson.h"

#include "knowledge/KnowledgeJsonValues.h"
#include "knowledge/KnowledgeStoreConsistency.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QStringList>
#include <QTest>

#include <optional>

// The loose readers of knowledge booleans and integers, and the store-consistency record.
class TestKnowledgeJsonValues : public QObject
{
    Q_OBJECT
private slots:
    void looseBool_data()
    {
        QTest::addColumn<QByteArray>("json"); // empty: the member is absent
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("absent") << QByteArray() << std::optional<bool>();
        QTest::newRow("null") << QByteArray("null") << std::optional<bool>();
        QTest::newRow("true") << QByteArray("true") << std::optional<bool>(true);
        QTest::newRow("false") << QByteArray("false") << std::optional<bool>(false);
        QTest::newRow("number 2") << QByteArray("2") << std::optional<bool>(true);
        QTest::newRow("number 0") << QByteArray("0") << std::optional<bool>(false);
        QTest::newRow("number 0.5") << QByteArray("0.5") << std::optional<bool>(true);
        QTest::newRow("padded Yes") << QByteArray(R"(" Yes ")") << std::optional<bool>(true);
        QTest::newRow("text 1") << QByteArray(R"("1")") << std::optional<bool>(true);
        QTest::newRow("text NO") << QByteArray(R"("NO")") << std::optional<bool>(false);
        QTest::newRow("text false") << QByteArray(R"("false")") << std::optional<bool>(false);
        QTest::newRow("text on is unknown") << QByteArray(R"("on")") << std::optional<bool>();
        QTest::newRow("empty text") << QByteArray(R"("")") << std::optional<bool>();
        QTest::newRow("array") << QByteArray("[true]") << std::optional<bool>();
        QTest::newRow("object") << QByteArray("{}") << std::optional<bool>();
    }

    void looseBool()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<bool>, expected);
        QCOMPARE(knowledgeJSONBool(knowledgeTestValue(json)), expected);
    }

    void lenientAndStrictInt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<qint64>>("lenient");
        QTest::addColumn<std::optional<qint64>>("strict");
        const std::optional<qint64> none;
        QTest::newRow("absent") << QByteArray() << none << none;
        QTest::newRow("null") << QByteArray("null") << none << none;
        QTest::newRow("integer") << QByteArray("7") << std::optional<qint64>(7) << std::optional<qint64>(7);
        QTest::newRow("3.9 truncates") << QByteArray("3.9") << std::optional<qint64>(3) << std::optional<qint64>(3);
        QTest::newRow("-3.9 toward zero") << QByteArray("-3.9") << std::optional<qint64>(-3) << std::optional<qint64>(-3);
        QTest::newRow("large exact") << QByteArray("9007199254740993") << std::optional<qint64>(9007199254740993LL)
                                     << std::optional<qint64>(9007199254740993LL);
        QTest::newRow("bool true") << QByteArray("true") << std::optional<qint64>(1) << none;
        QTest::newRow("bool false") << QByteArray("false") << std::optional<qint64>(0) << none;
        QTest::newRow("padded +42") << QByteArray(R"("  +42 ")") << std::optional<qint64>(42) << none;
        QTest::newRow("text -5") << QByteArray(R"("-5")") << std::optional<qint64>(-5) << none;
        QTest::newRow("text 4.0") << QByteArray(R"("4.0")") << none << none;
        QTest::newRow("only a sign") << QByteArray(R"("-")") << none << none;
        QTest::newRow("blank text") << QByteArray(R"("  ")") << none << none;
        QTest::newRow("inner space") << QByteArray(R"("4 2")") << none << none;
        QTest::newRow("overflow") << QByteArray(R"("9223372036854775808")") << none << none;
        QTest::newRow("max fits") << QByteArray(R"("9223372036854775807")")
                                  << std::optional<qint64>(9223372036854775807LL) << none;
        QTest::newRow("array") << QByteArray("[1]") << none << none;
    }

    void lenientAndStrictInt()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<qint64>, lenient);
        QFETCH(std::optional<qint64>, strict);
        QCOMPARE(knowledgeJSONLenientInt(knowledgeTestValue(json)), lenient);
        QCOMPARE(knowledgeJSONInt(knowledgeTestValue(json)), strict);
    }

    void storeConsistency_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("consistent");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("action");
        QTest::newRow("absent is healthy") << QByteArray() << true << QStringList() << "none";
        QTest::newRow("null is healthy") << QByteArray("null") << true << QStringList() << "none";
        QTest::newRow("list waits") << QByteArray("[1]") << false << QStringList() << "wait";
        QTest::newRow("text waits") << QByteArray(R"("ok")") << false << QStringList() << "wait";
        QTest::newRow("empty object") << QByteArray("{}") << false << QStringList() << "none";
        QTest::newRow("full") << QByteArray(R"({"consistent":true,"drift_reasons":["a","b"],"recommended_action":"none"})")
                              << true << QStringList{"a", "b"} << "none";
        QTest::newRow("action lower-cased")
            << QByteArray(R"({"consistent":"no","recommended_action":"  Reindex_Search "})") << false << QStringList()
            << "reindex_search";
        QTest::newRow("mixed reasons keep texts")
            << QByteArray(R"({"consistent":1,"drift_reasons":[" x ",2,null,"y"]})") << true << QStringList{" x ", "y"}
            << "none";
        QTest::newRow("reasons not a list") << QByteArray(R"({"drift_reasons":"x","recommended_action":"  "})") << false
                                            << QStringList() << "none";
        QTest::newRow("action not text") << QByteArray(R"({"consistent":false,"recommended_action":3})") << false
                                         << QStringList() << "none";
        QTest::newRow("unknown action kept") << QByteArray(R"({"recommended_action":"Rebuild_Later"})") << false
                                             << QStringList() << "rebuild_later";
    }

    void storeConsistency()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, consistent);
        QFETCH(QStringList, reasons);
        QFETCH(QString, action);
        const KnowledgeStoreConsistency parsed = parseKnowledgeStoreConsistency(knowledgeTestValue(json));
        QCOMPARE(parsed.consistent, consistent);
        QCOMPARE(parsed.driftReasons, reasons);
        QCOMPARE(parsed.recommendedAction, action);
    }

    void consistencyEqualityAndHash()
    {
        const KnowledgeStoreConsistency healthy = KnowledgeStoreConsistency::healthy();
        KnowledgeStoreConsistency drifted = healthy;
        drifted.driftReasons = {QStringLiteral("index behind")};
        QVERIFY(healthy == KnowledgeStoreConsistency());
        QVERIFY(healthy != drifted);
        QCOMPARE((QSet<KnowledgeStoreConsistency>{healthy, drifted, KnowledgeStoreConsistency()}).size(), 2);
    }
};

KAVO_TEST(TestKnowledgeJsonValues)
#include "TestKnowledgeJsonValues.moc"
