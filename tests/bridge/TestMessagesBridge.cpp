#include "bridge/CalendarService.h"
#include "bridge/MessagesBridge.h"
#include "support/TestRegistry.h"

#include "BridgeTestClient.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

namespace {

// A small binary property list, written the way keyed archives are.
class TestBinaryPlist
{
public:
    int add(const QByteArray& encoded)
    {
        m_objects.append(encoded);
        return int(m_objects.size() - 1);
    }
    int string(const QByteArray& ascii)
    {
        return add(lengthMarker(0x50, ascii.size()) + ascii);
    }
    int uid(int value) { return add(QByteArray(1, char(0x80)) + char(value)); }
    int array(const QList<int>& refs)
    {
        QByteArray bytes = lengthMarker(0xA0, refs.size());
        for (int ref : refs)
            bytes += char(ref);
        return add(bytes);
    }
    int dict(const QList<QPair<int, int>>& pairs)
    {
        QByteArray bytes = lengthMarker(0xD0, pairs.size());
        for (const auto& pair : pairs)
            bytes += char(pair.first);
        for (const auto& pair : pairs)
            bytes += char(pair.second);
        return add(bytes);
    }
    // Objects are added in any order; `top` names the top object. One-byte refs, two-byte offsets.
    QByteArray bytes(int top) const
    {
        QByteArray out = "bplist00";
        QList<int> offsets;
        for (const QByteArray& object : m_objects) {
            offsets.append(int(out.size()));
            out += object;
        }
        const int table = int(out.size());
        for (int offset : offsets)
            out += char(offset >> 8) + QByteArray(1, char(offset & 0xFF));
        QByteArray trailer(32, '\0');
        trailer[6] = 2;
        trailer[7] = 1;
        trailer[15] = char(m_objects.size());
        trailer[23] = char(top);
        trailer[30] = char(table >> 8);
        trailer[31] = char(table & 0xFF);
        return out + trailer;
    }

private:
    static QByteArray lengthMarker(int kind, qsizetype length)
    {
        if (length < 15)
            return QByteArray(1, char(kind | int(length)));
        return QByteArray(1, char(kind | 0x0F)) + char(0x10) + char(length);
    }
    QList<QByteArray> m_objects;
};

QByteArray testAttributedStringArchive(const QByteArray& text, const QByteArray& className = "NSAttributedString")
{
    TestBinaryPlist plist;
    const int null = plist.string("$null");
    const int textObject = plist.string(text);
    const int classNameObject = plist.string(className);
    const int classNameKey = plist.string("$classname");
    const int classDict = plist.dict({{classNameKey, classNameObject}});
    const int nsStringKey = plist.string("NSString");
    const int classKey = plist.string("$class");
    const int uidText = plist.uid(2);
    const int uidClass = plist.uid(3);
    const int root = plist.dict({{nsStringKey, uidText}, {classKey, uidClass}});
    const int objects = plist.array({null, root, textObject, classDict});
    const int uidRoot = plist.uid(1);
    const int rootKey = plist.string("root");
    const int topDict = plist.dict({{rootKey, uidRoot}});
    const int objectsKey = plist.string("$objects");
    const int topKey = plist.string("$top");
    const int archive = plist.dict({{objectsKey, objects}, {topKey, topDict}});
    return plist.bytes(archive);
}

QByteArray testTypedStream(const QByteArray& text)
{
    QByteArray bytes = QByteArray::fromHex("040B") + "streamtyped" + QByteArray::fromHex("81E803840140848484") + "NSAttributedString"
                       + QByteArray::fromHex("00848408") + "NSObject"
                       + QByteArray::fromHex("008592848484") + "NSString" + QByteArray::fromHex("019484012B");
    bytes += char(text.size());
    return bytes + text + QByteArray::fromHex("8684");
}

struct TestMessagesDatabase
{
    QString path;
    sqlite3* db = nullptr;

