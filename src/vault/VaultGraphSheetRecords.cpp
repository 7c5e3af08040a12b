#include "vault/VaultGraphSheetRecords.h"

#include "app/BackendURL.h"
#include "platform/JsonMembers.h"
#include "vault/VaultNoteDetailRecords.h"

#include <QJsonValue>

namespace {

qint64 vaultTotalsNumber(const QJsonObject& totals, const QString& key)
{
    const QJsonValue value = totals.value(key);
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

} // namespace

std::optional<VaultLinkSuggestionRow> parseVaultLinkSuggestionRow(const QJsonObject& object)
{
    const QString noteID = stringMember(object, QStringLiteral("note_id")).trimmed();
    if (noteID.isEmpty())
        return std::nullopt;
    VaultLinkSuggestionRow row;
    row.noteId = noteID;
    row.title = stringMember(object, QStringLiteral("title"));
    for (const QJsonValue& term : object.value(QStringLiteral("shared_terms")).toArray()) {
        if (term.isString() && !term.toString().trimmed().isEmpty())
            row.sharedTerms.append(term.toString());
    }
    row.score = object.value(QStringLiteral("score")).toDouble(0);
    return row;
}

QList<VaultLinkSuggestionRow> parseVaultLinkSuggestions(const QJsonObject& reply)
{
    QList<VaultLinkSuggestionRow> rows;
    for (const QJsonValue& value : reply.value(QStringLiteral("suggestions")).toArray()) {
        if (const std::optional<VaultLinkSuggestionRow> row = parseVaultLinkSuggestionRow(value.toObject()))
            rows.append(*row);
    }
    return rows;
}

QList<VaultTopicMixPill> parseVaultTopicMixPills(const QJsonObject& reply)
{
    QList<VaultTopicMixPill> pills;
    for (const QJsonValue& value : reply.value(QStringLiteral("pills")).toArray()) {
        const QJsonObject object = value.toObject();
        const QString label = stringMember(object, QStringLiteral("label")).trimmed();
        if (label.isEmpty())
            continue;
        pills.append({label, object.value(QStringLiteral("weight")).toDouble(0)});
    }
    return pills;
}

std::optional<VaultActivityTotals> parseVaultActivityTotals(const QJsonObject& reply)
{
    const QJsonValue value = reply.value(QStringLiteral("totals"));
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject totals = value.toObject();
    return VaultActivityTotals{vaultTotalsNumber(totals, QStringLiteral("this_week")),
                               vaultTotalsNumber(totals, QStringLiteral("last_week")),
                               vaultTotalsNumber(totals, QStringLiteral("delta"))};
}

QList<VaultThemeRow> parseVaultThemeRows(const QJsonArray& themes)
{
    QList<VaultThemeRow> rows;
    for (qsizetype position = 0; position < themes.size(); ++position) {
        const QJsonObject theme = themes.at(position).toObject();
        const QString label = stringMember(theme, QStringLiteral("label")).trimmed();
        if (label.isEmpty())
            continue;
        VaultThemeRow row{QStringLiteral("theme-%1").arg(position), label, {}};
        for (const QJsonValue& note : theme.value(QStringLiteral("notes")).toArray()) {
            const QJsonObject object = note.toObject();
            const QString noteID = stringMember(object, QStringLiteral("note_id"));
            if (!noteID.isEmpty())
                row.notes.append({noteID, stringMember(object, QStringLiteral("title")), QString()});
        }
        rows.append(row);
    }
    return rows;
}

QList<VaultAnalysisNoteRow> parseVaultAnalysisNoteRows(const QJsonArray& rows)
{
    QList<VaultAnalysisNoteRow> notes;
    for (const QJsonValue& value : rows) {
        const QJsonObject object = value.toObject();
        const QString noteID = stringMember(object, QStringLiteral("id"));
        if (noteID.isEmpty())
            continue;
        notes.append({noteID, stringMember(object, QStringLiteral("title")), stringMember(object, QStringLiteral("detail"))});
    }
    return notes;
}

QUrl vaultGraphRouteURL(const QUrl& baseURL, const QString& route, const QList<QPair<QString, QString>>& query)
{
    return withQueryItems(appendingPathSegments(baseURL, QStringLiteral("vault/graph/") + route), query);
}

QString vaultGraphReplyErrorText(const BackendReply& reply)
{
    const QString text = vaultHTTPErrorText(reply.data.value_or(QByteArray()), reply.status.value_or(0));
    return text.isEmpty() ? backendFailureText(reply) : text;
}

std::optional<QJsonObject> vaultGraphSuccessObject(const BackendReply& reply)
{
    if (!reply.isSuccess() || !reply.data)
        return std::nullopt;
    return jsonObjectOf(*reply.data);
}
