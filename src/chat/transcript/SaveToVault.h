#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "platform/OwnedTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

class BackendEndpoint;
class ChatViewModel;

// The outcome of filing a note: saved, or one text for the user.
struct NoteCaptureResult
{
    bool saved = false;
    std::optional<QString> error;
};

// Files a "/note" command of the composer into the Vault as a capture instead of sending it to
// the agent: attached files are uploaded first and referenced by the capture, and deleted again
// when the capture fails (except after a time-out, when the capture may exist).
class SaveToVault : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCaptureTimeout{30000};

    explicit SaveToVault(ChatViewModel* model, QObject* parent = nullptr);

    // The endpoint to use; the view model's backend when none was set.
    void setBackend(BackendEndpoint* backend);
    void setSession(QNetworkAccessManager* session) { m_session = session; }
    void setCaptureTimeout(std::chrono::milliseconds timeout) { m_captureTimeout = timeout; }

    // Saves the note. The text is taken trimmed; an empty note becomes the list of `folderPaths`
    // or, with files, "[Attached files]". No waiting for the backend: without an address it fails.
    static QCoro::Task<NoteCaptureResult> saveNoteToVault(CancelToken token, BackendEndpointRef backend,
                                                          QString threadID, QString noteText, QList<QUrl> files,
                                                          QStringList folderPaths,
                                                          QPointer<QNetworkAccessManager> session,
                                                          std::chrono::milliseconds captureTimeout = kCaptureTimeout);

    // The note text sent for a trimmed command text and the attached folders; empty when there
    // is nothing to save apart from files.
    static QString noteTextForCapture(const QString& noteText, const QStringList& folderPaths);

    // Runs one save for conversation `threadID` and applies it: on success the send error is
    // cleared and the app's own temporary paste files among `files` are deleted; on failure the
    // send error shows the reason. `noteCaptureFinished` then tells the composer's owner.
    void runNoteCapture(const QString& threadID, const QString& noteText, const QList<QUrl>& files,
                        const QList<QUrl>& folders);
    bool isRunning() const { return m_task.isRunning(); }

signals:
    // Saved: the composer empties its text and attachments and takes focus. Either way the
    // send is no longer in flight; on failure the composer keeps everything.
    void noteCaptureFinished(bool saved);

private:
    QPointer<ChatViewModel> m_model;
    BackendEndpointRef m_backend;
    QPointer<QNetworkAccessManager> m_session;
    std::chrono::milliseconds m_captureTimeout = kCaptureTimeout;
    OwnedTask m_task;
};
