#include "knowledge/KnowledgeOriginalLoader.h"

KnowledgeOriginalLoader::KnowledgeOriginalLoader(QObject* parent)
    : QObject(parent)
{
}

void KnowledgeOriginalLoader::prepare(quint64 requestID)
{
    clearShown();
    m_requestID = requestID;
    emit changed();
}

void KnowledgeOriginalLoader::reset()
{
    ++m_requestID;
    m_isLoading = false;
    clearShown();
    emit changed();
}

void KnowledgeOriginalLoader::clearShown()
{
    m_image = QImage();
    m_previewURL.reset();
    m_kind = KnowledgeOriginalKind::none;
    m_failure = KnowledgeOriginalFailure::none;
    m_etag.clear();
}
