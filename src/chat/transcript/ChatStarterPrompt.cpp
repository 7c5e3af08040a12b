#include "platform/HotkeyManager.h"
#include "chat/transcript/ChatStarterPrompt.h"


#include <QCoreApplication>
#include <QKeySequence>

namespace {

// Shortcut texts read as the desktop shows them ("Ctrl+K").
QString shortcutText(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

QString dashboardShortcutDisplayString()
{
    return HotkeyManager::shortcutDisplayString(HotkeyManager::storedShortcut(HotkeyProfile::dashboard));
}

QList<ChatHint> buildHints()
{
    const QString palette = shortcutText(Qt::CTRL | Qt::Key_K);
    const QString find = shortcutText(Qt::CTRL | Qt::Key_F);
    const QString newChat = shortcutText(Qt::CTRL | Qt::Key_N);
    return {
        {"magnifyingglass", "Ask anything — Kavo offers to research in the background when it needs to"},
        {"paperclip", "Attach files by dragging them into the input"},
        {"mic", "Use voice input with the microphone button"},
        {"note.text", "Switch to Vault notes from the left rail"},
        {"command", "Press " + palette + " for the command palette — every action, searchable"},
        {"square.grid.2x2", "Press " + dashboardShortcutDisplayString()
                                + " for the Dashboard — vitals, weather, calendar, and news at a glance"},
        {"stethoscope", "On the Dashboard, ask \"Why is my computer so slow?\" — Kavo can actually diagnose it"},
        {"wifi.exclamationmark", "Internet acting up? Ask the Dashboard chat \"Why isn't my internet working?\""},
        {"chart.line.uptrend.xyaxis", "Right-click the Markets tile on the Dashboard to track up to 10 tickers"},
        {"internaldrive", "Disk filling up? The Dashboard agent can find what's eating your space"},
        {"printer", "Printer trouble? The Dashboard agent checks queues, stuck jobs, and reachability"},
        {"battery.50percent", "Computer won't sleep? The Dashboard agent can name the app keeping it awake"},
        {"speaker.slash", "No sound? The Dashboard agent finds where your audio is actually routed"},
        {"rectangle.split.3x1", "Multi-step work lands on the Kanban board — watch agents claim and finish tasks"},
        {"person.3",
         "Ask Kavo to \"convene a council\" — researcher, verifier, and contrarian debate hard questions"},
        {"eye", "Live View shows what the agent is doing in real time"},
        {"list.bullet.rectangle", "The Activity feed logs what agents do in the background"},
        {"tray.full", "\"On my mind\" surfaces things Kavo noticed and wants your go-ahead on"},
        {"bolt.heart", "Leave Kavo idle — it keeps noticing useful things and asks before acting"},
        {"bell.badge", "Ask Kavo to notify you when a long task finishes — it will follow up"},
        {"brain", "Kavo remembers across conversations — ask \"What do you remember about me?\""},
        {"person.crop.circle", "Preferences → You shows what Kavo has learned about you — correct it anytime"},
        {"lightbulb", "Kavo proposes facts it notices; you approve or dismiss them in Preferences → You"},
        {"books.vertical", "Settings → Knowledge digests folders into reusable notes Kavo can cite"},
        {"clock.arrow.circlepath", "Ask \"Find my recent files\" — Kavo searches your files for you"},
        {"slash.circle",
         "Type `/help` in chat to see slash commands — `/research`, `/kanban`, `/compact`, and more"},
        {"arrow.triangle.branch", "Hover any reply to branch the conversation from that point"},
        {"pencil", "Hover your last message to edit and resend it"},
        {"doc.text.magnifyingglass", "Press " + find + " to search inside a conversation"},
        {"folder", "Organize conversations into folders from the sidebar"},
        {"keyboard", newChat + " starts a fresh conversation anytime"},
        {"waveform", "Kavo can read replies aloud — enable voice in Preferences → Audio"},
        {"wrench.and.screwdriver", "Add MCP servers in Preferences to give Kavo new tools"},
        {"paintbrush", "Light, dark, or custom — change themes in Preferences"},
        {"figure.walk.motion", "Prefer less animation? Preferences → Motion has per-surface toggles"},
        {"globe", "Enable web automation in Settings → Advanced and Kavo can work interactive websites"},
        {"puzzlepiece.extension", "Dashboard tiles are plugins — write your own in Python"},
        {"antenna.radiowaves.left.and.right",
         "Link multiple computers in Preferences → Mesh so agents can collaborate"},
    };
}

QList<ChatStarterPrompt> buildStarters()
{
    const auto fill = StarterTapAction::fillComposer();
    const auto send = StarterTapAction::sendWhenReady();
    return {
        {"sparkles", "Explain a concept",
         "In 3 short paragraphs, explain what retrieval-augmented generation is and when to use it.", fill},
        {"doc.text.magnifyingglass", "Summarize a file",
         "Summarize the attached file in 5 bullet points and flag anything that needs follow-up.",
         StarterTapAction::requireFileAttachment()},
        {"globe", "Research a topic", "Research the current best practices for rotating API keys in production.",
         send},
        {"hammer", "Use a tool", "List the files in {folder} and tell me which ones are largest.",
         StarterTapAction::grantFolder(QStringLiteral("Documents"))},
        {"stethoscope", "Diagnose my computer",
         "My computer feels slow today. Figure out what's causing it and walk me through fixing it.", send},
        {"internaldrive", "Free up disk space",
         "What's eating my disk space? Find the biggest offenders and tell me what's safe to clean up.", send},
        {"wifi.exclamationmark", "Fix my internet",
         "My internet connection feels flaky. Diagnose it and tell me where it's breaking.", send},
        {"clock.arrow.circlepath", "Find recent files",
         "Find the files I worked on this week and summarize what I was doing.", send},
        {"brain", "Introduce yourself",
         "Here's a bit about me: [your role, current projects, how you like to work]. Remember what matters.", fill},
        {"rectangle.split.3x1", "Delegate a project",
         "Put this on the task board and work it in steps: research three alternatives to [a tool you use] and "
         "assemble a comparison.",
         fill},
        {"person.3", "Convene a council",
         "Convene a council on this: [a decision you're weighing]. I want the strongest case for and against.", fill},
        {"note.text", "Save a note", "/note [an idea you want to keep] — saved straight to your Vault.", fill},
        {"envelope", "Draft an email", "Draft a friendly email to [name] about [topic] — keep it under 150 words.",
         fill},
        {"text.badge.checkmark", "Polish my writing",
         "Proofread this and tighten it up without losing my voice: [paste text]", fill},
        {"folder", "Tidy my Downloads", "Look at {folder} and suggest how to organize what's in there.",
         StarterTapAction::grantFolder(QStringLiteral("Downloads"))},
        {"lightbulb", "Brainstorm ideas",
         "Brainstorm 10 ideas for [a project, gift, or trip], then pick your top 3 and say why.", fill},
    };
}

} // namespace

const QList<ChatHint>& allChatHints()
{
    static const QList<ChatHint> hints = buildHints();
    return hints;
}

const QList<ChatStarterPrompt>& allStarterPrompts()
{
    static const QList<ChatStarterPrompt> starters = buildStarters();
    return starters;
}

std::optional<QString> folderAccessExplanation(const ChatStarterPrompt& starter)
{
    if (starter.action.kind() != StarterTapAction::Kind::grantFolder)
        return std::nullopt;
    const std::optional<QString>& subpath = starter.action.defaultSubpath();
    if (subpath == QStringLiteral("Downloads"))
        return QCoreApplication::translate(
            "ChatStarterPrompt",
            "Kavo needs access to your Downloads folder before it can list and organize files there.",
            "Starter chip Downloads access explanation");
    if (subpath == QStringLiteral("Documents"))
        return QCoreApplication::translate("ChatStarterPrompt",
                                           "Kavo needs access to your Documents folder before it can list files there.",
                                           "Starter chip Documents access explanation");
    return QCoreApplication::translate("ChatStarterPrompt",
                                       "Kavo needs access to a folder before it can list files there. Choose a "
                                       "specific folder — not your entire home directory.",
                                       "Starter chip generic folder access explanation");
}

int nextStarterRotation(int counter)
{
    const qint64 span = std::max<qint64>(1, qint64(allChatHints().size()) * allStarterPrompts().size());
    const qint64 inRange = ((counter % span) + span) % span;
    return int((inRange + 1) % span);
}
