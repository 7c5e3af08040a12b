#include "setup/MlxReply.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <clocale>
#include <limits>

class TestMlxReply : public QObject
{
    Q_OBJECT
private slots:
    void formatsByteCounts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 KB");
        QTest::newRow("negative") << qint64(-1500) << QStringLiteral("-2 KB");
        QTest::newRow("512 B") << qint64(512) << QStringLiteral("1 KB");
        QTest::newRow("999,999") << qint64(999'999) << QStringLiteral("1000 KB");
        QTest::newRow("1,000,000") << qint64(1'000'000) << QStringLiteral("1.0 MB");
        QTest::newRow("1,234,567") << qint64(1'234'567) << QStringLiteral("1.2 MB");
        QTest::newRow("1,500,000") << qint64(1'500'000) << QStringLiteral("1.5 MB");
        QTest::newRow("999,999,999") << qint64(999'999'999) << QStringLiteral("1000.0 MB");
        QTest::newRow("1,000,000,000") << qint64(1'000'000'000) << QStringLiteral("1.00 GB");
        QTest::newRow("4,250,000,000") << qint64(4'250'000'000) << QStringLiteral("4.25 GB");
    }
    void formatsByteCounts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatBytes(bytes), text);
    }

    void decimalPointWhateverTheLocale()
    {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            QSKIP("no German locale installed");
        const QString text = formatBytes(1'500'000);
        std::setlocale(LC_NUMERIC, saved.constData());
        QCOMPARE(text, QStringLiteral("1.5 MB"));
    }

    void bodiesThatAreNotObjectsReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html>502 Bad Gateway</html>");
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("string") << QByteArray("\"ok\"");
    }
    void bodiesThatAreNotObjectsReadAsEmpty()
    {
        QFETCH(QByteArray, body);
        const MlxReply reply = MlxReply::fromBody(body, 502);
        QVERIFY(reply.isEmpty());
        QVERIFY(reply.hasErrorStatus());
        QVERIFY(!reply.boolean(QStringLiteral("ok")));
        QVERIFY(!reply.objects(QStringLiteral("models")));
    }

    void membersCountOnlyWithTheirType()
    {
        const MlxReply reply = MlxReply::fromBody(
            "{\"venv_installed\": \"true\", \"ok\": true, \"progress\": 0.42, \"downloaded_bytes\": 1500000.7,"
            " \"total_bytes\": \"4\", \"message\": \"\", \"error\": \"boom\", \"job_id\": 7,"
            " \"models\": [{\"path\": \"/a\"}, 3, {\"path\": \"/b\"}], \"warnings\": [\"x\", 1],"
            " \"blockers\": [\"a\", \"b\"], \"probe\": {\"native_tool_calls_ok\": true}, \"huge\": 1e30}",
            200);
        QVERIFY(!reply.hasErrorStatus());
        QVERIFY(!reply.boolean(QStringLiteral("venv_installed")));
        QVERIFY(reply.isTrue(QStringLiteral("ok")));
        QCOMPARE(reply.number(QStringLiteral("progress")), 0.42);
        QCOMPARE(reply.int64(QStringLiteral("downloaded_bytes")), qint64(1'500'000));
        QVERIFY(!reply.int64(QStringLiteral("total_bytes")));
        QCOMPARE(reply.int64(QStringLiteral("huge")), std::numeric_limits<qint64>::max());
        QVERIFY(!reply.string(QStringLiteral("job_id")));
        QCOMPARE(reply.string(QStringLiteral("message")), QString());
        QCOMPARE(reply.firstNonEmptyString({QStringLiteral("message"), QStringLiteral("error")}), QStringLiteral("boom"));
        QCOMPARE(reply.objects(QStringLiteral("models"))->size(), 2);
        QVERIFY(!reply.strings(QStringLiteral("warnings")));
        QCOMPARE(reply.strings(QStringLiteral("blockers")), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(reply.nestedObject(QStringLiteral("probe"))->value(QStringLiteral("native_tool_calls_ok")).toBool());
    }

    void readsABackendReply()
    {
        BackendReply raw;
        raw.data = QByteArray("{\"status\": \"unknown\"}");
        raw.status = 200;
        const MlxReply reply(raw);
        QCOMPARE(reply.string(QStringLiteral("status")), QStringLiteral("unknown"));
        QCOMPARE(reply.httpStatus(), 200);
        BackendReply failed;
        failed.error = QStringLiteral("Connection refused");
        const MlxReply none(failed);
        QVERIFY(none.isEmpty());
        QVERIFY(!none.hasErrorStatus());
    }
};

KAVO_TEST(TestMlxReply)
#include "TestMlxReply.moc"
