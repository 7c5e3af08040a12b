#include "bridge/MessagesBridge.h"

#include "platform/Log.h"
#include "platform/PrivateTemp.h"
#include "text/GraphemeText.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QUuid>
#include <QVariantList>

#include <sqlite3.h>

#include <algorithm>

KAVO_LOGGING_CATEGORY(lcMessagesBridge, "MessagesBridge")

namespace {

// SQLite is loaded when a Messages database is first read, not with every start.
struct MessagesSqlite
{
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_close_v2) closeV2 = nullptr;
    decltype(&sqlite3_column_blob) columnBlob = nullptr;
    decltype(&sqlite3_column_bytes) columnBytes = nullptr;
    decltype(&sqlite3_column_int64) columnInt64 = nullptr;
    decltype(&sqlite3_column_text) columnText = nullptr;
    decltype(&sqlite3_column_type) columnType = nullptr;
    decltype(&sqlite3_errmsg) errorMessage = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_open_v2) openV2 = nullptr;
    decltype(&sqlite3_prepare_v2) prepareV2 = nullptr;
    decltype(&sqlite3_step) step = nullptr;

    bool isLoaded() const
    {
        return bindInt64 && closeV2 && columnBlob && columnBytes && columnInt64 && columnText && columnType && errorMessage
               && finalize && openV2 && prepareV2 && step;
    }

    static const MessagesSqlite& shared()
    {
        static const MessagesSqlite sqlite = [] {
            MessagesSqlite loaded;
            QLibrary library(QStringLiteral("sqlite3"), 0);
            loaded.bindInt64 = reinterpret_cast<decltype(&sqlite3_bind_int64)>(library.resolve("sqlite3_bind_int64"));
            loaded.closeV2 = reinterpret_cast<decltype(&sqlite3_close_v2)>(library.resolve("sqlite3_close_v2"));
            loaded.columnBlob = reinterpret_cast<decltype(&sqlite3_column_blob)>(library.resolve("sqlite3_column_blob"));
            loaded.columnBytes = reinterpret_cast<decltype(&sqlite3_column_bytes)>(library.resolve("sqlite3_column_bytes"));
            loaded.columnInt64 = reinterpret_cast<decltype(&sqlite3_column_int64)>(library.resolve("sqlite3_column_int64"));
            loaded.columnText = reinterpret_cast<decltype(&sqlite3_column_text)>(library.resolve("sqlite3_column_text"));
            loaded.columnType = reinterpret_cast<decltype(&sqlite3_column_type)>(library.resolve("sqlite3_column_type"));
            loaded.errorMessage = reinterpret_cast<decltype(&sqlite3_errmsg)>(library.resolve("sqlite3_errmsg"));
            loaded.finalize = reinterpret_cast<decltype(&sqlite3_finalize)>(library.resolve("sqlite3_finalize"));
            loaded.openV2 = reinterpret_cast<decltype(&sqlite3_open_v2)>(library.resolve("sqlite3_open_v2"));
            loaded.prepareV2 = reinterpret_cast<decltype(&sqlite3_prepare_v2)>(library.resolve("sqlite3_prepare_v2"));
            loaded.step = reinterpret_cast<decltype(&sqlite3_step)>(library.resolve("sqlite3_step"));
            return loaded;
        }();
        return sqlite;
    }
};

// One connection, closed (with its statements finalised by their own guards first) on scope exit.
class MessagesConnection
{
public:
    explicit MessagesConnection(const QString& path)
    {
        // Read-only, and the path is a plain file name: no URI parsing, so nothing in the path
        // can change how the database is opened.
        const MessagesSqlite& sqlite = MessagesSqlite::shared();
        if (!sqlite.isLoaded()) {
            m_error = QStringLiteral("SQLite is not installed");
            return;
        }
        const int rc = sqlite.openV2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK)
            m_error = m_db ? QString::fromUtf8(sqlite.errorMessage(m_db)) : QStringLiteral("open failed");
    }
    ~MessagesConnection()
    {
        if (m_db)
            MessagesSqlite::shared().closeV2(m_db);
    }
    MessagesConnection(const MessagesConnection&) = delete;
    MessagesConnection& operator=(const MessagesConnection&) = delete;

    bool isOpen() const { return m_db && m_error.isEmpty(); }
    sqlite3* db() const { return m_db; }
    QString error() const { return m_error; }

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

