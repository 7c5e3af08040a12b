#pragma once

#include "app/BackendReply.h"
#include "vault/VaultInsightsRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One note the backend suggests linking: not linked either way, sharing terms with the open note.
struct VaultLinkSuggestionRow
{
    QString noteId;
    QString title;
    QStringList sharedTerms;
    double score = 0;
    bool operator==(const VaultLinkSuggestionRow&) const = default;
};

// One topic of a note's topic mix with its share of the note (0 to 1).
struct VaultTopicMixPill
{
    QString label;
    double weight = 0;
    bool operator==(const VaultTopicMixPill&) const = default;
};

// "note_id" required and not blank; "title" (empty), "shared_terms" (texts), "score" (0).
std::optional<VaultLinkSuggestionRow> parseVaultLinkSuggestionRow(const QJsonObject& object);
// The rows of a reply's "suggestions" list, skipping the ones that do not parse.
QList<VaultLinkSuggestionRow> parseVaultLinkSuggestions(const QJsonObject& reply);
// The reply's "pills": each with a label that is not blank (trimmed) and a numeric "weight" (0).
QList<VaultTopicMixPill> parseVaultTopicMixPills(const QJsonObject& reply);

// The trends reply's "totals" object ("this_week", "last_week", "delta", each 0 when missing
// or not a number); nothing without a "totals" object.
std::optional<VaultActivityTotals> parseVaultActivityTotals(const QJsonObject& reply);
// The themes with a label that is not blank (trimmed), each "theme-<position in the reply>",
// with the notes whose "note_id" is not empty ("title" or empty, no detail).
QList<VaultThemeRow> parseVaultThemeRows(const QJsonArray& themes);
// Note rows of the other panels: "id" not empty, "title" and the panel's "detail" line.
QList<VaultAnalysisNoteRow> parseVaultAnalysisNoteRows(const QJsonArray& rows);

// The body of a 2xx reply as a JSON object; nothing for a failure or another body.
std::optional<QJsonObject> vaultGraphSuccessObject(const BackendReply& reply);
// "vault/graph/<route>" under the base URL with the query items in order.
QUrl vaultGraphRouteURL(const QUrl& baseURL, const QString& route, const QList<QPair<QString, QString>>& query);
// The failure text of a graph or insights reply: `vaultHTTPErrorText`, or the request layer's
// text when no HTTP reply came.
QString vaultGraphReplyErrorText(const BackendReply& reply);
