#pragma once

#include "platform/ExclusiveFileLock.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// Keeps one running Kavo per user and configuration folder. A second launch with the same
// configuration hands its command-line requests (text to send, URLs to open) to the running
// instance and exits. An instance that is quitting takes no more requests but holds the folder
// until it is gone, so a launch in that gap waits for it and then runs on its own.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name = defaultName(), QObject* parent = nullptr);

    // The socket's path in the private temporary folder (under $XDG_RUNTIME_DIR when set), named
    // by the user and the configuration folder; empty when no private folder can be made.
    static QString defaultName();
    // Kavo's configuration folder, which tells instances of one user apart.
    static QString configurationFolder();
    // The line a second launch prints when it handed its requests over; with none, the running
    // one brings its window forward.
    static QString handOverLine(bool withRequests = true);

    // Tries to become the primary instance. False when another instance answered; then
    // `forward` has been delivered to it. While an instance that is quitting still holds the
    // folder, waits for it to end and then claims.
    bool claim(const QStringList& forward);
    // Takes no more requests; the folder stays held until this object goes. Called when the
    // application starts quitting.
    void stopTakingRequests();

signals:
    void messageReceived(const QStringList& arguments);

private:
    bool handOver(const QStringList& forward) const;
    void listen();

    QString m_name;
    ExclusiveFileLock m_lock;
    QLocalServer m_server;
};
