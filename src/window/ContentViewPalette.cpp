#include "window/ContentView.h"
#include "window/MainWindowFrame.h"

#include "window/ConversationTabCommands.h"

#include "app/AppState.h"
#include "chat/engine/ChatViewModel.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsWindowController.h"
#include "chat/transcript/ChatView.h"
#include "window/AboutKavoView.h"
#include "window/CommandPaletteView.h"
#include "window/LegalDocumentSheet.h"
#include "window/MainWorkspaces.h"
#include "window/ShortcutCheatSheetView.h"
#include "window/VoiceWorkspace.h"

#include <QDialog>
#include <QKeySequence>

namespace {

// A shortcut as this desktop writes it ("Ctrl+Shift+F").
std::optional<QString> contentViewPaletteHint(const char* portable)
{
    return QKeySequence(QString::fromLatin1(portable)).toString(QKeySequence::NativeText);
}

} // namespace

void ContentView::installActionHandlers()
{
    migrateMemoryInspectorDefaultOff();
    m_chatView->onBranchRequested = [this](int messageIndex) { m_branches->createBranchOfRootTab(messageIndex); };
    // The state hub's closures (installed with the other hub actions) reach the presenters below.
}

QList<PaletteAction> ContentView::paletteActions()
{
    const QPointer<ContentView> self(this);
    const auto on = [self](std::function<void(ContentView&)> run) {
        return [self, run] {
            if (self)
                run(*self);
        };
    };
    QList<PaletteAction> actions;
    actions.append({"new-conversation", tr("New Conversation"), tr("Start a fresh thread"), "square.and.pencil",
                    {"new", "chat", "create", "thread"}, contentViewPaletteHint("Ctrl+N"), on([](ContentView& view) { view.startCreateConversation(); })});
    if (m_appState && m_appState->canDuplicateTab()) {
        actions.append({"duplicate-tab", tr("Duplicate Tab"), tr("Branch the current conversation"),
                        "plus.square.on.square", {"duplicate", "branch", "tab", "fork"},
                        contentViewPaletteHint("Meta+Ctrl+D"), on([](ContentView& view) { view.m_tabCommands->duplicateCurrentTab(); })});
    }
    actions.append({"search-all", tr("Search All Conversations"), tr("Full-text search across every chat"),
                    "text.magnifyingglass", {"search", "find", "fts"}, contentViewPaletteHint("Ctrl+Shift+F"),
                    on([](ContentView& view) { view.presentSearchAll(); })});
    actions.append({"toggle-activity", tr("Toggle Activity Inspector"), tr("Show or hide the Activity pane"),
                    "list.bullet.rectangle.portrait", {"activity", "inspector", "pane", "trust"},
                    contentViewPaletteHint("Meta+Ctrl+A"), on([](ContentView& view) { view.frame()->togglePane(RightPane::activity); })});
    actions.append({"toggle-memory-inspector", tr("Toggle Memory Inspector"), tr("Per-turn preload and memory tool trace"),
                    "brain.head.profile", {"memory", "inspector", "preload", "search_memory", "active memory"},
                    contentViewPaletteHint("Meta+Ctrl+M"), on([](ContentView& view) {
                        if (UserDefaults::standard().boolValue(QString::fromLatin1(showMemoryTurnInspectorKey)))
                            view.frame()->togglePane(RightPane::memory);
                    })});
    actions.append({"open-knowledge", tr("Open Knowledge"), tr("Switch to your document library"), "books.vertical.fill",
                    {"knowledge", "library", "documents", "workspace"}, contentViewPaletteHint("Meta+Ctrl+5"),
                    on([](ContentView& view) { view.workspaces()->handleKnowledgeOpenRequest(std::nullopt); })});
    actions.append({"toggle-vault", tr("Open Vault"), tr("Switch to your Markdown notes and projects"), "note.text",
                    {"vault", "notes", "markdown", "projects", "workspace"}, contentViewPaletteHint("Meta+Ctrl+2"),
                    on([](ContentView& view) { view.workspaces()->setMode(MainWorkspaceMode::Vault); })});
    actions.append({"open-chat", tr("Open Chat"), tr("Switch back to conversations"), "bubble.left.and.bubble.right",
                    {"chat", "conversation", "workspace"}, contentViewPaletteHint("Meta+Ctrl+1"),
                    on([](ContentView& view) { view.workspaces()->setMode(MainWorkspaceMode::Chat); })});
    const bool voiceEnabled = UserDefaults::standard().boolValue(QString::fromLatin1(VoiceWorkspace::modeKey));
    if (voiceEnabled && !VoiceWorkspace::stashMode) {
        actions.append({"open-voice", tr("Show Voice Conversation"), tr("Switch to the Voice Conversation pane"), "waveform",
                        {"voice", "conversation", "duplex", "microphone"}, contentViewPaletteHint("Meta+Ctrl+3"),
                        on([](ContentView& view) { view.workspaces()->setMode(MainWorkspaceMode::Voice); })});
    }
    actions.append({"toggle-terminal", tr("Toggle Terminal"), std::nullopt, "terminal", {"terminal", "shell", "pane"},
                    std::nullopt, on([](ContentView& view) { view.frame()->togglePane(RightPane::terminal); })});
    actions.append({"toggle-live-view", tr("Toggle Live View"), std::nullopt, "eye", {"live", "view", "browser"},
                    std::nullopt, on([](ContentView& view) { view.frame()->togglePane(RightPane::liveView); })});
    actions.append({"toggle-plugin-dashboard", tr("Toggle Plugin Dashboard"), std::nullopt, "chart.xyaxis.line",
                    {"plugin", "dashboard", "charts"}, std::nullopt,
                    on([](ContentView& view) { view.frame()->togglePane(RightPane::pluginDashboard); })});
    actions.append({"toggle-mesh", tr("Toggle Mesh Activity"), std::nullopt, "point.3.connected.trianglepath.dotted",
                    {"mesh", "peers", "network"}, std::nullopt,
                    on([](ContentView& view) { view.frame()->togglePane(RightPane::mesh); })});
    actions.append({"copy-diagnostics", tr("Copy Diagnostics Report"), tr("Redacted support snippet to clipboard"),
                    "doc.on.clipboard", {"diagnostics", "support", "bundle", "copy", "report"}, std::nullopt,
                    on([](ContentView& view) { view.copySupportSnippet(); })});
    actions.append({"shortcut-cheat-sheet", tr("Show Keyboard Shortcuts"), std::nullopt, "keyboard",
                    {"keyboard", "shortcuts", "help", "cheat"}, contentViewPaletteHint("Ctrl+Shift+/"),
                    on([](ContentView& view) { view.presentShortcutCheatSheet(); })});
    // Opening the settings needs nothing of this window.
    actions.append({"open-preferences", tr("Open Settings…"), std::nullopt, "gearshape", {"preferences", "settings", "prefs"},
                    contentViewPaletteHint("Ctrl+,"), [] { SettingsWindowController::showSettingsWindowAction(); }});
    return actions;
}

void ContentView::presentCommandPalette()
{
    QList<Conversation> listed;
    for (const Conversation& conversation : m_list->conversations()) {
        if (!conversation.archived.value_or(false))
            listed.append(conversation);
    }
    const QPointer<ContentView> self(this);
    QDialog* sheet = CommandPaletteView::present(
        window(), listed, paletteActions(),
        [self](const Conversation& conversation) {
            if (self)
                self->m_selection->select(conversation);
        },
        [](const PaletteAction& action) {
            if (action.run)
                action.run();
        });
    m_showCommandPalette = true;
    refreshMenuCommandState();
    connect(sheet, &QDialog::finished, this, [this] {
        m_showCommandPalette = false;
        refreshMenuCommandState();
    });
    emit dialogPresented(sheet);
}

void ContentView::presentShortcutCheatSheet()
{
    m_showShortcutCheatSheet = true;
    QDialog* sheet = ShortcutCheatSheetView::present(window());
    if (!sheet)
        return;
    connect(sheet, &QDialog::finished, this, [this] {
        m_showShortcutCheatSheet = false;
        updateModalPresented();
    });
    updateModalPresented();
    emit dialogPresented(sheet);
}