class MessagesStatement
{
public:
    MessagesStatement(sqlite3* db, const char* sql)
    {
        if (db && MessagesSqlite::shared().prepareV2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            MessagesSqlite::shared().finalize(m_statement);
            m_statement = nullptr;
        }
    }
    ~MessagesStatement()
    {
        if (m_statement)
            MessagesSqlite::shared().finalize(m_statement);
    }
    MessagesStatement(const MessagesStatement&) = delete;
    MessagesStatement& operator=(const MessagesStatement&) = delete;

    sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

QVariantMap messagesResult(bool ok, const QString& status, const QString& message = {})
{
    QVariantMap result{{QStringLiteral("ok"), ok}, {QStringLiteral("status"), status}};
    if (!message.isEmpty())
        result.insert(QStringLiteral("message"), message);
    return result;
}

QString messagesColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = MessagesSqlite::shared().columnText(statement, column);
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text), MessagesSqlite::shared().columnBytes(statement, column)) : QString();
}

// Numeric characters (any script) of the text, in order.
QString messagesNumericCharacters(const QString& text, bool keepPlus)
{
    QString out;
    for (const QString& character : GraphemeText::characters(text)) {
        if ((keepPlus && character == QLatin1String("+")) || (character.size() >= 1 && character[0].isNumber()))
            out += character;
    }
    return out;
}

qsizetype messagesNumericCount(const QString& text)
{
    qsizetype count = 0;
    for (const QString& character : GraphemeText::characters(text)) {
        if (!character.isEmpty() && character[0].isNumber())
            ++count;
    }
    return count;
}

QStringList messagesAccountLogins(sqlite3* db)
{
    QStringList logins;
    MessagesStatement statement(db, "SELECT DISTINCT account_login FROM chat WHERE account_login IS NOT NULL AND account_login != ''");
    if (!statement)
        return logins;
    while (MessagesSqlite::shared().step(statement.get()) == SQLITE_ROW) {
        if (MessagesSqlite::shared().columnType(statement.get(), 0) == SQLITE_NULL)
            continue;
        logins.append(messagesColumnText(statement.get(), 0));
    }
    return logins;
}

struct MessagesFetch
{
    bool ok = false;
    QVariantList rows;
};

MessagesFetch fetchNoteToSelfMessages(sqlite3* db, qint64 afterRowID, const QSet<QString>& wanted, int limit)
{
    // Rows are read in ROWID order until `limit` messages qualify or the rows end, so rows of
    // other conversations never hide later messages of the wanted ones. CROSS JOIN keeps the
    // message table outermost: the walk follows ROWID and stops early instead of sorting.
    MessagesStatement statement(db,
                                "SELECT m.ROWID, m.text, m.attributedBody, c.chat_identifier, c.style, m.is_from_me\n"
                                "FROM message m\n"
                                "CROSS JOIN chat_message_join cmj ON cmj.message_id = m.ROWID\n"
                                "CROSS JOIN chat c ON c.ROWID = cmj.chat_id\n"
                                "WHERE m.ROWID > ?\n"
                                "  AND m.is_from_me = 1\n"
                                "  AND c.style = 45\n"
                                "ORDER BY m.ROWID ASC");
    MessagesFetch fetch;
    if (!statement)
        return fetch;
    fetch.ok = true;
    MessagesSqlite::shared().bindInt64(statement.get(), 1, afterRowID);
    QHash<QString, bool> keyCache;
    while (fetch.rows.size() < limit && MessagesSqlite::shared().step(statement.get()) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        const QString identifier = messagesColumnText(row, 3);
        auto cached = keyCache.constFind(identifier);
        if (cached == keyCache.constEnd())
            cached = keyCache.insert(identifier, wanted.contains(MessagesBridge::handleKey(identifier)));
        if (!*cached)
            continue;
        std::optional<QString> text;
        if (MessagesSqlite::shared().columnType(row, 1) != SQLITE_NULL)
            text = messagesColumnText(row, 1);
        std::optional<QByteArray> body;
        if (MessagesSqlite::shared().columnType(row, 2) == SQLITE_BLOB && MessagesSqlite::shared().columnBytes(row, 2) > 0)
            body = QByteArray(static_cast<const char*>(MessagesSqlite::shared().columnBlob(row, 2)), MessagesSqlite::shared().columnBytes(row, 2));
        const std::optional<QString> extracted = MessagesBridge::messageText(text, body);
        if (!extracted || extracted->trimmed().isEmpty())
            continue;
        fetch.rows.append(QVariantMap{{QStringLiteral("rowid"), qint64(MessagesSqlite::shared().columnInt64(row, 0))},
                                      {QStringLiteral("text"), *extracted},
                                      {QStringLiteral("chat_identifier"), identifier}});
    }
    return fetch;
}

