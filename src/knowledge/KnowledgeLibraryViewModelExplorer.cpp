#include "knowledge/KnowledgeLibraryViewModel.h"

QCoro::Task<> KnowledgeLibraryViewModel::leaveEntityGraph(CancelToken token)
{
    if (!graphCorpusSlug())
        co_return;
    if (m_graphLayer == u"entity") {
        setGraphLayer(QStringLiteral("concept"));
        setGraphSubgraphNote(QString());
    }
    setGraphFocusNodeId(QString());
    const std::optional<QString> noResultMessage;
    co_await token.task(loadGraph(token, noResultMessage));
}

void KnowledgeLibraryViewModel::searchKnowledgeForTopic(const QString& topic)
{
    // The gap search is the same search: trimmed topic, folder scope unless chosen, pinned panel.
    searchGapQuery(topic);
}
