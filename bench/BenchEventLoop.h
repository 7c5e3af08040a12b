#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace BenchEventLoop {

// Turns the event loop until `done` holds or `ms` have passed; whether it holds.
inline bool turnUntil(const std::function<bool()>& done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QDeadlineTimer deadline(ms);
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    check.start();
    loop.exec();
    return done();
}

// Until the deferred work a change set off (binding write-back, height) has run, and a paint.
inline void settle(QWidget& window)
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    window.repaint();
}

} // namespace BenchEventLoop
