#include "KnowledgeTestJson.h"

#include "knowledge/KnowledgeConnectionsResponse.h"
#include "knowledge/KnowledgeKeyText.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>
#include <QUuid>

#include <optional>

// The connections reply: strict decoding of every part, derived labels and ids, and the djb2
// hash behind claim and contradiction ids.
class TestKnowledgeConnections : public QObject
{
    Q_OBJECT
private slots:
    void replyDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("every part")
            << QByteArray(R"({"shared_topics":[{"topic":"t","corpora":[{"slug":"a"}]}],)"
                          R"("connection_bullets":[{"corpus_slug":"a","text":"x"}],)"
                          R"("related_hits":[{"id":"h","page":2}],)"
                          R"("intra_corpus_themes":[{"label":"L","sources":[{"slug":"d","char_offset":5}]}],)"
                          R"("semantic_themes":[{"coherence":0.5,"size":3,"keywords":["k"]}],)"
                          R"("entities":[{"salience":1,"mention_count":2}],"claims":[{"confidence":0.2}],)"
                          R"("entities_state":"ready","contradictions":[{"claim_a":{"text":"a"},"claim_b":null}],)"
                          R"("contradictions_state":"empty","edges":[{"id":"e","confidence":1,"sources":[]}],)"
                          R"("theme_detail":{"label":"L","tagged_source_count":2,"edges":[{"id":"e2"}]},)"
                          R"("related_searched":true,"missing_connections_index":[{"slug":"b","reason":"new"}],"x":1})")
            << true;
        QTest::newRow("theme without label") << QByteArray(R"({"intra_corpus_themes":[{"corpus_slug":"a"}]})") << false;
        QTest::newRow("edge without id") << QByteArray(R"({"edges":[{"kind":"x"}]})") << false;
        QTest::newRow("edge confidence as text") << QByteArray(R"({"edges":[{"id":"e","confidence":"0.4"}]})") << false;
        QTest::newRow("topic without topic") << QByteArray(R"({"shared_topics":[{"corpora":[]}]})") << false;
        QTest::newRow("side text as number") << QByteArray(R"({"contradictions":[{"claim_a":{"text":5}}]})") << false;
        QTest::newRow("side as list") << QByteArray(R"({"contradictions":[{"claim_a":[]}]})") << false;
        QTest::newRow("claim confidence as text") << QByteArray(R"({"claims":[{"confidence":"high"}]})") << false;
        QTest::newRow("entity confidence as text") << QByteArray(R"({"entities":[{"salience":"0.3"}]})") << false;
        QTest::newRow("detail tagged 2.5") << QByteArray(R"({"theme_detail":{"tagged_source_count":2.5}})") << false;
        QTest::newRow("keywords as object") << QByteArray(R"({"semantic_themes":[{"keywords":{}}]})") << false;
        QTest::newRow("source page as text")
            << QByteArray(R"({"edges":[{"id":"e","sources":[{"page":"3"}]}]})") << false;
        QTest::newRow("related searched as number") << QByteArray(R"({"related_searched":1})") << false;
        QTest::newRow("claim id as number") << QByteArray(R"({"claims":[{"id":3}]})") << false;
        QTest::newRow("state as number") << QByteArray(R"({"entities_state":1})") << false;
    }

    void replyDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        const std::optional<KnowledgeConnectionsResponse> reply = KnowledgeConnectionsResponse::fromBody(body);
        QCOMPARE(reply.has_value(), reads);
        if (reply && body == "{}") {
            QVERIFY(!reply->sharedTopics && !reply->connectionBullets && !reply->relatedHits
                && !reply->intraCorpusThemes && !reply->semanticThemes && !reply->entities && !reply->claims
                && !reply->entitiesState && !reply->contradictions && !reply->contradictionsState && !reply->edges
                && !reply->themeDetail && !reply->relatedSearched && !reply->missingConnectionsIndex);
        }
    }

    void everyPartIsKept()
    {
        const auto reply = KnowledgeConnectionsResponse::fromBody(
            R"({"theme_detail":{"label":"L","tagged_source_count":2,"edges":[{"id":"e2"}]},)"
            R"("contradictions":[{"claim_a":{"text":" a "},"claim_b":null,"corpus_slug":"p"}],)"
            R"("intra_corpus_themes":[{"label":" L ","sources":[{"slug":"d","char_offset":5,"corpus_slug":"p","filename":"d.pdf"}]}]})");
        QVERIFY(reply && reply->themeDetail && reply->contradictions && reply->intraCorpusThemes);
        QCOMPARE(reply->themeDetail->taggedSourceCount, std::optional<qint64>(2));
        QCOMPARE(reply->themeDetail->edges->front().id, QStringLiteral("e2"));
        const KnowledgeContradiction& contradiction = reply->contradictions->front();
        QCOMPARE(contradiction.claimA->text, QStringLiteral("a"));
        QVERIFY(!contradiction.claimB);
        QCOMPARE(contradiction.id, QStringLiteral("p|h") + QString::number(djb2Hash(5381, QStringLiteral("a|"))));
        const KnowledgeIntraCorpusTheme& theme = reply->intraCorpusThemes->front();
        QCOMPARE(theme.label, QStringLiteral(" L ")); // intra-folder labels stay as sent
        QCOMPARE(theme.sources->front().id(), QStringLiteral("p|d|d.pdf"));
        QCOMPARE(theme.sources->front().charOffset, std::optional<qint64>(5));
    }

    void djb2()
    {
        QCOMPARE(djb2Hash(5381, QString()), qint64(5381));
        QCOMPARE(djb2Hash(5381, QStringLiteral("abc")), qint64(193485963));
        QCOMPARE(djb2Hash(5381, QStringLiteral("|")), qint64(177697));
        // UTF-8 bytes, wrapping in 64 bits: a long text turns negative at some point.
        QCOMPARE(djb2Hash(5381, QStringLiteral("\u00E9")), (qint64(5381) * 33 + 0xC3) * 33 + 0xA9);
        bool sawNegative = false;
        QString text;
        for (int i = 0; i < 40 && !sawNegative; ++i) {
            text += QLatin1Char('z');
            sawNegative = djb2Hash(5381, text) < 0;
        }
        QVERIFY(sawNegative);
    }

    void semanticThemes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("id");
        QTest::newRow("label trimmed") << QByteArray(R"({"label":" Deep Nets ","corpus_slug":"p","origin":"tag"})")
                                       << "Deep Nets" << "p|deep nets|tag";
        QTest::newRow("blank label, key humanised")
            << QByteArray(R"({"label":"  ","canonical_key":"machine_learning","corpus_slug":"p"})") << "machine learning"
            << "p|machine_learning|semantic";
        QTest::newRow("nothing") << QByteArray(R"({"corpus_slug":"papers"})") << "Theme" << "papers|theme|semantic";
        QTest::newRow("blank key kept") << QByteArray(R"({"canonical_key":"   "})") << "Theme" << "|   |semantic";
        QTest::newRow("key lower-cased in id") << QByteArray(R"({"label":"X","canonical_key":"Big_Data"})") << "X"
                                               << "|big_data|semantic";
        QTest::newRow("empty key present") << QByteArray(R"({"label":"X","canonical_key":""})") << "X" << "||semantic";
    }

    void semanticThemes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QFETCH(QString, id);
        const auto theme = KnowledgeSemanticTheme::fromJson(knowledgeTestObject(json));
        QVERIFY(theme);
        QCOMPARE(theme->label, label);
        QCOMPARE(theme->id(), id);
    }

    void intraThemeIds()
    {
        const auto withKey = KnowledgeIntraCorpusTheme::fromJson(
            knowledgeTestObject(R"({"label":"Label","canonical_key":"","corpus_slug":"p"})"));
        QVERIFY(withKey);
        QCOMPARE(withKey->id(), QStringLiteral("p|"));
        const auto withoutKey = KnowledgeIntraCorpusTheme::fromJson(knowledgeTestObject(R"({"label":"Label"})"));
        QCOMPARE(withoutKey->id(), QStringLiteral("|Label"));
    }

    void entities_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("id");
        QTest::newRow("label") << QByteArray(R"({"label":" Paris ","entity_key":"Paris_FR","corpus_slug":"p"})")
                               << "Paris" << "p|paris_fr";
        QTest::newRow("entity key humanised") << QByteArray(R"({"label":" ","entity_key":"new_york"})") << "new york"
                                              << "|new_york";
        QTest::newRow("entity key before canonical")
            << QByteArray(R"({"entity_key":"acme_corp","canonical_key":"acme"})") << "acme corp" << "|acme_corp";
        QTest::newRow("blank entity key, canonical label")
            << QByteArray(R"({"entity_key":" ","canonical_key":"big_co"})") << "big co" << "| ";
        QTest::newRow("canonical only") << QByteArray(R"({"canonical_key":"Big_Co"})") << "Big Co" << "|big_co";
        QTest::newRow("nothing") << QByteArray("{}") << "Entity" << "|entity";
    }

    void entities()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QFETCH(QString, id);
        const auto entity = KnowledgeEntity::fromJson(knowledgeTestObject(json));
        QVERIFY(entity);
        QCOMPARE(entity->label, label);
        QCOMPARE(entity->id(), id);
    }

    void claims_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        QTest::newRow("hashed text") << QByteArray(R"({"claim_text":" abc ","corpus_slug":"papers"})") << "abc"
                                     << "papers|h193485963";
        QTest::newRow("sent id trimmed") << QByteArray(R"({"id":" c7 ","claim_text":"x","corpus_slug":"papers"})") << "x"
                                         << "papers|c7";
        QTest::newRow("blank id hashes") << QByteArray(R"({"id":"  ","claim_text":"abc"})") << "abc" << "|h193485963";
        QTest::newRow("no text") << QByteArray(R"({"corpus_slug":"p"})") << "" << "p|h5381";
        QTest::newRow("null text") << QByteArray(R"({"claim_text":null,"id":" 42 "})") << "" << "|42";
    }

    void claims()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QFETCH(QString, id);
        const auto claim = KnowledgeClaim::fromJson(knowledgeTestObject(json));
        QVERIFY(claim);
        QCOMPARE(claim->claimText, text);
        QCOMPARE(claim->id, id);
    }

    void sameTextSameClaimId()
    {
        const auto a = KnowledgeClaim::fromJson(knowledgeTestObject(R"({"claim_text":"  Water boils ","corpus_slug":"p"})"));
        const auto b = KnowledgeClaim::fromJson(knowledgeTestObject(R"({"claim_text":"Water boils","corpus_slug":"p"})"));
        QCOMPARE(a->id, b->id);
        QVERIFY(*a == *b);
        QCOMPARE(qHash(*a), qHash(*b));
    }

    void displayLabels_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::newRow("skips blank and Entity") << QByteArray(R"({"entity_labels":["  ","Entity"," Paris "]})")
                                                << std::optional<QString>("Paris");
        QTest::newRow("lower-case entity counts") << QByteArray(R"({"entity_labels":["entity"]})")
                                                  << std::optional<QString>("entity");
        QTest::newRow("none left") << QByteArray(R"({"entity_labels":["Entity",""]})") << std::optional<QString>();
        QTest::newRow("absent") << QByteArray("{}") << std::optional<QString>();
    }

    void displayLabels()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<QString>, label);
        QCOMPARE(KnowledgeClaim::fromJson(knowledgeTestObject(json))->entityDisplayLabel(), label);
    }

    void contradictionIds_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::newRow("no sides") << QByteArray("{}") << "|h177697";
        QTest::newRow("sent id") << QByteArray(R"({"id":" k ","corpus_slug":"p","claim_a":{"text":"a"}})") << "p|k";
        QTest::newRow("both sides trimmed")
            << QByteArray(R"({"claim_a":{"text":" a "},"claim_b":{"text":"b ","id":" x "}})")
            << "|h" + QString::number(djb2Hash(5381, QStringLiteral("a|b")));
        QTest::newRow("only side b") << QByteArray(R"({"claim_b":{"text":"b"}})")
                                     << "|h" + QString::number(djb2Hash(5381, QStringLiteral("|b")));
        QTest::newRow("null side text") << QByteArray(R"({"claim_a":{"text":null}})") << "|h177697";
    }

    void contradictionIds()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        const auto contradiction = KnowledgeContradiction::fromJson(knowledgeTestObject(json));
        QVERIFY(contradiction);
        QCOMPARE(contradiction->id, id);
    }

    void computedIds()
    {
        const auto bullet = KnowledgeConnectionBullet::fromJson(knowledgeTestObject(R"({"corpus_slug":"p","text":"x"})"));
        const auto same = KnowledgeConnectionBullet::fromJson(knowledgeTestObject(R"({"corpus_slug":"p","text":"x"})"));
        const auto labelled =
            KnowledgeConnectionBullet::fromJson(knowledgeTestObject(R"({"corpus_slug":"p","corpus_label":"","text":"x"})"));
        QCOMPARE(bullet->id(), same->id());
        QVERIFY(bullet->id().startsWith(QStringLiteral("p:")));
        QVERIFY(bullet->id() != labelled->id()); // a present (empty) label differs from none

        const auto missing = KnowledgeMissingConnectionsCorpus::fromJson(knowledgeTestObject(R"({"label":"B"})"));
        QVERIFY(!QUuid(missing->id()).isNull());
        QVERIFY(missing->id() != missing->id());
        QCOMPARE(KnowledgeMissingConnectionsCorpus::fromJson(knowledgeTestObject(R"({"slug":"b"})"))->id(),
            QStringLiteral("b"));
        QCOMPARE(KnowledgeConnectionSource::fromJson(knowledgeTestObject(R"({"filename":"f"})"))->id(),
            QStringLiteral("||f"));
    }

    void memberwiseEquality()
    {
        const QByteArray json = R"({"id":"e","kind":"cites","confidence":0.5,"sources":[{"slug":"a"}]})";
        const auto edge = KnowledgeConnectionEdge::fromJson(knowledgeTestObject(json));
        auto changed = *edge;
        changed.sources->first().page = 1;
        QVERIFY(*edge == *KnowledgeConnectionEdge::fromJson(knowledgeTestObject(json)));
        QVERIFY(changed != *edge); // same id, different content
        QCOMPARE((QSet<KnowledgeConnectionEdge>{*edge, changed, *edge}).size(), 2);

        const auto entity = KnowledgeEntity::fromJson(knowledgeTestObject(R"({"label":"A","salience":0.1})"));
        auto other = *entity;
        other.salience.reset();
        QVERIFY(other != *entity);
        QVERIFY(qHash(other) != qHash(*entity));
    }
};

KAVO_TEST(TestKnowledgeConnections)
#include "TestKnowledgeConnections.moc"
