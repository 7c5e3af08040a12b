#pragma once

#include <QString>

// The right-pane choices of the knowledge, Results and vault workspaces, stored as text; any
// other stored text reads as chat.
enum class KnowledgeRightPane { chat, related, activity };
enum class ResultsRightPane { chat, activity };
enum class VaultRightPane { chat, activity };

namespace WorkspaceRightPanes {
KnowledgeRightPane knowledgeFromStored(const QString& stored);
ResultsRightPane resultsFromStored(const QString& stored);
VaultRightPane vaultFromStored(const QString& stored);
QString storedValue(KnowledgeRightPane pane);
QString storedValue(ResultsRightPane pane);
QString storedValue(VaultRightPane pane);
} // namespace WorkspaceRightPanes
