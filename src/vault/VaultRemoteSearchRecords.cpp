#include "vault/VaultRemoteSearchRecords.h"

#include "platform/JsonMembers.h"

#include <QHash>
#include <QJsonObject>

QString VaultRemoteSearchHitCell::identity() const
{
    return noteId + QLatin1Char('-') + QString::number(hitIndex);
}

QList<VaultRemoteSearchHitCell> parseVaultRemoteSearchHits(const QJsonArray& results)
{
    QList<VaultRemoteSearchHitCell> cells;
    for (const QJsonValue& resultValue : results) {
        const QJsonObject result = resultValue.toObject();
        const QString noteId = stringMember(result, QStringLiteral("note_id"));
        if (noteId.isEmpty())
            continue;
        const QString title = stringMember(result, QStringLiteral("title"));
        const QJsonArray hits = result.value(QStringLiteral("hits")).toArray();
        for (qsizetype index = 0; index < hits.size(); ++index) {
            const QJsonObject hit = hits.at(index).toObject();
            VaultRemoteSearchHitCell cell{noteId, title, qint64(index), {}};
            cell.segments = parseVaultSnippetSegments(hit.value(QStringLiteral("snippet_segments")));
            if (cell.segments.isEmpty())
                cell.segments = {{QStringLiteral("context"), stringMember(hit, QStringLiteral("snippet"))}};
            cells.append(cell);
        }
    }
    return cells;
}

QList<VaultRemoteSearchNoteGroup> groupVaultRemoteSearchHits(const QList<VaultRemoteSearchHitCell>& hits)
{
    QList<VaultRemoteSearchNoteGroup> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const VaultRemoteSearchHitCell& hit : hits) {
        const auto found = groupIndex.constFind(hit.noteId);
        if (found != groupIndex.cend()) {
            groups[*found].hits.append(hit);
            continue;
        }
        groupIndex.insert(hit.noteId, groups.size());
        groups.append({hit.noteId, hit.noteTitle, {hit}});
    }
    return groups;
}
