#include "settings/MCPReplies.h"

#include "platform/JsonMembers.h"
#include "settings/MCPConfigDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// An array whose every element is an object; nothing otherwise.
std::optional<QList<QJsonObject>> mcpObjectArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

// An object whose every member is a string; nothing otherwise.
std::optional<QMap<QString, QString>> mcpTextMap(const QJsonObject& object)
{
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// An array of all-text objects, taken whole or not at all.
QList<QMap<QString, QString>> mcpTextMapList(const QJsonValue& value)
{
    const std::optional<QList<QJsonObject>> objects = mcpObjectArray(value);
    if (!objects)
        return {};
    QList<QMap<QString, QString>> maps;
    for (const QJsonObject& object : *objects) {
        std::optional<QMap<QString, QString>> map = mcpTextMap(object);
        if (!map)
            return {};
        maps.append(*map);
    }
    return maps;
}

int mcpIntegerMember(const QJsonObject& object, const char* key)
{
    return int(requiredInt64Member(object, QLatin1String(key)).value_or(0));
}

} // namespace

std::optional<MCPServerSummary> MCPServerSummary::fromStatusEntry(const QJsonObject& entry)
{
    if (!entry.value(QLatin1String("id")).isString())
        return std::nullopt;
    MCPServerSummary summary;
    summary.id = entry.value(QLatin1String("id")).toString();
    summary.enabled = boolMember(entry, QStringLiteral("enabled"), true);
    summary.transport = stringMember(entry, QStringLiteral("transport"), QStringLiteral("stdio"));
    summary.summary = stringMember(entry, QStringLiteral("summary"));
    return summary;
}

MCPServerSummary::Dot MCPServerSummary::dot() const
{
    if (!enabled)
        return Dot::Gray;
    if (!reachable || (*reachable && !toolCount))
        return Dot::Green;
    if (!*reachable)
        return Dot::Red;
    return *toolCount == 0 ? Dot::Orange : Dot::Green;
}

QString MCPServerSummary::serverStatusLabel() const
{
    if (!enabled)
        return id + QStringLiteral(", disabled");
    if (!reachable)
        return id + QStringLiteral(", status unknown");
    if (!*reachable)
        return id + QStringLiteral(", error, ") + healthError.value_or(QStringLiteral("unknown"));
    if (!toolCount)
        return id + QStringLiteral(", connected");
    return id + QStringLiteral(", connected, ") + QString::number(*toolCount) + QStringLiteral(" tools");
}

std::optional<MCPPresetItem> MCPPresetItem::parsePresetItem(const QJsonObject& element)
{
    const QJsonValue templ = element.value(QLatin1String("template"));
    for (const char* key : {"id", "title", "description"}) {
        if (!element.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    if (!templ.isObject())
        return std::nullopt;
    return MCPPresetItem{element.value(QLatin1String("id")).toString(), element.value(QLatin1String("title")).toString(),
                         element.value(QLatin1String("description")).toString(), templ.toObject()};
}

std::optional<QString> MCPReplies::replyErrorMessage(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object || !object->value(QLatin1String("error")).isString())
        return std::nullopt;
    return object->value(QLatin1String("error")).toString();
}

std::optional<MCPStatusReply> MCPReplies::parseStatusResponse(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    MCPStatusReply reply;
    reply.sdkInstalled = boolMember(*object, QStringLiteral("sdk_installed"), false);
    reply.configExists = boolMember(*object, QStringLiteral("config_exists"), false);
    reply.configValid = boolMember(*object, QStringLiteral("config_valid"), true);
    reply.mcpEnabled = boolMember(*object, QStringLiteral("mcp_enabled"), true);
    reply.cachedToolCount = mcpIntegerMember(*object, "cached_tool_count");
    if (const auto entries = mcpObjectArray(object->value(QLatin1String("servers")))) {
        for (const QJsonObject& entry : *entries) {
            if (std::optional<MCPServerSummary> summary = MCPServerSummary::fromStatusEntry(entry))
                reply.servers.append(*summary);
        }
    }
    return reply;
}

std::optional<QMap<QString, MCPHealthEntry>> MCPReplies::parseHealthResponse(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    const std::optional<QList<QJsonObject>> entries = mcpObjectArray(object->value(QLatin1String("servers")));
    if (!entries)
        return std::nullopt;
    QMap<QString, MCPHealthEntry> map;
    for (const QJsonObject& entry : *entries) {
        if (!entry.value(QLatin1String("id")).isString())
            continue;
        MCPHealthEntry health;
        health.reachable = boolMember(entry, QStringLiteral("reachable"), false);
        health.toolCount = mcpIntegerMember(entry, "tool_count");
        health.error = optionalStringMember(entry, QStringLiteral("error"));
        map.insert(entry.value(QLatin1String("id")).toString(), health);
    }
    return map;
}

std::optional<MCPDiscoverResult> MCPReplies::parseDiscoverResponse(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    MCPDiscoverResult result;
    result.id = QUuid::createUuid();
    result.errors = mcpTextMapList(object->value(QLatin1String("errors")));
    const QJsonObject tools = object->value(QLatin1String("tools_by_server")).toObject();
    for (auto it = tools.begin(); it != tools.end(); ++it) {
        const std::optional<QStringList> names = strictTextArray(it.value());
        // Taken whole or not at all.
        if (!names) {
            result.toolsByServer.clear();
            break;
        }
        result.toolsByServer.insert(it.key(), *names);
    }
    return result;
}

std::optional<MCPImportPreviewState> MCPReplies::parseImportPreview(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object || !object->contains(QLatin1String("merged")))
        return std::nullopt;
    const std::optional<QString> merged = MCPConfigDocument::serializeConfigDocument(object->value(QLatin1String("merged")));
    if (!merged)
        return std::nullopt;
    MCPImportPreviewState state;
    state.mergedText = *merged;
    state.conflicts = mcpTextMapList(object->value(QLatin1String("conflicts")));
    state.warnings = strictTextArray(object->value(QLatin1String("warnings"))).value_or(QStringList());
    state.validationError = optionalStringMember(*object, QStringLiteral("validation_error"));
    return state;
}

