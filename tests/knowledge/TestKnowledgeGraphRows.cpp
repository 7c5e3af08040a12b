#include "KnowledgeTestJson.h"

#include "knowledge/KnowledgeGraphNeighborRow.h"
#include "knowledge/KnowledgeGraphStats.h"
#include "knowledge/KnowledgeGraphSuggestionRow.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>
#include <QUuid>

#include <optional>

namespace {

QString graphTestLetters(int count)
{
    return QString(count, QLatin1Char('x'));
}

} // namespace

// Graph statistics, neighbour and suggestion rows, read leniently from the graph replies.
class TestKnowledgeGraphRows : public QObject
{
    Q_OBJECT
private slots:
    void stats_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("active");
        QTest::addColumn<qint64>("embedded");
        QTest::addColumn<bool>("capHit");
        QTest::addColumn<qint64>("pairCap");
        QTest::newRow("empty") << QByteArray("{}") << qint64(0) << qint64(0) << false << qint64(0);
        QTest::newRow("full") << QByteArray(R"({"active":5,"embedded_chunks":40,"cap_hit":true,"pair_cap":200})")
                              << qint64(5) << qint64(40) << true << qint64(200);
        QTest::newRow("cap hit as 1") << QByteArray(R"({"cap_hit":1})") << qint64(0) << qint64(0) << true << qint64(0);
        QTest::newRow("cap hit as 0") << QByteArray(R"({"cap_hit":0})") << qint64(0) << qint64(0) << false << qint64(0);
        QTest::newRow("cap hit as text") << QByteArray(R"({"cap_hit":"true"})") << qint64(0) << qint64(0) << false
                                         << qint64(0);
        QTest::newRow("active as text") << QByteArray(R"({"active":"7"})") << qint64(0) << qint64(0) << false << qint64(0);
        QTest::newRow("active 7.9") << QByteArray(R"({"active":7.9})") << qint64(7) << qint64(0) << false << qint64(0);
        QTest::newRow("active as bool") << QByteArray(R"({"active":true})") << qint64(0) << qint64(0) << false
                                        << qint64(0);
    }

    void stats()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, active);
        QFETCH(qint64, embedded);
        QFETCH(bool, capHit);
        QFETCH(qint64, pairCap);
        const KnowledgeGraphStats stats = KnowledgeGraphStats::fromJson(knowledgeTestObject(json));
        QCOMPARE(stats.active, active);
        QCOMPARE(stats.embeddedChunks, embedded);
        QCOMPARE(stats.capHit, capHit);
        QCOMPARE(stats.pairCap, pairCap);
        QCOMPARE(stats.suggested + stats.rejected + stats.sequenceActive + stats.conceptActive, qint64(0));
    }

    void clipping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short, trimmed") << "  Intro \n" << 80 << "Intro";
        QTest::newRow("exactly 80") << graphTestLetters(80) << 80 << graphTestLetters(80);
        QTest::newRow("81 clipped") << graphTestLetters(81) << 80 << graphTestLetters(79) + QChar(0x2026);
        QTest::newRow("100 clipped") << graphTestLetters(100) << 80 << graphTestLetters(79) + QChar(0x2026);
        QTest::newRow("limit 1 keeps all") << graphTestLetters(5) << 1 << graphTestLetters(5);
        // Characters are user-perceived: a flag is one character.
        QTest::newRow("graphemes") << QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9") << 2
                                   << QStringLiteral("\U0001F1EB\U0001F1F7\u2026");
    }

    void clipping()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(clippedKnowledgeGraphLabel(text, limit), expected);
        QCOMPARE(clippedKnowledgeGraphLabel(std::nullopt, limit), QString());
    }

    void neighborRows_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("linkKind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<double>>("confidence");
        QTest::newRow("full")
            << QByteArray(R"({"neighbor_id":"n1","title":" Intro ","filename":"a.pdf","link_kind":"cites","status":"suggested","confidence":0.75})")
            << "Intro" << "cites" << "suggested" << std::optional<double>(0.75);
        QTest::newRow("filename fallback") << QByteArray(R"({"neighbor_id":"n1","filename":"a.pdf","confidence":null})")
                                           << "a.pdf" << "" << "active" << std::optional<double>();
        QTest::newRow("id fallback") << QByteArray(R"({"neighbor_id":"n1","title":3})") << "n1" << "" << "active"
                                     << std::optional<double>();
        QTest::newRow("empty title kept") << QByteArray(R"({"neighbor_id":"n1","title":"","filename":"a.pdf"})") << ""
                                          << "" << "active" << std::optional<double>();
        QTest::newRow("confidence as text") << QByteArray(R"({"neighbor_id":"n1","confidence":"0.5","status":4})")
                                            << "n1" << "" << "active" << std::optional<double>();
    }

    void neighborRows()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, linkKind);
        QFETCH(QString, status);
        QFETCH(std::optional<double>, confidence);
        const KnowledgeGraphNeighborRow row = knowledgeGraphNeighborRowFromJSON(knowledgeTestObject(json));
        QCOMPARE(row.id, QStringLiteral("n1"));
        QCOMPARE(row.neighborId, row.id);
        QCOMPARE(row.title, title);
        QCOMPARE(row.linkKind, linkKind);
        QCOMPARE(row.status, status);
        QCOMPARE(row.confidence, confidence);
    }

    void rowsWithoutIdsGetFreshUuids()
    {
        const QJsonObject neighbor = knowledgeTestObject(R"({"title":"x"})");
        const KnowledgeGraphNeighborRow first = knowledgeGraphNeighborRowFromJSON(neighbor);
        const KnowledgeGraphNeighborRow second = knowledgeGraphNeighborRowFromJSON(neighbor);
        QVERIFY(!QUuid(first.neighborId).isNull());
        QCOMPARE(first.id, first.neighborId);
        QVERIFY(first.id != second.id);
        QVERIFY(first != second);

        const QJsonObject suggestion = knowledgeTestObject(R"({"src_id":"a","dst_id":"b"})");
        const auto s1 = knowledgeGraphSuggestionRowFromJSON(suggestion, QStringLiteral("a"));
        const auto s2 = knowledgeGraphSuggestionRowFromJSON(suggestion, QStringLiteral("a"));
        QVERIFY(!QUuid(s1.id).isNull());
        QVERIFY(s1.id != s2.id);
        QCOMPARE((QSet<KnowledgeGraphSuggestionRow>{s1, s2, s1}).size(), 2);
    }

    void suggestionRows_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("dst");
        QTest::addColumn<QString>("other");
        QTest::newRow("labels")
            << QByteArray(R"({"id":"s","src_label":" A ","dst_label":"B","src_id":"ka","dst_id":"kb","confidence":0.4})")
            << "ka" << "A" << "B" << "kb";
        QTest::newRow("explicit other") << QByteArray(R"({"id":"s","src_id":"a","dst_id":"b","other_node_id":"c"})")
                                        << "a" << "a" << "b" << "c";
        QTest::newRow("empty other falls through") << QByteArray(R"({"id":"s","src_id":"a","dst_id":"b","other_node_id":""})")
                                                   << "b" << "a" << "b" << "a";
        QTest::newRow("focus is dst") << QByteArray(R"({"id":"s","src_id":"a","dst_id":"f"})") << "f" << "a" << "f"
                                      << "a";
        QTest::newRow("neither end is focus") << QByteArray(R"({"id":"s","src_id":"a","dst_id":"b"})") << "z" << "a"
                                              << "b" << "b";
        QTest::newRow("no dst") << QByteArray(R"({"id":"s","src_id":"a"})") << "z" << "a" << "" << "a";
        QTest::newRow("empty label kept") << QByteArray(R"({"id":"s","src_label":"","src_id":"a","dst_id":"b"})") << "a"
                                          << "" << "b" << "b";
        QTest::newRow("nothing") << QByteArray(R"({"id":"s"})") << "f" << "" << "" << "";
    }

    void suggestionRows()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, focus);
        QFETCH(QString, src);
        QFETCH(QString, dst);
        QFETCH(QString, other);
        const KnowledgeGraphSuggestionRow row = knowledgeGraphSuggestionRowFromJSON(knowledgeTestObject(json), focus);
        QCOMPARE(row.id, QStringLiteral("s"));
        QCOMPARE(row.srcLabel, src);
        QCOMPARE(row.dstLabel, dst);
        QCOMPARE(row.otherNodeId, other);
    }

    void longSuggestionLabelsAreClipped()
    {
        QJsonObject object;
        object.insert(QStringLiteral("src_id"), graphTestLetters(100));
        const KnowledgeGraphSuggestionRow row = knowledgeGraphSuggestionRowFromJSON(object, QString());
        QCOMPARE(row.srcLabel, graphTestLetters(79) + QChar(0x2026));
        QCOMPARE(row.otherNodeId, graphTestLetters(100)); // ids are never clipped
    }
};

KAVO_TEST(TestKnowledgeGraphRows)
#include "TestKnowledgeGraphRows.moc"
