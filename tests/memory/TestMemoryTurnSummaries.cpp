#include "memory/KnowledgeTurnSummary.h"
#include "memory/LenientJSON.h"
#include "memory/MemoryAtlasItem.h"
#include "memory/MemoryTurnSummary.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The per-turn influence records: lenient readers, schema handling, memory paths, the
// non-trivial tests, library links and change chips.
class TestMemoryTurnSummaries : public QObject
{
    Q_OBJECT

    static QJsonObject summaryObject(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }
    static QJsonValue summaryValue(const QByteArray& json)
    {
        return QJsonDocument::fromJson("{\"v\":" + json + "}").object().value(QStringLiteral("v"));
    }

private slots:
    void lenientReaders_data()
    {
        QTest::addColumn<QByteArray>("json"); // empty: the key is missing
        QTest::addColumn<QString>("asInt");   // "-" for absent
        QTest::addColumn<QString>("asString");
        QTest::addColumn<bool>("asBool");
        QTest::newRow("missing") << QByteArray() << "-" << "-" << false;
        QTest::newRow("null") << QByteArray("null") << "-" << "-" << false;
        QTest::newRow("int") << QByteArray("5") << "5" << "5" << true;
        QTest::newRow("zero") << QByteArray("0") << "0" << "0" << false;
        QTest::newRow("float") << QByteArray("-1.9") << "-1" << "-1.9" << true;
        QTest::newRow("text int") << QByteArray("\"+42\"") << "42" << "+42" << false;
        QTest::newRow("text blank") << QByteArray("\" 2\"") << "-" << " 2" << false;
        QTest::newRow("text yes") << QByteArray("\"YeS\"") << "-" << "YeS" << true;
        QTest::newRow("text one") << QByteArray("\"1\"") << "1" << "1" << true;
        QTest::newRow("text no") << QByteArray("\"no\"") << "-" << "no" << false;
        QTest::newRow("empty text") << QByteArray("\"\"") << "-" << "" << false;
        QTest::newRow("bool") << QByteArray("true") << "-" << "true" << true;
        QTest::newRow("huge") << QByteArray("1e300") << "-" << "1e+300" << true;
    }
    void lenientReaders()
    {
        QFETCH(QByteArray, json);
        const QJsonValue value = json.isEmpty() ? QJsonValue(QJsonValue::Undefined) : summaryValue(json);
        const std::optional<qint64> integer = lenientInt(value);
        QTEST(integer ? QString::number(*integer) : QStringLiteral("-"), "asInt");
        const std::optional<QString> text = lenientString(value);
        QTEST(text ? *text : QStringLiteral("-"), "asString");
        QTEST(lenientBool(value), "asBool");
    }

    void lenientObjectsDropOthers()
    {
        QCOMPARE(lenientObjects(summaryValue("[{\"a\":1},2,{\"b\":2}]")).size(), 2);
        QVERIFY(lenientObjects(summaryValue("{\"a\":1}")).isEmpty());
    }

