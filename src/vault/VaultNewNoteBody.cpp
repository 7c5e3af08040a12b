#include "vault/VaultNewNoteBody.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

QJsonObject vaultNewNoteBody(const QString& title, const QString& text, const QStringList& tags, const QString& projectID,
                             const QString& section)
{
    QJsonObject body{{QStringLiteral("text"), text},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("source"), QStringLiteral("vault")},
                     {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("triage_state"), QStringLiteral("filed")},
                                                              {QStringLiteral("allow_duplicate"), true}}}};
    if (!tags.isEmpty())
        body.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    if (!projectID.isEmpty())
        body.insert(QStringLiteral("project_id"), projectID);
    if (!section.isEmpty())
        body.insert(QStringLiteral("section"), section);
    return body;
}

namespace {
const QString& vaultLocalNoteIDPrefix()
{
    static const QString prefix = QStringLiteral("unsaved-");
    return prefix;
}
} // namespace

ProactiveInboxItem vaultLocalNewNote(const QString& title, const QString& projectID, const QString& section)
{
    ProactiveInboxItem note;
    note.id = vaultLocalNoteIDPrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces);
    note.content = title;
    note.itemType = QStringLiteral("capture");
    note.kind = QStringLiteral("note");
    note.source = QStringLiteral("vault");
    note.projectID = projectID;
    note.section = section;
    note.ts = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    note.updatedTs = note.ts;
    return note;
}

bool isVaultLocalNoteID(const QString& id)
{
    return id.startsWith(vaultLocalNoteIDPrefix());
}
