#include "knowledge/KnowledgeNavigatorStatusRules.h"

#include <QCoreApplication>

namespace KnowledgeNavigatorStatusRules {

StatusLine statusLine(bool isStalenessSweeping, const QString& statusMessage)
{
    const QString message = statusMessage.trimmed();
    StatusLine line;
    line.visible = isStalenessSweeping || !message.isEmpty();
    line.sweeping = isStalenessSweeping;
    if (isStalenessSweeping)
        line.text = QCoreApplication::translate("KnowledgeNavigator", "Checking freshness…");
    else
        line.text = message;
    return line;
}

SearchSetupBanner searchSetupBanner(const QString& embeddingLoadErrorDisplay, const QString& embeddingReindexLabel)
{
    if (!embeddingLoadErrorDisplay.isEmpty())
        return SearchSetupBanner::attention;
    if (!embeddingReindexLabel.isEmpty())
        return SearchSetupBanner::reindex;
    return SearchSetupBanner::none;
}

} // namespace KnowledgeNavigatorStatusRules
