#include "chat/approvals/ConfirmDetailsModel.h"

#include "chat/approvals/ApprovalTextRules.h"
#include "platform/JsonMembers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

// The array when every element has the wanted type, else nothing (one stray element voids it).
std::optional<QJsonArray> uniformArray(const QJsonValue& value, QJsonValue::Type type)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (element.type() != type)
            return std::nullopt;
    }
    return array;
}

qint64 editCount(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number <= 0)
        return 0;
    return static_cast<qint64>(std::min(std::trunc(number), 9.0e15));
}

bool reversibleFlag(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1.0;
    return false;
}

} // namespace

bool ConfirmDetailsModel::isEmpty() const
{
    return summary.isEmpty() && preview.isEmpty() && reversibleNote.isEmpty() && changes.isEmpty() && files.isEmpty()
        && documents.isEmpty();
}

std::optional<ConfirmDetailsModel> ConfirmDetailsModel::parse(const QJsonValue& details)
{
    if (!details.isObject())
        return std::nullopt;
    const QJsonObject object = details.toObject();
    ConfirmDetailsModel model;
    model.summary = shownDetailText(optionalStringMember(object, QStringLiteral("summary")), kSummaryLimit);

    if (const std::optional<QJsonArray> changes = uniformArray(object.value(QLatin1String("changes")), QJsonValue::Object)) {
        for (qsizetype i = 0; i < std::min<qsizetype>(changes->size(), kMaxChanges); ++i) {
            const QJsonObject entry = changes->at(i).toObject();
            ConfirmChangeRow row;
            row.id = int(i);
            row.label = shownDetailText(optionalStringMember(entry, QStringLiteral("label")), kLabelLimit);
            row.before = shownDetailText(optionalStringMember(entry, QStringLiteral("before")), kValueLimit);
            row.after = shownDetailText(optionalStringMember(entry, QStringLiteral("after")), kValueLimit);
            if (row.label.isEmpty() && row.before.isEmpty() && row.after.isEmpty())
                continue;
            model.changes << row;
        }
    }
    model.changesElided = elidedCount(object.value(QLatin1String("changes_elided")));

    if (const std::optional<QJsonArray> files = uniformArray(object.value(QLatin1String("files")), QJsonValue::String)) {
        for (qsizetype i = 0; i < std::min<qsizetype>(files->size(), kMaxFiles); ++i) {
            const QString path = shownDetailText(files->at(i).toString(), kPathLimit);
            if (!path.isEmpty())
                model.files << path;
        }
    }
    model.filesElided = elidedCount(object.value(QLatin1String("files_elided")));
    model.preview = sanitizedPreviewText(optionalStringMember(object, QStringLiteral("preview")), true);
    model.reversible = reversibleFlag(object.value(QLatin1String("reversible")));
    model.reversibleNote = shownDetailText(optionalStringMember(object, QStringLiteral("reversible_note")), kValueLimit);

    if (const std::optional<QJsonArray> documents = uniformArray(object.value(QLatin1String("documents")), QJsonValue::Object)) {
        for (qsizetype i = 0; i < std::min<qsizetype>(documents->size(), kMaxDocuments); ++i) {
            const QJsonObject entry = documents->at(i).toObject();
            DocumentChangeRow row;
            row.id = int(i);
            row.name = shownDetailText(optionalStringMember(entry, QStringLiteral("name")), kPathLimit);
            // A path to open, never shown as text: cleaned but not redacted.
            row.stagedPath = sanitizedDetailText(optionalStringMember(entry, QStringLiteral("staged_path")), kPathLimit);
            if (row.name.isEmpty() && row.stagedPath.isEmpty())
                continue;
            row.editCount = editCount(entry.value(QLatin1String("edit_count")));
            row.before = shownDetailText(optionalStringMember(entry, QStringLiteral("before")), kValueLimit);
            row.after = shownDetailText(optionalStringMember(entry, QStringLiteral("after")), kValueLimit);
            model.documents << row;
        }
    }

    if (model.isEmpty())
        return std::nullopt;
    return model;
}
