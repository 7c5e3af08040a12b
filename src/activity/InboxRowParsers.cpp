#include "activity/InboxRowParsers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>

namespace {

QString inboxRowString(const QJsonObject& row, const QString& key, const QString& fallback = {})
{
    const QJsonValue value = row.value(key);
    return value.isString() ? value.toString() : fallback;
}

QJsonObject inboxRowObject(const QJsonObject& row, const QString& key)
{
    const QJsonValue value = row.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}

QStringList inboxRowStrings(const QJsonObject& row, const QString& key)
{
    QStringList strings;
    const QJsonValue value = row.value(key);
    if (!value.isArray())
        return strings;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isString())
            strings.append(element.toString());
    }
    return strings;
}

// A boolean, or a number that is exactly 0 or 1.
bool inboxRowGrantFlag(const QJsonObject& row, const QString& key)
{
    const QJsonValue value = row.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1.0;
    return false;
}

enum class CaptureTitleRule { dropWhenEmpty, untitledWhenEmpty };

std::optional<ProactiveInboxItem> parseCaptureWith(const QJsonObject& row, CaptureTitleRule rule, bool readDeletedAt)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    QString title;
    const QJsonValue titleValue = row.value(QStringLiteral("title"));
    if (titleValue.isString())
        title = titleValue.toString();
    else
        title = inboxRowString(row, QStringLiteral("body"));
    title = title.trimmed();
    if (title.isEmpty()) {
        if (rule == CaptureTitleRule::dropWhenEmpty)
            return std::nullopt;
        title = QStringLiteral("Untitled");
    }
    ProactiveInboxItem item;
    item.id = id.toString();
    item.content = title;
    item.kind = inboxRowString(row, QStringLiteral("kind"), QStringLiteral("raw"));
    item.source = inboxRowString(row, QStringLiteral("source"), QStringLiteral("quick_panel"));
    item.ts = inboxRowString(row, QStringLiteral("created_at"));
    item.updatedTs = inboxRowString(row, QStringLiteral("updated_at"));
    item.itemType = QStringLiteral("capture");
    item.detail = inboxRowString(row, QStringLiteral("reason"));
    item.status = inboxRowString(row, QStringLiteral("status"), QStringLiteral("inbox"));
    item.projectID = inboxRowString(row, QStringLiteral("project_id"));
    item.projectName = inboxRowString(row, QStringLiteral("project_name"));
    item.tags = inboxRowStrings(row, QStringLiteral("tags"));
    item.section = inboxRowString(row, QStringLiteral("section"));
    item.body = inboxRowString(row, QStringLiteral("body"));
    item.processingState = inboxRowString(inboxRowObject(row, QStringLiteral("metadata")), QStringLiteral("processing_state"));
    if (readDeletedAt)
        item.deletedAt = inboxRowString(row, QStringLiteral("deleted_at"));
    return item;
}

// Action cards and connections: a trimmed title is required, the source is fixed.
std::optional<ProactiveInboxItem> parsePatternRow(const QJsonObject& row, const QString& titleKey, const QString& kindKey,
                                                  const QString& kindFallback, const QString& detailKey,
                                                  const QString& statusKey, const QString& itemType)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    const QString title = inboxRowString(row, titleKey).trimmed();
    if (title.isEmpty())
        return std::nullopt;
    ProactiveInboxItem item;
    item.id = id.toString();
    item.content = title;
    item.kind = inboxRowString(row, kindKey, kindFallback);
    item.source = QStringLiteral("pattern_inbox");
    item.ts = inboxRowString(row, QStringLiteral("created_at"));
    item.itemType = itemType;
    item.detail = inboxRowString(row, detailKey);
    item.status = inboxRowString(row, statusKey, QStringLiteral("suggested"));
    item.projectID = inboxRowString(row, QStringLiteral("project_id"));
    item.projectName = inboxRowString(row, QStringLiteral("project_name"));
    item.sourceIDs = inboxRowStrings(row, QStringLiteral("source_ids"));
    return item;
}

} // namespace

