#include "app/PreferencesPane.h"

#include <QCoreApplication>

namespace {

struct PaneInfo
{
    const char* rawValue;
    const char* title;
    const char* systemImage;
};

// Indexed by PreferencesPane::Case.
constexpr PaneInfo kPanes[] = {
    {"profile", "Profile", "person.crop.circle"},
    {"you", "You", "person.text.rectangle"},
    {"general", "General", "gear"},
    {"llms", "Models", "brain"},
    {"network", "Network", "network"},
    {"advanced", "Advanced", "wrench.and.screwdriver"},
    {"this_mac", "This Computer", "desktopcomputer"},
    {"audio", "Audio", "speaker.wave.3"},
    {"software", "Software", "shippingbox"},
    {"messaging", "Messaging", "message"},
    {"heartbeats", "Background", "heart"},
    {"plugins", "Plugins", "puzzlepiece"},
    {"dashboard", "Dashboard", "square.grid.2x2"},
    {"access", "Access", "lock.shield"},
    {"mesh", "Mesh", "point.3.connected.trianglepath.dotted"},
    {"kanban", "Kanban", "rectangle.split.3x1"},
    {"motion", "Motion", "wand.and.stars"},
    {"mcp", "Connected tools", "link"},
    {"knowledge", "Library", "books.vertical"},
    {"abilities", "Abilities", "bolt.badge.clock"},
    {"diagnostics", "Diagnostics", "stethoscope"},
};
constexpr int kPaneCount = int(sizeof(kPanes) / sizeof(kPanes[0]));
static_assert(kPaneCount == PreferencesPane::Diagnostics + 1);

const char* const kCoreHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Core");
const char* const kConnectivityHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Connectivity & automation");
const char* const kLibraryHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Library & plugins");
const char* const kAgentWorkHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Agent work");
const char* const kDiagnosticsHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Diagnostics & updates");

} // namespace

std::optional<PreferencesPane> PreferencesPane::fromRawValue(const QString& rawValue)
{
    for (int i = 0; i < kPaneCount; ++i)
        if (rawValue == QLatin1String(kPanes[i].rawValue))
            return PreferencesPane(Case(i));
    return std::nullopt;
}

QString PreferencesPane::rawValue() const
{
    return QString::fromLatin1(kPanes[m_case].rawValue);
}

QString PreferencesPane::title() const
{
    return QString::fromLatin1(kPanes[m_case].title);
}

QString PreferencesPane::systemImage() const
{
    return QString::fromLatin1(kPanes[m_case].systemImage);
}

QStringList PreferencesPane::searchKeywords() const
{
    switch (m_case) {
    case LLMs:
        return {"llm", "llms", "model", "models"};
    case Advanced:
        return {"transcription", "whisper", "playwright", "kraken", "ocr", "homebrew", "cli", "utility", "mlx",
                "shell", "webhook", "active hours", "optional capabilities", "file watcher", "backend", "web act",
                "webact", "ffmpeg"};
    case ThisMac:
        return {"this mac", "settings", "system settings", "defaults", "undo", "what changed", "mouse", "pointer",
                "trackpad", "dock", "key repeat", "remember", "diary"};
    case Heartbeats:
        return {"heartbeat", "heartbeats", "idle", "continuity", "watchlist", "feeds"};
    case Access:
        return {"app control", "applescript", "calendar", "reminders", "mail", "email", "messages", "directories",
                "folders", "permissions"};
    case Mesh:
        return {"peers", "federation"};
    case Kanban:
        return {"board", "tasks", "dispatcher"};
    case MCP:
        return {"mcp", "model context protocol", "servers", "gitnexus"};
    case Knowledge:
        return {"knowledge", "library", "documents", "digest"};
    case Abilities:
        return {"proactive work", "autonomy", "anticipatory", "standing permission", "auto-approve", "grants",
                "notify", "allowed", "send email", "email send"};
    default:
        return {};
    }
}

QString PreferencesPane::sectionHeading() const
{
    for (const Section& section : sidebarSections())
        if (section.panes.contains(*this))
            return section.heading;
    return {};
}

QList<PreferencesPane> PreferencesPane::allCases()
{
    QList<PreferencesPane> cases;
    cases.reserve(kPaneCount);
    for (int i = 0; i < kPaneCount; ++i)
        cases.append(PreferencesPane(Case(i)));
    return cases;
}

const QList<PreferencesPane::Section>& PreferencesPane::sidebarSections()
{
    static const QList<Section> sections = {
        {QString::fromUtf8(kCoreHeading), {Profile, You, General, LLMs, Motion, ThisMac, Advanced, Access}},
        {QString::fromUtf8(kConnectivityHeading), {Network, Messaging, Audio, Heartbeats}},
        {QString::fromUtf8(kLibraryHeading), {Knowledge, Plugins, Dashboard}},
        {QString::fromUtf8(kAgentWorkHeading), {Abilities, Kanban, Mesh, MCP}},
        {QString::fromUtf8(kDiagnosticsHeading), {Diagnostics, Software}},
    };
    return sections;
}

bool optionalCapabilitiesSearchMatches(const QString& query)
{
    // Its own list, not the Advanced pane's keywords.
    static const QStringList terms = {"transcription", "whisper", "playwright", "kraken", "ocr",
                                      "homebrew", "cli", "utility", "mlx", "optional capabilities",
                                      "backend", "web act", "webact", "ffmpeg"};
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return false;
    for (const QString& term : terms) {
        const QString t = term.toLower();
        if (t.contains(q) || q.contains(t))
            return true;
    }
    return false;
}
