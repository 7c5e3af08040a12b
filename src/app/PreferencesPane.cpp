#include "app/PreferencesPane.h"

#include <QCoreApplication>

namespace {

const char* const kCoreHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Core");
const char* const kConnectivityHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Connectivity & automation");
const char* const kLibraryHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Library & plugins");
const char* const kAgentWorkHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Agent work");
const char* const kDiagnosticsHeading = QT_TRANSLATE_NOOP("PreferencesPane", "Diagnostics & updates");

// One pane of the catalogue: everything the sidebar and its search know of it.
struct PaneRow
{
    PreferencesPane::Case pane;
    const char* rawValue;
    const char* title;
    const char* systemImage;
    const char* heading;
    QStringList keywords;
};

// In sidebar order: the sections follow each other as their first panes do.
const QList<PaneRow>& paneRows()
{
    using P = PreferencesPane;
    static const QList<PaneRow> rows = {
        {P::Profile, "profile", "Profile", "person.crop.circle", kCoreHeading, {}},
        {P::You, "you", "You", "person.text.rectangle", kCoreHeading, {}},
        {P::General, "general", "General", "gear", kCoreHeading, {}},
        {P::LLMs, "llms", "Models", "brain", kCoreHeading, {"llm", "llms", "model", "models"}},
        {P::Motion, "motion", "Motion", "wand.and.stars", kCoreHeading, {}},
        {P::ThisMac, "this_mac", "This Computer", "desktopcomputer", kCoreHeading,
         {"this mac", "settings", "system settings", "defaults", "undo", "what changed", "mouse", "pointer",
          "trackpad", "dock", "key repeat", "remember", "diary"}},
        {P::Advanced, "advanced", "Advanced", "wrench.and.screwdriver", kCoreHeading,
         {"transcription", "whisper", "playwright", "kraken", "ocr", "homebrew", "cli", "utility", "mlx", "shell",
          "webhook", "active hours", "optional capabilities", "file watcher", "backend", "web act", "webact",
          "ffmpeg"}},
        {P::Access, "access", "Access", "lock.shield", kCoreHeading,
         {"app control", "applescript", "calendar", "reminders", "mail", "email", "messages", "directories",
          "folders", "permissions"}},
        {P::Network, "network", "Network", "network", kConnectivityHeading, {}},
        {P::Messaging, "messaging", "Messaging", "message", kConnectivityHeading, {}},
        {P::Audio, "audio", "Audio", "speaker.wave.3", kConnectivityHeading, {}},
        {P::Heartbeats, "heartbeats", "Background", "heart", kConnectivityHeading,
         {"heartbeat", "heartbeats", "idle", "continuity", "watchlist", "feeds"}},
        {P::Knowledge, "knowledge", "Library", "books.vertical", kLibraryHeading,
         {"knowledge", "library", "documents", "digest"}},
        {P::Plugins, "plugins", "Plugins", "puzzlepiece", kLibraryHeading, {}},
        {P::Dashboard, "dashboard", "Dashboard", "square.grid.2x2", kLibraryHeading, {}},
        {P::Abilities, "abilities", "Abilities", "bolt.badge.clock", kAgentWorkHeading,
         {"proactive work", "autonomy", "anticipatory", "standing permission", "auto-approve", "grants", "notify",
          "allowed", "send email", "email send"}},
        {P::Kanban, "kanban", "Kanban", "rectangle.split.3x1", kAgentWorkHeading, {"board", "tasks", "dispatcher"}},
        {P::Mesh, "mesh", "Mesh", "point.3.connected.trianglepath.dotted", kAgentWorkHeading, {"peers", "federation"}},
        {P::MCP, "mcp", "Connected tools", "link", kAgentWorkHeading,
         {"mcp", "model context protocol", "servers", "gitnexus"}},
        {P::Diagnostics, "diagnostics", "Diagnostics", "stethoscope", kDiagnosticsHeading, {}},
        {P::Software, "software", "Software", "shippingbox", kDiagnosticsHeading, {}},
    };
    return rows;
}

const PaneRow& rowOf(PreferencesPane::Case pane)
{
    // Indexed by the case, built once from the rows.
    static const QList<const PaneRow*> byCase = [] {
        QList<const PaneRow*> index(paneRows().size(), nullptr);
        for (const PaneRow& row : paneRows())
            index[row.pane] = &row;
        Q_ASSERT(!index.contains(nullptr));
        return index;
    }();
    return *byCase.at(pane);
}

} // namespace

std::optional<PreferencesPane> PreferencesPane::fromRawValue(const QString& rawValue)
{
    for (const PaneRow& row : paneRows())
        if (rawValue == QLatin1String(row.rawValue))
            return PreferencesPane(row.pane);
    return std::nullopt;
}

QString PreferencesPane::rawValue() const
{
    return QString::fromLatin1(rowOf(m_case).rawValue);
}

QString PreferencesPane::title() const
{
    return QString::fromLatin1(rowOf(m_case).title);
}

QString PreferencesPane::systemImage() const
{
    return QString::fromLatin1(rowOf(m_case).systemImage);
}

QStringList PreferencesPane::searchKeywords() const
{
    return rowOf(m_case).keywords;
}

QString PreferencesPane::sectionHeading() const
{
    return QString::fromUtf8(rowOf(m_case).heading);
}

QList<PreferencesPane> PreferencesPane::allCases()
{
    QList<PreferencesPane> cases;
    cases.reserve(paneRows().size());
    for (int i = 0; i < paneRows().size(); ++i)
        cases.append(PreferencesPane(Case(i)));
    return cases;
}

const QList<PreferencesPane::Section>& PreferencesPane::sidebarSections()
{
    static const QList<Section> sections = [] {
        QList<Section> built;
        for (const PaneRow& row : paneRows()) {
            const QString heading = QString::fromUtf8(row.heading);
            if (built.isEmpty() || built.last().heading != heading)
                built.append({heading, {}});
            built.last().panes.append(row.pane);
        }
        return built;
    }();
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
