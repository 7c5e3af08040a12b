#pragma once

#include "kanban/KanbanJSONValue.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

struct KanbanRun;

// One step of a worker's progress log, as the backend records it in a run's metadata under
// "progress_log".
struct KanbanProgressEntry
{
    QString id;
    QString timestamp;
    QString callID;
    QString phase;
    QString tool;
    QString note;
    QString url;
    QStringList paths;
    QString argsPreview;
    QString resultPreview;
    QString previewThumbB64;

    // The run's log, oldest first; never fails (a malformed element or key counts as absent).
    static QList<KanbanProgressEntry> parse(const KanbanJSONObject& metadata);
    // The entries of `log` ("progress_log"). The elements it shares at its start with
    // `previousLog`, whose entries were `previous`, keep those entries: a growing log reads only
    // what it gained.
    static QList<KanbanProgressEntry> parseLog(const QJsonArray& log, const QJsonArray& previousLog = {},
                                               const QList<KanbanProgressEntry>& previous = {});
    // Brings `entries`, read from `previousLog`, up to date with `log` in place: the entries of
    // the elements the two logs share at their start stay, and only the rest is read. Returns
    // how many leading entries stayed as they were.
    static qsizetype updateFromLog(QList<KanbanProgressEntry>& entries, const QJsonArray& log,
                                   const QJsonArray& previousLog);
    // The one entry that stands for the log of a finished run without one.
    static std::optional<KanbanProgressEntry> synthesizedSummary(const KanbanRun& run, bool isLive);
    // A placeholder note written while the worker composes its answer.
    static bool isThinkingNote(const QString& note);
    // The symbol shown beside a tool's steps.
    static QString iconName(const QString& tool);

    QString accessibilityText() const;
    // "exit 0 · answer" for a web script run, or nothing.
    std::optional<QString> webScriptOutcome() const;

    friend bool operator==(const KanbanProgressEntry& a, const KanbanProgressEntry& b) = default;
};

size_t qHash(const KanbanProgressEntry& entry, size_t seed = 0);

// The run whose log the board shows: the active one, else the first; none without runs.
const KanbanRun* kanbanLoggedRun(const QList<KanbanRun>& runs);
