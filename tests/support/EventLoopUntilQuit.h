#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>

// Runs the application's event loop, as Kavo runs it, until something quits it (0), or at most
// `guard`, after which the loop ends with 2, so a quit that never comes fails the test instead
// of hanging it.
inline int runEventLoopUntilQuit(std::chrono::milliseconds guard = std::chrono::seconds(30))
{
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    limit.start(guard);
    return QApplication::exec();
}