// A copy of the database (and its -wal and -shm files) in the private temporary folder.
std::optional<QString> snapshotDatabase(const QString& path)
{
    const QString folder = PrivateTemp::directory();
    if (folder.isEmpty())
        return std::nullopt;
    const QString target = folder + QStringLiteral("/kavo-chatdb-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".db");
    if (!QFile::copy(path, target)) {
        QFile::remove(target);
        return std::nullopt;
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix) && QFile::copy(path + suffix, target + suffix))
            QFile::setPermissions(target + suffix, QFile::ReadOwner | QFile::WriteOwner);
    }
    return target;
}

} // namespace

namespace MessagesBridge {

QVariantMap checkAccess(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        const QString where = path.isEmpty() ? QStringLiteral("Messages database not set")
                                             : QStringLiteral("Messages database not found at ") + path;
        return messagesResult(false, QStringLiteral("missing"),
                              where
                                  + QStringLiteral(". Point KAVO_MESSAGES_DB at your Messages database file, then "
                                                   "reopen Kavo and try again."));
    }
    MessagesConnection connection(path);
    if (!connection.isOpen()) {
        const QString error = connection.error();
        const QString lower = error.toLower();
        if (lower.contains(QLatin1String("unable to open")) || lower.contains(QLatin1String("authorization"))
            || lower.contains(QLatin1String("permission"))) {
            return messagesResult(false, QStringLiteral("full_disk_access_needed"),
                                  QStringLiteral("Kavo needs permission to read the Messages database. Make the file readable for your user, then quit Kavo completely (Ctrl+Q) and reopen."));
        }
        return messagesResult(false, QStringLiteral("open_failed"), QStringLiteral("Could not open Messages database: ") + error);
    }
    MessagesStatement statement(connection.db(), "SELECT COUNT(*) FROM message");
    if (!statement) {
        return messagesResult(false, QStringLiteral("full_disk_access_needed"),
                              QStringLiteral("Messages database opened but could not be queried (")
                                  + QString::fromUtf8(MessagesSqlite::shared().errorMessage(connection.db()))
                                  + QStringLiteral("). Make the file readable for your user, then Ctrl+Q and reopen."));
    }
    // Preparing reads the schema, which is what proves access; counting every row would only
    // cost time on each poll.
    return messagesResult(true, QStringLiteral("ok"), QStringLiteral("Messages database is readable."));
}

QVariantMap maxRowID(const QString& path)
{
    QVariantMap access = checkAccess(path);
    if (!access.value(QStringLiteral("ok")).toBool())
        return access;
    MessagesConnection connection(path);
    if (!connection.isOpen())
        return checkAccess(path);
    MessagesStatement statement(connection.db(), "SELECT IFNULL(MAX(ROWID), 0) FROM message");
    if (!statement)
        return messagesResult(false, QStringLiteral("query_failed"), QStringLiteral("Could not read max ROWID."));
    qint64 value = 0;
    if (MessagesSqlite::shared().step(statement.get()) == SQLITE_ROW)
        value = MessagesSqlite::shared().columnInt64(statement.get(), 0);
    QVariantMap result = messagesResult(true, QStringLiteral("ok"));
    result.insert(QStringLiteral("max_rowid"), value);
    return result;
}