    void schemaVersions_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("schema");
        QTest::addColumn<bool>("incomplete");
        QTest::newRow("missing") << QByteArray() << 1 << false;
        QTest::newRow("0") << QByteArray("0") << 1 << false;
        QTest::newRow("1 text") << QByteArray("\"1\"") << 1 << false;
        QTest::newRow("1.9") << QByteArray("1.9") << 1 << false;
        QTest::newRow("2") << QByteArray("2") << 2 << false;
        QTest::newRow("2 text") << QByteArray("\"2\"") << 2 << false;
        QTest::newRow("2 blank") << QByteArray("\" 2\"") << 1 << false;
        QTest::newRow("3") << QByteArray("3") << 3 << true;
    }
    void schemaVersions()
    {
        QFETCH(QByteArray, version);
        QFETCH(int, schema);
        QFETCH(bool, incomplete);
        QByteArray json = "{\"turn_id\":\"t9\",\"truncated\":1,\"influence_headline\":\"H\"";
        if (!version.isEmpty())
            json += ",\"schema_version\":" + version;
        json += "}";
        const MemoryTurnSummary summary = MemoryTurnSummary::parse(summaryObject(json));
        QCOMPARE(int(summary.schemaVersion), schema);
        QCOMPARE(summary.decodeIncomplete, incomplete);
        QCOMPARE(summary.turnID, QStringLiteral("t9"));
        QVERIFY(summary.truncated);
        if (incomplete) {
            QCOMPARE(summary.decodeHint.value_or(QString()),
                     QStringLiteral("Upgrade the app for full Memory Inspector payloads (schema 3)."));
            QVERIFY(summary.influenceHeadline.isEmpty());
        }
    }

    void legacySourcesAndHeadline()
    {
        const MemoryTurnSummary summary = MemoryTurnSummary::parse(summaryObject(
            "{\"preloaded\":{\"hub_chars\":0},\"retrieval\":[{\"tool_name\":\"memory_search\",\"paths\":[\"shards/a.md\"]},{}],"
            "\"memory_path_reads\":[{\"path\":\"shards/b.md\",\"bytes_read\":\"12\"}]}"));
        QStringList kinds;
        for (const QJsonObject& source : summary.sources)
            kinds.append(source.value(QStringLiteral("kind")).toString());
        QCOMPARE(kinds, (QStringList{"tool_search", "tool_search", "path_read"}));
        QCOMPARE(summary.sources.at(1).value(QStringLiteral("label")).toString(), QStringLiteral("search"));
        QCOMPARE(summary.sources.at(2).value(QStringLiteral("chars")).toInt(), 12);
        QCOMPARE(summary.influenceHeadline, QStringLiteral("2 search tool call(s)."));
        QCOMPARE(MemoryTurnSummary::parse({}).influenceHeadline, QStringLiteral("No memory influence recorded this turn."));
        const MemoryTurnSummary all = MemoryTurnSummary::parse(summaryObject(
            "{\"preloaded\":{\"hub_chars\":40},\"retrieval\":[{},{}],\"writes\":[{}]}"));
        QCOMPARE(all.influenceHeadline, QStringLiteral("Active Memory hub, 2 search tool call(s), 1 write(s)."));
        QCOMPARE(all.sources.last().value(QStringLiteral("label")).toString(), QStringLiteral("write \u2192 "));
    }

    void referencedPaths()
    {
        const MemoryTurnSummary summary = MemoryTurnSummary::parse(summaryObject(
            "{\"schema_version\":2,\"sources\":["
            "{\"kind\":\"active_memory\",\"meta\":{}},"
            "{\"kind\":\"tool_write\",\"meta\":{\"path\":\"  \\\\memory\\\\shards\\\\notes.md/ \"}},"
            "{\"kind\":\"tool_search\",\"meta\":{\"paths\":[\"memory/shards/a.md\",7]}},"
            "{\"kind\":\"path_read\",\"label\":\"memory/archives/old.md\"},"
            "{\"kind\":\"memory_prefetch\",\"meta\":{\"files\":[{\"path\":\"memory/summaries/s.md\"}]}},"
            "{\"kind\":\"session_recall\",\"meta\":{\"path\":\"memory/shards/x.md\"}}],"
            "\"writes\":[{\"path\":\"MEMORY.md\"},{\"path\":\"/\"},{\"path\":\"notes/outside.md\"}],"
            "\"memory_path_reads\":[{\"path\":\"memory/shards/bad slug.md\"}],"
            "\"retrieval\":[{\"paths\":[\"memory/shards/a.md\",\"memory/shards/b.md\"]}]}"));
        QCOMPARE(summary.referencedMemoryPaths(),
                 (QStringList{"MEMORY.md", "memory/shards/notes.md", "memory/archives/old.md", "memory/summaries/s.md",
                              "memory/shards/a.md", "memory/shards/b.md"}));
    }

    void atlasItemsAndTags_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tag"); // empty: none
        QTest::newRow("hub") << QStringLiteral(" /MEMORY.md ") << QStringLiteral("atlas:hub");
        QTest::newRow("nested hub") << QStringLiteral("work/Memory.md") << QStringLiteral("atlas:hub");
        QTest::newRow("insights") << QStringLiteral("memory/insights.md") << QStringLiteral("atlas:insights");
        QTest::newRow("shard") << QStringLiteral("memory\\shards\\notes.md") << QStringLiteral("shard:notes");
        QTest::newRow("nested shard") << QStringLiteral("memory/shards/a/b.md") << QStringLiteral("shard:b");
        QTest::newRow("upper ext") << QStringLiteral("memory/shards/Notes.MD") << QStringLiteral("shard:Notes.MD");
        QTest::newRow("mesh") << QStringLiteral("memory/mesh_safe/peer.md") << QStringLiteral("mesh:peer");
        QTest::newRow("summary") << QStringLiteral("memory/summaries/w1.md") << QStringLiteral("summary:w1");
        QTest::newRow("archive") << QStringLiteral("memory/archives/2024.md") << QStringLiteral("archive:2024");
        QTest::newRow("not md") << QStringLiteral("memory/shards/a.txt") << QString();
        QTest::newRow("outside") << QStringLiteral("notes/a.md") << QString();
        QTest::newRow("unsafe slug") << QStringLiteral("memory/shards/a b.md") << QString();
        QTest::newRow("dots") << QStringLiteral("memory/shards/...md") << QString();
    }
    void atlasItemsAndTags()
    {
        QFETCH(QString, path);
        QFETCH(QString, tag);
        QCOMPARE(memoryAtlasTagForPath(path).value_or(QString()), tag);
        if (!tag.isEmpty())
            QCOMPARE(memoryAtlasTag(memoryAtlasItemForTag(tag).value()), tag);
    }

    void tagsNameItems()
    {
        QCOMPARE(memoryAtlasItemForTag(QStringLiteral("hub"))->readPath(), QStringLiteral("memory/hub"));
        QCOMPARE(memoryAtlasItemForTag(QStringLiteral("notes"))->readPath(), QStringLiteral("memory/shard/notes"));
        QCOMPARE(memoryAtlasItemForTag(QStringLiteral("archive:old"))->writePath(), std::nullopt);
        QCOMPARE(memoryAtlasItemForTag(QStringLiteral("mesh:p"))->writePath(), std::optional<QString>(QStringLiteral("memory/mesh_safe/p")));
        QVERIFY(!memoryAtlasItemForTag(QStringLiteral("shard:")));
        QVERIFY(!memoryAtlasItemForTag(QStringLiteral("shard:../hub")));
        QVERIFY(!memoryAtlasItemForTag(QStringLiteral("..")));
        QVERIFY(!memoryAtlasItemForTag(QStringLiteral("a/b")));
    }

    void nonTrivialMemory_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("nonTrivial");
        QTest::newRow("skipped") << QByteArray("{\"schema_version\":2,\"skipped_reason\":\"off\",\"sources\":[{\"kind\":\"tool_search\"}]}") << false;
        QTest::newRow("empty skip reason") << QByteArray("{\"schema_version\":2,\"skipped_reason\":\"\",\"sources\":[{\"kind\":\"tool_search\"}]}") << true;
        QTest::newRow("two kinds") << QByteArray("{\"schema_version\":2,\"sources\":[{\"kind\":\"active_memory\"},{\"kind\":\"other\"}]}") << true;
        QTest::newRow("no memory tools") << QByteArray("{\"schema_version\":2,\"defaults_policy_only\":true,\"influence_headline\":\"Hub only, NO MEMORY TOOLS\",\"sources\":[{\"kind\":\"active_memory\"}]}") << false;
        QTest::newRow("prewarm") << QByteArray("{\"schema_version\":2,\"defaults_policy_only\":true,\"preloaded\":{\"prewarm_hit\":\"yes\"},\"influence_headline\":\"no memory tools\",\"sources\":[{\"kind\":\"active_memory\"}]}") << true;
        QTest::newRow("policy") << QByteArray("{\"schema_version\":2,\"defaults_policy_only\":false}") << true;
        QTest::newRow("empty headline") << QByteArray("{\"schema_version\":2,\"defaults_policy_only\":true}") << false;
        QTest::newRow("headline") << QByteArray("{\"schema_version\":2,\"defaults_policy_only\":true,\"influence_headline\":\"Hub\"}") << true;
    }
    void nonTrivialMemory()
    {
        QFETCH(QByteArray, json);
        QTEST(MemoryTurnSummary::parse(summaryObject(json)).hasNonTrivialInfluence(), "nonTrivial");
    }

    void memoryDeltas()
    {
        const MemoryTurnSummary first = MemoryTurnSummary::parse(summaryObject(
            "{\"schema_version\":2,\"influence_headline\":\"H\",\"sources\":[{\"kind\":\"active_memory\"}]}"));
        QCOMPARE(MemoryTurnDelta::between(std::nullopt, first), MemoryTurnDelta{});
        QCOMPARE(MemoryTurnDelta::between(first, first), (MemoryTurnDelta{QStringLiteral("Same as last turn"), true}));
        const MemoryTurnSummary more = MemoryTurnSummary::parse(summaryObject(
            "{\"schema_version\":2,\"influence_headline\":\"H\",\"sources\":[{\"kind\":\"path_read\"},{\"kind\":\"tool_search\"},{\"kind\":\"active_memory\"}]}"));
        QCOMPARE(MemoryTurnDelta::between(first, more).chipText, QStringLiteral("+search, +path read"));
        MemoryTurnSummary renamed = first;
        renamed.influenceHeadline = QStringLiteral("Other");
        QCOMPARE(MemoryTurnDelta::between(first, renamed), (MemoryTurnDelta{QStringLiteral("Changed"), false}));
    }

    void knowledgeParseAndInfluence()
    {
        QVERIFY(!KnowledgeTurnSummary::parse(summaryObject("{\"type\":\"knowledge_turn_summary \"}")));
        QVERIFY(!KnowledgeTurnSummary::parse(summaryObject("{}")));
        const std::optional<KnowledgeTurnSummary> newer = KnowledgeTurnSummary::parse(
            summaryObject("{\"type\":\"knowledge_turn_summary\",\"schema_version\":2,\"turn_id\":\"t\",\"phase\":\"final\"}"));
        QVERIFY(newer && newer->decodeIncomplete);
        QCOMPARE(newer->decodeHint.value_or(QString()),
                 QStringLiteral("Upgrade the app for full Knowledge Inspector payloads (schema 2)."));
        QCOMPARE(newer->phase, QStringLiteral("final"));
        QCOMPARE(newer->injectionPath(), QStringLiteral("absent"));

        const auto knowledge = [&](const QByteArray& rest) {
            return KnowledgeTurnSummary::parse(summaryObject("{\"type\":\"knowledge_turn_summary\"," + rest + "}")).value();
        };
        QVERIFY(!knowledge("\"tool_calls\":[{\"outcome\":\"list_sources\",\"hit_count\":3},{\"outcome\":\"miss\"}]").hasNonTrivialInfluence());
        QVERIFY(knowledge("\"tool_calls\":[{\"outcome\":\"read\"}]").hasNonTrivialInfluence());
        QVERIFY(knowledge("\"tool_calls\":[{\"bytes_read\":\"20\"}]").hasNonTrivialInfluence());
        QVERIFY(!knowledge("\"skipped_reason\":\"off\",\"injection\":{\"hits\":[{}]}").hasNonTrivialInfluence());
        QVERIFY(knowledge("\"injection\":{\"chars_injected\":5}").hasNonTrivialInfluence());
    }

    void knowledgeLibraryLinks()
    {
        const auto link = [](const QByteArray& rest) {
            return KnowledgeTurnSummary::parse(
                       QJsonDocument::fromJson("{\"type\":\"knowledge_turn_summary\"," + rest + "}").object())
                ->libraryLink();
        };
        using Link = KnowledgeTurnSummary::LibraryLink;
        QCOMPARE(link("\"injection\":{\"hits\":[{\"corpus_slug\":\"  \"},{\"corpus_slug\":\" rust \",\"source_name\":\"synthesis\",\"corpus_label\":\"Rust Book\"}]}"),
                 (Link{QStringLiteral("rust"), QStringLiteral("Rust Book")}));
        QCOMPARE(link("\"injection\":{\"hits\":[{\"corpus_slug\":\"rust\",\"source_name\":\"synthesis\",\"corpus_label\":\"\"}]}"),
                 (Link{QStringLiteral("rust"), std::nullopt}));
        QCOMPARE(link("\"injection\":{\"hits\":[{\"corpus_slug\":\"rust\",\"source_name\":\"ch3.md\"}]}"),
                 (Link{QStringLiteral("rust"), QStringLiteral("ch3.md")}));
        QCOMPARE(link("\"tool_calls\":[{},{\"query_preview\":\"  lifetimes  \"}]"), (Link{std::nullopt, QStringLiteral("lifetimes")}));
        QCOMPARE(link("\"tool_calls\":[]"), Link{});
    }

    void knowledgeDeltas()
    {
        const KnowledgeTurnSummary a = KnowledgeTurnSummary::parse(QJsonDocument::fromJson(
            "{\"type\":\"knowledge_turn_summary\",\"influence_headline\":\"H\",\"sources\":[{\"kind\":\"x\"},{\"kind\":\"y\"}]}").object()).value();
        const KnowledgeTurnSummary b = KnowledgeTurnSummary::parse(QJsonDocument::fromJson(
            "{\"type\":\"knowledge_turn_summary\",\"influence_headline\":\"H\",\"sources\":[{\"kind\":\"y\"},{\"kind\":\"x\"}]}").object()).value();
        QCOMPARE(KnowledgeTurnDelta::between(a, b), (KnowledgeTurnDelta{QStringLiteral("Same as last turn"), true}));
        KnowledgeTurnSummary c = b;
        c.influenceHeadline = QStringLiteral("Other");
        QCOMPARE(KnowledgeTurnDelta::between(a, c), (KnowledgeTurnDelta{QStringLiteral("Updated"), false}));
        QCOMPARE(KnowledgeTurnDelta::between(std::nullopt, c), KnowledgeTurnDelta{});
    }
};

KAVO_TEST(TestMemoryTurnSummaries)
#include "TestMemoryTurnSummaries.moc"
