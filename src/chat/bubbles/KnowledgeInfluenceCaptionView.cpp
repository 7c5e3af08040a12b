#include "chat/bubbles/KnowledgeInfluenceCaptionView.h"

#include "app/AppState.h"
#include "platform/Notifications.h"

KnowledgeInfluenceCaptionView::KnowledgeInfluenceCaptionView(const QString& text, const std::optional<QString>& corpusSlug,
                                                             const std::optional<QString>& query, AppState* appState,
                                                             QWidget* parent)
    : InfluenceCaptionRow(QStringLiteral("books.vertical"), text, parent)
    , m_corpusSlug(corpusSlug)
    , m_query(query)
    , m_appState(appState)
{
    //: Knowledge influence caption help
    const QString help = tr("Open Knowledge Library");
    //: VO knowledge influence caption
    const QString label = tr("Knowledge influence: %1. Open Knowledge Library.").arg(text);
    setLink(true, help, label);
}

std::optional<QVariantMap> KnowledgeInfluenceCaptionView::openRequest(const std::optional<QString>& corpusSlug,
                                                                      const std::optional<QString>& query)
{
    QVariantMap request;
    if (corpusSlug && !corpusSlug->isEmpty())
        request.insert(QStringLiteral("slug"), *corpusSlug);
    if (query && !query->isEmpty())
        request.insert(QStringLiteral("q"), *query);
    if (request.isEmpty())
        return std::nullopt;
    return request;
}

void KnowledgeInfluenceCaptionView::activate()
{
    const std::optional<QVariantMap> request = openRequest(m_corpusSlug, m_query);
    if (m_appState && m_appState->onOpenKnowledgeLibrary) {
        m_appState->onOpenKnowledgeLibrary(request);
        return;
    }
    Notifications::post(QStringLiteral("kavo.openKnowledgeLibrary"), request.value_or(QVariantMap()));
}
