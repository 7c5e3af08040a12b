#include "knowledge/KnowledgeLibrarySearchSetup.h"

KnowledgeLibrarySearchSetup::KnowledgeLibrarySearchSetup(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibrarySearchSetup::~KnowledgeLibrarySearchSetup() = default;
