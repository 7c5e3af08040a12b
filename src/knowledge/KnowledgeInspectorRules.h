#pragma once

#include "knowledge/KnowledgeSearchHitRow.h"
#include "knowledge/KnowledgeSourceRow.h"

#include <QList>
#include <QString>

#include <optional>

// What the knowledge inspector shows, from the model's state.
namespace KnowledgeInspectorRules {

enum class RelatedState { chooseDocument, chooseSpecificDocument, loading, failed, hits, none };

struct RelatedInputs
{
    bool hasSelectedDocument = false;
    bool isCorpusSynthesisReader = false;
    bool isLoading = false;
    bool loadFailed = false;
    bool loaded = false;
    qsizetype hitCount = 0;
};

RelatedState relatedState(const RelatedInputs& inputs);
// The related section's line for the states that show only text; empty for the others.
QString relatedText(RelatedState state);
// "folder|document", the key whose change reloads the related documents.
QString reloadKey(const std::optional<QString>& slug, const std::optional<QString>& sourceID);
// The page rail's height: 72 points a page, at most 240.
int railHeight(int pageCount);
// The row of the selected document among the folder's documents.
std::optional<KnowledgeSourceRow> selectedRow(const QList<KnowledgeSourceRow>& rows, const std::optional<QString>& sourceID);
// Why no original was kept, for a selected document without one.
std::optional<QString> originalSkipNote(const QList<KnowledgeSourceRow>& rows, const std::optional<QString>& sourceID);
// The title line of a related hit: the document's name, else its folder's.
QString hitTitle(const KnowledgeSearchHitRow& hit);
// "p. 12" for a page of 1 or more.
std::optional<QString> hitPageText(const KnowledgeSearchHitRow& hit);

} // namespace KnowledgeInspectorRules
