#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// Keeps one running Kavo per user and configuration folder. A second launch with the same
// configuration hands its command-line requests (text to send, URLs to open) to the running
// instance and exits.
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
    // `forward` has been delivered to it.
    bool claim(const QStringList& forward);

signals:
    void messageReceived(const QStringList& arguments);

private:
    QString m_name;
    QLocalServer m_server;
};
