#pragma once

#include "knowledge/KnowledgeClaim.h"
#include "knowledge/KnowledgeContradiction.h"
#include "knowledge/KnowledgeEntity.h"
#include "knowledge/KnowledgeSearchHitRow.h"
#include "knowledge/KnowledgeSearchResponse.h"
#include "knowledge/KnowledgeSemanticTheme.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>

#include <optional>

// How the connections reply is asked for and what of it is shown.

// "knowledge/connections", with "topic", "q", "corpus", "related" and "theme_detail" items when
// they apply, in that order.
QString knowledgeConnectionsURL(const std::optional<QString>& topic, const std::optional<QString>& q,
                                const std::optional<QString>& corpus, bool related, bool themeDetail);

// A related hit as a row; nothing without a folder. The position keeps row ids unique.
std::optional<KnowledgeSearchHitRow> relatedHitRow(const KnowledgeSearchHitDTO& hit, qsizetype position);

// One item of a "related" reply as a row: the folder is its "corpus_slug" text, else the
// fallback, trimmed; nothing when that is empty.
std::optional<KnowledgeSearchHitRow> knowledgeRelatedHitRow(qsizetype position, const QJsonObject& item,
                                                            const QString& fallbackFolder);

// Elements without a usable label or text are not shown.
QList<KnowledgeSemanticTheme> filteredSemanticThemes(const std::optional<QList<KnowledgeSemanticTheme>>& themes);
QList<KnowledgeEntity> filteredEntities(const std::optional<QList<KnowledgeEntity>>& entities);
QList<KnowledgeClaim> filteredClaims(const std::optional<QList<KnowledgeClaim>>& claims);
QList<KnowledgeContradiction> filteredContradictions(const std::optional<QList<KnowledgeContradiction>>& contradictions);

// "disabled", "empty" or "ready" from the reply's word and what is shown.
QString connectionsEntitiesStateFor(const std::optional<QString>& word, const QList<KnowledgeEntity>& entities,
                                    const QList<KnowledgeClaim>& claims);
QString connectionsContradictionsStateFor(const std::optional<QString>& word,
                                          const QList<KnowledgeContradiction>& contradictions);

// The entity's key in graph node ids, trimmed and lower-cased (may be empty).
QString entityGraphKey(const KnowledgeEntity& entity);
// The key an entity is selected by; nothing without a usable key or label.
std::optional<QString> knowledgeEntitySelectionKey(const KnowledgeEntity& entity);

// "Negation", "Numeric", "Polarity", else "Contradiction".
QString knowledgeContradictionKindLabel(const KnowledgeContradiction& contradiction);
// The entity a contradiction is about, for display; nothing when it names none.
std::optional<QString> knowledgeContradictionEntityLabel(const KnowledgeContradiction& contradiction);

// The ranges (start, length) of every occurrence of the terms longer than one character, any case.
QList<QPair<qsizetype, qsizetype>> highlightedExcerptRanges(const QString& text, const QStringList& terms);
// The text with those ranges underlined.
QTextDocumentFragment highlightedExcerpt(const QString& text, const QStringList& terms);
