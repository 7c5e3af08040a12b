#include "knowledge/KnowledgeLibraryViewModel.h"

#include "knowledge/KnowledgeLibraryAdding.h"
#include "knowledge/KnowledgeLibraryGaps.h"
#include "knowledge/KnowledgeLibraryGraph.h"
#include "knowledge/KnowledgeLibraryJobs.h"
#include "knowledge/KnowledgeLibrarySearchSetup.h"

#include <utility>

QCoro::Task<> KnowledgeLibraryViewModel::leaveEntityGraph(CancelToken token)
{
    return m_graph->leaveEntityGraph(token);
}

QCoro::Task<> KnowledgeLibraryViewModel::loadGraph(CancelToken token, std::optional<QString> resultMessage)
{
    return m_graph->loadGraph(token, std::move(resultMessage));
}

void KnowledgeLibraryViewModel::resetGraphState(bool clearAll)
{
    m_graph->resetGraphState(clearAll);
}

QString KnowledgeLibraryViewModel::focusNodeIdForFolder(const QString& slug) const
{
    return m_graph->focusNodeIdForFolder(slug);
}

QString KnowledgeLibraryViewModel::graphOperationStatusText(const QString& fallback) const
{
    return m_graph->graphOperationStatusText(fallback);
}

void KnowledgeLibraryViewModel::searchKnowledgeForTopic(const QString& topic)
{
    // The gap search is the same search: trimmed topic, folder scope unless chosen, pinned panel.
    m_gaps->searchGapQuery(topic);
}

void KnowledgeLibraryViewModel::presentAddSheet(const std::optional<QString>& targetSlug)
{
    m_adding->presentAddSheet(targetSlug);
}

void KnowledgeLibraryViewModel::presentAddFromWebSheet()
{
    m_adding->presentAddFromWebSheet();
}

bool KnowledgeLibraryViewModel::showAddSheet() const
{
    return m_adding->showAddSheet();
}

const QString& KnowledgeLibraryViewModel::addTargetKey() const
{
    return m_adding->addTargetKey();
}

bool KnowledgeLibraryViewModel::addUseURL() const
{
    return m_adding->addUseURL();
}

void KnowledgeLibraryViewModel::stopStalenessSweep()
{
    m_searchSetup->stopStalenessSweep();
}

void KnowledgeLibraryViewModel::stopDigestStream()
{
    m_jobs->stopDigestStream();
}
