#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct sqlite3;

// The Messages bridge: reads the user's Note-to-Self conversations from a Messages database,
// read-only, and answers sends. Every operation is a plain function of the database path that
// opens and closes its own connection and returns a result dictionary ("ok", "status", ...).
// Sending runs no script on Linux: it validates the request and reports "send_failed".
namespace MessagesBridge {

QVariantMap checkAccess(const QString& path);
QVariantMap maxRowID(const QString& path);
QVariantMap selfCandidates(int limit, const QString& path);
QVariantMap poll(qint64 afterRowID, const QStringList& selfHandles, qint64 limit, const QString& path);
QVariantMap send(const QString& handle, const QString& text);

// Handles in a notation-independent form.
QString stripAccountPrefix(const QString& s);
bool looksLikeHandle(const QString& s);
QString normalizeHandle(const QString& s);
QString handleKey(const QString& s);

// The own account logins named by the database, as handle keys and in display form.
QSet<QString> ownHandleKeys(sqlite3* db);
QStringList ownHandleAliases(sqlite3* db);

// A message's words: the text column when non-empty, else what the archived body holds.
std::optional<QString> messageText(const std::optional<QString>& text, const std::optional<QByteArray>& body);
std::optional<QString> textFromKeyedArchive(const QByteArray& body);
std::optional<QString> textFromTypedStream(const QByteArray& body);
std::optional<QString> longestPrintableRun(const QByteArray& body);

} // namespace MessagesBridge
