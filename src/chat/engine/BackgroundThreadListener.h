#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>

class BackendEndpoint;

// Waits, for each conversation the user has just left while its reply was running, for that
// reply to finish, then posts "Reply ready" and may have the reply spoken. One-shot per
// conversation: it ends at its first error, at the end of the stream or at the first
// "message_update", and never reconnects. Lives on the GUI thread; the main window owns one.
class BackgroundThreadListener : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundThreadListener(QObject* parent = nullptr);
    ~BackgroundThreadListener() override;

    // Starts listening to `threadID` unless a listener for it is already there.
    void startListening(const QString& threadID, BackendEndpoint* backend);
    // Cancels the conversation's listener, if any; nothing is announced afterwards.
    void stopListening(const QString& threadID);
    void stopAll();

    bool isListening(const QString& threadID) const { return m_listeners.count(threadID) > 0; }
    QStringList listenedThreadIDs() const;

signals:
    // A listener's routine is over and its entry (if still its own) is gone.
    void listenerFinished(const QString& threadID);

private:
    struct Listener
    {
        quint64 serial = 0;
        std::unique_ptr<OwnedTask> task;
    };

    QCoro::Task<> listen(CancelToken token, QString threadID, BackendEndpointRef backend, quint64 serial);
    QCoro::Task<> readStream(CancelToken token, QString threadID, BackendEndpointRef backend);
    QCoro::Task<> announceFinishedReply(CancelToken token, QString text, BackendEndpointRef backend);
    // Removes the entry only while it is still this routine's: a newer listener stays.
    void removeListener(const QString& threadID, quint64 serial);
    // True when idle, false while a turn runs, nothing when the probe failed.
    static QCoro::Task<std::optional<bool>> isThreadIdle(CancelToken token, QString threadID, BackendEndpointRef backend);
    static QCoro::Task<bool> isVoiceDuplexEnabled(CancelToken token, BackendEndpointRef backend);

    std::unordered_map<QString, Listener> m_listeners;
    quint64 m_nextSerial = 0;
};
