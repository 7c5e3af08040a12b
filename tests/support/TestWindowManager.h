#pragma once

#include <QProcess>

class QString;

// openbox on the test's display; started and stopped with this object.
class WindowManager
{
public:
    ~WindowManager();
    // Starts openbox and waits (bounded) until it manages windows.
    bool start(QString* error);

private:
    QProcess m_process;
};
