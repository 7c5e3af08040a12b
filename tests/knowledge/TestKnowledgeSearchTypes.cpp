#include "KnowledgeTestJson.h"

#include "knowledge/KnowledgeGapRow.h"
#include "knowledge/KnowledgeSearchResponse.h"
#include "knowledge/KnowledgeSearchScope.h"
#include "knowledge/KnowledgeSharedTopic.h"
#include "knowledge/KnowledgeUnifiedSearchHitRow.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>

#include <optional>

// Search scopes, search and conversation replies, hit rows, shared topics, gaps and topic
// confidence.
class TestKnowledgeSearchTypes : public QObject
{
    Q_OBJECT
private slots:
    void scopeUsability_data()
    {
        QTest::addColumn<std::optional<QString>>("slug");
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("folder");
        const std::optional<QString> none;
        QTest::newRow("nothing selected") << none << none << false << false;
        QTest::newRow("folder only") << std::optional<QString>("papers") << none << false << true;
        QTest::newRow("blank folder") << std::optional<QString>("  \n") << none << false << false;
        QTest::newRow("both") << std::optional<QString>("papers") << std::optional<QString>("d") << true << true;
        QTest::newRow("blank document") << std::optional<QString>("p") << std::optional<QString>(" ") << false << true;
    }

    void scopeUsability()
    {
        QFETCH(std::optional<QString>, slug);
        QFETCH(std::optional<QString>, source);
        QFETCH(bool, document);
        QFETCH(bool, folder);
        QVERIFY(KnowledgeSearchScopes::isUsable(KnowledgeSearchScope::library, slug, source));
        QCOMPARE(KnowledgeSearchScopes::isUsable(KnowledgeSearchScope::folder, slug, source), folder);
        QCOMPARE(KnowledgeSearchScopes::isUsable(KnowledgeSearchScope::document, slug, source), document);
    }

    void rawValues()
    {
        QCOMPARE(KnowledgeSearchScopes::allCases(),
            (QList<KnowledgeSearchScope>{KnowledgeSearchScope::document, KnowledgeSearchScope::folder,
                KnowledgeSearchScope::library}));
        QCOMPARE(KnowledgeSearchScopes::fromRawValue(u"folder"), KnowledgeSearchScope::folder);
        QVERIFY(!KnowledgeSearchScopes::fromRawValue(u"Library"));
        QCOMPARE(KnowledgeUnifiedFieldModes::rawValue(KnowledgeUnifiedFieldMode::ask), QStringLiteral("ask"));
        QCOMPARE(KnowledgeUnifiedFieldModes::fromRawValue(u"search"), KnowledgeUnifiedFieldMode::search);
        QVERIFY(!KnowledgeUnifiedFieldModes::fromRawValue(u"chat"));
    }

