#pragma once

#include "knowledge/KnowledgeSearchScope.h"
#include "knowledge/VaultChatContext.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class KnowledgeLibraryViewModel;
class ResultsSession;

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

namespace ResultsChatPaneRules {
// The trimmed title, else "this result"; " · Revision N" when a revision is shown.
QString label(const std::optional<QString>& projectTitle, const std::optional<qint64>& revisionNumber);
WorkspaceChatHeader header(const ResultsSession& session);
// Always sent, empty with nothing open.
QJsonObject focus(const ResultsSession& session);
// A project is viewed or bound, or the session shows an item.
bool isSomethingOpen(const ResultsSession& session);
// The thread of the viewed project, else of the bound project, else, while something is open, the
// bound thread; empty with nothing open (the pane then asks about all results on a thread of its own).
QString thread(const ResultsSession& session);
} // namespace ResultsChatPaneRules

namespace VaultChatPaneRules {
// The folder path without leading and trailing "/" (white space kept).
QString folderWithoutSlashes(const QString& path);
// "note_id", else "project_id", else empty: the body of POST "vault/conversation".
QJsonObject conversationBody(const std::optional<QString>& noteID, const QString& projectID);
// The body with the note's "title" or the project's "project_name"; never the folder.
QJsonObject focus(const QJsonObject& conversationBody, const QString& noteTitle, const QString& projectName);
// "note:<id>", "library", or "project:<id>" with "|folder:<path>".
QString threadKey(const std::optional<QString>& noteID, const QString& projectID, const QString& folderPath);
} // namespace VaultChatPaneRules