QVariantMap selfCandidates(int limit, const QString& path)
{
    QVariantMap access = checkAccess(path);
    if (!access.value(QStringLiteral("ok")).toBool())
        return access;
    MessagesConnection connection(path);
    if (!connection.isOpen())
        return checkAccess(path);
    const QSet<QString> keys = ownHandleKeys(connection.db());
    const QStringList aliases = ownHandleAliases(connection.db());
    if (keys.isEmpty()) {
        QVariantMap result = messagesResult(true, QStringLiteral("ok"), QStringLiteral("Could not determine your own Messages handles."));
        result.insert(QStringLiteral("candidates"), QVariantList());
        result.insert(QStringLiteral("aliases"), aliases);
        return result;
    }
    MessagesStatement statement(connection.db(),
                                "SELECT c.chat_identifier,\n"
                                "       COUNT(m.ROWID) AS total,\n"
                                "       SUM(CASE WHEN m.is_from_me = 1 THEN 1 ELSE 0 END) AS mine,\n"
                                "       MAX(m.date) AS last_date\n"
                                "FROM chat c\n"
                                "JOIN chat_message_join cmj ON cmj.chat_id = c.ROWID\n"
                                "JOIN message m ON m.ROWID = cmj.message_id\n"
                                "WHERE c.style = 45\n"
                                "GROUP BY c.chat_identifier\n"
                                "HAVING total > 0 AND mine = total\n"
                                "ORDER BY last_date DESC");
    if (!statement)
        return messagesResult(false, QStringLiteral("query_failed"), QStringLiteral("Could not scan Messages for Note-to-Self chats."));
    const int wanted = std::clamp(limit, 1, 25);
    QVariantList candidates;
    while (candidates.size() < wanted && MessagesSqlite::shared().step(statement.get()) == SQLITE_ROW) {
        if (MessagesSqlite::shared().columnType(statement.get(), 0) == SQLITE_NULL)
            continue;
        const QString identifier = messagesColumnText(statement.get(), 0);
        if (identifier.isEmpty() || !keys.contains(handleKey(identifier)))
            continue;
        candidates.append(QVariantMap{{QStringLiteral("handle"), identifier},
                                      {QStringLiteral("message_count"), qint64(MessagesSqlite::shared().columnInt64(statement.get(), 1))}});
    }
    QVariantMap result = messagesResult(true, QStringLiteral("ok"));
    result.insert(QStringLiteral("candidates"), candidates);
    result.insert(QStringLiteral("aliases"), aliases);
    return result;
}

QVariantMap poll(qint64 afterRowID, const QStringList& selfHandles, qint64 limit, const QString& path)
{
    QVariantMap access = checkAccess(path);
    if (!access.value(QStringLiteral("ok")).toBool())
        return access;
    QSet<QString> wanted;
    for (const QString& handle : selfHandles) {
        const QString key = handleKey(handle);
        if (!key.isEmpty())
            wanted.insert(key);
    }
    if (wanted.isEmpty()) {
        return messagesResult(false, QStringLiteral("no_self_handles"),
                              QStringLiteral("Configure at least one self handle (your phone number or Apple ID) before polling."));
    }
    MessagesConnection connection(path);
    if (!connection.isOpen())
        return checkAccess(path);
    // Only conversations with the user's own accounts are read: without a known own handle
    // nothing qualifies, whatever the caller names.
    wanted &= ownHandleKeys(connection.db());
    if (wanted.isEmpty()) {
        return messagesResult(false, QStringLiteral("not_self_handle"),
                              QStringLiteral("That handle is not one of your own Messages accounts, so Kavo will not read it. Use Check access to see your Note-to-Self conversations."));
    }
    const int clamped = int(std::clamp<qint64>(limit, 1, 50));
    MessagesFetch fetch = fetchNoteToSelfMessages(connection.db(), afterRowID, wanted, clamped);
    if (!fetch.ok) {
        const std::optional<QString> snapshot = snapshotDatabase(path);
        if (!snapshot) {
            return messagesResult(false, QStringLiteral("query_failed"),
                                  QStringLiteral("Could not read Messages while it was busy. Try again in a moment."));
        }
        QVariantMap failure;
        {
            MessagesConnection copy(*snapshot);
            if (!copy.isOpen()) {
                failure = messagesResult(false, QStringLiteral("query_failed"), QStringLiteral("Could not open a snapshot of Messages."));
            } else {
                fetch = fetchNoteToSelfMessages(copy.db(), afterRowID, wanted, clamped);
                if (!fetch.ok)
                    failure = messagesResult(false, QStringLiteral("query_failed"), QStringLiteral("Messages query failed."));
            }
        }
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(*snapshot + suffix);
        if (!failure.isEmpty())
            return failure;
    }
    QVariantMap result = messagesResult(true, QStringLiteral("ok"));
    result.insert(QStringLiteral("messages"), fetch.rows);
    return result;
}

