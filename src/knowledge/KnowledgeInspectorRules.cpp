#include "knowledge/KnowledgeInspectorRules.h"

#include "knowledge/KnowledgeProgressText.h"

#include <QCoreApplication>

#include <algorithm>

namespace KnowledgeInspectorRules {

RelatedState relatedState(const RelatedInputs& inputs)
{
    if (!inputs.hasSelectedDocument)
        return inputs.isCorpusSynthesisReader ? RelatedState::chooseSpecificDocument : RelatedState::chooseDocument;
    if (inputs.isLoading)
        return RelatedState::loading;
    if (inputs.loadFailed)
        return RelatedState::failed;
    if (inputs.hitCount > 0 || !inputs.loaded)
        return RelatedState::hits;
    return RelatedState::none;
}

QString relatedText(RelatedState state)
{
    switch (state) {
    case RelatedState::chooseDocument:
        return QCoreApplication::translate("KnowledgeInspector", "Select a document to see related documents.");
    case RelatedState::chooseSpecificDocument:
        return QCoreApplication::translate("KnowledgeInspector", "Open a specific document to see related documents.");
    case RelatedState::loading:
        return QCoreApplication::translate("KnowledgeInspector", "Finding related…");
    case RelatedState::failed:
        return QCoreApplication::translate("KnowledgeInspector", "Could not load related content.");
    case RelatedState::none:
        return QCoreApplication::translate("KnowledgeInspector", "No related documents found.");
    case RelatedState::hits:
        break;
    }
    return QString();
}

QString reloadKey(const std::optional<QString>& slug, const std::optional<QString>& sourceID)
{
    return slug.value_or(QString()) + u'|' + sourceID.value_or(QString());
}

int railHeight(int pageCount)
{
    return std::min(72 * pageCount, 240);
}

std::optional<KnowledgeSourceRow> selectedRow(const QList<KnowledgeSourceRow>& rows, const std::optional<QString>& sourceID)
{
    if (!sourceID)
        return std::nullopt;
    for (const KnowledgeSourceRow& row : rows) {
        if (row.slug == *sourceID)
            return row;
    }
    return std::nullopt;
}

std::optional<QString> originalSkipNote(const QList<KnowledgeSourceRow>& rows, const std::optional<QString>& sourceID)
{
    const std::optional<KnowledgeSourceRow> row = selectedRow(rows, sourceID);
    if (!row || row->hasOriginal)
        return std::nullopt;
    if (row->originalSkipped.isEmpty())
        return std::nullopt;
    return knowledgeOriginalSkipMessage(row->originalSkipped);
}

QString hitTitle(const KnowledgeSearchHitRow& hit)
{
    return hit.sourceName.isEmpty() ? hit.corpusLabel : hit.sourceName;
}

std::optional<QString> hitPageText(const KnowledgeSearchHitRow& hit)
{
    if (!hit.page || *hit.page < 1)
        return std::nullopt;
    return QCoreApplication::translate("KnowledgeInspector", "p. %1").arg(*hit.page);
}

} // namespace KnowledgeInspectorRules
