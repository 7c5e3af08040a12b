#include "kanban/KanbanProgressEntry.h"

#include "kanban/KanbanRun.h"
#include "platform/HashCombiner.h"
#include "text/GraphemeText.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

QString progressLogText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Blanks other than line breaks, which the outcome lines are trimmed of.
QString trimmedOfProgressBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) && c != u'\v' && c != u'\f' && c != QChar(0x85); };
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

KanbanProgressEntry kanbanProgressEntryOfElement(const QJsonObject& object, qsizetype position)
{
    KanbanProgressEntry entry;
    entry.timestamp = progressLogText(object, "ts");
    entry.callID = progressLogText(object, "call_id");
    entry.phase = progressLogText(object, "phase");
    entry.note = progressLogText(object, "note");
    entry.tool = progressLogText(object, "tool");
    entry.url = progressLogText(object, "url");
    const QJsonValue paths = object.value(QStringLiteral("paths"));
    if (paths.isArray()) {
        for (const QJsonValue& path : paths.toArray()) {
            if (path.isString())
                entry.paths << path.toString();
        }
    }
    entry.argsPreview = progressLogText(object, "args_preview");
    entry.resultPreview = progressLogText(object, "result_preview");
    entry.previewThumbB64 = progressLogText(object, "preview_thumb");
    if (entry.phase.isEmpty())
        entry.phase = QStringLiteral("status");
    entry.id = !entry.callID.isEmpty() ? entry.callID
                                       : QStringLiteral("legacy-%1-%2").arg(position).arg(entry.timestamp);
    return entry;
}

} // namespace

QList<KanbanProgressEntry> KanbanProgressEntry::parse(const KanbanJSONObject& metadata)
{
    const QJsonValue log = metadata.value(QStringLiteral("progress_log"));
    if (!log.isArray())
        return {};
    return parseLog(log.toArray());
}

QList<KanbanProgressEntry> KanbanProgressEntry::parseLog(const QJsonArray& log, const QJsonArray& previousLog,
                                                         const QList<KanbanProgressEntry>& previous)
{
    QList<KanbanProgressEntry> entries = previous;
    updateFromLog(entries, log, previousLog);
    return entries;
}

qsizetype KanbanProgressEntry::updateFromLog(QList<KanbanProgressEntry>& entries, const QJsonArray& log,
                                             const QJsonArray& previousLog)
{
    qsizetype position = 0;
    // Entries line up with elements only when every earlier element made one.
    if (entries.size() == previousLog.size()) {
        const qsizetype shared = std::min(log.size(), previousLog.size());
        while (position < shared && log.at(position) == previousLog.at(position))
            ++position;
        entries.resize(position);
    } else {
        entries.clear();
    }
    const qsizetype kept = entries.size();
    // Reserving room for one more entry would copy them all on each call.
    if (entries.isEmpty())
        entries.reserve(log.size());
    for (; position < log.size(); ++position) {
        const QJsonValue element = log.at(position);
        if (element.isObject())
            entries << kanbanProgressEntryOfElement(element.toObject(), position);
    }
    return kept;
}

std::optional<KanbanProgressEntry> KanbanProgressEntry::synthesizedSummary(const KanbanRun& run, bool isLive)
{
    if (isLive)
        return std::nullopt;
    static const QStringList finalOutcomes{"completed", "blocked",       "crashed",  "timed_out",
                                           "gave_up",   "parse_failure", "cancelled"};
    if (!finalOutcomes.contains(run.outcome))
        return std::nullopt;
    const QString summary = run.summary.trimmed();
    if (summary.isEmpty())
        return std::nullopt;
    KanbanProgressEntry entry;
    entry.id = QStringLiteral("synth-summary-") + run.id;
    entry.timestamp = run.endedAt;
    entry.callID = QStringLiteral("finish:summary");
    entry.phase = run.isFailureOutcome() ? QStringLiteral("error") : QStringLiteral("done");
    entry.note = GraphemeText::left(summary, 220);
    return entry;
}

bool KanbanProgressEntry::isThinkingNote(const QString& note)
{
    const QString lowered = note.toLower();
    return lowered.contains(QLatin1String("generating response")) || lowered.contains(QLatin1String("worker is thinking"));
}

QString KanbanProgressEntry::iconName(const QString& tool)
{
    const QString name = tool.toLower();
    const auto has = [&name](const char* word) { return name.contains(QLatin1String(word)); };
    if (has("web") || has("browse"))
        return QStringLiteral("globe");
    if (has("file") || has("write") || has("read"))
        return QStringLiteral("doc.text");
    if (has("shell") || has("terminal") || has("bash"))
        return QStringLiteral("terminal");
    if (has("search"))
        return QStringLiteral("magnifyingglass");
    if (has("hyperframe"))
        return QStringLiteral("wand.and.rays");
    if (has("kanban"))
        return QStringLiteral("rectangle.split.3x1");
    return QStringLiteral("gearshape");
}

QString KanbanProgressEntry::accessibilityText() const
{
    QStringList parts;
    if (!tool.isEmpty())
        parts << QString(tool).replace(u'_', u' ');
    if (!note.isEmpty())
        parts << note;
    if (phase == QLatin1String("done"))
        parts << QStringLiteral("completed");
    else if (phase == QLatin1String("error"))
        parts << QStringLiteral("failed");
    else if (phase == QLatin1String("start") || phase == QLatin1String("status"))
        parts << QStringLiteral("in progress");
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> KanbanProgressEntry::webScriptOutcome() const
{
    if (tool != QLatin1String("run_web_script") || resultPreview.isEmpty())
        return std::nullopt;
    QString exitCode;
    QString answer;
    for (const QString& line : resultPreview.split(u'\n')) {
        if (line.startsWith(QLatin1String("exit_code:")))
            exitCode = trimmedOfProgressBlanks(line.mid(10));
        else if (line.startsWith(QLatin1String("answer:")))
            answer = trimmedOfProgressBlanks(line.mid(7));
    }
    QStringList parts;
    if (!exitCode.isEmpty())
        parts << QStringLiteral("exit ") + exitCode;
    if (!answer.isEmpty())
        parts << answer;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00b7 "));
}

size_t qHash(const KanbanProgressEntry& entry, size_t seed)
{
    HashCombiner hash(seed);
    hash.add(entry.id).add(entry.timestamp).add(entry.callID).add(entry.phase).add(entry.tool).add(entry.note)
        .add(entry.url);
    for (const QString& path : entry.paths)
        hash.add(path);
    return hash.add(entry.argsPreview).add(entry.resultPreview).add(entry.previewThumbB64).value();
}

const KanbanRun* kanbanLoggedRun(const QList<KanbanRun>& runs)
{
    for (const KanbanRun& run : runs) {
        if (run.outcome == QLatin1String("active"))
            return &run;
    }
    return runs.isEmpty() ? nullptr : &runs.first();
}