QVariantMap send(const QString& rawHandle, const QString& rawText)
{
    const QString handle = rawHandle.trimmed();
    const QString text = rawText.trimmed();
    if (handle.isEmpty())
        return messagesResult(false, QStringLiteral("bad_handle"), QStringLiteral("Handle is empty."));
    if (text.isEmpty())
        return messagesResult(false, QStringLiteral("bad_text"), QStringLiteral("Text is empty."));
    if (GraphemeText::countUpTo(handle, 257) > 256 || GraphemeText::countUpTo(text, 8001) > 8000)
        return messagesResult(false, QStringLiteral("too_long"), QStringLiteral("Handle or text exceeds size limits."));
    for (const QChar c : handle) {
        if (c == u'\t' || c == u'\r' || c == u'\n' || c == u',' || c == u';')
            return messagesResult(false, QStringLiteral("bad_handle"), QStringLiteral("Handle must be a single phone or Apple ID."));
    }
    // There is no Messages application to script on this system; nothing is run.
    const QString reason = QStringLiteral("Messages is not available on this system");
    qCCritical(lcMessagesBridge, "Messages send failed: %s", qPrintable(reason));
    return messagesResult(false, QStringLiteral("send_failed"),
                          QStringLiteral("Could not send via Messages: ") + reason + QStringLiteral("."));
}

QString stripAccountPrefix(const QString& s)
{
    QString text = s.trimmed();
    while (true) {
        const QStringList characters = GraphemeText::characters(text);
        if (characters.size() <= 2 || characters[1] != QLatin1String(":") || !characters[0][0].isLetter())
            break;
        text = text.mid(characters[0].size() + 1);
    }
    return text;
}

bool looksLikeHandle(const QString& s)
{
    const QString text = s.trimmed();
    if (text.contains(u'@'))
        return GraphemeText::count(text) > 4;
    return messagesNumericCount(text) >= 7;
}

QString normalizeHandle(const QString& s)
{
    QString text = s.trimmed().toLower();
    if (text.startsWith(QLatin1String("tel:")))
        text = text.mid(4);
    if (text.startsWith(QLatin1String("mailto:")))
        text = text.mid(7);
    if (text.contains(u'@'))
        return text;
    const QString kept = messagesNumericCharacters(text, true);
    if (GraphemeText::count(kept) >= 7)
        return kept;
    return text;
}

QString handleKey(const QString& s)
{
    const QString normalized = normalizeHandle(s);
    if (normalized.contains(u'@'))
        return normalized;
    const QStringList digits = GraphemeText::characters(messagesNumericCharacters(normalized, false));
    if (digits.size() < 7)
        return normalized;
    if (digits.size() <= 10)
        return digits.join(QString());
    return digits.mid(digits.size() - 10).join(QString());
}

QSet<QString> ownHandleKeys(sqlite3* db)
{
    QSet<QString> keys;
    for (const QString& login : messagesAccountLogins(db)) {
        const QString handle = stripAccountPrefix(login);
        if (!looksLikeHandle(handle))
            continue;
        const QString key = handleKey(handle);
        if (!key.isEmpty())
            keys.insert(key);
    }
    return keys;
}

QStringList ownHandleAliases(sqlite3* db)
{
    QStringList aliases;
    QSet<QString> seen;
    for (const QString& login : messagesAccountLogins(db)) {
        const QString handle = stripAccountPrefix(login);
        if (!looksLikeHandle(handle))
            continue;
        const QString key = handleKey(handle);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        aliases.append(handle);
    }
    return aliases;
}

} // namespace MessagesBridge
