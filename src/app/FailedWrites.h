#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class AppClock;

// What the user made that is held only in memory because its write failed (a full disk), as the
// writers registered with PendingWrites name it, looked at again whenever one of their writes
// ends. While anything is, the failed writes are tried again every kRetry, so that the list
// empties once the disk has room again. One for the application; GUI thread only.
class FailedWrites : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetry{5000};

    static FailedWrites& shared();

    // As the user knows each thing ("your message in the chat"); empty while every write holds.
    const QStringList& things() const { return m_things; }
    // "Not saved yet: …." naming the things; empty while there are none.
    QString title() const;
    static QString hint() { return tr("Kavo keeps trying to save it."); }

    // Looks at the writers again now.
    void refresh();
    // The clock the retries run on; tests step their own and give the system's back.
    void setClock(AppClock& clock);

signals:
    void changed();

private:
    FailedWrites();
    void scheduleRetry();

    QStringList m_things;
    AppClock* m_clock;
    // Each retry checks it is still the one due.
    quint64 m_retryGeneration = 0;
    bool m_retryDue = false;
};
