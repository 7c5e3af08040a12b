#include "knowledge/KnowledgeWorkspaceSession.h"

#include "knowledge/KnowledgeLibraryViewModel.h"

#include <QSet>

namespace {

std::optional<QString> knowledgeOpenRequestText(const QVariantMap& userInfo, const char* key, const char* alternative)
{
    for (const char* name : {key, alternative}) {
        if (!name)
            continue;
        const QVariant value = userInfo.value(QString::fromLatin1(name));
        if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty())
            return value.toString().trimmed();
    }
    return std::nullopt;
}

} // namespace

KnowledgeWorkspaceSession::OpenRequest KnowledgeWorkspaceSession::OpenRequest::fromUserInfo(const QVariantMap& userInfo)
{
    OpenRequest request;
    request.corpus = knowledgeOpenRequestText(userInfo, "slug", "corpus");
    request.corpusLabel = knowledgeOpenRequestText(userInfo, "corpus_label", nullptr);
    request.query = knowledgeOpenRequestText(userInfo, "q", "query");
    request.source = knowledgeOpenRequestText(userInfo, "source", "source_slug");
    const QVariant page = userInfo.value(QStringLiteral("page"));
    bool isInteger = false;
    const qint64 pageNumber = page.toLongLong(&isInteger);
    if (page.isValid() && page.typeId() != QMetaType::QString && isInteger)
        request.page = pageNumber;
    static const QSet<QString> modes{QStringLiteral("search"), QStringLiteral("ask"), QStringLiteral("connections"),
                                     QStringLiteral("graph")};
    const std::optional<QString> mode = knowledgeOpenRequestText(userInfo, "mode", nullptr);
    if (mode && modes.contains(*mode))
        request.mode = mode;
    return request;
}

KnowledgeWorkspaceSession::KnowledgeWorkspaceSession(QObject* parent)
    : QObject(parent)
{
}

void KnowledgeWorkspaceSession::applyOpenRequest(const std::optional<QVariantMap>& userInfo)
{
    if (!userInfo)
        return;
    const OpenRequest request = OpenRequest::fromUserInfo(*userInfo);
    if (request.isEmpty())
        return;
    m_pending = request;
    emit pendingHandoffChanged();
}

void KnowledgeWorkspaceSession::clearPendingHandoff(KnowledgeLibraryViewModel* library)
{
    if (m_pending.isEmpty())
        return;
    const OpenRequest request = m_pending;
    m_pending = OpenRequest();
    if (library) {
        const std::optional<QString> label = request.corpusLabel ? request.corpusLabel : request.corpus;
        library->setPendingOpenRequest(label, request.source, request.page);
    }
    emit pendingHandoffChanged();
}

void KnowledgeWorkspaceSession::setKnowledgeWorkspaceForeground(bool value)
{
    if (m_isKnowledgeWorkspaceForeground == value)
        return;
    m_isKnowledgeWorkspaceForeground = value;
    emit isKnowledgeWorkspaceForegroundChanged();
}
