#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>
#include <optional>

// One source an answer names inline as "[Folder > document]" with an optional " p. N". Equality
// and hashing cover every field.
struct KnowledgeCitation
{
    QString id;         // folder "|" document "-" the number of citations before it in the answer
    QString label;      // folder " › " document, then " · p. N" with a page
    QString corpusSlug; // normalizedCorpusSlug(folder, 60)
    QString sourceName; // the document as written (trimmed)
    QString query;      // the document; the folder when the document is "synthesis" (any case)
    QString sourceSlug; // empty when parsed
    std::optional<qint64> page; // only a page reference of at least 1

    bool operator==(const KnowledgeCitation&) const = default;
};

size_t qHash(const KnowledgeCitation& citation, size_t seed = 0);

// The distinct citations of an answer, in text order, at most `limit`.
QList<KnowledgeCitation> parseKnowledgeCitations(const QString& text, qsizetype limit);

// A folder name as a slug: NFKD, ASCII only, [a-z0-9_-] with "_" for the rest, runs of "_"
// collapsed and trimmed, cut to `maxLength`; "corpus_" and 8 hex digits of the name's SHA-256
// when nothing is left.
QString normalizedCorpusSlug(const QString& name, qsizetype maxLength);

// The folder part of a citation label (before the first " › "), trimmed.
QString citationCorpusLabel(const QString& label);

// The slug of the first (slug, label) pair whose trimmed label equals the trimmed label
// ignoring case; nothing for a blank label.
std::optional<QString> corpusSlugMatchingLabel(const std::optional<QString>& label,
    const QList<QPair<QString, QString>>& slugsAndLabels);
