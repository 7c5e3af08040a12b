#include "settings/PluginApprovalDetail.h"

#include "app/PluginInfo.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// A list member whose every element is an object; any other element empties the list.
template<typename T>
QList<T> approvalRecordList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return {};
    }
    QList<T> records;
    for (const QJsonValue& element : array) {
        if (std::optional<T> record = T::parse(element.toObject()))
            records.append(*record);
    }
    return records;
}

std::optional<qint64> approvalInteger(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

} // namespace

std::optional<PluginApprovalTool> PluginApprovalTool::parse(const QJsonObject& object)
{
    const std::optional<QString> name = optionalStringMember(object, QStringLiteral("name"));
    if (!name)
        return std::nullopt;
    PluginApprovalTool tool;
    tool.name = *name;
    tool.permissions = object.value(QStringLiteral("permissions")).toObject();
    tool.realtime = pluginJsonFlag(object.value(QStringLiteral("realtime"))).value_or(false);
    if (object.value(QStringLiteral("timeout_s")).isDouble())
        tool.timeoutS = object.value(QStringLiteral("timeout_s")).toDouble();
    tool.detailDescription = stringMember(object, QStringLiteral("description"));
    if (object.value(QStringLiteral("args_schema")).isObject())
        tool.argsSchema = object.value(QStringLiteral("args_schema")).toObject();
    return tool;
}

std::optional<PluginSourceFile> PluginSourceFile::parse(const QJsonObject& object)
{
    const std::optional<QString> path = optionalStringMember(object, QStringLiteral("path"));
    if (!path)
        return std::nullopt;
    PluginSourceFile file;
    file.path = *path;
    file.size = approvalInteger(object.value(QStringLiteral("size"))).value_or(0);
    file.content = stringMember(object, QStringLiteral("content"));
    file.truncated = pluginJsonFlag(object.value(QStringLiteral("truncated"))).value_or(false);
    return file;
}

std::optional<PluginDiffEntry> PluginDiffEntry::parse(const QJsonObject& object)
{
    const std::optional<QString> file = optionalStringMember(object, QStringLiteral("file"));
    if (!file)
        return std::nullopt;
    return PluginDiffEntry{*file, stringMember(object, QStringLiteral("diff"))};
}

std::optional<PluginApprovalDetail> PluginApprovalDetail::parse(const QJsonObject& object)
{
    PluginApprovalDetail detail;
    if (!detail.readBasics(object))
        return std::nullopt;
    detail.diff = approvalRecordList<PluginDiffEntry>(object, QStringLiteral("diff"));
    detail.sourceFiles = approvalRecordList<PluginSourceFile>(object, QStringLiteral("source_files"));
    detail.tools = approvalRecordList<PluginApprovalTool>(object, QStringLiteral("tools"));
    detail.apiVersion = approvalInteger(object.value(QStringLiteral("api_version")));
    detail.manifestPermissions = object.value(QStringLiteral("manifest_permissions")).toObject();
    detail.permissionOverrides = object.value(QStringLiteral("permission_overrides")).toObject();
    detail.effectivePermissions = object.value(QStringLiteral("effective_permissions")).toObject();
    return detail;
}
