#include "knowledge/KnowledgeLibraryMaintenance.h"

KnowledgeLibraryMaintenance::KnowledgeLibraryMaintenance(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryMaintenance::~KnowledgeLibraryMaintenance() = default;
