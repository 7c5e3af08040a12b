// The bridge server: 1,000 sequential GET /health over fresh loopback connections must take
// under 1 s in all; GET /messages/poll with "limit" 50 over a 200,000-row Messages database
// must take under 50 ms.
#include "bridge/CalendarService.h"
#include "bridge/MessagesBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

#include "BenchFigures.h"

namespace {

// One request over a blocking socket (run off the GUI thread, which the bridge needs free).
QByteArray bridgeBenchExchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply;
}

void bridgeBenchDatabase(const QString& path, int rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, attributedBody BLOB, is_from_me INTEGER, date INTEGER);"
                 "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, chat_identifier TEXT, style INTEGER, account_login TEXT);"
                 "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);"
                 "CREATE INDEX cmj_message ON chat_message_join(message_id);"
                 "INSERT INTO chat VALUES (1, '+15551234567', 45, 'E:+15551234567');"
                 "INSERT INTO chat VALUES (2, 'friend@example.org', 45, 'E:me@example.org');"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* message = nullptr;
    sqlite3_stmt* join = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO message VALUES (?, ?, NULL, 1, ?)", -1, &message, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO chat_message_join VALUES (?, ?)", -1, &join, nullptr);
    for (int row = 1; row <= rows; ++row) {
        // Most rows belong to another conversation; one in forty is a Note-to-Self message.
        const int chat = row % 40 == 0 ? 1 : 2;
        const QByteArray text = "message number " + QByteArray::number(row);
        sqlite3_bind_int(message, 1, row);
        sqlite3_bind_text(message, 2, text.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(message, 3, row);
        sqlite3_step(message);
        sqlite3_reset(message);
        sqlite3_bind_int(join, 1, chat);
        sqlite3_bind_int(join, 2, row);
        sqlite3_step(join);
        sqlite3_reset(join);
    }
    sqlite3_finalize(message);
    sqlite3_finalize(join);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KAVO_BRIDGE_PORT", "0");
    QGuiApplication app(argc, argv);
    bool ok = true;

    CalendarService service(0, CalendarService::Deadlines{});
    service.bridgeAuthState().setToken(QString(64, u'a'));
    const quint16 port = service.port();
    const QByteArray health = "GET /health HTTP/1.1\r\nX-Auth-Token: " + QByteArray(64, 'a') + "\r\n\r\n";
    double healthMs = 0;
    int healthOK = 0;
    QThread* client = QThread::create([&] {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i) {
            if (bridgeBenchExchange(port, health).startsWith("HTTP/1.1 200 OK"))
                ++healthOK;
        }
        healthMs = double(timer.nsecsElapsed()) / 1e6;
    });
    client->start();
    while (!client->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    delete client;
    std::printf("1,000 GET /health: %.1f ms (%d answered 200; budget 1000 ms)\n", healthMs, healthOK);
    ok = ok && healthOK == 1000 && healthMs < 1000.0;

    QTemporaryDir dir;
    const QString path = dir.filePath("chat.db");
    bridgeBenchDatabase(path, 200000);
    std::vector<double> times;
    for (int round = -3; round < 30; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QVariantMap result = MessagesBridge::poll(0, {QStringLiteral("+15551234567")}, 50, path);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (result.value("messages").toList().size() != 50)
            ok = false;
        if (round >= 0)
            times.push_back(ms);
    }
    // The worst case: nothing after the given row qualifies, so the scan reaches the end.
    QElapsedTimer tailTimer;
    tailTimer.start();
    MessagesBridge::poll(199990, {QStringLiteral("+15551234567")}, 50, path);
    const double tailMs = double(tailTimer.nsecsElapsed()) / 1e6;
    std::printf("poll limit 50 over 200,000 rows: median %.2f ms, worst %.2f ms (budget 50 ms); tail %.2f ms\n",
                BenchFigures::median(times), BenchFigures::worst(times), tailMs);
    ok = ok && BenchFigures::median(times) < 50.0;
    return ok ? 0 : 1;
}
