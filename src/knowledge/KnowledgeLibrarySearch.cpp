#include "knowledge/KnowledgeLibrarySearch.h"

KnowledgeLibrarySearch::KnowledgeLibrarySearch(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibrarySearch::~KnowledgeLibrarySearch() = default;
