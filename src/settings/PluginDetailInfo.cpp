#include "settings/PluginDetailInfo.h"

#include "app/PluginInfo.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace {

// A non-empty string as it is, a number as its decimal text; anything else is absent.
std::optional<QString> pluginDetailLooseString(const QJsonValue& value)
{
    if (value.isString()) {
        if (value.toString().isEmpty())
            return std::nullopt;
        return value.toString();
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.2e18)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return std::nullopt;
}

QStringList pluginDetailStringList(const QJsonObject& object, const QString& key)
{
    std::optional<QStringList> list;
    if (readOptionalStringListMember(object, key, list) && list)
        return *list;
    return {};
}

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

bool PluginRecordBasics::readBasics(const QJsonObject& object)
{
    const std::optional<QString> slugMember = optionalStringMember(object, QStringLiteral("slug"));
    const std::optional<QString> nameMember = optionalStringMember(object, QStringLiteral("name"));
    if (!slugMember || !nameMember)
        return false;
    slug = *slugMember;
    name = *nameMember;
    version = stringMember(object, QStringLiteral("version"), QStringLiteral("?"));
    author = stringMember(object, QStringLiteral("author"), QStringLiteral("Unknown"));
    description = stringMember(object, QStringLiteral("description"));
    kind = stringMember(object, QStringLiteral("kind"), QStringLiteral("general"));
    tier0 = pluginJsonFlag(object.value(QStringLiteral("tier0"))).value_or(false);
    tier0Override = pluginJsonFlag(object.value(QStringLiteral("tier0_override")));
    approvedHash = optionalStringMember(object, QStringLiteral("approved_hash"));
    currentHash = optionalStringMember(object, QStringLiteral("current_hash"));
    filesChanged = pluginJsonFlag(object.value(QStringLiteral("files_changed"))).value_or(false);
    needsReview = pluginJsonFlag(object.value(QStringLiteral("needs_review"))).value_or(false);
    permissionsSummary = stringMember(object, QStringLiteral("permissions_summary"));
    permissionChips = pluginDetailStringList(object, QStringLiteral("permission_chips"));
    return true;
}

std::optional<PluginDetailInfo> PluginDetailInfo::parse(const QJsonObject& object)
{
    PluginDetailInfo detail;
    if (!detail.readBasics(object))
        return std::nullopt;
    detail.apiVersion = pluginDetailLooseString(object.value(QStringLiteral("api_version")));
    detail.enabled = pluginJsonFlag(object.value(QStringLiteral("enabled"))).value_or(false);
    detail.loaded = pluginJsonFlag(object.value(QStringLiteral("loaded"))).value_or(false);
    detail.status = stringMember(object, QStringLiteral("status"));
    detail.statusReason = stringMember(object, QStringLiteral("status_reason"));
    detail.loadError = stringMember(object, QStringLiteral("load_error"));
    detail.loadWarnings = pluginDetailStringList(object, QStringLiteral("load_warnings"));
    detail.mountError = stringMember(object, QStringLiteral("mount_error"));
    const QJsonValue schema = object.value(QStringLiteral("settings_schema"));
    if (schema.isObject())
        detail.settingsSchema = schema.toObject();
    detail.settings = object.value(QStringLiteral("settings")).toObject();
    const QJsonValue tools = object.value(QStringLiteral("tool_count"));
    if (tools.isDouble() && std::isfinite(tools.toDouble()) && tools.toDouble() == std::trunc(tools.toDouble())
        && std::abs(tools.toDouble()) < 9.2e18)
        detail.toolCount = qint64(tools.toDouble());
    detail.runtime = object.value(QStringLiteral("runtime")).toObject();
    return detail;
}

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
