#include "support/TestRegistry.h"
#include "vault/VaultRemoteSearchRecords.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QJsonArray remoteSearchResults(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}

QStringList remoteSearchIdentities(const QList<VaultRemoteSearchHitCell>& hits)
{
    QStringList ids;
    for (const VaultRemoteSearchHitCell& hit : hits)
        ids << hit.identity();
    return ids;
}

} // namespace

class TestVaultRemoteSearchRecords : public QObject
{
    Q_OBJECT
private slots:
    void hitsGetIdentitiesAndSegments()
    {
        const QList<VaultRemoteSearchHitCell> hits = parseVaultRemoteSearchHits(remoteSearchResults(
            "[{\"note_id\":\"abc\",\"title\":\"Roses\",\"hits\":["
            "{\"snippet\":\"plain\",\"snippet_segments\":[{\"role\":\"context\",\"text\":\"the \"},"
            "{\"role\":\"match\",\"text\":\"rose\"},{\"role\":\"match\"},{\"role\":3,\"text\":\"x\"}]},"
            "{\"snippet\":\"only a snippet\",\"snippet_segments\":[{\"text\":\"no role\"}]},"
            "{}]},"
            "{\"note_id\":\"empty\",\"hits\":[]},{\"title\":\"no id\",\"hits\":[{\"snippet\":\"x\"}]},"
            "{\"note_id\":\"def\",\"hits\":[{\"snippet\":\"s\"}]}]"));
        QCOMPARE(remoteSearchIdentities(hits), QStringList({"abc-0", "abc-1", "abc-2", "def-0"}));
        QCOMPARE(hits.at(0).noteTitle, QStringLiteral("Roses"));
        QCOMPARE(hits.at(0).segments, QList<VaultMentionSnippetSegment>({{"context", "the "}, {"match", "rose"}}));
        QCOMPARE(hits.at(1).segments, QList<VaultMentionSnippetSegment>({{"context", "only a snippet"}}));
        QCOMPARE(hits.at(2).segments, QList<VaultMentionSnippetSegment>({{"context", ""}}));
        QCOMPARE(hits.at(3).noteTitle, QString());
    }

    void hitsGroupByNoteInArrivalOrder()
    {
        const QList<VaultRemoteSearchHitCell> hits{{"A", "First", 0, {}}, {"B", "Second", 0, {}}, {"A", "Later", 1, {}}};
        const QList<VaultRemoteSearchNoteGroup> groups = groupVaultRemoteSearchHits(hits);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).noteId, QStringLiteral("A"));
        QCOMPARE(groups.at(0).noteTitle, QStringLiteral("First"));
        QCOMPARE(remoteSearchIdentities(groups.at(0).hits), QStringList({"A-0", "A-1"}));
        QCOMPARE(groups.at(1).noteId, QStringLiteral("B"));
        QVERIFY(groupVaultRemoteSearchHits({}).isEmpty());
    }
};

KAVO_TEST(TestVaultRemoteSearchRecords)
#include "TestVaultRemoteSearchRecords.moc"
