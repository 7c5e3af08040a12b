#pragma once

#include "knowledge/KnowledgeSearchScope.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class KnowledgeLibraryViewModel;

// What a workspace chat pane shows above its chat and hands the composer.
struct WorkspaceChatHeader
{
    QString symbol;
    QString label;
    QString tooltip;
    QString placeholder;
    QString emptyPrompt;

    bool operator==(const WorkspaceChatHeader&) const = default;
};

// A name for a pane's chip: the trimmed text, else `fallback`.
QString workspaceChatNameOr(const QString& text, const QString& fallback);

// What the knowledge chat is about: a document or folder by its name, or the whole library.
struct KnowledgeChatContext
{
    KnowledgeSearchScope scope = KnowledgeSearchScope::library;
    QString name;

    static KnowledgeChatContext from(const KnowledgeLibraryViewModel& library);
    WorkspaceChatHeader header() const;
    bool operator==(const KnowledgeChatContext&) const = default;
};

namespace KnowledgeChatPaneRules {
// "folder" and "source" (null without a document); nothing without a folder.
std::optional<QJsonObject> focus(const std::optional<QString>& selectedSlug, const std::optional<QString>& sourceID);
// The folder decides the conversation; another document of it keeps the thread.
QString threadKey(const std::optional<QString>& selectedSlug);
} // namespace KnowledgeChatPaneRules
