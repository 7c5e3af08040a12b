#include "knowledge/WorkspaceRightPanes.h"

KnowledgeRightPane WorkspaceRightPanes::knowledgeFromStored(const QString& stored)
{
    if (stored == QLatin1String("related"))
        return KnowledgeRightPane::related;
    if (stored == QLatin1String("activity"))
        return KnowledgeRightPane::activity;
    return KnowledgeRightPane::chat;
}

ResultsRightPane WorkspaceRightPanes::resultsFromStored(const QString& stored)
{
    return stored == QLatin1String("activity") ? ResultsRightPane::activity : ResultsRightPane::chat;
}

VaultRightPane WorkspaceRightPanes::vaultFromStored(const QString& stored)
{
    return stored == QLatin1String("activity") ? VaultRightPane::activity : VaultRightPane::chat;
}

QString WorkspaceRightPanes::storedValue(KnowledgeRightPane pane)
{
    switch (pane) {
    case KnowledgeRightPane::related:
        return QStringLiteral("related");
    case KnowledgeRightPane::activity:
        return QStringLiteral("activity");
    case KnowledgeRightPane::chat:
        break;
    }
    return QStringLiteral("chat");
}

QString WorkspaceRightPanes::storedValue(ResultsRightPane pane)
{
    return pane == ResultsRightPane::activity ? QStringLiteral("activity") : QStringLiteral("chat");
}

QString WorkspaceRightPanes::storedValue(VaultRightPane pane)
{
    return pane == VaultRightPane::activity ? QStringLiteral("activity") : QStringLiteral("chat");
}
