#pragma once

#include "app/BundledLegalDocuments.h"
#include "app/Conversation.h"
#include "app/DisplayWindowItem.h"
#include "app/MainWorkspaceMode.h"
#include "app/ResultsDeliverableContext.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The application's command bus, carried by the state hub (`AppState::commands`): whoever can
// perform an action installs its callback, and menus, hot keys and other windows invoke it
// without knowing who performs it. An action whose callback is not installed does nothing.
// Its own header, so that what only invokes commands does not depend on the hub's state.
// GUI thread only.
class AppCommands : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void()>;
    using AsyncAction = std::function<QCoro::Task<>()>;

    explicit AppCommands(QObject* parent = nullptr);
    ~AppCommands() override;

    AsyncAction onCreateConversation;
    AsyncAction onLoadConversations;
    AsyncAction onNewTab;
    Action onRenameTab;
    Action onCloseTab;
    Action onToggleSearch;
    Action onToggleVaultFind;

    Action onKnowledgeAddDocuments;
    Action onKnowledgeAddFromWeb;
    Action onKnowledgeNewFolder;
    Action onSearchAll;
    Action onToggleVoice;
    std::function<QCoro::Task<>(const Conversation&)> onOpenConversation;

    // The open request, if any.
    std::function<void(const std::optional<QVariantMap>&)> onOpenKnowledgeLibrary;
    AsyncAction onRetryMLXStartup;

    Action onToggleActivityPane;
    Action onToggleMemoryInspectorPane;
    Action onSplitScreen;
    std::function<void(MainWorkspaceMode)> onSelectWorkspaceMode;
    Action onSelectNextTab;
    Action onSelectPreviousTab;
    // "allow_once" or "deny" from the menus.
    std::function<void(const QString&)> onShellConfirmationChoice;
    Action onShowCommandPalette;
    Action onToggleDashboard;
    Action onToggleKanban;
    Action onShowShortcutCheatSheet;
    Action onShowAboutKavo;
    std::function<void(BundledLegalDocuments::Document)> onShowLegalDocument;
    Action onShowWelcomeTour;
    // Zero-based tab index.
    std::function<void(int)> onSelectTabByIndex;
    Action onReopenClosedTab;
    Action onDuplicateTab;
    std::function<void(const QString&)> onServiceSendText;
    Action onOpenQuickPanel;
    std::function<void(const DisplayWindowItem&, const QString& threadID, const ResultsDeliverableContext&)>
        onResultsDeliverable;
    // Conversation id (trimmed, never empty) and an optional second argument.
    std::function<void(const QString& conversationID, const std::optional<QString>&)> onOpenKanbanForConversation;

    // Invokes an installed callback; an empty one does nothing. The callback is copied first, so
    // reassigning the field during the call does not end the running call.
    template<typename... Params, typename... Args>
    static void invoke(const std::function<void(Params...)>& callback, Args&&... args)
    {
        const std::function<void(Params...)> held = callback;
        if (held)
            held(std::forward<Args>(args)...);
    }

    // Awaits an installed async callback; an empty one finishes at once. The copy lives in
    // this coroutine's frame for the whole call.
    template<typename... Params, typename... Args>
    static QCoro::Task<> invokeAsync(const std::function<QCoro::Task<>(Params...)>& callback, Args... args)
    {
        const std::function<QCoro::Task<>(Params...)> held = callback;
        if (held)
            co_await held(args...);
    }
};
