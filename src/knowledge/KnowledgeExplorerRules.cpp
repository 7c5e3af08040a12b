#include "knowledge/KnowledgeExplorerRules.h"

#include "knowledge/KnowledgeConnectionsRules.h"
#include "knowledge/KnowledgeFolderPhase.h"

#include <QCoreApplication>

#include <cmath>

namespace KnowledgeExplorerRules {

namespace {

QString explorerText(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("KnowledgeExplorer", text, comment);
}

bool explorerHasTrimmedText(const QString& text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

QString themesEmptyText(const std::optional<QString>& selectedSlug,
                        const QList<KnowledgeMissingConnectionsCorpus>& missingIndex,
                        const QList<KnowledgeCorpusRow>& corpora)
{
    if (selectedSlug) {
        for (const KnowledgeMissingConnectionsCorpus& missing : missingIndex) {
            if (!missing.slug || *missing.slug != *selectedSlug)
                continue;
            if (missing.reason == u"corrupt")
                return explorerText("Connections data for this library is unreadable (the file may be corrupt). Use "
                                    "Advanced → Rebuild connections to regenerate it.");
            return explorerText("Connections are not ready yet. Use Advanced → Rebuild connections after your library "
                                "finishes setting up.");
        }
        for (const KnowledgeCorpusRow& row : corpora) {
            if (row.slug != *selectedSlug)
                continue;
            if (row.digestStatus == u"complete")
                return explorerText("No themes yet. Available after your library finishes setting up, or use Advanced → "
                                    "Rebuild connections.");
            break;
        }
    }
    return explorerText("Connections appear after your library finishes setting up.");
}

QString semanticThemesEmptyText(const QString& searchQuery, const std::optional<QString>& activeTheme)
{
    if (explorerHasTrimmedText(searchQuery))
        return explorerText("No semantic themes match your search.");
    if (activeTheme)
        return explorerText("No embedding clusters share documents with this topic. Try clearing the theme filter to "
                            "browse all semantic themes.");
    return explorerText("Themes from search will appear after your library finishes setting up (or if this feature is "
                        "disabled).");
}

QString entitiesEmptyText(const QString& searchQuery, const std::optional<QString>& activeTheme, const QString& state)
{
    if (explorerHasTrimmedText(searchQuery))
        return explorerText("No entities match your search.");
    if (activeTheme)
        return explorerText("No entities in documents tagged with this theme (or matching by name).");
    if (state == u"empty")
        return explorerText("No entities in this library yet. Available after your library finishes setting up.");
    return explorerText("Entities appear after your library finishes setting up (or if this feature is disabled).");
}

QString claimsEmptyText(const QString& searchQuery, const std::optional<QString>& activeTheme, const QString& state)
{
    if (explorerHasTrimmedText(searchQuery))
        return explorerText("No claims match your search.");
    if (activeTheme)
        return explorerText("No claims in documents tagged with this theme (or matching in text).");
    if (state == u"empty")
        return explorerText("No claims in this library yet. Available after your library finishes setting up.");
    return explorerText("Claims appear after your library finishes setting up (or if this feature is disabled).");
}

QString contradictionsEmptyText(const QString& searchQuery, const std::optional<QString>& activeTheme,
                                const QString& state)
{
    if (explorerHasTrimmedText(searchQuery))
        return explorerText("No contradictions match your search.");
    if (activeTheme)
        return explorerText("No contradictions linked to this theme's entities or documents.");
    if (state == u"empty")
        return explorerText("No contradictions in this library yet. Available after your library finishes setting up.");
    return explorerText("No contradictions yet. They appear when heuristic detection finds conflicting claims across "
                        "documents.");
}

bool themeRowSelected(const std::optional<QString>& activeTheme, const QString& label,
                      const std::optional<QString>& canonicalKey)
{
    if (!activeTheme)
        return false;
    const QString active = activeTheme->toLower();
    if (active.isEmpty())
        return false;
    return active == label.toLower() || active == canonicalKey.value_or(QString()).toLower();
}

bool entityIsActive(const std::optional<QString>& activeTheme, const KnowledgeEntity& entity)
{
    if (!activeTheme)
        return false;
    const QString active = activeTheme->toLower();
    if (active.isEmpty())
        return false;
    return active == entity.label.toLower() || active == entity.canonicalKey.value_or(QString()).toLower()
           || active == entity.entityKey.value_or(QString()).toLower();
}

qint64 topicThemeDocumentCount(const KnowledgeIntraCorpusTheme& theme)
{
    if (theme.sourceCount)
        return *theme.sourceCount;
    if (theme.sourceSlugs)
        return theme.sourceSlugs->size();
    return 0;
}

qint64 semanticThemeDocumentCount(const KnowledgeSemanticTheme& theme)
{
    if (theme.sourceSlugs)
        return theme.sourceSlugs->size();
    return theme.size.value_or(0);
}

// The spoken count is the one the row shows, so a theme known only by its document list is
// not announced as empty.
QString topicThemeAccessibleLabel(const KnowledgeIntraCorpusTheme& theme)
{
    return theme.label + QStringLiteral(", ") + knowledgeDocumentCountLabel(topicThemeDocumentCount(theme));
}

QString semanticThemeAccessibleLabel(const KnowledgeSemanticTheme& theme)
{
    return theme.label + QStringLiteral(", semantic cluster, ")
           + knowledgeDocumentCountLabel(semanticThemeDocumentCount(theme));
}

QString coherenceText(double coherence)
{
    return QStringLiteral("coherence ") + QString::asprintf("%.2f", coherence);
}

QString keywordsLine(const std::optional<QStringList>& keywords)
{
    if (!keywords || keywords->isEmpty())
        return QString();
    return keywords->mid(0, kKeywordLimit).join(QStringLiteral(", "));
}

QString topicThemeSelectionKey(const KnowledgeIntraCorpusTheme& theme)
{
    const QString label = theme.label.trimmed();
    if (!label.isEmpty())
        return label;
    return theme.canonicalKey.value_or(QString());
}

QString entityKindBadge(const KnowledgeEntity& entity)
{
    return entity.kind.value_or(QString()).toLower() == u"proper" ? explorerText("Proper") : explorerText("Term");
}

QString entityMentionsText(const KnowledgeEntity& entity)
{
    return explorerText("%1 mentions").arg(entity.mentionCount.value_or(0));
}

QString entityAccessibleLabel(const KnowledgeEntity& entity)
{
    return entity.label + QStringLiteral(", ") + entityKindBadge(entity) + QStringLiteral(" entity, ")
           + QString::number(entity.mentionCount.value_or(0)) + QStringLiteral(" mentions");
}

QStringList claimChipLabels(const KnowledgeClaim& claim)
{
    QStringList chips;
    for (const QString& label : claim.entityLabels.value_or(QStringList())) {
        const QString trimmed = label.trimmed();
        if (trimmed.isEmpty() || trimmed == u"Entity")
            continue;
        chips.append(label);
        if (chips.size() == kClaimChipLimit)
            break;
    }
    return chips;
}

QString claimAccessibleLabel(const KnowledgeClaim& claim)
{
    if (claim.entityDisplayLabel())
        return claim.claimText;
    return claim.claimText + QStringLiteral(", not linked to an entity");
}

QString contradictionAccessibleLabel(const KnowledgeContradiction& contradiction, const QString& sourceA,
                                     const QString& sourceB)
{
    const QString kind = knowledgeContradictionKindLabel(contradiction);
    if (const std::optional<QString> entity = knowledgeContradictionEntityLabel(contradiction)) {
        return QStringLiteral("Contradiction (") + kind + QStringLiteral(") about ") + *entity
               + QStringLiteral(" between ") + sourceA + QStringLiteral(" and ") + sourceB;
    }
    return QStringLiteral("Contradiction (") + kind + QStringLiteral("), not linked to an entity, between ") + sourceA
           + QStringLiteral(" and ") + sourceB;
}

QList<KnowledgeConnectionSource> themeDocuments(const std::optional<KnowledgeThemeDetail>& detail)
{
    if (!detail || !detail->sources)
        return {};
    return *detail->sources;
}

QString themeTitle(const std::optional<KnowledgeThemeDetail>& detail, const std::optional<QString>& activeTheme)
{
    if (detail && detail->label)
        return *detail->label;
    return activeTheme.value_or(QString());
}

std::optional<QString> themeDocumentsCountLine(const std::optional<KnowledgeThemeDetail>& detail)
{
    if (!detail || !detail->sourceCount || *detail->sourceCount <= 0)
        return std::nullopt;
    const qint64 total = *detail->sourceCount;
    const qint64 tagged = detail->taggedSourceCount.value_or(0);
    const qint64 semantic = detail->semanticSourceCount.value_or(0);
    if (semantic < 1)
        return knowledgeDocumentCountLabel(total);
    //: Knowledge theme documents, indexed and thematic counts
    return explorerText("%1 · %2 indexed · %3 thematic")
        .arg(knowledgeDocumentCountLabel(total))
        .arg(tagged)
        .arg(semantic);
}

QString documentName(const KnowledgeConnectionSource& source)
{
    if (source.filename)
        return *source.filename;
    if (source.slug)
        return *source.slug;
    return explorerText("Document");
}

std::optional<DocumentLocation> documentLocationLine(const KnowledgeConnectionSource& source)
{
    const bool hasPage = source.page && *source.page >= 1;
    const QString locator = source.passageLocator.value_or(QString());
    if (!locator.isEmpty()) {
        QString text = locator;
        if (hasPage)
            text += QStringLiteral(" · page ") + QString::number(*source.page);
        return DocumentLocation{text, true};
    }
    if (hasPage)
        return DocumentLocation{explorerText("page ") + QString::number(*source.page), true};
    const QString relPath = source.relPath.value_or(QString());
    if (!relPath.isEmpty())
        return DocumentLocation{relPath, false};
    return std::nullopt;
}

std::optional<DocumentText> documentTextLine(const KnowledgeConnectionSource& source)
{
    const QString excerpt = source.connectionExcerpt.value_or(QString());
    if (!excerpt.isEmpty())
        return DocumentText{excerpt, true};
    const QStringList topics = source.topicLabels.value_or(QStringList());
    if (!topics.isEmpty())
        return DocumentText{explorerText("Topics: ") + topics.join(QStringLiteral(", ")), false};
    return std::nullopt;
}

std::optional<PassageLink> passageLinkTitle(const QString& locator, const KnowledgeConnectionSource& source)
{
    if (explorerHasTrimmedText(locator))
        return PassageLink{locator, true};
    const QString ownLocator = source.passageLocator.value_or(QString());
    if (explorerHasTrimmedText(ownLocator))
        return PassageLink{ownLocator, true};
    const QString relPath = source.relPath.value_or(QString());
    if (explorerHasTrimmedText(relPath))
        return PassageLink{relPath, false};
    const QString filename = source.filename.value_or(QString());
    if (explorerHasTrimmedText(filename))
        return PassageLink{filename, false};
    return std::nullopt;
}

bool summaryRepeatsExcerpt(const QString& excerpt, const QString& summary)
{
    const QString e = excerpt.trimmed();
    const QString s = summary.trimmed();
    if (e.isEmpty() || s.isEmpty())
        return false;
    if (s.startsWith(e))
        return true;
    if (e.startsWith(s.left(220)))
        return true;
    const qsizetype breakAt = s.indexOf(QStringLiteral("\n\n"));
    const QString paragraph = (breakAt < 0 ? s : s.left(breakAt)).trimmed();
    return !paragraph.isEmpty() && paragraph.toLower().startsWith(e.left(180).toLower());
}

QString sharedTopicLibrariesLine(const KnowledgeSharedTopic& topic)
{
    QStringList names;
    for (const KnowledgeTopicCorpus& corpus : topic.corpora.value_or(QList<KnowledgeTopicCorpus>())) {
        if (corpus.label)
            names.append(*corpus.label);
        else if (corpus.slug)
            names.append(*corpus.slug);
    }
    return names.join(QStringLiteral(", "));
}

QString knowledgeRelativeAgeLabel(const QString& timestamp, const QDateTime& now)
{
    const QString trimmed = timestamp.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QDateTime when = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!when.isValid())
        return trimmed;
    const qint64 seconds = std::max<qint64>(0, when.secsTo(now));
    if (seconds < 60)
        return explorerText("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    return QString::number(seconds / 86400) + QStringLiteral("d ago");
}

QString knowledgeGapAskPrompt(const QString& query)
{
    return QStringLiteral("Search my knowledge libraries for “") + query.trimmed()
           + QStringLiteral("” and answer using only cited documents from my library.");
}

QString knowledgeTopicStrengthenPrompt(const QString& topic)
{
    return QStringLiteral("I'd like to strengthen what you know about \"") + topic.trimmed()
           + QStringLiteral("\" from my knowledge libraries. What can you find, and what still seems thin?");
}

QString topicAnswerCountText(qint64 count)
{
    //: Topic confidence answer count
    return explorerText("%1 chats").arg(count);
}

GraphEmptyState graphCanvasEmptyState(const QString& layer, const QString& subgraphNote)
{
    if (layer == u"entity") {
        if (subgraphNote == u"rebuild_graph")
            return {explorerText("No entity graph"),
                    explorerText("No linked excerpts for this entity yet. Refresh suggestions to view them.")};
        return {explorerText("No entity graph"), explorerText("Select an entity and use View in graph from Connections.")};
    }
    if (layer == u"similarity")
        return {explorerText("No related graph"),
                explorerText("Related links appear after your library finishes setting up.")};
    return {explorerText("No concept graph"), explorerText("Topics and links appear after your library finishes setting up.")};
}

QString graphPassageHeading(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? explorerText("Excerpt") : trimmed;
}

} // namespace KnowledgeExplorerRules
