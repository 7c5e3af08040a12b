#include "memory/MemoryInspectorViewModel.h"
#include "memory/VaultTurnSummary.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

// The vault turn summary (parse, injected notes, deep link, influence) and its path through the
// inspector model.
class TestVaultTurnSummary : public QObject
{
    Q_OBJECT

    static QJsonObject vaultEvent(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

private slots:
    void parseRejectsOtherTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("missing") << QByteArray("{}");
        QTest::newRow("number") << QByteArray("{\"type\":3}");
        QTest::newRow("other kind") << QByteArray("{\"type\":\"memory_turn_summary\"}");
        QTest::newRow("padded") << QByteArray("{\"type\":\" vault_turn_summary\"}");
    }
    void parseRejectsOtherTypes()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!VaultTurnSummary::parse(vaultEvent(json)));
    }

    void parseSchemaOneAndNewer()
    {
        const auto full = VaultTurnSummary::parse(vaultEvent(
            "{\"type\":\"vault_turn_summary\",\"turn_id\":\"t1\",\"phase\":\"final\",\"truncated\":\"yes\","
            "\"influence_headline\":\"Drew on 1 note\",\"sources\":[{\"kind\":\"vault\"},3],"
            "\"injection\":{\"hits\":[{\"note_id\":\"n1\",\"title\":\"A\",\"project_id\":\"p\"}]}}"));
        QVERIFY(full);
        QCOMPARE(full->schemaVersion, 1);
        QCOMPARE(full->turnID, QStringLiteral("t1"));
        QCOMPARE(full->phase, QStringLiteral("final"));
        QVERIFY(full->truncated);
        QCOMPARE(full->sources.size(), 1);
        QCOMPARE(full->injectionHits().size(), 1);
        QVERIFY(!full->decodeIncomplete);
        QVERIFY(!full->decodeHint);

        const auto newer = VaultTurnSummary::parse(vaultEvent(
            "{\"type\":\"vault_turn_summary\",\"schema_version\":\"2\",\"turn_id\":\"t2\",\"phase\":\"p\","
            "\"influence_headline\":\"x\",\"injection\":{\"hits\":[{\"note_id\":\"n\"}]}}"));
        QVERIFY(newer);
        QVERIFY(newer->decodeIncomplete);
        QCOMPARE(newer->turnID, QStringLiteral("t2"));
        QCOMPARE(newer->phase, QStringLiteral("p"));
        QVERIFY(newer->influenceHeadline.isEmpty());
        QVERIFY(newer->injection.isEmpty());
        QCOMPARE(*newer->decodeHint, QStringLiteral("Upgrade the app for full Vault influence payloads (schema 2)."));
    }

    void injectedNotesFromHits()
    {
        const auto summary = VaultTurnSummary::parse(vaultEvent(
            "{\"type\":\"vault_turn_summary\",\"injection\":{\"hits\":["
            "{\"note_id\":\"  \\n\",\"title\":\"blank\"},"
            "{\"note_id\":\" n1 \",\"title\":\"  \",\"project_id\":5},"
            "{\"note_id\":\"n2\",\"title\":\" Trip \",\"project_id\":\" p2 \"},"
            "{\"note_id\":\"n2\",\"title\":\"Trip\",\"project_id\":\"p2\"},"
            "\"not a hit\"]}}"));
        QVERIFY(summary);
        const QList<VaultInjectedNote> notes = summary->parseInjectedNotes();
        const QList<VaultInjectedNote> expected{{QStringLiteral("n1"), QString(), QStringLiteral("n1")},
                                                {QStringLiteral("n2"), QStringLiteral("p2"), QStringLiteral("Trip")},
                                                {QStringLiteral("n2"), QStringLiteral("p2"), QStringLiteral("Trip")}};
        QCOMPARE(notes, expected);
        QCOMPARE(qHash(notes.at(1)), qHash(notes.at(2)));
        QCOMPARE(QSet<VaultInjectedNote>(notes.begin(), notes.end()).size(), 2);
        // The first note has no project: the link names the note only.
        const VaultTurnSummary::DeepLinkTarget target = summary->deepLinkTarget();
        QCOMPARE(target.noteID, std::optional<QString>(QStringLiteral("n1")));
        QVERIFY(!target.projectID);
        QCOMPARE(VaultTurnSummary{}.deepLinkTarget(), VaultTurnSummary::DeepLinkTarget{});
    }

    void nonTrivialInfluence_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("nonTrivial");
        QTest::newRow("hit") << QByteArray("\"injection\":{\"hits\":[{\"note_id\":\"n\"}]}") << true;
        QTest::newRow("hit without id counts") << QByteArray("\"injection\":{\"hits\":[{}]}") << true;
        QTest::newRow("chars") << QByteArray("\"injection\":{\"chars_injected\":\"12\"}") << true;
        QTest::newRow("zero chars") << QByteArray("\"injection\":{\"chars_injected\":0}") << false;
        QTest::newRow("headline in capitals") << QByteArray("\"influence_headline\":\"Reply DREW ON notes\"") << true;
        QTest::newRow("plain headline") << QByteArray("\"influence_headline\":\"No vault notes used.\"") << false;
        QTest::newRow("skipped with hits")
            << QByteArray("\"skipped_reason\":\"off\",\"injection\":{\"hits\":[{\"note_id\":\"n\"}]}") << false;
        QTest::newRow("empty skip reason")
            << QByteArray("\"skipped_reason\":\"\",\"injection\":{\"hits\":[{\"note_id\":\"n\"}]}") << true;
    }
    void nonTrivialInfluence()
    {
        QFETCH(QByteArray, body);
        const auto summary = VaultTurnSummary::parse(vaultEvent("{\"type\":\"vault_turn_summary\"," + body + "}"));
        QVERIFY(summary);
        QTEST(summary->hasNonTrivialInfluence(), "nonTrivial");
    }

    // The inspector publishes the notes and the link; a payload of another kind clears them.
    void inspectorVaultIngest()
    {
        MemoryInspectorViewModel inspector;
        const std::optional<QJsonObject> event = vaultEvent(
            "{\"type\":\"vault_turn_summary\",\"influence_headline\":\"Drew on Trip\","
            "\"injection\":{\"hits\":[{\"note_id\":\"n2\",\"title\":\"Trip\",\"project_id\":\"p2\"}]}}");
        inspector.ingestVaultSummary(event, QStringLiteral("B"), QString(), QStringLiteral("A"));
        QVERIFY(inspector.lastVaultInjectedNotes().isEmpty()); // another thread: nothing
        inspector.ingestVaultSummary(event, QStringLiteral("A"), QString(), QStringLiteral("A"));
        QCOMPARE(inspector.lastVaultInjectedNotes().size(), 1);
        QCOMPARE(inspector.lastVaultDeepLinkNoteID(), std::optional<QString>(QStringLiteral("n2")));
        QCOMPARE(inspector.lastVaultDeepLinkProjectID(), std::optional<QString>(QStringLiteral("p2")));
        QVERIFY(inspector.lastVaultInfluenceNonTrivial());
        QCOMPARE(inspector.lastVaultHeadline(), std::optional<QString>(QStringLiteral("Drew on Trip")));

        inspector.restoreSnapshot(QStringLiteral("B"), true);
        QVERIFY(!inspector.lastVaultDeepLinkNoteID());
        QVERIFY(inspector.lastVaultInjectedNotes().isEmpty());
        inspector.restoreSnapshot(QStringLiteral("A"), false);
        QCOMPARE(inspector.lastVaultDeepLinkNoteID(), std::optional<QString>(QStringLiteral("n2")));
        QCOMPARE(inspector.lastVaultInjectedNotes().size(), 1);

        const std::optional<QJsonObject> wrongKind = vaultEvent("{\"type\":\"knowledge_turn_summary\"}");
        inspector.ingestVaultSummary(wrongKind, QStringLiteral("A"), QString(), QStringLiteral("A"));
        QVERIFY(!inspector.lastVaultDeepLinkNoteID());
        QVERIFY(!inspector.lastVaultHeadline());
        QVERIFY(!inspector.lastVaultInfluenceNonTrivial());
        QVERIFY(inspector.lastVaultInjectedNotes().isEmpty());
    }
};

KAVO_TEST(TestVaultTurnSummary)
#include "TestVaultTurnSummary.moc"
