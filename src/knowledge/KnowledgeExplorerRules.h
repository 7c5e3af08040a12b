#pragma once

#include "knowledge/KnowledgeClaim.h"
#include "knowledge/KnowledgeConnectionSource.h"
#include "knowledge/KnowledgeConnectionsResponse.h"
#include "knowledge/KnowledgeContradiction.h"
#include "knowledge/KnowledgeCorpusRow.h"
#include "knowledge/KnowledgeEntity.h"
#include "knowledge/KnowledgeIntraCorpusTheme.h"
#include "knowledge/KnowledgeSemanticTheme.h"
#include "knowledge/KnowledgeSharedTopic.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the connections explorer and the graph sheet show for the model's state: empty texts,
// row lines, accessibility sentences and the chat prompts. Pure functions, so the views stay thin.
namespace KnowledgeExplorerRules {

// At most this many rows in each theme list; the "refine" hint shows past it.
inline constexpr qsizetype kThemeRowLimit = 80;
inline constexpr qsizetype kKeywordLimit = 6;
inline constexpr qsizetype kClaimChipLimit = 4;

QString themesEmptyText(const std::optional<QString>& selectedSlug,
                        const QList<KnowledgeMissingConnectionsCorpus>& missingIndex,
                        const QList<KnowledgeCorpusRow>& corpora);
QString semanticThemesEmptyText(const QString& searchQuery, const std::optional<QString>& activeTheme);
QString entitiesEmptyText(const QString& searchQuery, const std::optional<QString>& activeTheme, const QString& state);
QString claimsEmptyText(const QString& searchQuery, const std::optional<QString>& activeTheme, const QString& state);
QString contradictionsEmptyText(const QString& searchQuery, const std::optional<QString>& activeTheme,
                                const QString& state);

// Whether a theme row is the active theme (case-insensitive, untrimmed).
bool themeRowSelected(const std::optional<QString>& activeTheme, const QString& label,
                      const std::optional<QString>& canonicalKey);
bool entityIsActive(const std::optional<QString>& activeTheme, const KnowledgeEntity& entity);

// The documents a theme row counts, as its details line shows them.
qint64 topicThemeDocumentCount(const KnowledgeIntraCorpusTheme& theme);
qint64 semanticThemeDocumentCount(const KnowledgeSemanticTheme& theme);
QString topicThemeAccessibleLabel(const KnowledgeIntraCorpusTheme& theme);
QString semanticThemeAccessibleLabel(const KnowledgeSemanticTheme& theme);
// "coherence 0.46"
QString coherenceText(double coherence);
// The first six keywords joined with ", "; empty without keywords.
QString keywordsLine(const std::optional<QStringList>& keywords);
// The key a topic theme row selects: the trimmed label, else the canonical key as sent.
QString topicThemeSelectionKey(const KnowledgeIntraCorpusTheme& theme);

// "Proper" or "Term".
QString entityKindBadge(const KnowledgeEntity& entity);
QString entityMentionsText(const KnowledgeEntity& entity);
QString entityAccessibleLabel(const KnowledgeEntity& entity);

// The chips of a claim: its usable entity labels as received, the first four.
QStringList claimChipLabels(const KnowledgeClaim& claim);
QString claimAccessibleLabel(const KnowledgeClaim& claim);

// The spoken sentence of a contradiction row, given its two source labels.
QString contradictionAccessibleLabel(const KnowledgeContradiction& contradiction, const QString& sourceA,
                                     const QString& sourceB);

// Middle column: the theme documents and what each row shows.
QList<KnowledgeConnectionSource> themeDocuments(const std::optional<KnowledgeThemeDetail>& detail);
QString themeTitle(const std::optional<KnowledgeThemeDetail>& detail, const std::optional<QString>& activeTheme);
// "12 documents" or "12 documents · 9 indexed · 3 thematic"; nothing without a positive count.
std::optional<QString> themeDocumentsCountLine(const std::optional<KnowledgeThemeDetail>& detail);
QString documentName(const KnowledgeConnectionSource& source);
struct DocumentLocation
{
    QString text;
    bool medium = false; // locator and page lines; the relative path is regular
};
std::optional<DocumentLocation> documentLocationLine(const KnowledgeConnectionSource& source);
struct DocumentText
{
    QString text;
    bool excerpt = false; // the excerpt (caption, up to three lines); else the topics line
};
std::optional<DocumentText> documentTextLine(const KnowledgeConnectionSource& source);
// The passage link's title; `semibold` for a locator. Nothing when no candidate has text.
struct PassageLink
{
    QString title;
    bool semibold = false;
};
std::optional<PassageLink> passageLinkTitle(const QString& locator, const KnowledgeConnectionSource& source);
bool summaryRepeatsExcerpt(const QString& excerpt, const QString& summary);

// Lower sidebar sections.
QString sharedTopicLibrariesLine(const KnowledgeSharedTopic& topic);
// "just now", "5m ago", "3h ago", "2d ago"; a text that is no ISO 8601 time, trimmed.
QString knowledgeRelativeAgeLabel(const QString& timestamp, const QDateTime& now);
QString knowledgeGapAskPrompt(const QString& query);
QString knowledgeTopicStrengthenPrompt(const QString& topic);
QString topicAnswerCountText(qint64 count);

// The graph sheet.
struct GraphEmptyState
{
    QString title;
    QString description;
};
GraphEmptyState graphCanvasEmptyState(const QString& layer, const QString& subgraphNote);
inline const QString& graphLoadingText()
{
    static const QString text = QStringLiteral("Loading graph…");
    return text;
}
QString graphPassageHeading(const QString& title);

} // namespace KnowledgeExplorerRules
