#include "knowledge/KnowledgeLibraryReader.h"

KnowledgeLibraryReader::KnowledgeLibraryReader(KnowledgeLibraryViewModel& library)
    : m_library(library)
{
}

KnowledgeLibraryReader::~KnowledgeLibraryReader() = default;
