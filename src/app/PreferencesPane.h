#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One entry of the settings window's sidebar. The raw value is the pane's stable key;
// titles may change without affecting anything stored.
class PreferencesPane
{
public:
    // Declaration order is the order of allCases(), not the sidebar's order.
    enum Case {
        Profile,
        You,
        General,
        LLMs,
        Network,
        Advanced,
        ThisMac,
        Audio,
        Software,
        Messaging,
        Heartbeats,
        Plugins,
        Dashboard,
        Access,
        Mesh,
        Kanban,
        Motion,
        MCP,
        Knowledge,
        Abilities,
        Diagnostics,
    };

    // A sidebar section: its heading (a translatable text key) and its panes in sidebar order.
    struct Section
    {
        QString heading;
        QList<PreferencesPane> panes;
        // Defined below: comparing the list needs the pane type complete (clang checks it here).
        bool operator==(const Section& other) const;
    };

    constexpr PreferencesPane(Case value) : m_case(value) {}

    // The pane with this exact key ("this_mac", not "thisMac" or "This_mac"), if any.
    static std::optional<PreferencesPane> fromRawValue(const QString& rawValue);

    Case value() const { return m_case; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    QString systemImage() const;
    QStringList searchKeywords() const;
    // The heading of the one section that holds this pane.
    QString sectionHeading() const;

    static QList<PreferencesPane> allCases();
    // The five sections in sidebar order; built once, shared.
    static const QList<Section>& sidebarSections();

    bool operator==(const PreferencesPane&) const = default;

private:
    Case m_case;
};

inline bool PreferencesPane::Section::operator==(const Section& other) const
{
    return heading == other.heading && panes == other.panes;
}

inline size_t qHash(const PreferencesPane& pane, size_t seed = 0)
{
    return qHash(pane.rawValue(), seed);
}

// True when a settings search text concerns the Advanced pane's optional capabilities: the
// trimmed, lower-cased text is contained in one of a fixed list of terms or contains one.
bool optionalCapabilitiesSearchMatches(const QString& query);