std::optional<QList<MCPPresetItem>> MCPReplies::parsePresetsResponse(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    const std::optional<QList<QJsonObject>> elements = mcpObjectArray(object->value(QLatin1String("presets")));
    if (!elements)
        return std::nullopt;
    QList<MCPPresetItem> items;
    for (const QJsonObject& element : *elements) {
        if (std::optional<MCPPresetItem> item = MCPPresetItem::parsePresetItem(element))
            items.append(*item);
    }
    return items;
}

QList<QJsonObject> MCPReplies::preflightIssues(const QJsonObject& server)
{
    // An issue whose members are not all text still counts: dropping it would report a
    // broken server as passing.
    QList<QJsonObject> issues;
    const QJsonValue value = server.value(QLatin1String("issues"));
    if (!value.isArray())
        return issues;
    for (const QJsonValue& issue : value.toArray()) {
        if (issue.isObject())
            issues.append(issue.toObject());
    }
    return issues;
}

std::optional<QList<QJsonObject>> MCPReplies::preflightServers(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObjectOf(body);
    if (!object)
        return std::nullopt;
    return mcpObjectArray(object->value(QLatin1String("servers")));
}

std::optional<QString> MCPReplies::preflightSummary(const QByteArray& body)
{
    const std::optional<QList<QJsonObject>> servers = preflightServers(body);
    if (!servers)
        return std::nullopt;
    int total = 0;
    QString firstMessage;
    for (const QJsonObject& server : *servers) {
        const QList<QJsonObject> issues = preflightIssues(server);
        total += int(issues.size());
        if (firstMessage.isEmpty() && !issues.isEmpty())
            firstMessage = stringMember(issues.first(), QStringLiteral("message"));
    }
    if (total == 0)
        return QStringLiteral("Preflight passed for enabled servers.");
    const QString found = QStringLiteral("Preflight found ") + QString::number(total) + QStringLiteral(" issues.");
    if (firstMessage.isEmpty())
        return found;
    return found + QStringLiteral(" First issue: ") + firstMessage;
}

std::optional<QString> MCPReplies::connectionTestSummary(const QByteArray& body)
{
    const std::optional<QList<QJsonObject>> servers = preflightServers(body);
    if (!servers || servers->isEmpty())
        return std::nullopt;
    const QJsonObject& first = servers->first();
    if (!boolMember(first, QStringLiteral("reachable"), false))
        return QStringLiteral("Connection failed: ") + stringMember(first, QStringLiteral("error"));
    const qint64 tools = requiredInt64Member(first, QStringLiteral("tool_count")).value_or(0);
    return QStringLiteral("Connected (") + QString::number(tools) + QStringLiteral(" tools).");
}

QStringList MCPReplies::preflightIssueLines(const QList<QJsonObject>& issues, const QString& transport, const QString& command)
{
    QStringList lines;
    const auto add = [&lines](const QString& line) {
        if (!lines.contains(line))
            lines.append(line);
    };
    const QString program = command.trimmed().toLower();
    for (const QJsonObject& issue : issues) {
        add(stringMember(issue, QStringLiteral("message"), QStringLiteral("Unknown preflight issue.")));
        if (stringMember(issue, QStringLiteral("code")) != QLatin1String("command_not_found") || transport != QLatin1String("stdio"))
            continue;
        if (program == QLatin1String("python"))
            add(QStringLiteral("Hint: try ~/.kavo/venv/bin/python for Python-based MCP servers."));
        else if (program == QLatin1String("npx"))
            add(QStringLiteral("Hint: ensure Node/npm is installed and npx is available on PATH."));
    }
    return lines;
}
