#include "app/AppDelegate.h"
#include "app/PythonBackend.h"
#include "app/QuitPath.h"
#include "app/TestPythonBackendSupport.h"
#include "platform/TerminationSignalWatcher.h"
#include "support/TestRegistry.h"
#include "window/KavoApp.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace BackendTestSupport;

namespace {

constexpr auto kQuitPathChildVariable = "KAVO_QUIT_PATH_CHILD_HOME";

using SignalHandler = void (*)(int);

// The handler installed for `signalNumber` right now.
SignalHandler currentHandler(int signalNumber)
{
    struct sigaction action {};
    ::sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

// As in a program started in the foreground: a test runner may have left some ignored.
void restoreDefaultDispositions()
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signalNumber, SIG_DFL);
}

// The interpreter that discovery finds first, passing the backend's standard error to a file:
// the application's supervisor stops reading it when it stops the backend.
QString installLoggingInterpreter(const QString& home, const QString& logFile)
{
    const QString folder = home + "/.kavo/venv/bin";
    QDir().mkpath(folder);
    const QString path = folder + "/python3";
    QFile::remove(path);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\nexec '" + QStandardPaths::findExecutable("python3").toUtf8() + "' \"$@\" 2>>'"
                 + logFile.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// Ending the application by a signal takes the same bounded quit as the Quit command.
class TestQuitPath : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        restoreDefaultDispositions();
    }

    void watcherDeliversSignalsOnTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void watcherDeliversSignalsOnTheEventLoop()
    {
        QFETCH(int, signalNumber);
        const auto before = currentHandler(signalNumber);
        {
            TerminationSignalWatcher watcher({SIGTERM, SIGINT, SIGHUP});
            QVERIFY(watcher.isActive());
            QSignalSpy received(&watcher, &TerminationSignalWatcher::signalReceived);
            QCOMPARE(::raise(signalNumber), 0);
            QCOMPARE(received.count(), 0); // nothing runs inside the handler
            QTRY_COMPARE(received.count(), 1);
            QCOMPARE(received.first().first().toInt(), signalNumber);

            // Two at once are both delivered, in order.
            ::raise(SIGINT);
            ::raise(SIGTERM);
            QTRY_COMPARE(received.count(), 3);
            QCOMPARE(received.at(1).first().toInt(), int(SIGINT));
            QCOMPARE(received.at(2).first().toInt(), int(SIGTERM));
        }
        QVERIFY2(currentHandler(signalNumber) == before, "the earlier disposition is back");
    }

    void signalIgnoredFromTheStartStaysIgnored()
    {
        ::signal(SIGHUP, SIG_IGN); // as under nohup
        {
            TerminationSignalWatcher watcher({SIGTERM, SIGHUP});
            QVERIFY(watcher.isActive());
            QCOMPARE(watcher.signalNumbers(), QList<int>{SIGTERM});
            QVERIFY(currentHandler(SIGHUP) == SIG_IGN);
            QSignalSpy received(&watcher, &TerminationSignalWatcher::signalReceived);
            ::raise(SIGHUP);
            QTest::qWait(50);
            QCOMPARE(received.count(), 0);
        }
        QVERIFY(currentHandler(SIGHUP) == SIG_IGN);
    }

    void onlyOneWatcherCatchesAtATime()
    {
        TerminationSignalWatcher first({SIGTERM});
        TerminationSignalWatcher second({SIGTERM});
        QVERIFY(first.isActive());
        QVERIFY(!second.isActive());
        QSignalSpy firstReceived(&first, &TerminationSignalWatcher::signalReceived);
        QSignalSpy secondReceived(&second, &TerminationSignalWatcher::signalReceived);
        ::raise(SIGTERM);
        QTRY_COMPARE(firstReceived.count(), 1);
        QCOMPARE(secondReceived.count(), 0);
    }

    void applicationSignalsRequestTheQuit()
    {
        KavoApp app;
        QuitPath* quit = app.quitPath();
        QVERIFY(quit && quit->signalWatcher()->isActive());
        QSignalSpy requested(quit, &QuitPath::quitRequested);
        ::raise(SIGTERM);
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().toString(), QStringLiteral("signal %1").arg(SIGTERM));
        QVERIFY2(!quit->hasTerminated(), "the termination follows when the event loop ends");
        quit->terminate();
        quit->terminate();
        QVERIFY(quit->hasTerminated());
    }

    void launchReassertsHotKeysThroughTheApplication()
    {
        KavoApp app;
        QVERIFY(app.appDelegate()->reassertHotkeys);
        AppDelegate delegate;
        int runs = 0;
        delegate.reassertHotkeys = [&runs] { ++runs; };
        delegate.applicationDidFinishLaunching();
        QCOMPARE(runs, 0); // the first run waits for the event loop
        QTRY_COMPARE(runs, 1);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 4, 7000);
    }

    void signalledApplicationTakesItsQuitPath_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // A second process of this binary runs the application object with its real supervisor and
    // event loop; it is then signalled the way a desktop session or a terminal would.
    void signalledApplicationTakesItsQuitPath()
    {
        QFETCH(int, signalNumber);
        const QString home = QDir::homePath();
        const QString backendLog = home + "/backend-stderr.log";
        QFile::remove(backendLog);
        QVERIFY(!installLoggingInterpreter(home, backendLog).isEmpty());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kQuitPathChildVariable), home);
        environment.insert("KAVO_BACKEND_LOG_LEVEL", "DEBUG");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"TestQuitPath", "quitPathChild"});
        QVERIFY(child.waitForStarted(10000));

        QByteArray output;
        qint64 backendPid = 0;
        const QRegularExpression readyLine("^READY (\\d+)$", QRegularExpression::MultilineOption);
        QVERIFY2(QTest::qWaitFor([&] {
                     output += child.readAllStandardOutput();
                     const auto match = readyLine.match(QString::fromUtf8(output));
                     if (match.hasMatch())
                         backendPid = match.captured(1).toLongLong();
                     return backendPid > 0 || child.state() == QProcess::NotRunning;
                 }, 30000),
                 output.constData());
        QVERIFY2(backendPid > 0, output.constData());
        QCOMPARE(PythonBackend::readPIDFile(), std::optional<qint32>(qint32(backendPid)));

        QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
        QVERIFY2(child.waitForFinished(15000), "the quit is bounded");
        output += child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit); // not ended by the signal itself
        QVERIFY2(output.contains("QUIT terminated=1"), output.constData());
        QCOMPARE(child.exitCode(), 0);

        QVERIFY(processGone(backendPid));
        QVERIFY2(!QFile::exists(PythonBackend::pidFilePath()), "the pid file goes with the backend");
        QVERIFY(!QFile::exists(PythonBackend::runnerBridgeEnvPath()));
        QFile log(backendLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        QVERIFY2(logged.contains("POST /app/shutdown-cleanup 200"), logged.right(2000).constData());
    }

    // Only as the child of the test above: the application until a signal ends its event loop.
    void quitPathChild()
    {
        if (!qEnvironmentVariableIsSet(kQuitPathChildVariable))
            QSKIP("runs only as the second process of signalledApplicationTakesItsQuitPath");
        qputenv("HOME", qgetenv(kQuitPathChildVariable)); // the parent looks for the files there
        restoreDefaultDispositions();
        PythonBackend::setTestHostOverride(false);
        {
            KavoApp app;
            app.backend()->start();
            QVERIFY(QTest::qWaitFor([&] { return app.backend()->state().isReady(); }, 20000));
            std::printf("READY %lld\n", app.backend()->processId());
            std::fflush(stdout);
            QCoreApplication::exec();
            std::printf("QUIT terminated=%d\n", int(app.quitPath()->hasTerminated()));
            std::fflush(stdout);
        }
        PythonBackend::setTestHostOverride(std::nullopt);
    }
};

KAVO_TEST(TestQuitPath)
#include "TestQuitPath.moc"
