#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>

#include <sqlite3.h>

// A task board task retried many times, written straight into the stand-in's database (the
// running backend reads it as its own): what a worker left behind that retried against a model
// server that refused, before it finally got through. Shared by the kanban tests and bench.
namespace StandinKanbanRuns {

inline QString databasePath(const QString& home)
{
    return home + QStringLiteral("/.kavo/standin.db");
}

// A "done" task with `attempts` runs: attempt `attempts` completed, every earlier one crashed on
// the refused connection. Its id, or an empty text with the reason in `error`.
inline QString insertRetriedTask(const QString& database, const QString& title, int attempts, QString* error = nullptr)
{
    sqlite3* db = nullptr;
    const auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return QString();
    };
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail("open");
    sqlite3_busy_timeout(db, 10000);
    const QString id = QStringLiteral("task_retried_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("begin");
    sqlite3_stmt* task = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO kanban_tasks VALUES (?, ?, '', 'done', 'general', '', 'default', 3, '[]', '', '[]', '{}', ?, "
                           "?, '', '', '', '', 0, ?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM kanban_tasks))",
                           -1, &task, nullptr)
        != SQLITE_OK)
        return fail("prepare task");
    const QByteArray idBytes = id.toUtf8();
    const QByteArray titleBytes = title.toUtf8();
    sqlite3_bind_text(task, 1, idBytes.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(task, 2, titleBytes.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(task, 3, attempts - 1);
    sqlite3_bind_int(task, 4, attempts);
    for (int column : {5, 6, 7})
        sqlite3_bind_text(task, column, stamp.constData(), -1, SQLITE_TRANSIENT);
    const int taskStep = sqlite3_step(task);
    sqlite3_finalize(task);
    if (taskStep != SQLITE_DONE)
        return fail("insert task");

    sqlite3_stmt* run = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO kanban_runs VALUES (?, ?, ?, ?, 'general', '', ?, ?, ?, ?, ?, '', ?, 0, ?, ?)", -1, &run,
                           nullptr)
        != SQLITE_OK)
        return fail("prepare run");
    const QByteArray refused = QByteArrayLiteral(
        "Nothing answers at http://127.0.0.1:8080: the model server could not be reached. Check that it is running "
        "and that the address in Settings \u2192 Models is right.");
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const bool last = attempt == attempts;
        QJsonArray log{QJsonObject{{"ts", QString::fromUtf8(stamp)}, {"phase", "status"},
                                   {"note", QStringLiteral("Started attempt %1").arg(attempt)}}};
        log.append(QJsonObject{{"ts", QString::fromUtf8(stamp)}, {"phase", "start"}, {"tool", "compose_result"},
                               {"call_id", QStringLiteral("call-%1").arg(attempt)}, {"note", "Working on the task"}});
        const QByteArray runID = QStringLiteral("run_%1_%2").arg(id).arg(attempt).toUtf8();
        const QByteArray handle = QStringLiteral("worker_%1").arg(attempt).toUtf8();
        const QByteArray metadata = QJsonDocument(QJsonObject{{"progress_log", log}}).toJson(QJsonDocument::Compact);
        sqlite3_bind_text(run, 1, runID.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 2, idBytes.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(run, 3, attempt);
        sqlite3_bind_text(run, 4, last ? "completed" : "crashed", -1, SQLITE_STATIC);
        sqlite3_bind_text(run, 5, handle.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 6, last ? "The opening hours are 9 to 5." : "", -1, SQLITE_STATIC);
        sqlite3_bind_text(run, 7, metadata.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 8, last ? "" : refused.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(run, 9, last ? "" : "model_error", -1, SQLITE_STATIC);
        sqlite3_bind_text(run, 10, last ? "The opening hours are 9 to 5." : "", -1, SQLITE_STATIC);
        sqlite3_bind_text(run, 11, stamp.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(run, 12, stamp.constData(), -1, SQLITE_TRANSIENT);
        const int step = sqlite3_step(run);
        sqlite3_reset(run);
        if (step != SQLITE_DONE) {
            sqlite3_finalize(run);
            return fail("insert run");
        }
    }
    sqlite3_finalize(run);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("commit");
    sqlite3_close(db);
    return id;
}

} // namespace StandinKanbanRuns
