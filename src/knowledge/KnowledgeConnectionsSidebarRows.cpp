#include "knowledge/KnowledgeConnectionsSidebarRows.h"
#include "knowledge/KnowledgeLibraryConnections.h"

#include "knowledge/KnowledgeConnectionsRules.h"
#include "knowledge/KnowledgeExplorerRules.h"
#include "knowledge/KnowledgeFolderPhase.h"
#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QCoreApplication>

namespace KnowledgeConnectionsSidebarRows {

namespace {

using Run = KnowledgeExplorerRun;
using Line = KnowledgeExplorerLine;

Run sidebarRun(const QString& text, Run::Font font, Run::Ink ink, Run::Capsule capsule = Run::Capsule::none)
{
    Run run;
    run.text = text;
    run.font = font;
    run.ink = ink;
    run.capsule = capsule;
    return run;
}

Line sidebarLine(QList<Run> runs, int maxLines = 1)
{
    Line line;
    line.runs = std::move(runs);
    line.maxLines = maxLines;
    return line;
}

// The "·" and library name that rows carry while every library is in scope.
void appendScopeLibrary(QList<Run>& runs, bool scopeAll, const QString& library)
{
    if (!scopeAll)
        return;
    runs.append(sidebarRun(QStringLiteral("·"), Run::Font::caption2, Run::Ink::secondary));
    runs.append(sidebarRun(library, Run::Font::caption2, Run::Ink::secondary));
}

QString sidebarCorpusName(const std::optional<QString>& label, const std::optional<QString>& slug)
{
    if (label)
        return *label;
    return slug.value_or(QString());
}

} // namespace

QList<KnowledgeExplorerRow> topicThemeRows(const KnowledgeLibraryViewModel& model)
{
    using namespace KnowledgeExplorerRules;
    QList<KnowledgeExplorerRow> rows;
    const QList<KnowledgeIntraCorpusTheme>& themes = model.connections()->connectionsThemes();
    for (qsizetype i = 0; i < std::min(themes.size(), kThemeRowLimit); ++i) {
        const KnowledgeIntraCorpusTheme& theme = themes.at(i);
        const bool selected = themeRowSelected(model.connections()->connectionsActiveTheme(), theme.label, theme.canonicalKey);
        KnowledgeExplorerRow row;
        row.id = theme.id();
        row.lines.append(sidebarLine({sidebarRun(theme.label, Run::Font::captionSemibold,
                                                 selected ? Run::Ink::accent : Run::Ink::primary)}));
        QList<Run> details{sidebarRun(knowledgeDocumentCountLabel(topicThemeDocumentCount(theme)), Run::Font::caption2,
                                      Run::Ink::secondary)};
        appendScopeLibrary(details, model.connections()->connectionsScopeAll(), sidebarCorpusName(theme.corpusLabel, theme.corpusSlug));
        row.lines.append(sidebarLine(details));
        row.accessibleLabel = topicThemeAccessibleLabel(theme);
        rows.append(row);
    }
    return rows;
}

QList<KnowledgeExplorerRow> semanticThemeRows(const KnowledgeLibraryViewModel& model)
{
    using namespace KnowledgeExplorerRules;
    QList<KnowledgeExplorerRow> rows;
    const QList<KnowledgeSemanticTheme>& themes = model.connections()->connectionsSemanticThemes();
    for (qsizetype i = 0; i < std::min(themes.size(), kThemeRowLimit); ++i) {
        const KnowledgeSemanticTheme& theme = themes.at(i);
        const bool selected = themeRowSelected(model.connections()->connectionsActiveTheme(), theme.label, theme.canonicalKey);
        KnowledgeExplorerRow row;
        row.id = theme.id();
        row.lines.append(sidebarLine(
            {sidebarRun(theme.label, Run::Font::captionSemibold, selected ? Run::Ink::accent : Run::Ink::primary),
             sidebarRun(QCoreApplication::translate("KnowledgeExplorer", "Semantic"), Run::Font::caption2Medium,
                        Run::Ink::primary, Run::Capsule::secondary15)}));
        QList<Run> details{sidebarRun(knowledgeDocumentCountLabel(semanticThemeDocumentCount(theme)), Run::Font::caption2,
                                      Run::Ink::secondary)};
        appendScopeLibrary(details, model.connections()->connectionsScopeAll(), sidebarCorpusName(theme.corpusLabel, theme.corpusSlug));
        if (theme.coherence) {
            details.append(sidebarRun(QStringLiteral("·"), Run::Font::caption2, Run::Ink::secondary));
            Run coherence = sidebarRun(coherenceText(*theme.coherence), Run::Font::caption2, Run::Ink::secondary);
            coherence.help = QCoreApplication::translate(
                "KnowledgeExplorer", "Mean cosine of cluster members to the centroid (not search relevance).");
            details.append(coherence);
        }
        row.lines.append(sidebarLine(details));
        const QString keywords = keywordsLine(theme.keywords);
        if (!keywords.isEmpty())
            row.lines.append(sidebarLine({sidebarRun(keywords, Run::Font::caption2, Run::Ink::tertiary)}));
        row.accessibleLabel = semanticThemeAccessibleLabel(theme);
        rows.append(row);
    }
    return rows;
}

QList<KnowledgeExplorerRow> entityRows(const KnowledgeLibraryViewModel& model)
{
    using namespace KnowledgeExplorerRules;
    QList<KnowledgeExplorerRow> rows;
    rows.reserve(model.connections()->connectionsEntities().size());
    const QString viewInGraph = QCoreApplication::translate("KnowledgeExplorer", "View in graph");
    for (const KnowledgeEntity& entity : model.connections()->connectionsEntities()) {
        const bool active = entityIsActive(model.connections()->connectionsActiveTheme(), entity);
        KnowledgeExplorerRow row;
        row.id = entity.id();
        row.lines.append(sidebarLine(
            {sidebarRun(entity.label, Run::Font::captionSemibold, active ? Run::Ink::accent : Run::Ink::primary),
             sidebarRun(entityKindBadge(entity), Run::Font::caption2Medium, Run::Ink::primary, Run::Capsule::secondary15)}));
        QList<Run> details{sidebarRun(entityMentionsText(entity), Run::Font::caption2, Run::Ink::secondary)};
        if (model.connections()->connectionsScopeAll())
            appendScopeLibrary(details, true, model.folderLabel(entity.corpusSlug));
        row.lines.append(sidebarLine(details));
        const QString keywords = keywordsLine(entity.keywords);
        if (!keywords.isEmpty())
            row.lines.append(sidebarLine({sidebarRun(keywords, Run::Font::caption2, Run::Ink::tertiary)}));
        row.accessibleLabel = entityAccessibleLabel(entity);
        if (model.connections()->entityCorpusSlug(entity)) {
            row.trailingSymbol = QStringLiteral("point.3.connected.trianglepath.dotted");
            row.trailingHelp = viewInGraph;
            row.trailingAccessibleLabel = QStringLiteral("View ") + entity.label + QStringLiteral(" in graph");
        }
        rows.append(row);
    }
    return rows;
}

QList<KnowledgeExplorerRow> claimRows(const KnowledgeLibraryViewModel& model)
{
    using namespace KnowledgeExplorerRules;
    QList<KnowledgeExplorerRow> rows;
    rows.reserve(model.connections()->connectionsClaims().size());
    for (const KnowledgeClaim& claim : model.connections()->connectionsClaims()) {
        KnowledgeExplorerRow row;
        row.id = claim.id;
        row.lineSpacing = 4;
        row.lines.append(sidebarLine({sidebarRun(claim.claimText, Run::Font::caption, Run::Ink::primary)}, 3));
        QList<Run> chips;
        for (const QString& label : claimChipLabels(claim))
            chips.append(sidebarRun(label, Run::Font::caption2Medium, Run::Ink::primary, Run::Capsule::secondary12));
        if (model.connections()->connectionsScopeAll())
            appendScopeLibrary(chips, true, model.folderLabel(claim.corpusSlug));
        if (!chips.isEmpty())
            row.lines.append(sidebarLine(chips));
        row.enabled = claim.entityDisplayLabel().has_value();
        row.accessibleLabel = claimAccessibleLabel(claim);
        rows.append(row);
    }
    return rows;
}

QList<KnowledgeExplorerRow> contradictionRows(const KnowledgeLibraryViewModel& model)
{
    using namespace KnowledgeExplorerRules;
    QList<KnowledgeExplorerRow> rows;
    for (const KnowledgeContradiction& contradiction : model.connections()->connectionsContradictions()) {
        KnowledgeExplorerRow row;
        row.id = contradiction.id;
        row.lineSpacing = 4;
        const std::optional<QString> entity = knowledgeContradictionEntityLabel(contradiction);
        QList<Run> head{sidebarRun(knowledgeContradictionKindLabel(contradiction), Run::Font::caption2Medium,
                                   Run::Ink::primary, Run::Capsule::orange18)};
        if (entity)
            head.append(sidebarRun(*entity, Run::Font::caption2Semibold, Run::Ink::secondary));
        row.lines.append(sidebarLine(head));
        if (contradiction.claimA)
            row.lines.append(sidebarLine({sidebarRun(contradiction.claimA->text, Run::Font::caption, Run::Ink::primary)}, 2));
        if (contradiction.claimB)
            row.lines.append(sidebarLine(
                {sidebarRun(QStringLiteral("vs ") + contradiction.claimB->text, Run::Font::caption, Run::Ink::secondary)}, 2));
        const QString sourceA = contradiction.claimA ? model.connections()->claimSideSourceLabel(contradiction.claimA, contradiction.corpusSlug)
                                                     : QString();
        const QString sourceB = contradiction.claimB ? model.connections()->claimSideSourceLabel(contradiction.claimB, contradiction.corpusSlug)
                                                     : QString();
        QList<Run> sources;
        if (contradiction.claimA)
            sources.append(sidebarRun(sourceA, Run::Font::caption2, Run::Ink::secondary));
        if (contradiction.claimA && contradiction.claimB)
            sources.append(sidebarRun(QStringLiteral("·"), Run::Font::caption2, Run::Ink::secondary));
        if (contradiction.claimB)
            sources.append(sidebarRun(sourceB, Run::Font::caption2, Run::Ink::secondary));
        if (model.connections()->connectionsScopeAll())
            appendScopeLibrary(sources, true, model.folderLabel(contradiction.corpusSlug));
        if (!sources.isEmpty())
            row.lines.append(sidebarLine(sources));
        row.enabled = entity.has_value();
        row.accessibleLabel = contradictionAccessibleLabel(contradiction, sourceA, sourceB);
        rows.append(row);
    }
    return rows;
}

QList<KnowledgeExplorerRow> sharedTopicRows(const KnowledgeLibraryViewModel& model)
{
    QList<KnowledgeExplorerRow> rows;
    for (const KnowledgeSharedTopic& topic : model.connections()->connectionsTopics()) {
        KnowledgeExplorerRow row;
        row.id = topic.id();
        row.lineSpacing = 4;
        row.verticalPadding = 10;
        row.interactive = false;
        row.lines.append(sidebarLine({sidebarRun(topic.topic, Run::Font::subheadlineSemibold, Run::Ink::primary)}, 20));
        row.lines.append(sidebarLine(
            {sidebarRun(KnowledgeExplorerRules::sharedTopicLibrariesLine(topic), Run::Font::caption2, Run::Ink::secondary)},
            20));
        row.accessibleLabel = topic.topic;
        rows.append(row);
    }
    return rows;
}

QList<KnowledgeExplorerRow> connectionNoteRows(const KnowledgeLibraryViewModel& model)
{
    QList<KnowledgeExplorerRow> rows;
    for (const KnowledgeConnectionBullet& note : model.connections()->connectionBullets()) {
        KnowledgeExplorerRow row;
        row.id = note.id();
        row.verticalPadding = 6;
        row.lines.append(
            sidebarLine({sidebarRun(note.corpusLabel.value_or(QString()), Run::Font::captionSemibold, Run::Ink::primary)}, 20));
        row.lines.append(sidebarLine({sidebarRun(note.text.value_or(QString()), Run::Font::caption, Run::Ink::primary)}, 20));
        row.accessibleLabel = note.corpusLabel.value_or(QString()) + QStringLiteral(", ") + note.text.value_or(QString());
        rows.append(row);
    }
    return rows;
}

QList<KnowledgeExplorerRow> themeDocumentRows(const KnowledgeLibraryViewModel& model)
{
    using namespace KnowledgeExplorerRules;
    QList<KnowledgeExplorerRow> rows;
    const std::optional<QString>& selectedKey = model.connections()->connectionsSelectedSourceKey();
    for (const KnowledgeConnectionSource& source : themeDocuments(model.connections()->connectionsThemeDetail())) {
        KnowledgeExplorerRow row;
        row.id = source.id();
        row.lineSpacing = 4;
        row.verticalPadding = 6;
        const bool selected = selectedKey && *selectedKey == row.id;
        row.highlighted = selected;
        QList<Run> title{sidebarRun(documentName(source), selected ? Run::Font::bodySemibold : Run::Font::body,
                                    Run::Ink::primary)};
        if (source.membership == u"semantic")
            title.append(sidebarRun(QCoreApplication::translate("KnowledgeExplorer", "thematic"), Run::Font::caption2Medium,
                                    Run::Ink::primary, Run::Capsule::accent15));
        QList<Run> line = title;
        row.lines.append(sidebarLine(line));
        if (const std::optional<DocumentLocation> location = documentLocationLine(source))
            row.lines.append(sidebarLine({sidebarRun(location->text,
                                                     location->medium ? Run::Font::caption2Medium : Run::Font::caption2,
                                                     Run::Ink::secondary)}));
        if (model.connections()->connectionsScopeAll() && source.corpusSlug) {
            for (const KnowledgeCorpusRow& corpus : model.corpora()) {
                if (corpus.slug == *source.corpusSlug) {
                    row.lines.append(sidebarLine({sidebarRun(corpus.label, Run::Font::caption2, Run::Ink::secondary)}));
                    break;
                }
            }
        }
        if (const std::optional<DocumentText> text = documentTextLine(source)) {
            if (text->excerpt)
                row.lines.append(sidebarLine({sidebarRun(text->text, Run::Font::caption, Run::Ink::secondary)}, 3));
            else
                row.lines.append(sidebarLine({sidebarRun(text->text, Run::Font::caption2, Run::Ink::secondary)}));
        }
        row.accessibleLabel = documentName(source);
        rows.append(row);
    }
    return rows;
}

QList<KnowledgeExplorerRow> relatedHitRows(const KnowledgeLibraryViewModel& model)
{
    QList<KnowledgeExplorerRow> rows;
    for (const KnowledgeSearchHitRow& hit : model.connections()->connectionsRelatedHits()) {
        KnowledgeExplorerRow row;
        row.id = hit.id;
        row.lineSpacing = 4;
        const QString title = hit.sourceName.isEmpty() ? hit.corpusLabel : hit.sourceName;
        row.lines.append(sidebarLine({sidebarRun(title, Run::Font::captionSemibold, Run::Ink::primary)}));
        if (hit.page && *hit.page >= 1) {
            //: Knowledge hit page
            const QString page = QCoreApplication::translate("KnowledgeExplorer", "p. %1").arg(*hit.page);
            row.lines.append(sidebarLine({sidebarRun(page, Run::Font::caption2, Run::Ink::secondary)}));
        }
        row.lines.append(sidebarLine({sidebarRun(hit.snippet, Run::Font::caption, Run::Ink::primary)}, 40));
        row.accessibleLabel = title;
        rows.append(row);
    }
    return rows;
}

} // namespace KnowledgeConnectionsSidebarRows
