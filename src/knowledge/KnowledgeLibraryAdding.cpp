#include "knowledge/KnowledgeLibraryAdding.h"

KnowledgeLibraryAdding::KnowledgeLibraryAdding(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryAdding::~KnowledgeLibraryAdding() = default;
