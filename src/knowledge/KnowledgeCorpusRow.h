#pragma once

#include "knowledge/KnowledgeStoreConsistency.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

// One folder ("corpus" on the wire) of the library's folder list, with its digest and
// search-index state. Equality and hashing cover every field.
struct KnowledgeCorpusRow
{
    QString id;   // always the slug
    QString slug;
    QString label;
    QString sourcePath;
    QString digestStatus = QStringLiteral("unknown");
    QString semanticIndexState = QStringLiteral("unknown");
    bool searchIndexPending = false;
    std::optional<bool> libraryReady;
    KnowledgeStoreConsistency storeConsistency;
    qint64 sourceCount = 0;
    qint64 staleCount = 0; // filled in later by the freshness check, never by the list
    QString lastError;
    bool resumable = false;
    bool isEmpty = false;

    bool operator==(const KnowledgeCorpusRow&) const = default;
};

size_t qHash(const KnowledgeCorpusRow& row, size_t seed = 0);

// One object of the folder-list reply, read leniently; nothing only when "slug" is not a text.
std::optional<KnowledgeCorpusRow> knowledgeCorpusRowFromJSON(const QJsonObject& object);

// The folder-list reply: its rows (objects without a slug are skipped), or the failure text
// "Could not parse libraries list." when the body is not an object with a "corpora" list of
// objects.
struct KnowledgeCorpusListParse
{
    QList<KnowledgeCorpusRow> rows;
    std::optional<QString> error;
};
KnowledgeCorpusListParse parseKnowledgeCorpusList(const QByteArray& body);
