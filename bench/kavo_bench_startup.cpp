// Start-up and quit timings of the application with the stand-in backend:
// process start → main window shown → backend ready, the longest stall of the GUI thread
// while starting (a 5 ms timer probe), and how long quitting takes.
#include "app/AppDelegate.h"
#include "app/PythonBackend.h"
#include "window/KavoApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qunsetenv("KAVO_TEST_HOST");

    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kavo.app.*=false"));

    qint64 longestStallMs = 0;
    QElapsedTimer probeClock;
    probeClock.start();
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestStallMs = qMax(longestStallMs, probeClock.restart() - 5);
    });
    probe.start();

    qint64 windowShownMs = -1;
    qint64 readyMs = -1;
    auto* kavo = new KavoApp;
    QWidget* window = kavo->showMainWindow();
    QObject::connect(kavo->backend(), &PythonBackend::stateChanged, [&] {
        if (kavo->backend()->state().isReady() && readyMs < 0)
            readyMs = sinceStart.elapsed();
        if (kavo->backend()->state().isFailed()) {
            std::fprintf(stderr, "backend failed: %s\n", qPrintable(kavo->backend()->state().failureMessage()));
            app.exit(1);
        }
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (windowShownMs < 0 && window->isVisible())
            windowShownMs = sinceStart.elapsed();
        if (readyMs >= 0 && windowShownMs >= 0)
            app.exit(0);
    });
    poll.start(1);
    QTimer::singleShot(30'000, &app, [&] { app.exit(2); });
    const int rc = app.exec();
    probe.stop();

    QElapsedTimer quitClock;
    quitClock.start();
    kavo->appDelegate()->applicationWillTerminate();
    const qint64 quitMs = quitClock.elapsed();
    delete kavo;

    std::printf("main window shown: %lld ms\nbackend ready: %lld ms\nlongest GUI stall while starting: %lld ms\nquit: %lld ms\n",
                windowShownMs, readyMs, longestStallMs, quitMs);
    return rc;
}
