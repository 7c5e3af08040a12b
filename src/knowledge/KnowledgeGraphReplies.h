#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Small readers of the graph replies and the page node ids.

// "ok" true, or a non-zero number.
bool knowledgeResponseOK(const QJsonObject& reply);
// The trimmed "note" text of a reply body; empty for anything else.
QString knowledgeResponseNote(const QByteArray& body);
// "Indexed E excerpts · A active · S to review · Q sequence · pair scan capped", or `fallback`
// when the reply is not ok.
QString knowledgeGraphRefreshSummary(const QJsonObject& reply, const QString& fallback);

// "knowledge:<slug>:page:<document>:<n>" with n > 0.
struct KnowledgePageNodeId
{
    QString folderSlug; // trimmed, lower-cased
    QString documentID; // trimmed
    qint64 page = 0;
    bool operator==(const KnowledgePageNodeId&) const = default;
};
std::optional<KnowledgePageNodeId> parsePageNodeId(const QString& nodeID);