std::optional<ProactiveInboxItem> parseProactiveEntry(const QJsonObject& row)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    const QJsonValue content = row.value(QStringLiteral("content"));
    if (!id.isString() || !content.isString() || content.toString().isEmpty())
        return std::nullopt;
    ProactiveInboxItem item;
    item.id = id.toString();
    item.content = content.toString();
    item.kind = inboxRowString(row, QStringLiteral("kind"), QStringLiteral("notification"));
    item.source = inboxRowString(row, QStringLiteral("source"), QStringLiteral("heartbeat"));
    item.ts = inboxRowString(row, QStringLiteral("ts"));
    item.itemType = QStringLiteral("proactive");
    if (item.kind == QLatin1String("observation")) {
        const QJsonObject observation = inboxRowObject(row, QStringLiteral("observation"));
        item.proposedWork = inboxRowString(observation, QStringLiteral("proposed_work"));
        item.suggestedTier = inboxRowString(observation, QStringLiteral("suggested_tier"));
        item.body = inboxRowString(observation, QStringLiteral("body"));
        item.actionType = inboxRowString(inboxRowObject(observation, QStringLiteral("action")), QStringLiteral("type"));
        if (!item.proposedWork.isEmpty())
            item.detail = QCoreApplication::translate("ProactiveInboxItem", "If approved: %1", "Inbox observation proposed work")
                              .arg(item.proposedWork);
    }
    const QJsonObject approval = inboxRowObject(row, QStringLiteral("approval"));
    item.approvalStatus = inboxRowString(approval, QStringLiteral("status"));
    item.approvalErrorSummary = inboxRowString(approval, QStringLiteral("error_summary"));
    item.approvalMode = inboxRowString(approval, QStringLiteral("mode"));
    item.grantAuto = inboxRowGrantFlag(approval, QStringLiteral("grant_auto"));
    item.kanbanTaskID = inboxRowString(approval, QStringLiteral("kanban_task_id"));
    item.grantAbilityID = inboxRowString(inboxRowObject(approval, QStringLiteral("grant")), QStringLiteral("ability_id"));
    return item;
}

std::optional<ProactiveInboxItem> parseInboxCapture(const QJsonObject& row)
{
    return parseCaptureWith(row, CaptureTitleRule::dropWhenEmpty, false);
}

std::optional<ProactiveInboxItem> parseWorkspaceCapture(const QJsonObject& row)
{
    return parseCaptureWith(row, CaptureTitleRule::untitledWhenEmpty, false);
}

std::optional<ProactiveInboxItem> parseCaptureRow(const QJsonObject& row)
{
    return parseCaptureWith(row, CaptureTitleRule::untitledWhenEmpty, true);
}

std::optional<ProactiveInboxItem> parseActionCard(const QJsonObject& row)
{
    return parsePatternRow(row, QStringLiteral("title"), QStringLiteral("action_type"), QStringLiteral("explain"),
                           QStringLiteral("body"), QStringLiteral("state"), QStringLiteral("action_card"));
}

std::optional<ProactiveInboxItem> parseConnection(const QJsonObject& row)
{
    return parsePatternRow(row, QStringLiteral("summary"), QStringLiteral("scope"), QStringLiteral("connection"),
                           QStringLiteral("why"), QStringLiteral("status"), QStringLiteral("connection"));
}

std::optional<CaptureProject> parseCaptureProject(const QJsonObject& row)
{
    const QJsonValue id = row.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    const QString name = inboxRowString(row, QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    CaptureProject project;
    project.id = id.toString();
    project.name = name;
    for (const QString& path : inboxRowStrings(inboxRowObject(row, QStringLiteral("metadata")), QStringLiteral("vault_folder_paths"))) {
        const QString trimmed = trimmingFolderSlashes(path);
        if (!trimmed.isEmpty())
            project.vaultFolderPaths.append(trimmed);
    }
    project.description = inboxRowString(row, QStringLiteral("description"));
    project.archivedAt = inboxRowString(row, QStringLiteral("archived_at"));
    project.createdAt = inboxRowString(row, QStringLiteral("created_at"));
    project.updatedAt = inboxRowString(row, QStringLiteral("updated_at"));
    return project;
}
