#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

class QMimeData;

// One dragged document. Its JSON form uses the app's own camelCase keys "corpusSlug",
// "sourceSlug" and "title", all required texts.
struct KnowledgeDocumentRef
{
    QString corpusSlug; // the folder slug
    QString sourceSlug; // the document's key, as KnowledgeSourceRow::slug
    QString title;      // the name shown while dragging

    // The drag type of a single reference ("com.kavo.knowledge-document" as a MIME type).
    static QString mimeType();

    static std::optional<KnowledgeDocumentRef> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const KnowledgeDocumentRef&) const = default;
};

size_t qHash(const KnowledgeDocumentRef& ref, size_t seed = 0);

// Several dragged documents at once: {"refs": [...]}, carried as plain JSON.
struct KnowledgeDocumentMovePayload
{
    QList<KnowledgeDocumentRef> refs;

    static QString mimeType(); // "application/json"

    // One malformed reference fails the whole payload.
    static std::optional<KnowledgeDocumentMovePayload> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // What a document row drags.
    QMimeData* toMimeData() const;

    bool operator==(const KnowledgeDocumentMovePayload&) const = default;
};

size_t qHash(const KnowledgeDocumentMovePayload& payload, size_t seed = 0);

// The references a drop carries: the payload's, then a single reference's; empty when the data
// holds neither in a readable form (such a drop is refused).
QList<KnowledgeDocumentRef> knowledgeDocumentRefsFromMimeData(const QMimeData& data);

// References grouped by "corpusSlug:sourceSlug" (untrimmed), each group in input order, so a
// selection that names a document twice acts on it once.
QHash<QString, QList<KnowledgeDocumentRef>> knowledgeDocumentRefsByKey(const QList<KnowledgeDocumentRef>& refs);
