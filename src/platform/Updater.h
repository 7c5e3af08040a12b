#pragma once

#include <QObject>

// Stand-in for the software-update framework: same start/check calls, never downloads.
// Updates come from the system's package manager.
class Updater : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void startUpdater() { m_started = true; }
    bool isStarted() const { return m_started; }
    bool automaticallyChecksForUpdates() const { return false; }
    void checkForUpdatesInBackground() {}

    static QString checkForUpdatesMessage()
    {
        return QStringLiteral("Kavo is updated through your system's package manager.");
    }

private:
    bool m_started = false;
};
