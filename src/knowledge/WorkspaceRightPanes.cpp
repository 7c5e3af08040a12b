#include "knowledge/WorkspaceRightPanes.h"

#include <QVBoxLayout>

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

std::optional<KnowledgeRightPane> WorkspaceRightPanes::knowledgeFromRaw(const QString& raw)
{
    for (KnowledgeRightPane pane : allKnowledgePanes()) {
        if (storedValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

std::optional<ResultsRightPane> WorkspaceRightPanes::resultsFromRaw(const QString& raw)
{
    for (ResultsRightPane pane : allResultsPanes()) {
        if (storedValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

std::optional<VaultRightPane> WorkspaceRightPanes::vaultFromRaw(const QString& raw)
{
    for (VaultRightPane pane : allVaultPanes()) {
        if (storedValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

QList<KnowledgeRightPane> WorkspaceRightPanes::allKnowledgePanes()
{
    return {KnowledgeRightPane::chat, KnowledgeRightPane::related, KnowledgeRightPane::activity};
}

QList<ResultsRightPane> WorkspaceRightPanes::allResultsPanes()
{
    return {ResultsRightPane::chat, ResultsRightPane::activity};
}

QList<VaultRightPane> WorkspaceRightPanes::allVaultPanes()
{
    return {VaultRightPane::chat, VaultRightPane::activity};
}

namespace {

QWidget* workspaceRightPaneInstall(QWidget* host, const WorkspacePaneBuilder& builder)
{
    auto* stack = new QVBoxLayout(host);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    QWidget* content = builder ? builder() : nullptr;
    if (!content)
        content = new QWidget;
    content->setParent(host);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    stack->addWidget(content, 1);
    return content;
}

} // namespace

KnowledgeRightPaneHost::KnowledgeRightPaneHost(KnowledgeRightPane pane, bool chatEnabled, WorkspacePaneBuilder inspector,
                                               WorkspacePaneBuilder activity, WorkspacePaneBuilder chat, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KnowledgeRightPaneHost"));
    switch (effectivePane(pane, chatEnabled)) {
    case KnowledgeRightPane::chat:
        m_content = workspaceRightPaneInstall(this, chat);
        break;
    case KnowledgeRightPane::related:
        m_content = workspaceRightPaneInstall(this, inspector);
        break;
    case KnowledgeRightPane::activity:
        m_content = workspaceRightPaneInstall(this, activity);
        break;
    }
}

KnowledgeRightPane KnowledgeRightPaneHost::effectivePane(KnowledgeRightPane pane, bool chatEnabled)
{
    return pane == KnowledgeRightPane::chat && !chatEnabled ? KnowledgeRightPane::related : pane;
}

ResultsRightPaneHost::ResultsRightPaneHost(ResultsRightPane pane, WorkspacePaneBuilder activity,
                                           WorkspacePaneBuilder chat, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultsRightPaneHost"));
    m_content = workspaceRightPaneInstall(this, pane == ResultsRightPane::activity ? activity : chat);
}

VaultRightPaneHost::VaultRightPaneHost(VaultRightPane pane, WorkspacePaneBuilder activity, WorkspacePaneBuilder chat,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VaultRightPaneHost"));
    m_content = workspaceRightPaneInstall(this, pane == VaultRightPane::activity ? activity : chat);
}
