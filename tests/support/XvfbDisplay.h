#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

// A private X server (Xvfb) on a free display for tests that need real X11, stopped with this
// object. Usable before the application object exists.
class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Starts the server with one screen of `size` and waits (bounded) until it takes connections;
    // false with `error` set.
    bool start(QString* error, QSize size = QSize(1024, 768));
    // ":<number>", empty until started.
    QString name() const { return m_name; }

private:
    pid_t m_pid = -1;
    QString m_name;
};
