#pragma once

#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeTopicPublished.h"

// The knowledge library's gaps and topic confidence, and the searches and additions a gap
// starts. Its published fields announce their changes through the library's gapsChanged.
class KnowledgeLibraryGaps
{
public:
    explicit KnowledgeLibraryGaps(KnowledgeLibraryViewModel& library);
    ~KnowledgeLibraryGaps();

    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeGapRow>, knowledgeGaps, setKnowledgeGaps, gapsChanged);
    KAVO_KNOWLEDGE_TOPIC_PUBLISHED(QList<KnowledgeTopicConfidenceRow>, topicConfidenceRows, setTopicConfidenceRows,
                                   gapsChanged);

public:
    QCoro::Task<> loadKnowledgeGaps(CancelToken token);
    QCoro::Task<bool> resolveGap(CancelToken token, QString id);
    QCoro::Task<> dismissGap(CancelToken token, KnowledgeGapRow gap);
    void searchGapQuery(const QString& query);
    void addDocumentsForGap(const KnowledgeGapRow& gap);
    bool hasAddGapHint() const;
    QCoro::Task<> openAddSheetForGap(CancelToken token, KnowledgeGapRow gap);
    // "75% familiar"; confidences outside 0…1 are clamped.
    static QString familiarityLabel(const KnowledgeTopicConfidenceRow& row);

private:
    KnowledgeLibraryViewModel& m_library;
};
