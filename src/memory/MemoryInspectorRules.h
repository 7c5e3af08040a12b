#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "memory/KnowledgeTurnSummary.h"

#include <optional>

// What the inspector's memory and knowledge sections read out of a summary's loosely shaped
// parts: pure functions, so the rows are tested without drawing them.
namespace MemoryInspectorRules {

// The memory files one memory source names (the hub for an active-memory source without shards).
QStringList sourcePaths(const QJsonObject& source);
// A number's decimal text, a non-empty text itself, else empty. Undefined stands for absent.
QString scoreText(const QJsonValue& value);
// The recall policy lines of "policies_echo".
QStringList policyEchoRows(const QJsonObject& policiesEcho);
// A source row's title: "label", else "kind", else "?".
QString sourceTitle(const QJsonObject& source);
// " chars" size text, empty below 1.
QString sourceSizeText(const QJsonObject& source);

// Whether the knowledge card has anything to show: a skip reason, real influence, or a catalog.
bool hasKnowledgeDetail(const KnowledgeTurnSummary& summary);
// The query a tool-call row passes to the knowledge library.
QString toolCallLibraryQuery(const std::optional<QJsonObject>& firstHit, const QString& queryPreview);

struct KnowledgeHitRow
{
    QString title;
    QString slug;
    QString query;
    QString snippet;
};
KnowledgeHitRow knowledgeHitRow(const QJsonObject& hit);

struct KnowledgeToolCallRow
{
    QString tool;
    QString queryPreview;
    QString snippet;
    QString detail;
    QString slug;
    QString query;
};
KnowledgeToolCallRow knowledgeToolCallRow(const QJsonObject& toolCall);
// "Catalog: <n> corpora (names only)" when the catalog was offered, else nothing.
std::optional<QString> catalogLine(const QJsonObject& catalog);

} // namespace MemoryInspectorRules
