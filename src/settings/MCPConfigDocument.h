#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The connected-tools configuration document ({"mcpServers": {id: entry}}) as the pane's
// editor holds it: parsing, inserting under a free id, and the pretty-printed writing.
namespace MCPConfigDocument {

// "{\n  \"mcpServers\": {}\n}": the editor's text before the first load.
QString defaultConfigText();

// The text as a JSON object; nothing for anything else (empty, malformed, array, scalar).
std::optional<QJsonObject> parseConfigDocument(const QString& text);

// The document's "mcpServers" when it is an object, else an empty object.
QJsonObject configServers(const QJsonObject& document);

// `wanted` when free, else the first free of wanted_2, wanted_3, ...
QString uniqueServerID(const QString& wanted, const QJsonObject& servers);

// An object or array written pretty-printed; nothing for any other value.
std::optional<QString> serializeConfigDocument(const QJsonValue& document);

// The document with `entry` stored under the free id for `wanted`; other members kept.
QJsonObject addingServerEntry(QJsonObject document, const QString& wanted, const QJsonObject& entry);

// Every placeholder replaced in string values and member names, recursively.
QJsonValue replacingPlaceholders(const QJsonValue& value, const QList<QPair<QString, QString>>& pairs);

} // namespace MCPConfigDocument

// What the preset sheet's fields hold: the values of a preset's placeholders.
struct MCPPresetFields
{
    QString serverID;
    QString url;
    QString token;
    QString packageName;
    QString moduleName;

    // Each placeholder of a preset's template with the value that replaces it.
    QList<QPair<QString, QString>> placeholderValues() const;
};

// What the add-server wizard's fields hold.
struct MCPWizardFields
{
    QString transport = QStringLiteral("http");
    QString serverID;
    QString url;
    QString token;
    QString command = QStringLiteral("python");
    QString args;
    QString cwd;
    QString toolAllowlist;

    // The server id without white space at its ends.
    QString trimmedServerID() const { return serverID.trimmed(); }
    // The entry the fields describe: a URL entry for "http", a command entry otherwise.
    QJsonObject buildWizardServerEntry() const;
    // The editor's document with this entry set under the trimmed id (replacing one of that id);
    // nothing when the text is not a JSON object or the id is empty.
    std::optional<QJsonObject> wizardDraftConfig(const QString& configText) const;
    // What a preflight or a connection test of the entry sends: {"config": the draft,
    // "server_ids": [the trimmed id]}; nothing without a draft.
    std::optional<QJsonObject> wizardCheckBody(const QString& configText) const;
    // The entry alone under the id as typed ("server_id" when empty), pretty-printed.
    QString wizardPreviewJSON() const;
};
