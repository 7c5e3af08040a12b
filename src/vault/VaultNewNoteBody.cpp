#include "vault/VaultNewNoteBody.h"

#include <QJsonArray>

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