    explicit TestMessagesDatabase(const QString& file) : path(file)
    {
        sqlite3_open(file.toUtf8().constData(), &db);
        exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, attributedBody BLOB, is_from_me INTEGER, date INTEGER);"
             "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, chat_identifier TEXT, style INTEGER, account_login TEXT);"
             "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);");
    }
    ~TestMessagesDatabase() { sqlite3_close(db); }

    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    void chat(int id, const QString& identifier, int style, const QString& login)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO chat VALUES (?, ?, ?, ?)", -1, &statement, nullptr);
        sqlite3_bind_int(statement, 1, id);
        sqlite3_bind_text(statement, 2, identifier.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 3, style);
        if (login.isNull())
            sqlite3_bind_null(statement, 4);
        else
            sqlite3_bind_text(statement, 4, login.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    void message(int rowid, int chatID, const std::optional<QString>& text, const QByteArray& body = {}, bool fromMe = true)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO message VALUES (?, ?, ?, ?, ?)", -1, &statement, nullptr);
        sqlite3_bind_int(statement, 1, rowid);
        if (text)
            sqlite3_bind_text(statement, 2, text->toUtf8().constData(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(statement, 2);
        if (body.isEmpty())
            sqlite3_bind_null(statement, 3);
        else
            sqlite3_bind_blob(statement, 3, body.constData(), int(body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 4, fromMe ? 1 : 0);
        sqlite3_bind_int(statement, 5, rowid * 10);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
        sqlite3_stmt* join = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO chat_message_join VALUES (?, ?)", -1, &join, nullptr);
        sqlite3_bind_int(join, 1, chatID);
        sqlite3_bind_int(join, 2, rowid);
        sqlite3_step(join);
        sqlite3_finalize(join);
    }
};

} // namespace

// The Messages bridge: handles, text extraction, the database reader and its routes.
class TestMessagesBridge : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString databasePath(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void handleKeys_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("key");
        QTest::newRow("tel with +1") << "tel:+1 (555) 123-4567" << "5551234567";
        QTest::newRow("identifier") << "+15551234567" << "5551234567";
        QTest::newRow("mailto mixed case") << "mailto:Me@Example.ORG" << "me@example.org";
        QTest::newRow("email") << "me@example.org" << "me@example.org";
        QTest::newRow("short code") << "12345" << "12345";
        QTest::newRow("seven digits") << "555-1234" << "5551234";
        QTest::newRow("arabic-indic digits") << QStringLiteral("٥٥٥١٢٣٤") << QStringLiteral("٥٥٥١٢٣٤");
    }
    void handleKeys()
    {
        QFETCH(QString, handle);
        QFETCH(QString, key);
        QCOMPARE(MessagesBridge::handleKey(handle), key);
    }

    void accountPrefixes()
    {
        QCOMPARE(MessagesBridge::stripAccountPrefix(" E:me@example.org "), QStringLiteral("me@example.org"));
        QCOMPARE(MessagesBridge::stripAccountPrefix("P:E:+15551234567"), QStringLiteral("+15551234567"));
        QCOMPARE(MessagesBridge::stripAccountPrefix("E:"), QStringLiteral("E:"));
        QVERIFY(MessagesBridge::looksLikeHandle("a@b.c"));
        QVERIFY(!MessagesBridge::looksLikeHandle("a@bc"));
        QVERIFY(!MessagesBridge::looksLikeHandle("123456"));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // "<none>": no text
        QTest::newRow("column wins") << "hi" << testTypedStream("other") << "hi";
        QTest::newRow("blank column kept") << "  " << QByteArray() << "  ";
        QTest::newRow("keyed archive") << QString() << testAttributedStringArchive("  hello archive ") << "hello archive";
        QTest::newRow("mutable archive") << QString() << testAttributedStringArchive("x y", "NSMutableAttributedString") << "x y";
        QTest::newRow("typed stream") << QString() << testTypedStream("Kavo hello") << "Kavo hello";
        QTest::newRow("typed stream 0x2b") << QString() << (QByteArray("NSString") + QByteArray::fromHex("019484012B05") + "abcde") << "abcde";
        QTest::newRow("typed stream 0x81") << QString() << (QByteArray("xxNSString") + QByteArray::fromHex("01812C01") + QByteArray(300, 'q'))
                                           << QString(300, u'q');
        // The first marker's length runs past the end: the printable run takes over.
        QTest::newRow("marker past end") << QString() << (QByteArray("NSString") + QByteArray::fromHex("2BFF") + "tail text") << "NSString+";
        QTest::newRow("no run") << QString() << QByteArray::fromHex("0001020304") << "<none>";
        QTest::newRow("three bytes") << QString() << QByteArray("abc") << "<none>";
        QTest::newRow("first of equal runs") << QString() << QByteArray("abcd\x01wxyz") << "abcd";
    }
    void texts()
    {
        QFETCH(QString, column);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        const std::optional<QString> columnText = column.isNull() ? std::nullopt : std::optional<QString>(column);
        const std::optional<QByteArray> bodyBytes = body.isEmpty() ? std::nullopt : std::optional<QByteArray>(body);
        QCOMPARE(MessagesBridge::messageText(columnText, bodyBytes).value_or("<none>"), text);
    }

    // Damaged and random bodies never read outside the data, never instantiate anything, and
    // always end in a text or none.
    void damagedBodiesAreSafe()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.MessagesBridge.debug=false"));
        QRandomGenerator random(20261218);
        const QList<QByteArray> seeds{testAttributedStringArchive("hello archive text"), testTypedStream("Kavo hello there"),
                                      QByteArray("bplist00") + QByteArray(40, '\0')};
        for (int round = 0; round < 20000; ++round) {
            QByteArray body = seeds[round % seeds.size()];
            const int edits = 1 + int(random.bounded(6));
            for (int e = 0; e < edits; ++e) {
                switch (random.bounded(3)) {
                case 0:
                    body[int(random.bounded(int(body.size())))] = char(random.bounded(256));
                    break;
                case 1:
                    body.truncate(int(random.bounded(int(body.size()) + 1)));
                    break;
                default:
                    body.insert(int(random.bounded(int(body.size()) + 1)), char(random.bounded(256)));
                    break;
                }
                if (body.isEmpty())
                    body = "x";
            }
            const std::optional<QString> text = MessagesBridge::messageText(std::nullopt, body);
            if (text)
                QVERIFY(text->size() <= body.size());
        }
        for (int round = 0; round < 2000; ++round) {
            QByteArray noise(int(random.bounded(200)), Qt::Uninitialized);
            for (char& byte : noise)
                byte = char(random.bounded(256));
            if (round % 2 == 0)
                noise.prepend("bplist00");
            (void)MessagesBridge::messageText(std::nullopt, noise);
        }
    }

    void missingDatabase_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        const QString absent = databasePath("none.db");
        QTest::newRow("a path that holds no file")
            << absent << absent
            << "Messages database not found at " + absent
                   + ". Point KAVO_MESSAGES_DB at your Messages database file, then reopen Kavo and try again.";
        QTest::newRow("no path set") << QString() << QString()
                                     << QStringLiteral("Messages database not set. Point KAVO_MESSAGES_DB at your "
                                                       "Messages database file, then reopen Kavo and try again.");
    }

    void missingDatabase()
    {
        QFETCH(QString, configured);
        QFETCH(QString, path);
        QFETCH(QString, message);
        if (configured.isEmpty())
            qunsetenv("KAVO_MESSAGES_DB");
        else
            qputenv("KAVO_MESSAGES_DB", configured.toUtf8());
        // No database in a macOS place is looked for: only the one the user points at.
        QCOMPARE(messagesDatabasePath(), path);
        for (const QVariantMap& result : {MessagesBridge::checkAccess(path), MessagesBridge::maxRowID(path),
                                          MessagesBridge::selfCandidates(10, path), MessagesBridge::poll(0, {}, 5, path)}) {
            QCOMPARE(result.value("status").toString(), QStringLiteral("missing"));
            QCOMPARE(result.value("message").toString(), message);
        }
        qunsetenv("KAVO_MESSAGES_DB");
    }

    void readsNoteToSelf()
    {
        const QString path = databasePath("chat.db");
        {
            TestMessagesDatabase db(path);
            db.chat(1, "+15551234567", 45, "E:+1 555 123 4567");
            db.chat(2, "friend@example.org", 45, "E:me@example.org");
            db.chat(3, "+15550000000", 43, "E:+1 555 123 4567");
            db.message(1, 1, QString("Kavo first"));
            db.message(2, 2, QString("to a friend"));
            db.message(3, 1, std::nullopt, testTypedStream("Kavo from body"));
            db.message(4, 1, QString("   "));
            db.message(5, 3, QString("group"));
            db.message(6, 2, QString("not mine"), {}, false);
            for (int row = 7; row < 40; ++row)
                db.message(row, 2, QString("noise %1").arg(row));
            db.message(40, 1, QString("Kavo after noise"));
        }
        QVariantMap access = MessagesBridge::checkAccess(path);
        QCOMPARE(access.value("ok").toBool(), true);
        QCOMPARE(MessagesBridge::maxRowID(path).value("max_rowid").toLongLong(), 40);

        const QVariantMap candidates = MessagesBridge::selfCandidates(10, path);
        const QVariantList list = candidates.value("candidates").toList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].toMap().value("handle").toString(), QStringLiteral("+15551234567"));
        QCOMPARE(list[0].toMap().value("message_count").toLongLong(), 4);
        QCOMPARE(candidates.value("aliases").toStringList(), (QStringList{"+1 555 123 4567", "me@example.org"}));

        // Rows of other chats do not hide later messages: the scan goes on until the limit.
        const QVariantMap polled = MessagesBridge::poll(0, {"tel:(555) 123-4567"}, 3, path);
        QCOMPARE(polled.value("status").toString(), QStringLiteral("ok"));
        const QVariantList rows = polled.value("messages").toList();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toMap().value("text").toString(), QStringLiteral("Kavo first"));
        QCOMPARE(rows[1].toMap().value("text").toString(), QStringLiteral("Kavo from body"));
        QCOMPARE(rows[2].toMap().value("rowid").toLongLong(), 40);
        QCOMPARE(MessagesBridge::poll(3, {"+15551234567"}, 0, path).value("messages").toList().size(), 1);

        QCOMPARE(MessagesBridge::poll(0, {}, 5, path).value("status").toString(), QStringLiteral("no_self_handles"));
        QCOMPARE(MessagesBridge::poll(0, {"+1 555 999 0000"}, 5, path).value("status").toString(), QStringLiteral("not_self_handle"));
    }

    void withoutOwnHandlesNothingIsRead()
    {
        const QString path = databasePath("nologin.db");
        {
            TestMessagesDatabase db(path);
            db.chat(1, "+15551234567", 45, QString());
            db.message(1, 1, QString("private"));
        }
        // The database names no own account: the poll fails closed instead of trusting the caller.
        QCOMPARE(MessagesBridge::poll(0, {"+15551234567"}, 5, path).value("status").toString(), QStringLiteral("not_self_handle"));
        const QVariantMap candidates = MessagesBridge::selfCandidates(10, path);
        QCOMPARE(candidates.value("message").toString(), QStringLiteral("Could not determine your own Messages handles."));
    }

    void pathIsNotAUri()
    {
        // A "?" in the path is part of the file name, never a URI parameter.
        const QString path = databasePath("odd?mode=rwc.db");
        {
            TestMessagesDatabase db(path);
        }
        QCOMPARE(MessagesBridge::checkAccess(path).value("ok").toBool(), true);
        QVERIFY(!QFileInfo::exists(databasePath("odd")));
    }

    void sendValidates_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty handle") << " \n " << QString(9000, u'x') << "bad_handle" << "Handle is empty.";
        QTest::newRow("empty text") << "me@x.org" << "   " << "bad_text" << "Text is empty.";
        QTest::newRow("long handle") << QString(257, u'1') << "hi" << "too_long" << "Handle or text exceeds size limits.";
        QTest::newRow("long text") << "me@x.org" << QString(8001, u'x') << "too_long" << "Handle or text exceeds size limits.";
        QTest::newRow("two handles") << "a@x.org, b@x.org" << "hi" << "bad_handle" << "Handle must be a single phone or Apple ID.";
        QTest::newRow("inner line break") << "a@x\n.org" << "hi" << "bad_handle" << "Handle must be a single phone or Apple ID.";
        QTest::newRow("valid") << QString(256, u'1') << QString(8000, u'x') << "send_failed"
                               << "Could not send via Messages: Messages is not available on this system.";
    }
    void sendValidates()
    {
        QFETCH(QString, handle);
        QFETCH(QString, text);
        QFETCH(QString, status);
        QFETCH(QString, message);
        const QVariantMap result = MessagesBridge::send(handle, text);
        QCOMPARE(result.value("ok").toBool(), false);
        QCOMPARE(result.value("status").toString(), status);
        QCOMPARE(result.value("message").toString(), message);
    }

    void routesAnswerOk()
    {
        const QString path = databasePath("routes.db");
        {
            TestMessagesDatabase db(path);
            db.chat(1, "me@example.org", 45, "E:me@example.org");
            db.message(1, 1, QString("Kavo hi"));
        }
        qputenv("KAVO_MESSAGES_DB", path.toUtf8());
        CalendarService service(0, CalendarService::Deadlines{});
        service.bridgeAuthState().setToken("tok");
        const BridgeTestReply polled = bridgeExchange(service.port(), bridgeTestRequest("GET", "/messages/poll?self_handles=ME%40example.org&limit=500", "tok"));
        QCOMPARE(polled.status, QByteArray("200 OK"));
        QCOMPARE(polled.json().value("messages").toArray().size(), 1);
        const BridgeTestReply missing = bridgeExchange(service.port(), bridgeTestRequest("GET", "/messages/poll", "tok"));
        QCOMPARE(missing.json().value("status").toString(), QStringLiteral("no_self_handles"));
        QCOMPARE(bridgeExchange(service.port(), bridgeTestRequest("GET", "/messages/max_rowid", "tok")).json().value("max_rowid").toInt(), 1);
        qunsetenv("KAVO_MESSAGES_DB");
    }
};

KAVO_TEST(TestMessagesBridge)
#include "TestMessagesBridge.moc"
