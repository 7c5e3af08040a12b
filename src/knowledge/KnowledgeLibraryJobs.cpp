#include "knowledge/KnowledgeLibraryJobs.h"

KnowledgeLibraryJobs::KnowledgeLibraryJobs(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryJobs::~KnowledgeLibraryJobs() = default;
