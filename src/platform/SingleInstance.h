#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// Keeps one running Kavo per user. A second launch hands its command-line requests
// (text to send, URLs to open) to the running instance and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name = defaultName(), QObject* parent = nullptr);

    static QString defaultName();

    // Tries to become the primary instance. False when another instance answered; then
    // `forward` has been delivered to it.
    bool claim(const QStringList& forward);

signals:
    void messageReceived(const QStringList& arguments);

private:
    QString m_name;
    QLocalServer m_server;
};
