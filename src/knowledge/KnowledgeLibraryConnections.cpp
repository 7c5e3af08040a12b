#include "knowledge/KnowledgeLibraryConnections.h"

KnowledgeLibraryConnections::KnowledgeLibraryConnections(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryConnections::~KnowledgeLibraryConnections() = default;
