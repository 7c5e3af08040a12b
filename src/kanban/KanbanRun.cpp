#include "kanban/KanbanRun.h"

#include "kanban/KanbanRecordReader.h"
#include "platform/HashCombiner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

std::optional<KanbanRun> KanbanRun::fromJson(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("expected a run object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    KanbanRecordReader reader(object);
    KanbanRun run;
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString())
        reader.failMissing(QStringLiteral("id"));
    run.id = id.toString();
    run.taskID = reader.text(QStringLiteral("task_id"));
    run.attempt = reader.integer(QStringLiteral("attempt"), 0);
    run.outcome = reader.text(QStringLiteral("outcome"));
    run.assignee = reader.text(QStringLiteral("assignee"));
    run.assigneeDisplay = reader.text(QStringLiteral("assignee_display"));
    run.handleID = reader.text(QStringLiteral("handle_id"));
    run.claimToken = reader.text(QStringLiteral("claim_token"));
    run.summary = reader.text(QStringLiteral("summary"));
    run.metadata = reader.object(QStringLiteral("metadata"));
    run.error = reader.text(QStringLiteral("error"));
    run.typedReason = reader.text(QStringLiteral("typed_reason"));
    run.typedReasonLabel = reader.text(QStringLiteral("typed_reason_label"));
    run.nextAction = reader.text(QStringLiteral("next_action"));
    run.tailExcerpt = reader.text(QStringLiteral("tail_excerpt"));
    run.handoffSource = reader.text(QStringLiteral("handoff_source"));
    run.harnessSynthesized = reader.boolean(QStringLiteral("harness_synthesized"), false);
    run.startedAt = reader.text(QStringLiteral("started_at"));
    run.endedAt = reader.text(QStringLiteral("ended_at"));
    if (reader.failed()) {
        if (error)
            *error = reader.errorText();
        return std::nullopt;
    }
    return run;
}

QJsonObject KanbanRun::toJson() const
{
    return QJsonObject{
        {"id", id},
        {"task_id", taskID},
        {"attempt", QJsonValue(attempt)},
        {"outcome", outcome},
        {"assignee", assignee},
        {"assignee_display", assigneeDisplay},
        {"handle_id", handleID},
        {"claim_token", claimToken},
        {"summary", summary},
        {"metadata", metadata},
        {"error", error},
        {"typed_reason", typedReason},
        {"typed_reason_label", typedReasonLabel},
        {"next_action", nextAction},
        {"tail_excerpt", tailExcerpt},
        {"handoff_source", handoffSource},
        {"harness_synthesized", harnessSynthesized},
        {"started_at", startedAt},
        {"ended_at", endedAt},
    };
}

QString KanbanRun::reasonLabel() const
{
    const QString label = typedReasonLabel.trimmed();
    if (!label.isEmpty())
        return label;
    const QString reason = typedReason.trimmed();
    if (reason.isEmpty())
        return {};
    QStringList words = reason.split(u'_', Qt::SkipEmptyParts);
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1);
    return words.join(u' ');
}

QString KanbanRun::blockersText() const
{
    const QJsonValue blockers = metadata.value(QStringLiteral("blockers"));
    if (blockers.isString())
        return blockers.toString().trimmed();
    if (!blockers.isArray())
        return {};
    QStringList items;
    const QJsonArray array = blockers.toArray();
    for (const QJsonValue& item : array) {
        const QString text = item.isString() ? item.toString().trimmed() : QString();
        if (!text.isEmpty())
            items << text;
    }
    return items.join(QStringLiteral(", "));
}

std::optional<QString> KanbanRun::webActRunDirectory() const
{
    const QJsonValue direct = metadata.value(QStringLiteral("web_act_run_dir"));
    if (direct.isString() && !direct.toString().isEmpty())
        return direct.toString();
    const QJsonValue paths = metadata.value(QStringLiteral("artifact_paths"));
    if (!paths.isArray())
        return std::nullopt;
    const QJsonArray array = paths.toArray();
    for (const QJsonValue& item : array) {
        if (!item.isString())
            continue;
        const QString path = item.toString().trimmed();
        if (path.isEmpty() || !path.contains(QLatin1String("web_runs")))
            continue;
        if (path.endsWith(QLatin1String(".py")) || path.endsWith(QLatin1String(".json")) || path.endsWith(QLatin1String(".png")))
            return path.left(path.lastIndexOf(u'/'));
        return path;
    }
    return std::nullopt;
}

bool KanbanRun::isFailureOutcome() const
{
    static const QStringList failures{"blocked", "gave_up", "crashed", "parse_failure", "cancelled", "timed_out"};
    return failures.contains(outcome);
}

bool operator==(const KanbanRun& a, const KanbanRun& b)
{
    return a.id == b.id && a.taskID == b.taskID && a.attempt == b.attempt && a.outcome == b.outcome
        && a.assignee == b.assignee && a.assigneeDisplay == b.assigneeDisplay && a.handleID == b.handleID
        && a.claimToken == b.claimToken && a.summary == b.summary && KanbanJSONValue::equalObjects(a.metadata, b.metadata)
        && a.error == b.error && a.typedReason == b.typedReason && a.typedReasonLabel == b.typedReasonLabel
        && a.nextAction == b.nextAction && a.tailExcerpt == b.tailExcerpt && a.handoffSource == b.handoffSource
        && a.harnessSynthesized == b.harnessSynthesized && a.startedAt == b.startedAt && a.endedAt == b.endedAt;
}

size_t qHash(const KanbanRun& run, size_t seed)
{
    HashCombiner hash(seed);
    hash.add(run.id).add(run.taskID).add(run.attempt).add(run.outcome).add(run.assignee).add(run.assigneeDisplay)
        .add(run.handleID).add(run.claimToken).add(run.summary);
    return HashCombiner(KanbanJSONValue::hashObject(run.metadata, hash.value()))
        .add(run.error).add(run.typedReason).add(run.typedReasonLabel).add(run.nextAction).add(run.tailExcerpt)
        .add(run.handoffSource).add(run.harnessSynthesized).add(run.startedAt).add(run.endedAt).value();
}

std::optional<KanbanRunList> KanbanRunList::fromJsonBytes(const QByteArray& body, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    const QJsonValue runs = document.isObject() ? document.object().value(QStringLiteral("runs")) : QJsonValue();
    if (!runs.isArray()) {
        if (error)
            *error = QStringLiteral("missing key \"runs\"");
        return std::nullopt;
    }
    KanbanRunList list;
    const QJsonArray array = runs.toArray();
    list.runs.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<KanbanRun> run = KanbanRun::fromJson(element, error);
        if (!run)
            return std::nullopt;
        list.runs.append(std::move(*run));
    }
    // A count that is not a whole number of at least the runs sent says nothing.
    const QJsonValue total = document.object().value(QStringLiteral("total"));
    if (total.isDouble() && total.toDouble() == double(total.toInteger()) && total.toInteger() >= list.runs.size())
        list.total = total.toInteger();
    return list;
}

QJsonObject KanbanRunList::toJson() const
{
    QJsonArray array;
    for (const KanbanRun& run : runs)
        array.append(run.toJson());
    QJsonObject object{{"runs", array}};
    if (total)
        object.insert(QStringLiteral("total"), QJsonValue(*total));
    return object;
}