    void searchReplyDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("hits"); // -1: fails, -2: hits absent
        QTest::newRow("empty object") << QByteArray("{}") << -2;
        QTest::newRow("empty hits") << QByteArray(R"({"hits":[]})") << 0;
        QTest::newRow("hit with extras") << QByteArray(R"({"hits":[{"id":"h","page":null,"score":0.3}]})") << 1;
        QTest::newRow("page 2.5") << QByteArray(R"({"hits":[{"id":"a"},{"id":"b","page":2.5}]})") << -1;
        QTest::newRow("numeric id") << QByteArray(R"({"hits":[{"id":4}]})") << -1;
        QTest::newRow("hits object") << QByteArray(R"({"hits":{}})") << -1;
        QTest::newRow("not json") << QByteArray("nope") << -1;
    }

    void searchReplyDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, hits);
        const std::optional<KnowledgeSearchResponse> reply = KnowledgeSearchResponse::fromBody(body);
        const int got = !reply ? -1 : (!reply->hits ? -2 : int(reply->hits->size()));
        QCOMPARE(got, hits);
    }

    void conversationReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<std::optional<bool>>("created");
        QTest::newRow("thread only") << QByteArray(R"({"thread_id":"t1"})") << true << std::optional<bool>();
        QTest::newRow("created") << QByteArray(R"({"thread_id":"t1","created":true})") << true << std::optional<bool>(true);
        QTest::newRow("no thread") << QByteArray(R"({"created":true})") << false << std::optional<bool>();
        QTest::newRow("null thread") << QByteArray(R"({"thread_id":null})") << false << std::optional<bool>();
        QTest::newRow("created as number") << QByteArray(R"({"thread_id":"t","created":1})") << false
                                           << std::optional<bool>();
    }

    void conversationReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        QFETCH(std::optional<bool>, created);
        const auto reply = KnowledgeConversationResponse::fromBody(body);
        QCOMPARE(reply.has_value(), reads);
        if (reply) {
            QCOMPARE(reply->threadId, QStringLiteral("t1"));
            QCOMPARE(reply->created, created);
        }
    }

    void sourceTypeLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("knowledge") << "knowledge" << "Knowledge";
        QTest::newRow("memory") << "memory" << "Memory";
        QTest::newRow("vault") << "vault" << "Vault";
        QTest::newRow("upper-case vault is not a key") << "Vault" << "Vault";
        QTest::newRow("two words") << "web page" << "Web Page";
        QTest::newRow("shouting") << "RESULTS" << "Results";
        QTest::newRow("empty") << "" << "";
    }

    void sourceTypeLabels()
    {
        QFETCH(QString, type);
        QFETCH(QString, label);
        KnowledgeUnifiedSearchHitRow row;
        row.sourceType = type;
        QCOMPARE(row.sourceTypeLabel(), label);
    }

    void convertSearchHit_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id"); // empty: no row
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("corpusLabel");
        QTest::newRow("named document")
            << QByteArray(R"({"id":" h1 ","corpus_label":" Papers ","source_name":" Intro ","via":"vector","page":3})")
            << "h1" << "Intro" << "Papers";
        QTest::newRow("folder as title") << QByteArray(R"({"id":"h2","corpus_label":"Papers","source_name":"  "})") << "h2"
                                         << "Papers" << "Papers";
        QTest::newRow("id as title") << QByteArray(R"({"id":"h3"})") << "h3" << "h3" << "";
        QTest::newRow("blank id") << QByteArray(R"({"id":"  ","source_name":"x"})") << "" << "" << "";
        QTest::newRow("no id") << QByteArray(R"({"source_name":"x"})") << "" << "" << "";
    }

    void convertSearchHit()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, corpusLabel);
        const auto dto = KnowledgeSearchHitDTO::fromJson(knowledgeTestObject(json));
        QVERIFY(dto);
        const std::optional<KnowledgeUnifiedSearchHitRow> row = ::convertSearchHit(*dto);
        QCOMPARE(row.has_value(), !id.isEmpty());
        if (!row)
            return;
        QCOMPARE(row->id, id);
        QCOMPARE(row->sourceType, QStringLiteral("knowledge"));
        QCOMPARE(row->title, title);
        QVERIFY(row->subtitle.isEmpty() && row->memoryPath.isEmpty() && row->vaultNoteId.isEmpty());

        // Back to a related-content row: the title stands in for an empty folder name.
        const std::optional<KnowledgeSearchHitRow> hit = row->knowledgeHitRow();
        QVERIFY(hit);
        QCOMPARE(hit->via, QStringLiteral("search"));
        QCOMPARE(hit->corpusLabel, corpusLabel.isEmpty() ? title : corpusLabel);
        QCOMPARE(hit->page, row->page);
    }

    void knowledgeHitRowNeedsExactSourceType()
    {
        KnowledgeUnifiedSearchHitRow row;
        row.id = QStringLiteral("m1");
        row.sourceType = QStringLiteral("Knowledge");
        QVERIFY(!row.knowledgeHitRow());
        row.sourceType = QStringLiteral("memory");
        QVERIFY(!row.knowledgeHitRow());
        KnowledgeUnifiedSearchHitRow other = row;
        other.page = 0;
        QVERIFY(other != row);
        QCOMPARE((QSet<KnowledgeUnifiedSearchHitRow>{row, other, row}).size(), 2);
    }

    void sharedTopics()
    {
        const auto topic = KnowledgeSharedTopic::fromJson(
            knowledgeTestObject(R"({"topic":"AI","corpora":[{"slug":"a","label":"A"},{"slug":null}]})"));
        QVERIFY(topic && topic->corpora);
        QCOMPARE(topic->id(), QStringLiteral("AI"));
        QCOMPARE(topic->corpora->size(), 2);
        QVERIFY(!topic->corpora->at(1).slug);
        QVERIFY(!KnowledgeSharedTopic::fromJson(knowledgeTestObject(R"({"corpora":[]})")));
        QVERIFY(!KnowledgeSharedTopic::fromJson(knowledgeTestObject(R"({"topic":"x","corpora":[{"slug":1}]})")));
        QVERIFY(!KnowledgeSharedTopic::fromJson(knowledgeTestObject(R"({"topic":"x"})"))->corpora);
    }

    void gapRows_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("corpus");
        QTest::addColumn<QString>("ts");
        QTest::newRow("full") << QByteArray(R"({"id":"g1","query":"what is x","corpus":"papers","ts":"2026-01-01"})")
                              << true << "papers" << "2026-01-01";
        QTest::newRow("no ts or corpus") << QByteArray(R"({"id":"g1","query":"q"})") << true << "" << "";
        QTest::newRow("corpus not text") << QByteArray(R"({"id":"g1","query":"q","corpus":3,"ts":1})") << true << ""
                                         << "";
        QTest::newRow("untrimmed") << QByteArray(R"({"id":" g ","query":" q ","corpus":" c "})") << true << " c " << "";
        QTest::newRow("no id") << QByteArray(R"({"query":"q"})") << false << "" << "";
        QTest::newRow("empty id") << QByteArray(R"({"id":"","query":"q"})") << false << "" << "";
        QTest::newRow("empty query") << QByteArray(R"({"id":"g","query":""})") << false << "" << "";
        QTest::newRow("numeric id") << QByteArray(R"({"id":5,"query":"q"})") << false << "" << "";
    }

    void gapRows()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(QString, corpus);
        QFETCH(QString, ts);
        const auto row = knowledgeGapRowFromJSON(knowledgeTestObject(json));
        QCOMPARE(row.has_value(), reads);
        if (row) {
            QCOMPARE(row->corpus, corpus);
            QCOMPARE(row->ts, ts);
        }
    }

    void topicConfidenceRows_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<qint64>("answers");
        QTest::addColumn<QString>("lastAnswered");
        QTest::newRow("full") << QByteArray(R"({"topic":"AI","confidence":0.8,"answer_count":4,"last_answered":"t"})")
                              << true << 0.8 << qint64(4) << "t";
        QTest::newRow("integer confidence") << QByteArray(R"({"topic":"AI","confidence":1})") << true << 1.0 << qint64(0)
                                            << "";
        QTest::newRow("text confidence") << QByteArray(R"({"topic":"AI","confidence":"0.9","answer_count":"3"})")
                                         << true << 0.5 << qint64(0) << "";
        QTest::newRow("fractional count") << QByteArray(R"({"topic":"AI","answer_count":2.9})") << true << 0.5
                                          << qint64(2) << "";
        QTest::newRow("no topic") << QByteArray(R"({"confidence":0.1})") << false << 0.0 << qint64(0) << "";
        QTest::newRow("empty topic") << QByteArray(R"({"topic":""})") << false << 0.0 << qint64(0) << "";
    }

    void topicConfidenceRows()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        const auto row = knowledgeTopicConfidenceRowFromJSON(knowledgeTestObject(json));
        QCOMPARE(row.has_value(), reads);
        if (!row)
            return;
        QFETCH(double, confidence);
        QFETCH(qint64, answers);
        QFETCH(QString, lastAnswered);
        QCOMPARE(row->id, row->topic);
        QCOMPARE(row->confidence, confidence);
        QCOMPARE(row->answerCount, answers);
        QCOMPARE(row->lastAnswered, lastAnswered);
    }
};

KAVO_TEST(TestKnowledgeSearchTypes)
#include "TestKnowledgeSearchTypes.moc"
