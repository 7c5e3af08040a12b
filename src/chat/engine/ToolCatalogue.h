#pragma once

#include <QList>
#include <QSet>
#include <QString>

// The families of agent tools whose calls the chat treats in a way of their own.
enum class ToolGroup {
    fileProducing, // lands files: never previewed as a path
    knowledge,     // cites the knowledge library
    results,       // writes or reads a Results deliverable
    folderGrant,   // may offer a folder grant
    abilityGrant,  // may offer a standing ability grant
    pageReader,    // reads web pages, may hand a human check to the user
    cliTools,      // needs the command-line tools switched on
    appAutomation, // needs app automation switched on
    webAct,        // needs web scripts switched on
    transcription, // needs local transcription switched on
    availability,  // a capability notice reported as a tool
};

// One agent tool as the chat knows it.
struct ToolCatalogueEntry
{
    QString name;
    QList<ToolGroup> groups;
    // False for a name the catalogue does not hold.
    bool known = false;

    bool isIn(ToolGroup group) const { return groups.contains(group); }
    // The verb shown for a call the backend sent without one: "read_file" → "Read file…".
    QString verb() const;
};

// The agent tools the chat treats in a way of its own: one entry a name, each in at least one
// group. Any other tool needs no entry: it gets the verb of its name and no group. The cards a
// tool's output may show are registered by the areas that own them, for the groups they serve.
class ToolCatalogue
{
public:
    static const QList<ToolCatalogueEntry>& entries();
    // The entry of a name compared trimmed and lower-cased (the names are lower case); any other
    // name gets an entry of its own name with its verb, no group and no card.
    static ToolCatalogueEntry entry(const QString& name);
    // The names in a group; each caller compares them by its own rule.
    static const QSet<QString>& names(ToolGroup group);
};
