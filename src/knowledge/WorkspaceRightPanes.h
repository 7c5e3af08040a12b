#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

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

// Creation from a raw value (nothing for any other text, case matters) and every case in order.
namespace WorkspaceRightPanes {
std::optional<KnowledgeRightPane> knowledgeFromRaw(const QString& raw);
std::optional<ResultsRightPane> resultsFromRaw(const QString& raw);
std::optional<VaultRightPane> vaultFromRaw(const QString& raw);
QList<KnowledgeRightPane> allKnowledgePanes();
QList<ResultsRightPane> allResultsPanes();
QList<VaultRightPane> allVaultPanes();
} // namespace WorkspaceRightPanes

// What the toolbar draws for a workspace's pane toggles.
struct KnowledgeTopPaneActions
{
    KnowledgeRightPane selected = KnowledgeRightPane::chat;
    bool visible = true;
    std::function<void(KnowledgeRightPane)> onToggle;
    bool graphAvailable = false;
    std::function<void()> onOpenGraph;
};

struct ResultsTopPaneActions
{
    ResultsRightPane selected = ResultsRightPane::chat;
    bool visible = true;
    std::function<void(ResultsRightPane)> onToggle;
};

struct VaultTopPaneActions
{
    VaultRightPane selected = VaultRightPane::chat;
    bool visible = true;
    std::function<void(VaultRightPane)> onToggle;
    bool graphAvailable = false;
    std::function<void()> onOpenGraph;
};

using WorkspacePaneBuilder = std::function<QWidget*()>;

// Shows one pane of a workspace's right column, built only when chosen and stretched to the
// space offered. The knowledge host shows the related documents instead of the chat while
// chatting is not possible.
class KnowledgeRightPaneHost : public QWidget
{
    Q_OBJECT
public:
    KnowledgeRightPaneHost(KnowledgeRightPane pane, bool chatEnabled, WorkspacePaneBuilder inspector,
                           WorkspacePaneBuilder activity, WorkspacePaneBuilder chat, QWidget* parent = nullptr);
    static KnowledgeRightPane effectivePane(KnowledgeRightPane pane, bool chatEnabled);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content = nullptr;
};

class ResultsRightPaneHost : public QWidget
{
    Q_OBJECT
public:
    ResultsRightPaneHost(ResultsRightPane pane, WorkspacePaneBuilder activity, WorkspacePaneBuilder chat,
                         QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content = nullptr;
};

class VaultRightPaneHost : public QWidget
{
    Q_OBJECT
public:
    VaultRightPaneHost(VaultRightPane pane, WorkspacePaneBuilder activity, WorkspacePaneBuilder chat,
                       QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

private:
    QWidget* m_content = nullptr;
};
