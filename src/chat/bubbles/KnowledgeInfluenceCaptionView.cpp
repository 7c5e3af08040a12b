#include "chat/bubbles/KnowledgeInfluenceCaptionView.h"

#include "app/AppCommands.h"
#include "platform/Notifications.h"

KnowledgeInfluenceCaptionView::KnowledgeInfluenceCaptionView(const QString& text, const std::optional<QString>& corpusSlug,
                                                             const std::optional<QString>& query, AppCommands* commands,
                                                             QWidget* parent)
    : InfluenceCaptionRow(QStringLiteral("books.vertical"), text, parent)
    , m_corpusSlug(corpusSlug)
    , m_query(query)
    , m_commands(commands)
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
    if (m_commands && m_commands->onOpenKnowledgeLibrary) {
        m_commands->onOpenKnowledgeLibrary(request);
        return;
    }
    Notifications::post(QStringLiteral("kavo.openKnowledgeLibrary"), request.value_or(QVariantMap()));
}
