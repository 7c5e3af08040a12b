#include "app/PythonBackend.h"
#include "platform/FileReveal.h"
#include "setup/SetupLog.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

class TestSetupLog : public QObject
{
    Q_OBJECT
private slots:
    void latestLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line"); // "<none>" for no answer
        const QString preparing = QStringLiteral("Preparing environment\u2026");
        QTest::newRow("empty text") << QString() << QStringLiteral("<none>");
        QTest::newRow("pip notice after a real line") << QStringLiteral("Installing packages\nYou are using PIP version 22; upgrade\n")
                                                      << QStringLiteral("Installing packages");
        QTest::newRow("kavo prefix removed") << QStringLiteral("one\n  [kavo] Starting server  \n") << QStringLiteral("Starting server");
        QTest::newRow("capital prefix kept") << QStringLiteral("[KAVO] Starting") << QStringLiteral("[KAVO] Starting");
        QTest::newRow("traceback ends in its message")
            << QStringLiteral("Traceback (most recent call last):\n  File \"x.py\", line 1\nValueError: bad port")
            << QStringLiteral("ValueError: bad port");
        QTest::newRow("file line skipped") << QStringLiteral("real\n  File \"x.py\", line 2") << QStringLiteral("real");
        QTest::newRow("bare warning skipped, any case") << QStringLiteral("real\nWARNING") << QStringLiteral("real");
        QTest::newRow("warning words without colon kept") << QStringLiteral("Warning signs were ignored") << QStringLiteral("Warning signs were ignored");
        QTest::newRow("warning colon skipped") << QStringLiteral("real\nwarning: slow disk") << QStringLiteral("real");
        QTest::newRow("only blank lines") << QStringLiteral("\n  \n\t\n") << preparing;
        QTest::newRow("only noise") << QStringLiteral("x.py:1: DeprecationWarning: old\n  warnings.warn(msg)\n") << preparing;
        QTest::newRow("carriage returns split") << QStringLiteral("first\rsecond\r") << QStringLiteral("second");
        QTest::newRow("crlf is one break") << QStringLiteral("first\r\nsecond\r\n\r\n") << QStringLiteral("second");
        QTest::newRow("paragraph separator splits") << QStringLiteral("first\u2029pip's dependency resolver does not")
                                                    << QStringLiteral("first");
    }

    void latestLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        const std::optional<QString> answer = latestSetupLine(text);
        QCOMPARE(answer.value_or(QStringLiteral("<none>")), line);
    }

    void latestLineScansFromTheEndOfLongOutput()
    {
        QString text;
        text.reserve(10 * 1024 * 1024);
        const QString noise = QStringLiteral("UserWarning: something noisy happened in a module far away, padded to length ......\n");
        while (text.size() < 10 * 1000 * 1000)
            text += noise;
        text += QStringLiteral("[kavo] Loading model\n");
        // The time of a call is measured by bench/kavo_bench_setup_log.
        QCOMPARE(latestSetupLine(text).value_or(QString()), QStringLiteral("Loading model"));
    }

    void copyFallsBackToTheErrorOutput()
    {
        const QString logs = PythonBackend::logsDirectory();
        QDir().mkpath(logs);
        QVERIFY(!writeTestFile(setupLogPath(), QByteArray()).isEmpty());
        copySetupLog(QStringLiteral("stderr text"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("stderr text"));
        QVERIFY(!writeTestFile(setupLogPath(), "=== backend start (generation 1) ===\n").isEmpty());
        copySetupLog(QStringLiteral("stderr text"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("=== backend start (generation 1) ===\n"));
    }

    void revealShowsTheLogWhenItExists()
    {
        QStringList revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed.append(path); });
        QDir().mkpath(PythonBackend::logsDirectory());
        QVERIFY(!writeTestFile(setupLogPath(), "log").isEmpty());
        revealSetupLog();
        FileReveal::setHandlerForTesting({});
        QCOMPARE(revealed, QStringList{setupLogPath()});
        QCOMPARE(setupLogPath(), QDir::homePath() + QStringLiteral("/.kavo/logs/setup.log"));
    }
};

KAVO_TEST(TestSetupLog)
#include "TestSetupLog.moc"
