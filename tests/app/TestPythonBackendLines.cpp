#include "app/PythonBackend.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The three kinds of launch line the backend prints, parsed alone.
class TestPythonBackendLines : public QObject
{
    Q_OBJECT
private slots:
    void readyLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isReady");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("token");

        const QString launcher = "launcher";
        QTest::newRow("plain") << "KAVO_READY:51234" << true << 51234 << launcher;
        QTest::newRow("plus sign") << "KAVO_READY:+8080" << true << 8080 << launcher;
        QTest::newRow("leading zeros") << "KAVO_READY:00080" << true << 80 << launcher;
        QTest::newRow("largest port") << "KAVO_READY:65535" << true << 65535 << launcher;
        QTest::newRow("too large") << "KAVO_READY:70000" << false << 0 << QString();
        QTest::newRow("letters") << "KAVO_READY:80a" << false << 0 << QString();
        QTest::newRow("minus") << "KAVO_READY:-80" << false << 0 << QString();
        QTest::newRow("nothing after prefix") << "KAVO_READY:" << false << 0 << QString();
        QTest::newRow("space after prefix") << "KAVO_READY: 80" << false << 0 << QString();
        QTest::newRow("empty port before file") << "KAVO_READY::file:/tmp/x" << false << 0 << QString();
        QTest::newRow("lower-case prefix") << "kavo_ready:80" << false << 0 << QString();
        QTest::newRow("other line") << "listening on 80" << false << 0 << QString();
        QTest::newRow("missing token file") << "KAVO_READY:51234:file:/nonexistent/kavo-token" << true << 51234
                                            << launcher;
        QTest::newRow("empty file path") << "KAVO_READY:51234:file:" << true << 51234 << launcher;
    }

    void readyLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, isReady);
        QFETCH(int, port);
        QFETCH(QString, token);
        if (isReady && line.contains(":file:"))
            QTest::ignoreMessage(QtCriticalMsg,
                                 "KAVO_READY file token unreadable, using launcher token (path may be wrong)");
        const auto parsed = parseReadyLine(line, "launcher");
        QCOMPARE(parsed.has_value(), isReady);
        if (parsed) {
            QCOMPARE(int(parsed->port), port);
            QCOMPARE(parsed->token, token);
        }
    }

    void readyLineTakesTheTokenFromItsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("token with space");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("  abc123\n");
        file.close();
        const auto parsed = parseReadyLine("KAVO_READY:51234:file:" + path, "launcher");
        QVERIFY(parsed);
        QCOMPARE(*parsed, (ReadyLine{51234, "abc123"}));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(" \n");
        file.close();
        QTest::ignoreMessage(QtCriticalMsg, "KAVO_READY file token unreadable, using launcher token (path may be wrong)");
        QCOMPARE(parseReadyLine("KAVO_READY:1:file:" + path, "launcher")->token, QString("launcher"));
    }

    void instanceLockedLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<int>("pid");
        QTest::newRow("plain") << "KAVO_INSTANCE_LOCKED:4321" << true << 4321;
        QTest::newRow("spaces around") << "KAVO_INSTANCE_LOCKED:  4321 " << true << 4321;
        QTest::newRow("plus") << "KAVO_INSTANCE_LOCKED:+7" << true << 7;
        QTest::newRow("negative") << "KAVO_INSTANCE_LOCKED:-7" << true << -7;
        QTest::newRow("largest") << "KAVO_INSTANCE_LOCKED:2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "KAVO_INSTANCE_LOCKED:-2147483648" << true << int(-2147483648LL);
        QTest::newRow("overflow") << "KAVO_INSTANCE_LOCKED:2147483648" << false << 0;
        QTest::newRow("letters after") << "KAVO_INSTANCE_LOCKED:4321abc" << false << 0;
        QTest::newRow("empty") << "KAVO_INSTANCE_LOCKED:" << false << 0;
        QTest::newRow("sign only") << "KAVO_INSTANCE_LOCKED:+" << false << 0;
        QTest::newRow("ready line") << "KAVO_READY:4321" << false << 0;
    }

    void instanceLockedLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, matches);
        QFETCH(int, pid);
        const auto parsed = PythonBackend::handleInstanceLockedLine(line);
        QCOMPARE(parsed.has_value(), matches);
        if (parsed)
            QCOMPARE(*parsed, pid);
    }

    void infoLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("matches");
        const QString complete = R"({"path":"/opt/kavo/backend","bundled":true,"mtime":"1700000000.5",)"
                                 R"("git_sha":"abc1234","py_version":"3.12.12","py_executable":"/usr/bin/python3"})";
        QTest::newRow("complete") << "KAVO_BACKEND_INFO:" + complete << true;
        QTest::newRow("extra member") << "KAVO_BACKEND_INFO:" + QString(complete).replace("}", R"(,"extra":1})") << true;
        QTest::newRow("no py_executable")
            << "KAVO_BACKEND_INFO:" + QString(complete).replace(R"(,"py_executable":"/usr/bin/python3")", "") << false;
        QTest::newRow("mtime as number")
            << "KAVO_BACKEND_INFO:" + QString(complete).replace(R"("1700000000.5")", "1700000000.5") << false;
        QTest::newRow("bundled as string")
            << "KAVO_BACKEND_INFO:" + QString(complete).replace("true", R"("true")") << false;
        QTest::newRow("null git") << "KAVO_BACKEND_INFO:" + QString(complete).replace(R"("abc1234")", "null") << false;
        QTest::newRow("array") << "KAVO_BACKEND_INFO:[1,2]" << false;
        QTest::newRow("broken json") << "KAVO_BACKEND_INFO:{" << false;
        QTest::newRow("other prefix") << "KAVO_INFO:" + complete << false;
    }

    void infoLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, matches);
        const auto info = PythonBackend::handleInfoLine(line);
        QCOMPARE(info.has_value(), matches);
        if (info) {
            QCOMPARE(info->path, QString("/opt/kavo/backend"));
            QVERIFY(info->bundled);
            QCOMPARE(info->mtime, QString("1700000000.5"));
            QCOMPARE(info->git_sha, QString("abc1234"));
            QCOMPARE(info->py_version, QString("3.12.12"));
            QCOMPARE(info->py_executable, QString("/usr/bin/python3"));
        }
    }

    void backendInfoRoundTripsThroughJson()
    {
        const BackendInfo info{"/b", false, "1.0", "sha", "3.11.2", "/usr/bin/python3"};
        const QJsonObject json = info.toJson();
        QCOMPARE(json.keys(), (QStringList{"bundled", "git_sha", "mtime", "path", "py_executable", "py_version"}));
        QCOMPARE(BackendInfo::fromJson(json), std::optional<BackendInfo>(info));
    }
};

KAVO_TEST(TestPythonBackendLines)
#include "TestPythonBackendLines.moc"
