#include "window/WindowPaletteActions.h"

#include "platform/UserDefaults.h"
#include "settings/SettingsWindowController.h"
#include "window/MainChatInfluence.h"
#include "window/VoiceWorkspace.h"

#include <QCoreApplication>
#include <QKeySequence>

namespace {

// A shortcut as this desktop writes it ("Ctrl+Shift+F").
std::optional<QString> windowPaletteHint(const char* portable)
{
    return QKeySequence(QString::fromLatin1(portable)).toString(QKeySequence::NativeText);
}

QString windowPaletteText(const char* text)
{
    return QCoreApplication::translate("WindowPaletteActions", text);
}

} // namespace

QList<PaletteAction> windowPaletteActions(const WindowPaletteCommands& commands, bool canDuplicateTab,
                                          const QPointer<const QObject>& owner)
{
    const auto on = [owner](std::function<void()> run) {
        return [owner, run] {
            if (owner && run)
                run();
        };
    };
    const auto tr = windowPaletteText;
    const auto toggle = [&](RightPane pane) { return on([commands, pane] { commands.togglePane(pane); }); };
    const auto workspace = [&](MainWorkspaceMode mode) {
        return on([commands, mode] { commands.setWorkspaceMode(mode); });
    };
    QList<PaletteAction> actions;
    actions.append({"new-conversation", tr("New Conversation"), tr("Start a fresh thread"), "square.and.pencil",
                    {"new", "chat", "create", "thread"}, windowPaletteHint("Ctrl+N"), on(commands.newConversation)});
    if (canDuplicateTab) {
        actions.append({"duplicate-tab", tr("Duplicate Tab"), tr("Branch the current conversation"),
                        "plus.square.on.square", {"duplicate", "branch", "tab", "fork"},
                        windowPaletteHint("Meta+Ctrl+D"), on(commands.duplicateTab)});
    }
    actions.append({"search-all", tr("Search All Conversations"), tr("Full-text search across every chat"),
                    "text.magnifyingglass", {"search", "find", "fts"}, windowPaletteHint("Ctrl+Shift+F"),
                    on(commands.searchAll)});
    actions.append({"toggle-activity", tr("Toggle Activity Inspector"), tr("Show or hide the Activity pane"),
                    "list.bullet.rectangle.portrait", {"activity", "inspector", "pane", "trust"},
                    windowPaletteHint("Meta+Ctrl+A"), toggle(RightPane::activity)});
    actions.append({"toggle-memory-inspector", tr("Toggle Memory Inspector"), tr("Per-turn preload and memory tool trace"),
                    "brain.head.profile", {"memory", "inspector", "preload", "search_memory", "active memory"},
                    windowPaletteHint("Meta+Ctrl+M"), on([commands] {
                        if (UserDefaults::standard().boolValue(QString::fromLatin1(MainChatInfluence::showTurnInspectorKey)))
                            commands.togglePane(RightPane::memory);
                    })});
    actions.append({"open-knowledge", tr("Open Knowledge"), tr("Switch to your document library"), "books.vertical.fill",
                    {"knowledge", "library", "documents", "workspace"}, windowPaletteHint("Meta+Ctrl+5"),
                    on(commands.openKnowledge)});
    actions.append({"toggle-vault", tr("Open Vault"), tr("Switch to your Markdown notes and projects"), "note.text",
                    {"vault", "notes", "markdown", "projects", "workspace"}, windowPaletteHint("Meta+Ctrl+2"),
                    workspace(MainWorkspaceMode::Vault)});
    actions.append({"open-chat", tr("Open Chat"), tr("Switch back to conversations"), "bubble.left.and.bubble.right",
                    {"chat", "conversation", "workspace"}, windowPaletteHint("Meta+Ctrl+1"),
                    workspace(MainWorkspaceMode::Chat)});
    const bool voiceEnabled = UserDefaults::standard().boolValue(QString::fromLatin1(VoiceWorkspace::modeKey));
    if (voiceEnabled && !VoiceWorkspace::isStashed()) {
        actions.append({"open-voice", tr("Show Voice Conversation"), tr("Switch to the Voice Conversation pane"), "waveform",
                        {"voice", "conversation", "duplex", "microphone"}, windowPaletteHint("Meta+Ctrl+3"),
                        workspace(MainWorkspaceMode::Voice)});
    }
    actions.append({"toggle-terminal", tr("Toggle Terminal"), std::nullopt, "terminal", {"terminal", "shell", "pane"},
                    std::nullopt, toggle(RightPane::terminal)});
    actions.append({"toggle-live-view", tr("Toggle Live View"), std::nullopt, "eye", {"live", "view", "browser"},
                    std::nullopt, toggle(RightPane::liveView)});
    actions.append({"toggle-plugin-dashboard", tr("Toggle Plugin Dashboard"), std::nullopt, "chart.xyaxis.line",
                    {"plugin", "dashboard", "charts"}, std::nullopt, toggle(RightPane::pluginDashboard)});
    actions.append({"toggle-mesh", tr("Toggle Mesh Activity"), std::nullopt, "point.3.connected.trianglepath.dotted",
                    {"mesh", "peers", "network"}, std::nullopt, toggle(RightPane::mesh)});
    actions.append({"copy-diagnostics", tr("Copy Diagnostics Report"), tr("Redacted support snippet to clipboard"),
                    "doc.on.clipboard", {"diagnostics", "support", "bundle", "copy", "report"}, std::nullopt,
                    on(commands.copySupportSnippet)});
    actions.append({"shortcut-cheat-sheet", tr("Show Keyboard Shortcuts"), std::nullopt, "keyboard",
                    {"keyboard", "shortcuts", "help", "cheat"}, windowPaletteHint("Ctrl+Shift+/"),
                    on(commands.showShortcuts)});
    // Opening the settings needs nothing of this window.
    actions.append({"open-preferences", tr("Open Settings…"), std::nullopt, "gearshape", {"preferences", "settings", "prefs"},
                    windowPaletteHint("Ctrl+,"), [] { SettingsWindowController::showSettingsWindowAction(); }});
    return actions;
}
