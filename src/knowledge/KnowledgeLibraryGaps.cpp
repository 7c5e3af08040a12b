#include "knowledge/KnowledgeLibraryGaps.h"

KnowledgeLibraryGaps::KnowledgeLibraryGaps(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryGaps::~KnowledgeLibraryGaps() = default;
